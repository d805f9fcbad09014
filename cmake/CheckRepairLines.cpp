// The cases of CheckRepairLines.cmake: each place that carries lines to a
// repair's log, written once from the repair's list of lines (which must
// compile) and, with OUTSIDE defined, once outside it (which must not).
// Compiled one case at a time: -DCASE=<n> [-DOUTSIDE].
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/datasets/movers/QXLCopyTableData.h"

using namespace qxl;

// The rebuild's, the copy's and the maintenance's logs are a TQXLRepairLog;
// the table list's salvage, a table's repairing open and the list's account
// carry TQXLRepairTexts.
void Write(TQXLRepairLog& Log, TQXLRepairTexts& Lines, TDataSet& Source, TDataSet& Dest, bool& Go) {
#if CASE == 1  // a literal into the log
#ifdef OUTSIDE
  Log.Add("Table '%s' lost the rows of page %d.");
#else
  Log.Add(TQXLRepairText(RepairLine("CopyStopped")));
#endif
#elif CASE == 2  // a string into the log
#ifdef OUTSIDE
  Log.Add(std::string("Clients: 12 rows were left out."));
#else
  Log.Add(TQXLRepairText(RepairLine("PageRowsLeftOut"), "Clients", 4, 12));
#endif
#elif CASE == 3  // a line made from a literal with the copy's double quotes
#ifdef OUTSIDE
  Log.Add(TQXLRepairText("Table \"%s\" lost the rows of page %d.", "Clients", 4));
#else
  Log.Add(TQXLRepairText(RepairLine("RowsOfNoCertainID"), "Clients"));
#endif
#elif CASE == 4  // adjacent literals
#ifdef OUTSIDE
  Log.Add(TQXLRepairText("Table '%s' lost "
                         "the rows of page %d.",
                         "Clients", 4));
#else
  Log.Add(TQXLRepairText(RepairLine("ListedTwice"), "Clients"));
#endif
#elif CASE == 5  // a raw literal that names its table first
#ifdef OUTSIDE
  Log.Add(TQXLRepairText(R"(%s: 12 rows were left out.)", "Clients"));
#else
  Log.Add(TQXLRepairText(RepairLine("EntryEmpty"), 3));
#endif
#elif CASE == 6  // a name the list does not hold
#ifdef OUTSIDE
  Log.Add(TQXLRepairText(RepairLine("RowsLost"), "Clients"));
#else
  Log.Add(TQXLRepairText(RepairLine("EntryEmpty"), 3));
#endif
#elif CASE == 7  // an entry made up from a literal
#ifdef OUTSIDE
  const TQXLRepairLineId Entry("%s: 12 rows were left out.");
  Log.Add(TQXLRepairText(Entry, "Clients"));
#else
  const TQXLRepairLineId Entry = RepairLine("EntryEmpty");
  Log.Add(TQXLRepairText(Entry, 3));
#endif
#elif CASE == 8  // a literal into the lines of the salvage or a repairing open
#ifdef OUTSIDE
  Lines.push_back("Table '%s' lost the rows of page %d.");
#else
  Lines.push_back(TQXLRepairText(RepairLine("EntryEmpty"), 3));
#endif
#elif CASE == 9  // a concatenated string into them
#ifdef OUTSIDE
  Lines.emplace_back(std::string("Table '") + "Clients" + "' lost the rows of page 4.");
#else
  Lines.emplace_back(RepairLine("EntryEmpty"), 3);
#endif
#elif CASE == 10  // the copy's log as a string
#ifdef OUTSIDE
  std::string Text;
  CopyTableData(nullptr, Source, Dest, Text, Go, true, false, nullptr, 0, 100);
#else
  CopyTableData(nullptr, Source, Dest, Log, Go, true, false, nullptr, 0, 100);
#endif
#endif
  (void)Log;
  (void)Lines;
  (void)Source;
  (void)Dest;
  (void)Go;
}

// The storage's salvage and repairing open, overridden.
#if CASE == 11
#ifdef OUTSIDE
struct TData : TQXLDatabaseData {
  void SalvageTablesList(std::vector<std::string>&, std::vector<std::string>&) override {}
};
#else
struct TData : TQXLDatabaseData {
  void SalvageTablesList(std::vector<std::string>&, TQXLRepairTexts&) override {}
};
#endif
#elif CASE == 12
#ifdef OUTSIDE
struct TData : TQXLDatabaseData {
  std::vector<std::string> TakeRepairLines(const std::string&) override { return {}; }
};
#else
struct TData : TQXLDatabaseData {
  TQXLRepairTexts TakeRepairLines(const std::string&) override { return {}; }
};
#endif
#endif
