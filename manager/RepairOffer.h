#pragma once
// The repair of the database file as the manager runs it: from the about
// page, and offered at the start whenever the start meets a file that needs
// repair, at its open or at its first reads (a file that lost its last pages
// cannot be opened, and a damaged table list opens and fails at the first
// read, so the about page's button could never be reached for either).
// Thread rule: the GUI thread.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/schema/QXLGivenDefinitions.h"
#include "gui/Prompts.h"

namespace qxl {
class TQXLDatabase;
}

namespace manager {

// Closes Db and repairs its file; the outcome, the repair's log or its
// failure, is said in a box, with the tables the programs need that the
// repaired file lacks (or that it cannot be read), the lookup rows put back
// for the tasks that name them, whether anyone can still log on, and where
// the damaged file was kept; a repair that failed says that the file was
// left as it was and what can be done. Db stays closed. Returns the damaged
// file the repair kept, as its log names it; "" when it kept none.
// Definitions: the tables' own, for a table whose definition in the file is
// lost (kemu::MakeTaskTableDefinitions); DefinitionsFailure, where there are
// none, why they could not be made, which the box says in a line.
std::string RunRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts, const qxl::TQXLGivenDefinitions& Definitions,
                      const std::string& DefinitionsFailure = "");

// Opens Db and runs FirstReads (when given), the start's first use of the
// file. When either says that the file needs repair (anywhere in its chain
// of errors), the person is asked whether to repair it now; Yes repairs it,
// opens it again and runs FirstReads again, given the damaged file the
// repair kept ("" before a repair, or where it kept none). No, and every
// other failure, raise the error as it is, with Db closed.
void OpenOfferingRepair(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts,
                        const std::function<void(const std::string& Kept)>& FirstReads = nullptr);

// What the repair's box says of Missing (not empty), the tables KEMU needs
// that the repaired file lacks and KEMU Manager could not make again
// (Failure: why, "" for no try): which did not come back, and where their
// rows are: in the damaged file, kept as Kept, only where Log names record
// pages of theirs left out there; otherwise lost with the pages the damage
// took.
std::string TablesNotBackText(const std::vector<std::string>& Missing, const std::string& Failure,
                              const std::string& Kept, const std::string& Log);

// What the repair's box adds where the repair failed and put no rebuilt
// file in place: the file is as it was, and what a person can do next.
inline constexpr const char* FileLeftAsItWasText =
    "The database file was left as it was: the repair changed nothing in it. Where it cannot be used as it is, the "
    "way on is a copy of the file from a backup, put in its place while no program has it open.";

// What the box adds where the repair was refused because another program
// has the file open: closing them is the way on, not a backup.
inline constexpr const char* FileInUseText =
    "The database file is open in another program, so the repair could not be made. The way on is to close KEMU "
    "and KEMU Manager wherever they have the file open, on this computer and on every other, and to repeat the "
    "repair. The database file was left as it was: the repair changed nothing in it.";

// What the box adds where the repair was refused because another program
// held the file's header for longer than the wait, as one writing to it
// does for a moment: repeating the repair is the way on, and the file is
// as it was.
inline constexpr const char* FileBusyText =
    "Another program was writing to the database file, so the repair could not be made. The way on is to repeat "
    "the repair in a moment (where another program has the file open, close it there first). The database file "
    "was left as it was: the repair changed nothing in it.";

// The box's one line where the repair ran without the program's
// definitions, with why they could not be made (Failure, its line breaks
// made blanks).
std::string WithoutDefinitionsText(const std::string& Failure);

// What a step that met a file that needs repair says where it offers no
// repair: the reason, then which button repairs it.
inline std::string NeedsRepairText(const std::string& Reason) {
  return Reason + "\r\n\r\nThe database file needs repair, which \"Repair Database...\" on the About page does.";
}

// The question when a step meets a file that needs repair: the reason, then
// the offer.
inline std::string RepairNowText(const std::string& Reason) {
  return NeedsRepairText(Reason) + "\r\nAll database client applications closed? Repair it now?";
}

// The question of the start.
inline std::string RepairOfferText(const std::string& Reason) {
  return RepairNowText(Reason) + " (No closes the program.)";
}

}  // namespace manager
