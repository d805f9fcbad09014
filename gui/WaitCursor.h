#pragma once
// The wait cursor a long step of the logic shows, behind one interface: the
// application's override cursor in the programs (gui/QtWaitCursor.h),
// nothing in the tests and the headless driver.
// Thread rule: the GUI thread.
namespace gui {

class TWaitCursor {
public:
  virtual ~TWaitCursor() = default;
  virtual void Show() = 0;
  // Puts back the cursor the matching Show replaced.
  virtual void Restore() = 0;
};

// Shows no cursor: the tests and the headless driver.
class TNoWaitCursor : public TWaitCursor {
public:
  void Show() override {}
  void Restore() override {}
};

}  // namespace gui
