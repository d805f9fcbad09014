#include "manager/RepairOffer.h"

#include <exception>

#include "engine/core/QXLException.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/storage/files/QXLTableListFile.h"
#include "gui/ExceptionGuard.h"

namespace manager {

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
  if (Failure.empty() && !Raised)
    Prompts.Information("Database successfully repaired");
  else
    Prompts.Error("Database reparation failed!\r\n" + Failure);
}

void OpenOfferingRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts) {
  try {
    Db.Open();
    return;
  } catch (const qxl::EQXLException& E) {
    // Kept as a handler: only this code is offered the repair, and the
    // refusal raises the open's own error.
    if (E.NativeError != qxl::TQXLTableListFile::DamagedCode || !Prompts.Confirm(RepairOfferText(E.Message))) throw;
  }
  RunRepair(Db, Prompts);
  Db.Open();
}

}  // namespace manager
