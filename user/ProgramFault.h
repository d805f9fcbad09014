#pragma once
// The program's own fatal exception: a text, a message id and a value. It
// stands where the message library's program exception will stand once that
// library is in the tree; the exception policy treats it as fatal.
// Thread rule: an exception value, any thread.
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace kemu {

class EProgramFault : public platform::Exception {
public:
  EProgramFault(std::string Text, std::uint32_t MsgId, std::int32_t MsgValue = 0)
      : platform::Exception(std::move(Text)), Id(MsgId), Value(MsgValue) {}

  std::uint32_t Id;
  std::int32_t Value;
};

// Ids of the task editor's faults.
inline constexpr std::uint32_t MsgInsertRecordFailed = 0x030100;
inline constexpr std::uint32_t MsgLoadRecordFailed = 0x030200;
inline constexpr std::uint32_t MsgSaveRecordFailed = 0x030314;
inline constexpr std::uint32_t MsgDeleteRecordFailed = 0x030400;
// The report of an unknown view: this id plus the view's number.
inline constexpr std::uint32_t MsgNoReportView = 0x010300;

}  // namespace kemu
