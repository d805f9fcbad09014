#pragma once
// A message singleton whose sink records every delivered message, released
// again at the end of the test.
#include <string>
#include <vector>

#include "Common/MsgClasses.h"

namespace kemu::test {

struct Delivered {
  TMsgId Id;
  std::string Text;
  bool operator==(const Delivered&) const = default;
};

class RecordingSink {
public:
  explicit RecordingSink(TMsgTypeId aLevel = eNone) {
    TMsgClass& msg = TMsgClass::CreateSingleton();
    msg.Level = aLevel;
    msg.OnNewMsg = [this](const void*, TMsgId aId, const std::string& aText) { Messages.push_back({aId, aText}); };
  }
  ~RecordingSink() { TMsgClass::ReleaseSingleton(); }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  std::vector<Delivered> Messages;
};

}  // namespace kemu::test
