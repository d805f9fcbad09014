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
// What the editor's frames and description show of the task shown.
struct TDetailShown {
  std::string Client, Category, Priority, Responsible, State;
  int ClientIndex = 0;
  bool ClientOverlay = false;
  const QTextDocument* Description = nullptr;
};

gui::TTaskSheetData DetailSheetData(const TDetailLogic& Detail, const TDetailShown& Shown,
                                    const gui::TSheetLayout& Layout,
                                    const std::map<std::string, std::string>& Labels = {});

}  // namespace kemu
