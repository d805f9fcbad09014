/*
 * Delivers messages through one sink. TMsgBase builds identifiers and calls OnNewMsg. TMsgClass,
 * held as a process-wide singleton, first drops messages below Level. Then it gives each remaining
 * message either to its notice handler, which reads Id and Text, or to the base sink. The
 * formatted level methods format the text before they take that same path.
 */
#include "Common/MsgClasses.h"

#include <array>
#include <memory>
#include <span>

namespace kemu {
namespace {

std::unique_ptr<TMsgClass> gSingleton;

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded, so "fatal" matches "Fatal" but other bytes must match
    // exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string FormatMsg(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs) {
  return platform::FormatArgs(aText, std::span<const platform::FormatArg>(aArgs.begin(), aArgs.size()));
}

TMsgTypeId TMsgBase::IntToMsgTypeId(std::int32_t aNumber) {
  // The arithmetic is 64-bit, so even INT32_MIN does not overflow. For example, log level 3 gives
  // 4 (eHint), 9 gives -2 and so eNone, and -300 gives 307, which is clamped to 255.
  const std::int64_t level = 7 - static_cast<std::int64_t>(aNumber);
  if (level < 0) return eNone;
  // A very negative log level must not wrap round to a level that lets
  // everything through.
  return static_cast<TMsgTypeId>(level > 255 ? 255 : level);
}

TMsgTypeId TMsgBase::TextToMsgTypeId(std::string_view aLevel, TMsgTypeId aDefault) {
  static constexpr std::array<std::pair<std::string_view, TMsgTypeId>, 7> names = {{{"Fatal", eFatal},
                                                                                    {"Error", eError},
                                                                                    {"Warning", eWarning},
                                                                                    {"Hint", eHint},
                                                                                    {"Info", eInfo},
                                                                                    {"Trace", eTrace},
                                                                                    {"Debug", eDebug}}};
  for (const auto& [name, type] : names)
    if (SameTextAscii(aLevel, name)) return type;
  return aDefault;
}

void TMsgBase::NewMsg(TMsgTypeId aType, TMsgId aId, const std::string& aText) {
  // Only the level byte of aId is replaced; unit, method and parameter stay as given.
  if (OnNewMsg) OnNewMsg(this, aId.WithType(aType), aText);
}

void TMsgBase::NewMsg(TMsgTypeId aType, std::uint8_t aUnit, std::uint8_t aMethode, std::uint8_t aParam,
                      const std::string& aText) {
  NewMsg(this, aType, aUnit, aMethode, aParam, aText);
}

void TMsgBase::NewMsg(const void* aSender, TMsgTypeId aType, std::uint8_t aUnit, std::uint8_t aMethode,
                      std::uint8_t aParam, const std::string& aText) {
  if (!OnNewMsg) return;
  // Packs the bytes as 0xTTUUMMPP. For example, eWarning, unit 2, method 3 and parameter 4 give
  // 0x05020304. This path reaches OnNewMsg directly, with no level check.
  const TMsgId id((static_cast<std::uint32_t>(aType) << 24) | (static_cast<std::uint32_t>(aUnit) << 16) |
                  (static_cast<std::uint32_t>(aMethode) << 8) | aParam);
  OnNewMsg(aSender, id, aText);
}

TMsgClass& TMsgClass::CreateSingleton() {
  if (!gSingleton) gSingleton.reset(new TMsgClass());
  return *gSingleton;
}

void TMsgClass::ReleaseSingleton() { gSingleton.reset(); }

TMsgClass* TMsgClass::Singleton() { return gSingleton.get(); }

void TMsgClass::Clear() {
  Id = TMsgId();
  Text.clear();
}

void TMsgClass::NewMsg(TMsgTypeId aType, TMsgId aId, const std::string& aText) {
  // With Level at eNone, every message passes, because no level is below 0.
  if (aType < Level) return;
  if (OnMsgNotice) {
    // A message that goes to the notice handler is stored here for the handler to read, and is not
    // passed on to the sink.
    Id = aId.WithType(aType);
    Text = aText;
    OnMsgNotice(this);
    return;
  }
  TMsgBase::NewMsg(aType, aId, aText);
}

// Each expansion formats the text and then sends it through the filtering NewMsg at its fixed
// level.
#define QXL_MSG_FORMAT_LEVEL(Name, Type)                                                                       \
  void TMsgClass::Name(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId) { \
    NewMsg(Type, aId, FormatMsg(aText, aArgs));                                                                \
  }
QXL_MSG_FORMAT_LEVEL(Debug, eDebug)
QXL_MSG_FORMAT_LEVEL(Trace, eTrace)
QXL_MSG_FORMAT_LEVEL(Info, eInfo)
QXL_MSG_FORMAT_LEVEL(Hint, eHint)
QXL_MSG_FORMAT_LEVEL(Warning, eWarning)
QXL_MSG_FORMAT_LEVEL(Error, eError)
QXL_MSG_FORMAT_LEVEL(Fatal, eFatal)
#undef QXL_MSG_FORMAT_LEVEL

}  // namespace kemu
