#pragma once
// EMsg, the programs' own exception: an identifier of the raising place and a
// value, with or without a text. Its message is "<text>\r\nID: <id>:<value>",
// or "<id>:<value>" without a text, the id as at least six upper-case
// hexadecimal digits.
// Thread rule: an ordinary value; any thread.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Common/MsgTypes.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace kemu {

// The parameter argument of EMsg. A class of its own, so that a one-argument
// braced list after a template, EMsg("Page %d!", {n}, id, value), is taken
// as the template's arguments and never as the id before a parameter.
struct TMsgParam {
  constexpr TMsgParam(std::int32_t aValue) : Value(aValue) {}
  std::int32_t Value;
};

class EMsg : public platform::Exception {
public:
  // A parameter (aParam) is added to the id: a negative one adds nothing, one
  // above 255 adds 255. A template that does not fit aArgs raises
  // platform::EFormatError instead.
  EMsg(TMsgId aId, std::int32_t aValue);
  EMsg(TMsgId aId, TMsgParam aParam, std::int32_t aValue);
  EMsg(std::string_view aText, TMsgId aId, std::int32_t aValue);
  EMsg(std::string_view aText, TMsgId aId, TMsgParam aParam, std::int32_t aValue);
  EMsg(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId, TMsgParam aParam,
       std::int32_t aValue);
  EMsg(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId, std::int32_t aValue);

  TMsgId Id() const { return FId; }
  std::int32_t Value() const { return FiValue; }
  // The text without the identifier line; empty for the forms without text.
  const std::string& Text() const { return FsText; }
  // "<id>:<value>".
  std::string MsgNo() const;

  // The id with aParam added by the rule above.
  static TMsgId AddParam(TMsgId aId, TMsgParam aParam);

private:
  struct TMade {};
  EMsg(TMade, std::string aText, bool aHasText, TMsgId aId, std::int32_t aValue);

  TMsgId FId;
  std::int32_t FiValue;
  std::string FsText;
};

}  // namespace kemu
