#pragma once
// Every line a repair writes into its log, each with what it says was lost:
// each is written from its text here and nowhere else, so that a reader of
// the log (the manager's repair box) knows every line the repair can write,
// and takes a line it does not know for a loss it cannot read. The log takes
// only a TQXLRepairText (QXLRepairText.h), which is made from the
// TQXLRepairLineId that RepairLine("Name") gives, and from nothing else.
// A new line is one entry of RepairLines (name, kind, text); its writer
// makes TQXLRepairText(RepairLine("Name"), ...), which does not compile for a
// name not listed, and the reader's test asks for what the box reads of it.
// Thread rule: constant data only; any thread.
#include <span>
#include <string_view>

namespace qxl {

// What a line says was lost, and which of its placeholders say it: the
// table is the line's first %s unless the kind says another.
enum class TQXLRepairLineKind {
  // Losses.
  PageRowsLeftOut,   // rows of a record page not read, its last %d (a count short may count them again)
  RowsShort,         // the rows its record count said (its last %d) beyond those found (the %d before it)
  RowsUncounted,     // rows of pages not read, which nothing counts
  EveryRowLeftOut,   // every row its record pages hold
  RowLeftOut,        // one row; a line without %s names no table
  RowsAfterLeftOut,  // every row after the record its first %d numbers
  CopyFailed,        // the table's copy failed part way
  TableNotMade,      // the copy's table could not be made; the table is the second %s (the first the file)
  ValueEmptied,      // one value of the field its second %s names
  FieldNotCopied,    // every value of the field its first %s names; the table is its second %s
  // A table or an entry of the table list left out: the repaired file's own
  // tables say which table did not come back.
  TableLeftOut,
  // Lines that say no row or text was lost.
  ReadFromPages,    // a table read from its record pages, every row they hold given back
  CountersKept,     // a table's counters taken from a file left over, or made anew (and raised)
  TableNamed,       // a table given back under a name, or whose name may be another's
  ListVersion,      // the list read may be of an earlier save
  RestructureCopy,  // two tables given back may be one before and after a restructure
  FileCutShort,     // the lines of the tables and entries the missing pages held say what they lost
  BookkeepingMadeAnew,  // the file's own maps, directory or sessions file made anew: they hold no row
  FileKept,         // where the damaged file was kept
  RepairFailed,     // the rebuild failed: no rebuilt file was put in place
  Stopped,          // stopped by the user: no rebuilt file was put in place
};

struct TQXLRepairLine {
  const char* Name;
  TQXLRepairLineKind Kind;
  const char* Text;
};

// Every line of a repair's log, each once.
inline constexpr TQXLRepairLine RepairLines[] = {
    // Rows of a table's record pages, as its repairing open reads them.
    {"PageRowsLeftOut", TQXLRepairLineKind::PageRowsLeftOut,
     "Table '%s': record page %d could not be read; the %d rows its record page index lists on it were left out."},
    {"RowsUncounted", TQXLRepairLineKind::RowsUncounted,
     "Table '%s': its record page index cannot be read and no record count of it can, so its rows could not be "
     "counted; the %d rows found on its record pages were given back, and any others were left out."},
    {"CountShort", TQXLRepairLineKind::RowsShort,
     "Table '%s': its record page index or record count did not hold ('%s'); it was read from its record pages, "
     "which hold %d rows (its record count said %d)."},
    {"CountHeld", TQXLRepairLineKind::ReadFromPages,
     "Table '%s': its record page index or record count did not hold ('%s'); it was read from its record pages, "
     "which hold %d rows."},
    // What the counters were made from, the counters, whether the table's own file failed, and the left-over
    // values passed by.
    // The keys that may be given again beyond those of rows deleted (rows left out that no index read kept), and
    // the indexes that could not be read whole.
    {"CountersMadeAnewFrom", TQXLRepairLineKind::CountersKept,
     "Table '%s': its counters were made anew from %s%s%s%s; keys of rows deleted before the damage%s may be given "
     "again%s."},
    // A table whose definition is the one the program gave, as its repairing open and its copy found it.
    {"GivenCountShort", TQXLRepairLineKind::RowsShort,
     "Table '%s': its record page index went with its definition; it was read from the record pages that carry its "
     "table ID, which hold %d rows (its record count said %d)."},
    {"GivenBackEmpty", TQXLRepairLineKind::ReadFromPages,
     "Table '%s': no record page that carries its table ID holds a row that reads; it was given back empty, with "
     "the definition the program gave for it, which nothing left in the file could check."},
    {"GivenDefinitionHeld", TQXLRepairLineKind::ReadFromPages,
     "Table '%s': the definition the program gave for it held: each of the %d rows of its record pages copied whole "
     "under it, with no key given twice%s; the table was given back with them."},
    {"GivenDefinitionHeldValuesLost", TQXLRepairLineKind::ReadFromPages,
     "Table '%s': the definition the program gave for it held: each of the %d rows of its record pages copied under "
     "it, with no key given twice%s, but for the %d values the lines before say were lost with pages outside their "
     "records that could not be read; the table was given back with them."},
    // Fields whose bytes another layout reads as well: the file cannot check them.
    {"GivenFieldsUnchecked", TQXLRepairLineKind::ReadFromPages,
     "Table '%s': nothing left in the file tells %s: another layout of the same bytes would read them as well, so "
     "they are the program's, as it gave them."},
    {"GivenDefinitionRefused", TQXLRepairLineKind::TableLeftOut,
     "Table '%s': the definition the program gave for it did not hold (%s); the table was left out, and the %d rows "
     "of the record pages that carry its table ID stay in the damaged file."},
    // Record pages of a table ID that several given definitions read, each tried under its name: a definition
    // refused loses nothing by itself (the rows were never another table's); the group's own line says where no
    // table was given back for them.
    {"GivenAlternativeRefused", TQXLRepairLineKind::TableNamed,
     "Table '%s': the definition the program gave for it was tried with the rows of table ID %d, which no entry "
     "gives, and did not hold (%s); they were not given back under that name."},
    {"GivenAlternativesNoneHeld", TQXLRepairLineKind::TableLeftOut,
     "Table ID %d: none of the definitions tried for its rows (those of %s) held; no table was given back for it, "
     "and the %d rows of its record pages stay in the damaged file."},
    {"GivenAlternativesSeveralHeld", TQXLRepairLineKind::TableLeftOut,
     "Table ID %d: the definitions of %s each held for every row of its record pages, and nothing left in the file "
     "tells which is the table's; none was taken, and the %d rows of its record pages stay in the damaged file."},
    {"GivenHeldForOtherIDs", TQXLRepairLineKind::TableLeftOut,
     "Table ID %d: of the definitions tried for its rows, that of '%s' alone held, but it held for the rows of %s "
     "as well, and nothing left in the file tells which are the table's; none was taken, and the %d rows of its "
     "record pages stay in the damaged file."},
    // The copy of a table into the rebuilt file.
    {"RecordNotImported", TQXLRepairLineKind::RowLeftOut,
     "Error copying table \"%s\". Record #%d was not imported due to error: %s"},
    {"RecordSkipped", TQXLRepairLineKind::RowLeftOut, "Record #%d corrupted and skipped."},
    {"NoRecordReached", TQXLRepairLineKind::RowsAfterLeftOut,
     "Error copying table \"%s\". No record after record #%d can be reached: %s"},
    {"ValueStoredEmpty", TQXLRepairLineKind::ValueEmptied,
     "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to error: %s"},
    {"FieldNotCopied", TQXLRepairLineKind::FieldNotCopied,
     "Cannot copy field '%s' of table \"%s\". The field's data type is not supported."},
    {"CopyTargetExists", TQXLRepairLineKind::TableNotMade, "Table '%s.%s' already exists"},
    {"CopyTargetNotMade", TQXLRepairLineKind::TableNotMade, "Create table '%s.%s' error: '%s'"},
    {"CopyFailed", TQXLRepairLineKind::CopyFailed, "Problem occured while copying table '%s': '%s'"},
    {"CopyStopped", TQXLRepairLineKind::Stopped, "Terminated by User."},
    // A table the rebuilt file could not take: named with its rows, which stay in the file rebuilt.
    {"TableNotRemade", TQXLRepairLineKind::TableLeftOut,
     "Table '%s' could not be made in the repaired file; the %s read of it were left out and stay in the damaged "
     "file."},
    {"WholeTableNotRemade", TQXLRepairLineKind::RepairFailed,
     "Table '%s' could not be made in the rebuilt file, though the file holds it whole with %s; no rebuilt file was "
     "put in place, and the file was left as it was."},
    // The table list, salvaged from its pages.
    {"RowsOfNoCertainID", TQXLRepairLineKind::EveryRowLeftOut,
     "Table '%s': its record page index cannot be read or lists no record page of it, so no ID its record pages "
     "carry is certainly its own; the rows they hold were left out."},
    {"EntryLeftOut", TQXLRepairLineKind::TableLeftOut,
     "Table '%s': its entry in the table list %s; the table was left out."},
    {"EntryLeftOutGivenBackFromAnother", TQXLRepairLineKind::TableLeftOut,
     "Table '%s': one of its entries in the table list %s; that entry was left out, and a table of that name was "
     "given back from another."},
    {"EntryLeftOutGivenBackFromDefinition", TQXLRepairLineKind::TableLeftOut,
     "Table '%s': its entry in the table list %s; that entry was left out, and a table of that name was given back "
     "from its definition."},
    {"DefinitionMadeAnew", TQXLRepairLineKind::ReadFromPages,
     "Table '%s': its entry in the table list was read whole, but %s; the definition the program gave for it was "
     "tried under its name and table ID, with the rows of the record pages that carry that ID, whose records read "
     "as records of its layout (the table's next line says whether it held for every row)."},
    // A table given back from its definition without a record page of its own, matched to the pages of an ID.
    {"RecordPagesMatchedToOwn", TQXLRepairLineKind::TableNamed,
     "Table '%s': its record page index cannot be read or lists no record page of it, but of the definitions of "
     "tables that did not come back with their rows, its own alone reads the record pages of table ID %d, which no "
     "entry gives, as records of its layout, and it reads no other ID's; the rows of those pages were given back "
     "under it."},
    {"RecordPagesMatchedToGiven", TQXLRepairLineKind::TableNamed,
     "Table ID %d: no entry that could be read gives it, and of the definitions the program gave for tables the "
     "repair found nowhere else, that of '%s' alone reads its record pages as records of its layout; the definition "
     "was tried under that name with their rows (the table's next line says whether it held for every row)."},
    {"GivenTriedForSeveralIDs", TQXLRepairLineKind::TableNamed,
     "Table '%s': no entry that could be read gives its table ID, and the definition the program gave for it "
     "reads the record pages of table IDs %s, which no entry gives, as records of its layout; it was tried with the "
     "rows of each, and is taken for the one alone it holds for, where no other definition holds for those rows "
     "(the next lines say which)."},
    {"GivenAlternativesTried", TQXLRepairLineKind::TableNamed,
     "Table ID %d: no entry that could be read gives it, and of the definitions the program gave for tables the "
     "repair found nowhere else, those of %s read its record pages as records of their layouts; each was tried "
     "under its name with their rows, and the rows are given back under the one alone that holds for every row "
     "(the next lines say which)."},
    {"EntryFilesLost", TQXLRepairLineKind::ReadFromPages,
     "Table '%s': its entry in the table list was read whole, but %s; the table was given back under its name and "
     "table ID, with the rows of the record pages that carry that ID."},
    {"OtherTablesID", TQXLRepairLineKind::TableLeftOut,
     "Table '%s': its entry in the table list says table ID %d, but the records of the files it names carry table "
     "ID %d%s; that table was given back as '%s', and '%s' was left out."},
    {"EntryOfTakenFiles", TQXLRepairLineKind::TableLeftOut,
     "Table list: entry %d names files of a table already given back; it was left out."},
    {"ListedTwice", TQXLRepairLineKind::TableLeftOut,
     "Table list: table '%s' is listed twice; the second was left out."},
    {"ListedTwiceGivenBack", TQXLRepairLineKind::TableNamed,
     "Table list: table '%s' is listed twice; the second was given back as '%s'."},
    {"NameUnreadable", TQXLRepairLineKind::TableNamed,
     "Table list: the name in entry %d cannot be read; its table was given back as '%s'."},
    {"NameUnreadableNamedAsDefined", TQXLRepairLineKind::TableNamed,
     "Table list: the name in entry %d cannot be read; its table was given back as %s"},
    {"NameUnreadableNamedByDefinition", TQXLRepairLineKind::TableNamed,
     "Table '%s': its name in the table list cannot be read; it was given back as %s"},
    {"NameMayBeGarbled", TQXLRepairLineKind::TableNamed,
     "Table '%s': its entry lies on a page of the encrypted table list whose check value fails, after the damage, "
     "where the name it gives may be garbled; it was given back as %s"},
    {"EntryJoinsVersions", TQXLRepairLineKind::TableNamed,
     "Table '%s': its entry in the table list may join the name of one version of the list to the files of "
     "another; the table those files hold was given back as '%s', not as '%s', and the table given back as '%s' "
     "may be '%s'."},
    {"EntryOnReleasedPage", TQXLRepairLineKind::TableNamed,
     "Table '%s': its entry in the table list lies on page %d of the file, which a later save of the list "
     "released; the name it gives may be one the table no longer had."},
    {"EntryOnTornPage", TQXLRepairLineKind::TableNamed,
     "Table '%s': the page of the table list that holds its entry was not written whole; the rows given back under "
     "'%s' may be another table's."},
    {"EntryAcrossVersions", TQXLRepairLineKind::TableLeftOut,
     "Table list: entry %d lies across pages of two versions of the list; its table, if any, was left out."},
    {"EntryUnreadable", TQXLRepairLineKind::TableLeftOut,
     "Table list: entry %d cannot be read (%s); its table, if any, was left out."},
    {"EntryEmpty", TQXLRepairLineKind::TableLeftOut,
     "Table list: entry %d is empty; the table it listed, if any, was left out."},
    {"EntriesEmpty", TQXLRepairLineKind::TableLeftOut,
     "Table list: entries %d to %d are empty; the tables they listed, if any, were left out."},
    {"ListStartOfEarlierSave", TQXLRepairLineKind::ListVersion,
     "Table list: its first page is of an earlier save of the list than the file's header records (that save's "
     "write of it was lost); a table created, dropped or renamed since may be missing or under an earlier name."},
    {"ListPageUnlinked", TQXLRepairLineKind::ListVersion,
     "Table list: page %d of the list does not link to the page found after it; the entries before it may be of an "
     "earlier version of the list (a table created, dropped or renamed since may be missing or under an earlier "
     "name)."},
    {"ListPagesOfTwoSaves", TQXLRepairLineKind::ListVersion,
     "Table list: page %d of the list was written by another save of it than page %d; the entries of one of them "
     "are of another version of the list (a table created, dropped or renamed since may be missing or under an "
     "earlier name)."},
    {"ListLinksToReleasedPage", TQXLRepairLineKind::ListVersion,
     "Table list: page %d of the list links to page %d of the file, which a later save of the list released; the "
     "entries before it are of an earlier version of the list (a table created, dropped or renamed since may be "
     "missing or under an earlier name)."},
    {"ListPageUnread", TQXLRepairLineKind::TableLeftOut,
     "Table list: the entries on page %d of %d could not be read; the tables they listed were left out."},
    {"ListPagesAfterUnread", TQXLRepairLineKind::TableLeftOut,
     "Table list: the entries after page %d could not be read; the tables they listed were left out."},
    {"ListFilePageUnreadable", TQXLRepairLineKind::TableLeftOut,
     "Table list: page %d of the file, one of the list's, cannot be read (%s); the tables it listed were left out."},
    // Files that no entry of the list names.
    {"GivenBackFromDefinition", TQXLRepairLineKind::TableNamed,
     "Table list: no entry that could be read names the table whose metadata file starts on page %d; it was given "
     "back as '%s'%s."},
    {"CountersTakenFromFile", TQXLRepairLineKind::CountersKept,
     "Table '%s': its counters were taken from its most-updated file on page %d, the only one left over that "
     "agrees with its definition and its rows."},
    {"CountersMadeAnew", TQXLRepairLineKind::CountersKept,
     "Table '%s': no most-updated file left over is certainly its own; its counters were made anew from its rows; "
     "keys of rows deleted before the damage may be given again."},
    {"RestructureCopyGivenBack", TQXLRepairLineKind::RestructureCopy,
     "Table '%s': its definition is that of a copy a restructure of '%s' made, and the restructure may not have "
     "ended; table '%s', given back from its definition too, holds every row of it, by key and value: either may be "
     "'%s' (the copy whole, or the table before the restructure), and %s."},
    {"MetadataFileUnclaimed", TQXLRepairLineKind::TableLeftOut,
     "Table list: no entry that could be read names the metadata file that starts on page %d; its table was left "
     "out."},
    {"MetadataFilesUnclaimed", TQXLRepairLineKind::TableLeftOut,
     "Table list: no entry that could be read names the metadata files that start on pages %s; their tables were "
     "left out."},
    {"FileUnclaimed", TQXLRepairLineKind::TableLeftOut,
     "Table list: no entry that could be read names the %s file that starts on page %d, and no table given back "
     "took it."},
    {"FilesUnclaimed", TQXLRepairLineKind::TableLeftOut,
     "Table list: no entry that could be read names the %s files that start on pages %s, and no table given back "
     "took them."},
    {"FilePageUnreadable", TQXLRepairLineKind::TableLeftOut,
     "Page %d of the file cannot be read (%s); a table whose files start there, if any, was left out."},
    {"FileCutShort", TQXLRepairLineKind::FileCutShort,
     "The database file is shorter than its header says: its pages %d to %d are missing."},
    // The file's own bookkeeping, which holds no row: read around and made anew in the repaired file.
    {"BookkeepingMadeAnew", TQXLRepairLineKind::BookkeepingMadeAnew,
     "The file's %s on page %d could not be read (%s); the repair read every page by its own header, and the "
     "repaired file has one made anew."},
    {"BookkeepingNotFound", TQXLRepairLineKind::BookkeepingMadeAnew,
     "The file's %s could not be found on any page (%s); the repair read every page by its own header, and the "
     "repaired file has one made anew."},
    // Whole record pages that no table given back took, by their table ID and, where an entry read whole gives that
    // ID, its name; their rows counted where a definition of the table says how its records lie.
    {"RecordPagesUnclaimed", TQXLRepairLineKind::TableLeftOut,
     "Table ID %d: its record pages %s came back under no table; the %s they hold were left out and stay in the "
     "damaged file."},
    {"TableRecordPagesUnclaimed", TQXLRepairLineKind::TableLeftOut,
     "Table '%s' (table ID %d): its record pages %s came back under no table; the %s they hold were left out and "
     "stay in the damaged file."},
    // The rebuild around the copies.
    {"TargetNotMade", TQXLRepairLineKind::RepairFailed, "Create database error: '%s'"},
    {"ListNotRead", TQXLRepairLineKind::RepairFailed, "Cannot read the list of tables: '%s'"},
    {"RebuiltFileInUse", TQXLRepairLineKind::RepairFailed, "The rebuilt file '%s' is in use and could not be deleted."},
    {"RebuiltFileNotDeletedFor", TQXLRepairLineKind::RepairFailed, "The rebuilt file '%s' could not be deleted: %s"},
    {"RebuiltFileNotDeleted", TQXLRepairLineKind::RepairFailed, "The rebuilt file '%s' could not be deleted."},
    {"UnknownError", TQXLRepairLineKind::RepairFailed, "Unknown error"},
    {"DamagedFileKept", TQXLRepairLineKind::FileKept, "The damaged database file was kept as '%s'."},
};

class TQXLRepairLineId;
consteval TQXLRepairLineId RepairLine(std::string_view Name);

// One entry of the list, as a writer names it. Only RepairLine makes one, at
// compile time from a name the list holds: no text from anywhere else can
// pass for a line of the list.
class TQXLRepairLineId {
public:
  constexpr const char* Text() const { return FText; }

private:
  constexpr explicit TQXLRepairLineId(const char* Text) : FText(Text) {}
  friend consteval TQXLRepairLineId RepairLine(std::string_view Name);

  const char* FText;
};

// The entry Name; a name the list does not hold is no constant.
consteval TQXLRepairLineId RepairLine(std::string_view Name) {
  for (const TQXLRepairLine& Line : RepairLines)
    if (Name == Line.Name) return TQXLRepairLineId(Line.Text);
  throw "no repair line of that name";
}

inline std::span<const TQXLRepairLine> RepairLineList() { return RepairLines; }

}  // namespace qxl
