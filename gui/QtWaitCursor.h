#pragma once
// The wait cursor as the application's override cursor, for the programs.
// Thread rule: the GUI thread.
#include "gui/WaitCursor.h"

namespace gui {

class TQtWaitCursor : public TWaitCursor {
public:
  void Show() override;
  void Restore() override;
};

}  // namespace gui
