/*
 * Defines the manager's exception, which carries an identifier and a value, and builds its message
 * box text by appending the identifier in six hex digits and the value in decimal.
 */
#include "manager/ManagerMsg.h"

#include "platform/Format.h"

namespace manager {

EManagerMsg::EManagerMsg(const std::string& Text, std::uint32_t Id, std::int32_t Value)
    : platform::Exception(Text), Id(Id), Value(Value)
{
}

std::string MsgBoxText(const EManagerMsg& Error)
{
  return Error.Message + "\n" + platform::Format("ID: %.6x:%d", Error.Id, Error.Value);
}

void RaiseMsg(const std::string& Text, std::uint32_t Id, std::int32_t Value) { throw EManagerMsg(Text, Id, Value); }

}  // namespace manager
