#pragma once
// What the task sheet prints of the task shown: the editor's captions, the
// texts on screen (a lookup's overlay text too), the description as the memo
// editor holds it and the sheet's margins and tab stops.
// Thread rule: the GUI thread.
#include <map>
#include <string>

#include "gui/TaskSheet.h"
#include "user/logic/DetailLogic.h"

namespace kemu {

// The editor's labels by name ("lblSubject") to caption, the built-in
// "Subject:" … for those not given.
gui::TTaskSheetData DetailSheetData(const TDetailLogic& Detail, const TDetailParts& Parts,
                                    const gui::TSheetLayout& Layout,
                                    const std::map<std::string, std::string>& Labels = {});

}  // namespace kemu
