/*
 * Gives the message box that writes to stderr, and tracks the one box installed in its place.
 */
#include "Common/MsgBox.h"

#include <iostream>

namespace kemu {
namespace {

class TStderrMsgBox : public TMsgBox {
public:
  void Show(TMsgBoxType aType, const std::string& aText) override {
    std::cerr << TypeName(aType) << aText << std::endl;
  }

private:
  static const char* TypeName(TMsgBoxType aType) {
    switch (aType) {
      case TMsgBoxType::Information: return "Information: ";
      case TMsgBoxType::Warning: return "Warning: ";
      case TMsgBoxType::Error: return "Error: ";
      case TMsgBoxType::Custom: break;
    }
    return "";
  }
};

// Null means that no box is installed and the stderr box is in use.
TMsgBox* gInstalled = nullptr;

}  // namespace

TMsgBox& StderrMsgBox() {
  static TStderrMsgBox box;
  return box;
}

// The stderr box is a function-local static, so it is built on first use.
TMsgBox& CurrentMsgBox() { return gInstalled ? *gInstalled : StderrMsgBox(); }

TMsgBox* SetMsgBox(TMsgBox* aBox) {
  TMsgBox* previous = gInstalled;
  gInstalled = aBox;
  return previous;
}

}  // namespace kemu
