#include "manager/RepairOffer.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "Common/TaskSchema.h"
#include "engine/core/QXLErrorChain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "gui/ExceptionGuard.h"
#include "platform/CaseMap.h"

namespace manager {

namespace {

// The tables of the repaired file; empty when it cannot be read, which the
// box then leaves unsaid.
std::vector<std::string> TablesAfterRepair(qxl::TQXLDatabase& Db) {
  std::vector<std::string> Names;
  try {
    Db.Open();
    Db.GetTablesList(Names);
  } catch (...) {
    Names.clear();
  }
  Db.Close();
  return Names;
}

// The line of the box for the tables of Needed that Present lacks (names
// compared without letter case, as the engine does); empty when none.
std::string MissingTablesText(const std::vector<std::string>& Needed, const std::vector<std::string>& Present) {
  std::string Missing;
  for (const std::string& Name : Needed) {
    const bool There = std::any_of(Present.begin(), Present.end(), [&](const std::string& Each) {
      return platform::UpperCaseAnsi(Each) == platform::UpperCaseAnsi(Name);
    });
    if (!There) Missing += (Missing.empty() ? "" : ", ") + Name;
  }
  if (Missing.empty()) return {};
  return "These tables did not come back: " + Missing +
         ". KEMU cannot start without them; their rows may still be in the damaged file that the repair kept.";
}

}  // namespace

bool NeedsRepair(std::exception_ptr Error) { return qxl::ErrorChainHolds(Error, qxl::TQXLTableListFile::DamagedCode); }

void RunRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts) {
  Db.Close();
  std::string Failure;
  bool Raised = false;
  try {
    Failure = Db.RepairDatabase();
  } catch (...) {
    Failure = gui::ExceptionMessage(std::current_exception());
    Raised = true;
  }
  if (Failure.empty() && !Raised) {
    Prompts.Information("Database successfully repaired");
    return;
  }
  // A repair that raised left the file as it was: what it lacks is not the
  // repair's doing.
  std::string Missing;
  if (!Raised) {
    const std::vector<std::string> Present = TablesAfterRepair(Db);
    if (!Present.empty()) Missing = MissingTablesText(kemu::TaskTableNames(), Present);
  }
  std::string Text = "Database reparation failed!\r\n" + Failure;
  if (!Missing.empty()) {
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
    Text += "\r\n\r\n" + Missing;
  }
  Prompts.Error(Text);
}

void OpenOfferingRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts, const std::function<void()>& FirstReads) {
  const auto Start = [&] {
    try {
      Db.Open();
      if (FirstReads) FirstReads();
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
    if (!NeedsRepair(Error) || !Prompts.Confirm(RepairOfferText(gui::ExceptionMessage(Error)))) throw;
  }
  RunRepair(Db, Prompts);
  Start();
}

}  // namespace manager
