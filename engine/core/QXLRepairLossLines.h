#pragma once
// The lines of a repair's log that say rows, tables or texts were left out
// or stored empty: each is written from its text here and nowhere else, so
// that a reader of the log (the manager's repair box) reads every one. A
// text of that wording written outside this list fails the layering check,
// which takes the wording from LossWording below.
// Thread rule: constant data only; any thread.
#include <span>

namespace qxl {

namespace LossLine {
// Rows.
inline constexpr const char* PageRowsLeftOut =
    "Table '%s': record page %d could not be read; the %d rows its record page index lists on it were left out.";
inline constexpr const char* RowsUncounted =
    "Table '%s': its record page index cannot be read and no record count of it can, so its rows could not be "
    "counted; the %d rows found on its record pages were given back, and any others were left out.";
inline constexpr const char* CountShort =
    "Table '%s': its record page index or record count did not hold ('%s'); it was read from its record pages, "
    "which hold %d rows (its record count said %d).";
inline constexpr const char* RowsOfNoCertainID =
    "Table '%s': its record page index cannot be read or lists no record page of it, so no ID its record pages "
    "carry is certainly its own; the rows they hold were left out.";
inline constexpr const char* RecordNotImported =
    "Error copying table \"%s\". Record #%d was not imported due to error: %s";
inline constexpr const char* RecordSkipped = "Record #%d corrupted and skipped.";
inline constexpr const char* NoRecordReached =
    "Error copying table \"%s\". No record after record #%d can be reached: %s";
inline constexpr const char* CopyFailed = "Problem occured while copying table '%s': '%s'";
// Texts.
inline constexpr const char* ValueStoredEmpty =
    "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to error: %s";
// Tables, which the repaired file's own list of tables shows too.
inline constexpr const char* EntryLeftOut = "Table '%s': its entry in the table list %s; the table was left out.";
inline constexpr const char* EntryLeftOutGivenBackFromAnother =
    "Table '%s': one of its entries in the table list %s; that entry was left out, and a table of that name was "
    "given back from another.";
inline constexpr const char* EntryLeftOutGivenBackFromDefinition =
    "Table '%s': its entry in the table list %s; that entry was left out, and a table of that name was given back "
    "from its definition.";
inline constexpr const char* OtherTablesID =
    "Table '%s': its entry in the table list says table ID %d, but the records of the files it names carry table "
    "ID %d%s; that table was given back as '%s', and '%s' was left out.";
inline constexpr const char* EntryOfTakenFiles =
    "Table list: entry %d names files of a table already given back; it was left out.";
inline constexpr const char* ListedTwice = "Table list: table '%s' is listed twice; the second was left out.";
inline constexpr const char* EntryAcrossVersions =
    "Table list: entry %d lies across pages of two versions of the list; its table, if any, was left out.";
inline constexpr const char* EntryUnreadable =
    "Table list: entry %d cannot be read (%s); its table, if any, was left out.";
inline constexpr const char* EntryEmpty = "Table list: entry %d is empty; the table it listed, if any, was left out.";
inline constexpr const char* EntriesEmpty =
    "Table list: entries %d to %d are empty; the tables they listed, if any, were left out.";
inline constexpr const char* ListPageUnread =
    "Table list: the entries on page %d of %d could not be read; the tables they listed were left out.";
inline constexpr const char* ListPagesAfterUnread =
    "Table list: the entries after page %d could not be read; the tables they listed were left out.";
inline constexpr const char* ListFilePageUnreadable =
    "Table list: page %d of the file, one of the list's, cannot be read (%s); the tables it listed were left out.";
inline constexpr const char* MetadataFileUnclaimed =
    "Table list: no entry that could be read names the metadata file that starts on page %d; its table was left "
    "out.";
inline constexpr const char* MetadataFilesUnclaimed =
    "Table list: no entry that could be read names the metadata files that start on pages %s; their tables were "
    "left out.";
inline constexpr const char* FilePageUnreadable =
    "Page %d of the file cannot be read (%s); a table whose files start there, if any, was left out.";
}  // namespace LossLine

// The wording that makes a line of the engine one of the list's, as a
// regular expression that both C++ and CMake read alike; the loss lines'
// check reads it from the line after this one.
inline constexpr const char* LossWording =
    "left out|copied with Null value|corrupted and skipped|Error copying table|Problem occured";

struct TQXLLossLine {
  const char* Name;
  const char* Text;
};

// Every line of the list, each once.
std::span<const TQXLLossLine> RepairLossLines();

}  // namespace qxl
