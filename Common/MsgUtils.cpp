/*
 * Implements the TMsg facade. Each level form ends in Deliver, which uses the filtering NewMsg, or
 * in DeliverBytes, which uses the unfiltered byte NewMsg. When no singleton exists, both show the
 * text in the current message box. Stream forms first append the stream's hex dump, and Event also
 * prefixes the sender's address.
 */
#include "Common/MsgUtils.h"

#include <cstdint>

#include "Common/MsgBox.h"
#include "Common/MsgClasses.h"

namespace kemu {

void TMsg::Deliver(TMsgTypeId aType, TMsgId aId, const std::string& aText) {
  if (TMsgClass* msg = TMsgClass::Singleton())
    msg->NewMsg(aType, aId, aText);
  else
    ShowInBox(aType, aText);
}

void TMsg::DeliverBytes(TMsgTypeId aType, std::uint8_t aUnit, std::uint8_t aMethode, std::uint8_t aParam,
                        const std::string& aText) {
  if (TMsgClass* msg = TMsgClass::Singleton())
    msg->TMsgBase::NewMsg(aType, aUnit, aMethode, aParam, aText);
  else
    ShowInBox(aType, aText);
}

void TMsg::ShowInBox(TMsgTypeId aType, const std::string& aText) {
  TMsgBox& box = CurrentMsgBox();
  // Debug and Trace get a prefix because they share the Information box with Info and Hint. Any
  // value outside the enum's levels, eNone included, uses the Custom box.
  switch (aType) {
    case eDebug: box.Show(TMsgBoxType::Information, "Debug: " + aText); break;
    case eTrace: box.Show(TMsgBoxType::Information, "Trace: " + aText); break;
    case eInfo:
    case eHint: box.Show(TMsgBoxType::Information, aText); break;
    case eWarning: box.Show(TMsgBoxType::Warning, aText); break;
    case eError:
    case eFatal: box.Show(TMsgBoxType::Error, aText); break;
    default: box.Show(TMsgBoxType::Custom, aText); break;
  }
}

std::string TMsg::StreamToHex(qxl::TQXLStream& aStream) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // Rewinds first, so the dump always starts at byte 0; the stream is left at its end. For
  // example, bytes 0x0A and 0xFF give "0A FF".
  aStream.SetPosition(0);
  std::string hex;
  std::uint8_t buffer[4096];
  for (;;) {
    const std::int32_t got = aStream.Read(buffer, sizeof buffer);
    // A read that returns zero or a negative count ends the dump.
    if (got <= 0) break;
    for (std::int32_t i = 0; i < got; ++i) {
      if (!hex.empty()) hex.push_back(' ');
      hex.push_back(digits[buffer[i] >> 4]);
      hex.push_back(digits[buffer[i] & 0x0F]);
    }
  }
  return hex;
}

std::string TMsg::WithStream(const std::string& aText, qxl::TQXLStream* aStream) {
  if (!aStream) return aText;
  // A null stream leaves the text unchanged.
  return platform::Format("%s \"%s\"", aText, StreamToHex(*aStream));
}

// Each level gets four forms: id or bytes, each with or without format arguments.
#define QXL_TMSG_LEVEL_FORMS(Name, Type)                                                                            \
  void TMsg::Name(const std::string& aText, TMsgId aId) { Deliver(Type, aId, aText); }                              \
  void TMsg::Name(std::string_view aText, TArgs aArgs, TMsgId aId) { Deliver(Type, aId, FormatMsg(aText, aArgs)); } \
  void TMsg::Name(const std::string& aText, std::uint8_t aUnit, std::uint8_t aMethode, std::uint8_t aParam) {       \
    DeliverBytes(Type, aUnit, aMethode, aParam, aText);                                                             \
  }                                                                                                                 \
  void TMsg::Name(std::string_view aText, TArgs aArgs, std::uint8_t aUnit, std::uint8_t aMethode,                   \
                  std::uint8_t aParam) {                                                                            \
    DeliverBytes(Type, aUnit, aMethode, aParam, FormatMsg(aText, aArgs));                                           \
  }
QXL_TMSG_LEVEL_FORMS(Debug, eDebug)
QXL_TMSG_LEVEL_FORMS(Trace, eTrace)
QXL_TMSG_LEVEL_FORMS(Info, eInfo)
QXL_TMSG_LEVEL_FORMS(Hint, eHint)
QXL_TMSG_LEVEL_FORMS(Warning, eWarning)
QXL_TMSG_LEVEL_FORMS(Error, eError)
QXL_TMSG_LEVEL_FORMS(Fatal, eFatal)
#undef QXL_TMSG_LEVEL_FORMS

void TMsg::Debug(const std::string& aText, qxl::TQXLStream* aStream, TMsgId aId) {
  Deliver(eDebug, aId, WithStream(aText, aStream));
}

void TMsg::Debug(const std::string& aText, qxl::TQXLStream* aStream, std::uint8_t aUnit, std::uint8_t aMethode,
                 std::uint8_t aParam) {
  DeliverBytes(eDebug, aUnit, aMethode, aParam, WithStream(aText, aStream));
}

void TMsg::Event(const void* aSender, TMsgTypeId aType, const std::string& aText, qxl::TQXLStream* aStream,
                 TMsgId aId) {
  // The sender's address is printed zero-padded to 16 digits, whatever the pointer width.
  const std::string sender = platform::Format("%.16x", reinterpret_cast<std::uintptr_t>(aSender));
  const std::string text = platform::Format("[%s] %s", sender, WithStream(aText, aStream));
  // This goes through the filtering NewMsg at aType. Without a singleton it uses the Custom box,
  // so no level prefix is added.
  if (TMsgClass* msg = TMsgClass::Singleton())
    msg->NewMsg(aType, aId, text);
  else
    CurrentMsgBox().Show(TMsgBoxType::Custom, text);
}

}  // namespace kemu
