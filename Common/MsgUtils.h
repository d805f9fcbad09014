#pragma once
// TMsg, the facade every form reports through. With the message singleton a
// message goes to its filter and sink; without one (before the debug output
// window's Init and after its destruction) it is shown in the message box of
// MsgBox.h. The byte forms build the id from unit, method and parameter and
// bypass the level filter.
// Thread rule: GUI thread only.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Common/MsgTypes.h"
#include "engine/core/streams/QXLStream.h"
#include "platform/Format.h"

namespace kemu {

class TMsg {
public:
  TMsg() = delete;

  using TArgs = std::initializer_list<platform::FormatArg>;

#define QXL_TMSG_LEVEL_FORMS(Name)                                                                            \
  static void Name(const std::string& aText, TMsgId aId);                                                     \
  static void Name(std::string_view aText, TArgs aArgs, TMsgId aId);                                          \
  static void Name(const std::string& aText, std::uint8_t aUnit, std::uint8_t aMethode, std::uint8_t aParam); \
  static void Name(std::string_view aText, TArgs aArgs, std::uint8_t aUnit, std::uint8_t aMethode, std::uint8_t aParam);
  QXL_TMSG_LEVEL_FORMS(Debug)
  QXL_TMSG_LEVEL_FORMS(Trace)
  QXL_TMSG_LEVEL_FORMS(Info)
  QXL_TMSG_LEVEL_FORMS(Hint)
  QXL_TMSG_LEVEL_FORMS(Warning)
  QXL_TMSG_LEVEL_FORMS(Error)
  QXL_TMSG_LEVEL_FORMS(Fatal)
#undef QXL_TMSG_LEVEL_FORMS

  // With a stream the text becomes '<text> "<hex of the stream>"'.
  static void Debug(const std::string& aText, qxl::TQXLStream* aStream, TMsgId aId);
  static void Debug(const std::string& aText, qxl::TQXLStream* aStream, std::uint8_t aUnit, std::uint8_t aMethode,
                    std::uint8_t aParam);

  // "[<sender>] <text>", the sender's address as 16 upper-case hexadecimal
  // digits, with '"<hex>"' appended for a stream; filtered at level aType.
  static void Event(const void* aSender, TMsgTypeId aType, const std::string& aText, qxl::TQXLStream* aStream,
                    TMsgId aId);

  // Every byte of aStream from position 0 as two upper-case hexadecimal
  // digits, separated by single blanks.
  static std::string StreamToHex(qxl::TQXLStream& aStream);

private:
  static void Deliver(TMsgTypeId aType, TMsgId aId, const std::string& aText);
  static void DeliverBytes(TMsgTypeId aType, std::uint8_t aUnit, std::uint8_t aMethode, std::uint8_t aParam,
                           const std::string& aText);
  static void ShowInBox(TMsgTypeId aType, const std::string& aText);
  static std::string WithStream(const std::string& aText, qxl::TQXLStream* aStream);
};

}  // namespace kemu
