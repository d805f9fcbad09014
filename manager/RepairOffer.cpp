#include "manager/RepairOffer.h"

#include <exception>
#include <set>
#include <vector>

#include "Common/MissingTables.h"
#include "Common/RemadeTables.h"
#include "Common/RepairNeed.h"
#include "Common/TaskSchema.h"
#include "Common/TaskTableDefinitions.h"
#include "engine/core/QXLErrorChain.h"
#include "engine/core/QXLRepairLines.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "gui/ExceptionGuard.h"
#include "manager/RepairLosses.h"
#include "manager/RepairedLookups.h"
#include "platform/Format.h"

namespace manager {

namespace {

// The engine's code of a file that another connection has open.
constexpr std::int32_t FileInUseCode = 10462;

// The engine's code of a header byte another program held past the wait:
// the file was busy for a moment.
constexpr std::int32_t FileBusyCode = 20230;

// The tables whose rows the log says the repair may have left out, and
// those made again empty; a loss the log does not say whose it is may be
// any table's.
kemu::TLostInRepair RowsLostBy(const std::string& Log, const std::vector<std::string>& Remade) {
  std::set<std::string> Tables(Remade.begin(), Remade.end());
  bool AnyTable = false;
  for (const TTableLoss& Loss : RepairLosses(Log)) {
    const bool Rows = Loss.RowsLeftOut > 0 || Loss.UnreachableAfter > 0 || Loss.CopyFailed || Loss.RowsUncounted ||
                      Loss.EveryRowLeftOut || Loss.EmptyUncounted || Loss.Unread;
    if (!Rows) continue;
    if (Loss.Table.empty())
      AnyTable = true;
    else
      Tables.insert(Loss.Table);
  }
  return [Tables, AnyTable](const std::string& Table) { return AnyTable || Tables.contains(Table); };
}

std::string NameList(const std::vector<std::string>& Names) {
  std::string List;
  for (const std::string& Name : Names) List += (List.empty() ? "" : ", ") + Name;
  return List;
}

// Where the rows of Tables, which did not come back, are: in the damaged
// file only where the log names record pages of theirs left out there;
// otherwise they went with the pages the damage took.
std::string WhereRowsAre(const std::vector<std::string>& Tables, const std::string& Kept, const std::string& Log) {
  const std::set<std::string> InDamaged = TablesWithRowsInDamagedFile(Log);
  std::vector<std::string> InFile, Gone;
  for (const std::string& Table : Tables) (InDamaged.contains(Table) ? InFile : Gone).push_back(Table);
  const std::string KeptAs = "which the repair kept as '" + Kept + "'";
  if (Gone.empty()) return "their rows may still be in the damaged file, " + KeptAs + ".";
  if (InFile.empty())
    return "any rows they held were lost with the pages the damage took. The damaged file was kept as '" + Kept + "'.";
  return "the rows of " + NameList(InFile) + " may still be in the damaged file, " + KeptAs + "; any rows of " +
         NameList(Gone) + " were lost with the pages the damage took.";
}

// What the box says of a table the repair could not give back and the
// manager made again empty: its rows were lost, or where the log names
// record pages of it left out, they may be in the damaged file.
std::string RemadeLossLine(const std::string& Table, const std::set<std::string>& InDamaged) {
  const std::string Held = Table == "TaskList" ? "every task it held was lost in the repair"
                           : Table == "Memos" ? "every description, template and setting it held was lost in the repair"
                                              : "any rows it held were lost in the repair";
  if (InDamaged.contains(Table))
    return Table +
           ": given back empty; its rows may still be in the damaged file, where the repair's log names "
           "record pages that may be its own left out.";
  return Table + ": given back empty; " + Held + ", and nothing left in the file says how many.";
}

// The sentence that names the tables the manager made again.
std::string RemadeText(const std::vector<std::string>& Remade) {
  const bool One = Remade.size() == 1;
  return "The repair could not give back " + NameList(Remade) + "; KEMU Manager made " + (One ? "it" : "them") +
         " again, empty, from its own definition, so that KEMU and KEMU Manager work on.";
}

// What the box says about the file a repair put in place, as its closing
// paragraph, which a box too tall for the screen keeps where it shows only
// the log's first line: the tables the manager made again, the tables KEMU
// needs that it still lacks, or that it cannot be read, which is not a file
// that lacks nothing, or that every table came back; then what the log says
// each table lost, and where the damaged file was kept. Db stays closed.
std::string RepairedFileText(qxl::TQXLDatabase& Db, const std::string& Kept, const std::string& Log) {
  const std::string Rows = "may still be in the damaged file, which the repair kept as '" + Kept + "'.";
  std::string Lost = LossLines(Log);
  std::vector<std::string> Missing;
  kemu::TRemadeTables Remade;
  std::string Settled;
  try {
    Db.Open();
    Remade = kemu::RemakeMissingTaskTables(Db, kemu::MissingTaskTables(Db));
    Missing = kemu::MissingTaskTables(Db);
    if (Missing.empty()) Settled = SettleRepairedLookups(Db, RowsLostBy(Log, Remade.Made));
  } catch (...) {
    const std::string Reason = gui::ExceptionMessage(std::current_exception());
    Db.Close();
    const std::string AlsoLost = Lost.empty() ? std::string() : "\r\nWhat else the repair lost:\r\n" + Lost;
    return "The repaired database file cannot be read (" + Reason +
           "), so which tables came back is not known. Their rows " + Rows + AlsoLost;
  }
  Db.Close();
  const std::set<std::string> InDamaged = TablesWithRowsInDamagedFile(Log);
  for (const std::string& Table : Remade.Made) Lost += (Lost.empty() ? "" : "\r\n") + RemadeLossLine(Table, InDamaged);
  const std::string AlsoLost = Lost.empty() ? std::string() : "\r\nWhat else the repair lost:\r\n" + Lost;
  // The paragraph's last line, which a box too tall for the screen keeps in
  // sight: what was put back, who cannot log on, where the damaged file is.
  const std::string KeptAs = (Settled.empty() ? "" : Settled + " ") + "The damaged file was kept as '" + Kept + "'.";
  // A table or an entry of the list left out may have held rows: the log
  // names no row left out only where it left out none.
  if (Missing.empty() && Lost.empty() && LeavesOutTables(Log))
    return "Every table KEMU needs came back, and the repair's log names no text stored empty; it left out tables or "
           "entries of the table list, with any rows they held, which its own lines name. " +
           KeptAs;
  if (Missing.empty() && Lost.empty())
    return "Every table KEMU needs came back, and the repair's log names no row left out and no text stored empty. " +
           KeptAs;
  if (Missing.empty() && !Remade.Made.empty())
    return RemadeText(Remade.Made) + " What the repair lost:\r\n" + Lost + "\r\n" + KeptAs;
  if (Missing.empty()) return "Every table KEMU needs came back. What the repair lost:\r\n" + Lost + "\r\n" + KeptAs;
  return (Remade.Made.empty() ? "" : RemadeText(Remade.Made) + " ") +
         TablesNotBackText(Missing, Remade.Failure, Kept, Log) + AlsoLost;
}

// A repair whose log says nothing was lost still meets a file whose tasks
// may name rows it lacks, which it did not hold before; Db stays closed. A
// table the file lacks was not lost in this repair, and is not made here.
std::string SettleCleanlyRepaired(qxl::TQXLDatabase& Db) {
  std::string Settled;
  try {
    Db.Open();
    if (kemu::MissingTaskTables(Db).empty())
      Settled = SettleRepairedLookups(Db, [](const std::string&) { return false; });
  } catch (...) {
    Settled = "The repaired database file cannot be read (" + gui::ExceptionMessage(std::current_exception()) + ").";
  }
  Db.Close();
  return Settled;
}

}  // namespace

std::string TablesNotBackText(const std::vector<std::string>& Missing, const std::string& Failure,
                              const std::string& Kept, const std::string& Log) {
  const bool None = Missing.size() == kemu::TaskTableNames().size();
  const std::string NotMade =
      Failure.empty() ? std::string() : " (KEMU Manager could not make them again: " + Failure + ")";
  return (None ? "None of the tables KEMU needs came back: " : "These tables did not come back: ") + NameList(Missing) +
         NotMade + ". KEMU cannot start without them; " + WhereRowsAre(Missing, Kept, Log);
}

std::string WithoutDefinitionsText(const std::string& Failure) {
  std::string Why;
  for (const char Ch : Failure)
    if (Ch == '\r' || Ch == '\n') {
      if (!Why.empty() && Why.back() != ' ') Why += ' ';
    } else {
      Why += Ch;
    }
  while (!Why.empty() && Why.back() == ' ') Why.pop_back();
  return "The repair ran without the program's own table definitions, which could not be made: " + Why;
}

std::string RunRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts, const qxl::TQXLGivenDefinitions& Definitions,
                      const std::string& DefinitionsFailure) {
  const std::string Without =
      DefinitionsFailure.empty() ? std::string() : "\r\n" + WithoutDefinitionsText(DefinitionsFailure);
  Db.Close();
  std::string Failure;
  bool Raised = false;
  bool InUse = false;
  bool Busy = false;
  try {
    Failure = Db.RepairDatabase(Definitions);
  } catch (...) {
    Failure = gui::ExceptionMessage(std::current_exception());
    Raised = true;
    InUse = qxl::ErrorChainHolds(std::current_exception(), FileInUseCode);
    Busy = qxl::ErrorChainHolds(std::current_exception(), FileBusyCode);
  }
  if (Failure.empty() && !Raised) {
    const std::string Settled = SettleCleanlyRepaired(Db);
    Prompts.Information("Database successfully repaired" + Without + (Settled.empty() ? "" : "\r\n\r\n" + Settled));
    return "";
  }
  std::string Text = "Database reparation failed!" + Without + "\r\n" + Failure;
  // Only a repair that put a rebuilt file in place keeps the damaged one,
  // and its log's last line names it; a repair that raised, or whose
  // rebuild failed, left the file as it was, and what that file lacks is
  // not the repair's doing.
  const std::string Kept = Raised ? std::string() : kemu::KeptFileOfRepair(Failure);
  const std::string Repaired = Kept.empty() ? std::string() : RepairedFileText(Db, Kept, Failure);
  if (!Repaired.empty()) {
    // The closing paragraph says where the damaged file was kept, which a
    // box too tall for the screen keeps in sight: the log's own line would
    // say it twice.
    const std::string KeptLine = platform::Format(qxl::RepairLine("DamagedFileKept").Text(), Kept) + "\r\n";
    if (const std::size_t At = Text.rfind(KeptLine); At != std::string::npos) Text.erase(At, KeptLine.size());
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
    Text += "\r\n\r\n" + Repaired;
  } else {
    Text += "\r\n\r\n" + std::string(InUse ? FileInUseText : Busy ? FileBusyText : FileLeftAsItWasText);
  }
  Prompts.Error(Text);
  return Kept;
}

void OpenOfferingRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts,
                        const std::function<void(const std::string& Kept)>& FirstReads) {
  std::string Kept;
  const auto Start = [&] {
    try {
      Db.Open();
      if (FirstReads) FirstReads(Kept);
    } catch (...) {
      Db.Close();
      throw;
    }
  };
  try {
    Start();
    return;
  } catch (...) {
    // Kept as a handler: only this code is offered the repair, and the
    // refusal raises the start's own error.
    const std::exception_ptr Error = std::current_exception();
    if (!kemu::NeedsRepair(Error) || !Prompts.Confirm(RepairOfferText(gui::ExceptionMessage(Error)))) throw;
  }
  const kemu::TTaskTableDefinitions Definitions = kemu::MakeTaskTableDefinitions();
  Kept = RunRepair(Db, Prompts, Definitions.Given, Definitions.Failure);
  Start();
}

}  // namespace manager
