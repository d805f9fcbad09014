#pragma once
// The message classes: TMsgBase hands a message to its one sink; TMsgClass,
// the process's message singleton, adds the level filter in front of it.
// Thread rule: GUI thread only; the singleton is not guarded.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Common/MsgTypes.h"
#include "platform/Format.h"

namespace kemu {

class TMsgBase {
public:
  virtual ~TMsgBase() = default;

  // Log level to filter level: 7 - aNumber, 0 for a log level above 7; a
  // negative log level gives a level above eFatal (nothing passes).
  static TMsgTypeId IntToMsgTypeId(std::int32_t aNumber);
  // "Fatal" ... "Debug" in any letter case; any other text gives aDefault.
  static TMsgTypeId TextToMsgTypeId(std::string_view aLevel, TMsgTypeId aDefault);

  // To the sink with the id's level byte set to aType.
  virtual void NewMsg(TMsgTypeId aType, TMsgId aId, const std::string& aText);
  // To the sink with the id built from its bytes; no filter.
  void NewMsg(TMsgTypeId aType, std::uint8_t aUnit, std::uint8_t aMethode, std::uint8_t aParam,
              const std::string& aText);
  void NewMsg(const void* aSender, TMsgTypeId aType, std::uint8_t aUnit, std::uint8_t aMethode, std::uint8_t aParam,
              const std::string& aText);

  TNotifyMsgEvent OnNewMsg;
};

class TMsgClass : public TMsgBase {
public:
  // The singleton, made when there is none (level eNone, no notice handler).
  static TMsgClass& CreateSingleton();
  // Frees the singleton; nothing when there is none.
  static void ReleaseSingleton();
  // The singleton or nullptr.
  static TMsgClass* Singleton();

  void Clear();

  using TMsgBase::NewMsg;
  // Drops a message below Level; else the notice handler when one is set,
  // otherwise the sink.
  void NewMsg(TMsgTypeId aType, TMsgId aId, const std::string& aText) override;

  void Debug(const std::string& aText, TMsgId aId) { NewMsg(eDebug, aId, aText); }
  void Trace(const std::string& aText, TMsgId aId) { NewMsg(eTrace, aId, aText); }
  void Info(const std::string& aText, TMsgId aId) { NewMsg(eInfo, aId, aText); }
  void Hint(const std::string& aText, TMsgId aId) { NewMsg(eHint, aId, aText); }
  void Warning(const std::string& aText, TMsgId aId) { NewMsg(eWarning, aId, aText); }
  void Error(const std::string& aText, TMsgId aId) { NewMsg(eError, aId, aText); }
  void Fatal(const std::string& aText, TMsgId aId) { NewMsg(eFatal, aId, aText); }
  void Debug(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId);
  void Trace(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId);
  void Info(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId);
  void Hint(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId);
  void Warning(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId);
  void Error(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId);
  void Fatal(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs, TMsgId aId);

  TNotifyEvent OnMsgNotice;
  // The last noticed message (only with a notice handler).
  TMsgId Id;
  std::string Text;
  // The lowest level that passes.
  TMsgTypeId Level = eNone;
  std::int32_t Flag = 0;

private:
  TMsgClass() = default;
};

// Format with a braced argument list; platform::EFormatError on a mismatch.
std::string FormatMsg(std::string_view aText, std::initializer_list<platform::FormatArg> aArgs);

}  // namespace kemu
