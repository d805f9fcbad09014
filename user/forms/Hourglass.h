#pragma once
// The wait cursor for the length of a scope, restored on every way out;
// nothing without a GUI application (the headless driver).
// Thread rule: the GUI thread.
namespace kemu {

class THourglass {
public:
  THourglass();
  ~THourglass();
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;

private:
  bool FShown = false;
};

}  // namespace kemu
