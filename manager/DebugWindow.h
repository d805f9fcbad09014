#pragma once
// The debug output window as the about page uses it around a structure
// update: emptied before the steps run, shown when one failed. The step
// titles and failures themselves go through TMsg.
// Thread rule: the GUI thread.

namespace manager {

class TDebugWindow {
public:
  virtual ~TDebugWindow() = default;
  // Empties the memo.
  virtual void Clear() = 0;
  virtual void Show() = 0;
};

}  // namespace manager
