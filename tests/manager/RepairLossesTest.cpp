// What a repair lost, read from its log's lines as the engine writes them:
// each kind of line counts for the table it names, and lines that lose
// nothing (a table read again from its record pages with every row, the
// kept file) count for none.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core/QXLRepairLines.h"
#include "manager/RepairLosses.h"

namespace manager::testing {
namespace {

// Turns each table loss that RepairLosses reads from Log into the box's line for it, through
// LossLine, keeping RepairLosses' order, so a case's expected lines also fix the order in which
// tables come out.
std::vector<std::string> Lines(const std::string& Log) {
  std::vector<std::string> Said;
  for (const TTableLoss& Loss : RepairLosses(Log)) Said.push_back(LossLine(Loss));
  return Said;
}

// A log and the box's lines for it.
struct TLogCase {
  // Given to SCOPED_TRACE, so a failing comparison names its case.
  const char* Name;
  // The repair's log text, with each line ending in "\r\n" as the engine writes it.
  std::string Log;
  // The box's lines expected for Log, in order; an empty vector means that no loss is read from
  // it.
  std::vector<std::string> Said;
};

// The line that says where the damaged file was kept, which counts for no table. It is appended to
// many cases to show that it adds nothing to them.
const std::string Kept = "The damaged database file was kept as '/d/KEMU.qxl.damaged'.\r\n";

TEST(RepairLosses, EachKindOfLineCountsForTheTableItNames) {
  // An error message carried inside other lines. In the "nothing lost" case it stands in
  // parentheses, and the empty result there shows that numbers inside a quoted message are never
  // read as rows.
  const std::string Page = "Decrypt page error. Check CRC failed. PageNo: 62 - Native error: 30446";
  // One null-value line for field 'Text' of Memos. Three copies read as "Memos: 3 texts stored
  // empty (...)", while a single null-value line for Users' field 'Name' reads as "1 value of its
  // field 'Name' stored empty".
  const std::string Empty =
      "Error copying table \"Memos\". Record #3, field 'Text' was copied with Null value due "
      "to error: " +
      Page + "\r\n";
  // On its own (with Kept) this line reads as no loss. After a line whose record count said 5
  // against 0 rows it reads as "5 rows left out", and followed by MadeAnew it becomes a loss that
  // nothing can count.
  const std::string GivenBackEmpty =
      "Table 'Clients': no record page that carries its table ID holds a row that reads; it was given back empty, "
      "with the definition the program gave for it, which nothing left in the file could check.\r\n";
  // The counters of a table, which keep its record count, being made anew. Beside GivenBackEmpty
  // it means that no count of what the table held survives.
  const std::string MadeAnew =
      "Table 'Clients': no most-updated file left over is certainly its own; its counters were made anew from its "
      "rows; keys of rows deleted before the damage may be given again.\r\n";
  // Worked counts. Record count 7 against 5 rows gives 2 left out. For TaskList, pages 8 and 9
  // list 4 + 1 = 5 rows and the count's shortfall is 12 - 7 = 5, so the result is 5, not 10: the
  // page lines fall within the shortfall. For States, two records not imported give 2, and the
  // unreachable line is joined after a semicolon. States is listed before Clients because it is
  // named first.
  const TLogCase Cases[] = {
      {"nothing lost",
       "Table 'Clients': its record page index or record count did not hold ('" + Page +
           "'); it was read from its record pages, which hold 5 rows.\r\n" + Kept,
       {}},
      {"the record count said more rows than the pages hold",
       "Table 'Clients': its record page index or record count did not hold ('x'); it was read from its record "
       "pages, which hold 5 rows (its record count said 7).\r\n",
       {"Clients: 2 rows left out."}},
      {"record pages that could not be read, whose rows the count's shortfall counts too",
       "Table 'TaskList': record page 8 could not be read; the 4 rows its record page index lists on it were left "
       "out.\r\nTable 'TaskList': record page 9 could not be read; the 1 rows its record page index lists on it were "
       "left out.\r\nTable 'TaskList': its record page index or record count did not hold ('x'); it was read from "
       "its record pages, which hold 7 rows (its record count said 12).\r\n",
       {"TaskList: 5 rows left out."}},
      {"descriptions stored empty, one line each",
       Empty + Empty + Empty + Kept,
       {"Memos: 3 texts stored empty (descriptions, templates or settings)."}},
      {"rows of the texts' table left out, which a person knows by what it holds",
       "Table 'Memos': record page 57 could not be read; the 15 rows its record page index lists on it were left "
       "out.\r\n" +
           Kept,
       {"Memos: 15 rows left out (descriptions, templates or settings)."}},
      {"rows that could not be counted",
       "Table 'Clients': its record page index cannot be read and no record count of it can, so its rows could not "
       "be counted; the 3 rows found on its record pages were given back, and any others were left out.\r\n",
       {"Clients: rows its damaged pages held may be lost, and could not be counted."}},
      {"one value stored empty of another field",
       "Error copying table \"Users\". Record #2, field 'Name' was copied with Null value due to error: x\r\n",
       {"Users: 1 value of its field 'Name' stored empty."}},
      {"records not imported, unreachable, and a failed copy, tables in the order first named",
       "Error copying table \"States\". Record #4 was not imported due to error: x\r\n\r\n"
       "Problem occured while copying table 'Clients': 'x'\r\n"
       "Error copying table \"States\". No record after record #9 can be reached: x\r\n"
       "Error copying table \"States\". Record #5 was not imported due to error: x\r\n\r\n",
       {"States: 2 rows left out; every row after its record #9 left out.",
        "Clients: its copy failed, so rows may be missing."}},
      {"a record skipped, whose line names no table",
       "Record #4 corrupted and skipped.\r\nRecord #6 corrupted and "
       "skipped.\r\n",
       {"A table the log does not name: 2 rows left out."}},
      {"a table given back empty whose counters, which keep its record count, were made anew",
       GivenBackEmpty + MadeAnew + Kept,
       {"Clients: given back empty; any rows it held were lost in the repair, and nothing left in the file says how "
        "many."}},
      {"a table given back empty whose record count said more rows",
       "Table 'Clients': its record page index went with its definition; it was read from the record pages that "
       "carry its table ID, which hold 0 rows (its record count said 5).\r\n" +
           GivenBackEmpty + Kept,
       {"Clients: 5 rows left out."}},
      {"a table given back empty whose record count said none", GivenBackEmpty + Kept, {}},
      {"lines of the table list, which the tables' own check names",
       "Table 'Users': the page of the table list that holds its entry was not written whole; the rows given back "
       "under 'Users' may be another table's.\r\nTable list: entry 3 is empty; the table it listed, if any, was left "
       "out.\r\n",
       {}},
  };
  // Each case is checked on its own, so one mismatch does not hide the others.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Lines(Case.Log), Case.Said);
  }
}

// A line of the engine's list as the engine would write it: its texts
// "Clients", "Name" and "Cause" in order, its numbers 7, 9, 11 and on.
std::string Written(const char* Text) {
  // Texts for the %s slots in order. The third and any later %s all get "Cause", because std::min
  // caps the index at 2.
  const char* const Filled[] = {"Clients", "Name", "Cause"};
  std::string Line;
  std::size_t Used = 0;
  // The first %d gets 7 and each later one 2 more. For CountShort, "hold %d rows (its record count
  // said %d)" becomes 7 and 9, which is why the map below expects "2 rows left out".
  int Number = 7;
  for (const char* C = Text; *C; ++C) {
    if (*C != '%') {
      Line += *C;
    } else if (*++C == 's') {
      Line += Filled[std::min<std::size_t>(Used++, 2)];
    } else if (*C == 'd') {
      Line += std::to_string(Number);
      Number += 2;
    } else {
      Line += *C;
    }
  }
  return Line;
}

// Every line in the engine's list is written alone, with sample values filled in, and read by
// itself. The ASSERT_NE below stops the test on any line the map has no reading for, so a line
// added to the engine's list cannot go unread.
TEST(RepairLosses, EveryLineOfTheEnginesRepairIsReadForWhatItSays) {
  // A table or an entry of the table list left out is no loss of a table
  // given back: the repaired file's own list names the tables that did not
  // come back. The other lines without a loss say that none was.
  const std::vector<std::string> NoRowOfATableGivenBack, NoLoss;
  // Keyed by the line's Name in qxl::RepairLineList. Expected texts follow from Written's fills.
  // FieldNotCopied gives "Name: ... field 'Clients'" because its template names the field before
  // the table.
  const std::map<std::string, std::vector<std::string>> Said{
      {"PageRowsLeftOut", {"Clients: 9 rows left out."}},
      {"RowsUncounted", {"Clients: rows its damaged pages held may be lost, and could not be counted."}},
      {"CountShort", {"Clients: 2 rows left out."}},
      {"CountHeld", NoLoss},
      {"CountersMadeAnewFrom", NoLoss},
      {"RecordNotImported", {"Clients: 1 row left out."}},
      {"RecordSkipped", {"A table the log does not name: 1 row left out."}},
      {"NoRecordReached", {"Clients: every row after its record #7 left out."}},
      {"ValueStoredEmpty", {"Clients: 1 value of its field 'Name' stored empty."}},
      {"FieldNotCopied", {"Name: every value of its field 'Clients' stored empty."}},
      {"CopyTargetExists", {"Name: its copy failed, so rows may be missing."}},
      {"CopyTargetNotMade", {"Name: its copy failed, so rows may be missing."}},
      {"CopyFailed", {"Clients: its copy failed, so rows may be missing."}},
      {"CopyStopped", NoLoss},
      {"TableNotRemade", NoRowOfATableGivenBack},
      {"WholeTableNotRemade", NoLoss},
      {"RowsOfNoCertainID", {"Clients: every row left out."}},
      {"EntryLeftOut", NoRowOfATableGivenBack},
      {"EntryLeftOutGivenBackFromAnother", NoRowOfATableGivenBack},
      {"EntryLeftOutGivenBackFromDefinition", NoRowOfATableGivenBack},
      {"EntryFilesLost", NoLoss},
      {"DefinitionMadeAnew", NoLoss},
      {"RecordPagesMatchedToOwn", NoLoss},
      {"RecordPagesMatchedToGiven", NoLoss},
      {"GivenAlternativesTried", NoLoss},
      {"GivenTriedForSeveralIDs", NoLoss},
      {"GivenHeldForOtherIDs", NoRowOfATableGivenBack},
      {"GivenAlternativeRefused", NoLoss},
      {"GivenAlternativesNoneHeld", NoRowOfATableGivenBack},
      {"GivenAlternativesSeveralHeld", NoRowOfATableGivenBack},
      {"GivenCountShort", {"Clients: 2 rows left out."}},
      {"GivenBackEmpty", NoLoss},
      {"GivenDefinitionHeld", NoLoss},
      {"GivenDefinitionHeldValuesLost", NoLoss},
      {"GivenFieldsUnchecked", NoLoss},
      {"GivenDefinitionRefused", NoRowOfATableGivenBack},
      {"OtherTablesID", NoRowOfATableGivenBack},
      {"EntryOfTakenFiles", NoRowOfATableGivenBack},
      {"ListedTwice", NoRowOfATableGivenBack},
      {"ListedTwiceGivenBack", NoLoss},
      {"NameUnreadable", NoLoss},
      {"NameUnreadableNamedAsDefined", NoLoss},
      {"NameUnreadableNamedByDefinition", NoLoss},
      {"NameMayBeGarbled", NoLoss},
      {"EntryJoinsVersions", NoLoss},
      {"EntryOnReleasedPage", NoLoss},
      {"EntryOnTornPage", NoLoss},
      {"EntryAcrossVersions", NoRowOfATableGivenBack},
      {"EntryUnreadable", NoRowOfATableGivenBack},
      {"EntryEmpty", NoRowOfATableGivenBack},
      {"EntriesEmpty", NoRowOfATableGivenBack},
      {"ListStartOfEarlierSave", NoLoss},
      {"ListPageUnlinked", NoLoss},
      {"ListPagesOfTwoSaves", NoLoss},
      {"ListLinksToReleasedPage", NoLoss},
      {"ListPageUnread", NoRowOfATableGivenBack},
      {"ListPagesAfterUnread", NoRowOfATableGivenBack},
      {"ListFilePageUnreadable", NoRowOfATableGivenBack},
      {"GivenBackFromDefinition", NoLoss},
      {"CountersTakenFromFile", NoLoss},
      {"CountersMadeAnew", NoLoss},
      {"RestructureCopyGivenBack", NoLoss},
      {"MetadataFileUnclaimed", NoRowOfATableGivenBack},
      {"MetadataFilesUnclaimed", NoRowOfATableGivenBack},
      {"FileUnclaimed", NoRowOfATableGivenBack},
      {"FilesUnclaimed", NoRowOfATableGivenBack},
      {"FilePageUnreadable", NoRowOfATableGivenBack},
      {"FileCutShort", NoLoss},
      {"BookkeepingMadeAnew", NoLoss},
      {"BookkeepingNotFound", NoLoss},
      {"RecordPagesUnclaimed", NoRowOfATableGivenBack},
      {"TableRecordPagesUnclaimed", NoRowOfATableGivenBack},
      {"TargetNotMade", NoLoss},
      {"ListNotRead", NoLoss},
      {"RebuiltFileInUse", NoLoss},
      {"RebuiltFileNotDeletedFor", NoLoss},
      {"RebuiltFileNotDeleted", NoLoss},
      {"UnknownError", NoLoss},
      {"DamagedFileKept", NoLoss},
  };
  // Without this guard an empty list would pass the loop below without checking anything.
  ASSERT_FALSE(qxl::RepairLineList().empty());
  for (const qxl::TQXLRepairLine& Line : qxl::RepairLineList()) {
    // Each line ends in "\r\n", as in a real log, so it is read as one whole line.
    const std::string Log = Written(Line.Text) + "\r\n";
    SCOPED_TRACE(Log);
    const auto Expected = Said.find(Line.Name);
    ASSERT_NE(Expected, Said.end()) << "a line of the repair the summary's reading is not given for: " << Line.Name;
    EXPECT_EQ(Lines(Log), Expected->second) << Line.Name;
    // The box's loss text from LossLines must be empty exactly when no table's loss line is
    // expected.
    EXPECT_EQ(LossLines(Log).empty(), Expected->second.empty()) << Line.Name;
  }
}

// A line that no reading in the list matches is never dropped as harmless. It yields the Unread
// text for the table it names, or for "A table the log does not name" when it names none.
TEST(RepairLosses, ALineItDoesNotKnowIsNeverTakenForNoLoss) {
  // The ending given for any table whose lines could not all be read.
  const std::string Unread = "what it lost is said only in the log's own lines.";
  // A known no-loss line next to an unknown line for the same table does not cancel it: States
  // still gets Unread. A known count is kept and Unread is joined after "; ".
  const TLogCase Cases[] = {
      {"naming a table, in words of no loss line",
       "Table 'Labels': its rows are gone.\r\n" + Kept,
       {"Labels: " + Unread}},
      {"naming a table in the loss lines' words",
       "Table 'Labels': its rows were left out in a way not known.\r\n",
       {"Labels: " + Unread}},
      {"naming a table as the copy does, beside a count of its own",
       "Error copying table \"Users\". Record #2 was not imported due to error: x\r\n\r\n"
       "Error copying table \"Users\". Something else.\r\n",
       {"Users: 1 row left out; " + Unread}},
      {"a known line of no loss for a table, and one unknown for it",
       "Table 'States': no most-updated file left over is certainly its own; its counters were made anew from its "
       "rows; keys of rows deleted before the damage may be given again.\r\nTable 'States': its rows were lost.\r\n",
       {"States: " + Unread}},
      {"naming none", Kept + "Entries 3 to 5 are gone.\r\n", {"A table the log does not name: " + Unread}},
      // Where an error's message breaks the line, the line's start is read.
      {"a known line cut by its message, then the message's rest",
       "Problem occured while copying table 'Clients': 'Page 7\r\nis gone'\r\n",
       {"Clients: its copy failed, so rows may be missing.", "A table the log does not name: " + Unread}},
  };
  // Every case here must also leave LossLines non-empty, so the box always reports some loss.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Lines(Case.Log), Case.Said);
    EXPECT_NE(LossLines(Case.Log), "") << "the box says a loss";
  }
}

