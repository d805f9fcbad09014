#include "manager/RepairOffer.h"

#include <exception>
#include <vector>

#include "Common/MissingTables.h"
#include "Common/TaskSchema.h"
#include "engine/core/QXLErrorChain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "gui/ExceptionGuard.h"

namespace manager {

namespace {

std::string NameList(const std::vector<std::string>& Names) {
  std::string List;
  for (const std::string& Name : Names) List += (List.empty() ? "" : ", ") + Name;
  return List;
}

// What the box says about the file a repair put in place: the tables KEMU
// needs that it lacks, or that it cannot be read, which is not a file that
// lacks nothing, or that every table came back (the log above it, which
// opens with the word "failed", names only what the repair could not do). Kept is the damaged file
// the repair kept beside it. Db stays closed.
std::string RepairedFileText(qxl::TQXLDatabase& Db, const std::string& Kept) {
  const std::string Rows = "may still be in the damaged file, which the repair kept as '" + Kept + "'.";
  std::vector<std::string> Missing;
  try {
    Db.Open();
    Missing = kemu::MissingTaskTables(Db);
  } catch (...) {
    const std::string Reason = gui::ExceptionMessage(std::current_exception());
    Db.Close();
    return "The repaired database file cannot be read (" + Reason +
           "), so which tables came back is not known. Their rows " + Rows;
  }
  Db.Close();
  if (Missing.empty())
    return "Every table KEMU needs came back; the lines above say what the repair left out or made anew. The damaged "
           "file was kept as '" +
           Kept + "'.";
  const bool None = Missing.size() == kemu::TaskTableNames().size();
  return (None ? "None of the tables KEMU needs came back: " : "These tables did not come back: ") + NameList(Missing) +
         ". KEMU cannot start without them; their rows " + Rows;
}

}  // namespace

bool NeedsRepair(std::exception_ptr Error) { return qxl::ErrorChainHolds(Error, qxl::TQXLTableListFile::DamagedCode); }

void RunRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts) {
  Db.Close();
  const std::string KeptBefore = kemu::LastKeptDamagedFile(Db);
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
  std::string Text = "Database reparation failed!\r\n" + Failure;
  // Only a repair that put a rebuilt file in place keeps the damaged one; a
  // repair that raised, or whose rebuild failed, left the file as it was,
  // and what that file lacks is not the repair's doing.
  const std::string Kept = kemu::LastKeptDamagedFile(Db);
  const std::string Repaired = !Raised && Kept != KeptBefore ? RepairedFileText(Db, Kept) : std::string();
  if (!Repaired.empty()) {
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
    Text += "\r\n\r\n" + Repaired;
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
