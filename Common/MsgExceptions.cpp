/*
 * Builds EMsg exceptions. Every public constructor funnels into one private tagged constructor.
 * That constructor formats the "<text>\r\nID: <id>:<value>" or "<id>:<value>" message for the base
 * class and keeps the id, the value and the bare text. A parameter is first folded into the id by
 * AddParam, and a template with arguments is first formatted.
 */
#include "Common/MsgExceptions.h"

#include <span>

namespace kemu {
namespace {

std::string IdText(TMsgId aId, std::int32_t aValue) { return platform::Format("%.6x:%d", aId.Value, aValue); }

std::string Formatted(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs) {
  return platform::FormatArgs(aText, std::span<const platform::FormatArg>(aArgs.begin(), aArgs.size()));
}

}  // namespace

// The base class is initialised before the members, so aText is read for the message before FsText
// moves it.
EMsg::EMsg(TMade, std::string aText, bool aHasText, TMsgId aId, std::int32_t aValue)
    : platform::Exception(aHasText ? platform::Format("%s\r\nID: %s", aText, IdText(aId, aValue))
                                   : IdText(aId, aValue)),
      FId(aId),
      FiValue(aValue),
      FsText(std::move(aText)) {}

EMsg::EMsg(TMsgId aId, std::int32_t aValue) : EMsg(TMade(), std::string(), false, aId, aValue) {}

EMsg::EMsg(TMsgId aId, TMsgParam aParam, std::int32_t aValue)
    : EMsg(TMade(), std::string(), false, AddParam(aId, aParam), aValue) {}

EMsg::EMsg(std::string_view aText, TMsgId aId, std::int32_t aValue)
    : EMsg(TMade(), std::string(aText), true, aId, aValue) {}

EMsg::EMsg(std::string_view aText, TMsgId aId, TMsgParam aParam, std::int32_t aValue)
    : EMsg(TMade(), std::string(aText), true, AddParam(aId, aParam), aValue) {}

EMsg::EMsg(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId, TMsgParam aParam,
           std::int32_t aValue)
    : EMsg(TMade(), Formatted(aText, aArgs), true, AddParam(aId, aParam), aValue) {}

EMsg::EMsg(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId, std::int32_t aValue)
    : EMsg(TMade(), Formatted(aText, aArgs), true, aId, aValue) {}

std::string EMsg::MsgNo() const { return IdText(FId, FiValue); }

TMsgId EMsg::AddParam(TMsgId aId, TMsgParam aParam) {
  if (aParam.Value < 0) return aId;
  // The parameter is added to the whole id value. For example, id 0x00010200 with parameter 5
  // gives 0x00010205, and parameter 300 adds only 255.
  return TMsgId(aId.Value + static_cast<std::uint32_t>(aParam.Value > 255 ? 255 : aParam.Value));
}

}  // namespace kemu