// A line of any length is read (a table list's line naming thousands of
// pages runs to hundreds of thousands of characters), and a line whose
// numbers no count holds is one the box cannot read, never the box's end.
TEST(RepairLosses, ALineOfAnyLengthIsReadAndOneItCannotCountIsSaidUnread) {
  std::string Pages;
  // Page numbers "1, 2, 3, ..." are built until they reach at least 200,000 characters. The line
  // holding them must still match the list of files no entry names, and so read as no loss.
  for (int Page = 1; Pages.size() < 200000; ++Page) Pages += (Page == 1 ? "" : ", ") + std::to_string(Page);
  // An error message 200,000 characters long. The record line that carries it must still count as
  // one row.
  const std::string Long(200000, 'x');
  const std::string Unread = "what it lost is said only in the log's own lines.";
  // The last case's row count is larger than any integer can hold. It must be read as Unread for
  // TaskList, never as some number or as the end of reading.
  const TLogCase Cases[] = {
      {"files no entry names, on 200,000 characters of pages",
       "Table list: no entry that could be read names the index files that start on pages " + Pages +
           ", and no table given back took them.\r\n" + Kept,
       {}},
      {"a record not imported, with an error's message of 200,000 characters",
       "Error copying table \"States\". Record #4 was not imported due to error: " + Long + "\r\n",
       {"States: 1 row left out."}},
      {"a line of 200,000 characters the list does not hold",
       "Table 'Labels': " + Long + "\r\n",
       {"Labels: " + Unread}},
      {"a page's rows counted beyond any count",
       "Table 'TaskList': record page 8 could not be read; the 99999999999999999999999 rows its record page index "
       "lists on it were left out.\r\n",
       {"TaskList: " + Unread}},
  };
  // As above, each case is traced by its Name so its failure stands apart.
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(Lines(Case.Log), Case.Said);
  }
}

}  // namespace
}  // namespace manager::testing
