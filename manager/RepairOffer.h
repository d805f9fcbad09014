#pragma once
// The repair of the database file as the manager runs it: from the about
// page, and offered at the start when the open says that the file needs
// repair (a file that lost its last pages cannot be opened otherwise, so the
// about page's button could never be reached for it).
// Thread rule: the GUI thread.
#include <string>

#include "gui/Prompts.h"

namespace qxl {
class TQXLDatabase;
}

namespace manager {

// Closes Db and repairs its file; the outcome, the repair's log or its
// failure, is said in a box. Db stays closed.
void RunRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts);

// Opens Db. When the open says that the file needs repair, the person is
// asked whether to repair it now; Yes repairs it and opens it again. No, and
// every other failure, raise the open's error as it is.
void OpenOfferingRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts);

// The question of the start: the open's reason, then the offer.
inline std::string RepairOfferText(const std::string& Reason) {
  return Reason +
         "\r\n\r\nThe database file needs repair, which \"Repair Database...\" on the About page does."
         "\r\nAll database client applications closed? Repair it now? (No closes the program.)";
}

}  // namespace manager
