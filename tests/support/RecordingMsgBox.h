#pragma once
// A message box that records what it was asked to show and returns at once,
// installed for the life of the object.
#include <string>
#include <vector>

#include "Common/MsgBox.h"

namespace kemu::test {

class RecordingMsgBox : public TMsgBox {
public:
  struct Shown {
    TMsgBoxType Type;
    std::string Text;
    bool operator==(const Shown&) const = default;
  };

  RecordingMsgBox() : FPrevious(SetMsgBox(this)) {}
  ~RecordingMsgBox() override { SetMsgBox(FPrevious); }
  RecordingMsgBox(const RecordingMsgBox&) = delete;
  RecordingMsgBox& operator=(const RecordingMsgBox&) = delete;

  void Show(TMsgBoxType aType, const std::string& aText) override { Boxes.push_back({aType, aText}); }

  std::vector<Shown> Boxes;

private:
  TMsgBox* FPrevious;
};

}  // namespace kemu::test
