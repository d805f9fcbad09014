#pragma once
// The message library's types: the levels, the 32-bit message identifier and
// the signature of the one sink that messages are delivered to.
// Thread rule: plain values; the library itself is used from the GUI thread only.
#include <cstdint>
#include <functional>
#include <string>

namespace kemu {

// A message's level. A level filter may also hold a value above eFatal, which
// lets nothing through.
enum TMsgTypeId : std::uint8_t {
  eNone = 0,
  eDebug = 1,
  eTrace = 2,
  eInfo = 3,
  eHint = 4,
  eWarning = 5,
  eError = 6,
  eFatal = 7,
};

// Level, unit, method and parameter of the reporting place, read as
// 0xTTUUMMPP. Callers pass TypeNo 0; the message classes fill the level in.
struct TMsgId {
  std::uint32_t Value = 0;

  constexpr TMsgId() = default;
  constexpr TMsgId(std::uint32_t aValue) : Value(aValue) {}

  constexpr std::uint8_t Param() const { return static_cast<std::uint8_t>(Value); }
  constexpr std::uint8_t MethodeNo() const { return static_cast<std::uint8_t>(Value >> 8); }
  constexpr std::uint8_t UnitNo() const { return static_cast<std::uint8_t>(Value >> 16); }
  constexpr std::uint8_t TypeNo() const { return static_cast<std::uint8_t>(Value >> 24); }

  // The same place with the level byte replaced.
  constexpr TMsgId WithType(std::uint8_t aType) const {
    return TMsgId((Value & 0x00FFFFFFu) | (static_cast<std::uint32_t>(aType) << 24));
  }

  friend constexpr bool operator==(TMsgId, TMsgId) = default;
};

// The sink: sender, the identifier with its level byte set, and the text.
using TNotifyMsgEvent = std::function<void(const void* aSender, TMsgId aId, const std::string& aText)>;
// A plain notification carrying its sender.
using TNotifyEvent = std::function<void(const void* aSender)>;

}  // namespace kemu
