#pragma once
// The message ids the user program raises and reports with.
// Thread rule: constants, any thread.
#include "Common/MsgTypes.h"

namespace kemu {

// The task editor's faults.
inline constexpr std::uint32_t MsgInsertRecordFailed = 0x030100;
inline constexpr std::uint32_t MsgLoadRecordFailed = 0x030200;
inline constexpr std::uint32_t MsgSaveRecordFailed = 0x030314;
inline constexpr std::uint32_t MsgDeleteRecordFailed = 0x030400;
// What the task editor reports to the debug window.
inline constexpr std::uint32_t MsgDetailLogic = 0x030000;
// What the task list and the views report.
inline constexpr std::uint32_t MsgRecordList = 0x020000;
// The main window's reports.
inline constexpr std::uint32_t MsgMain = 0x010000;
// The report of an unknown view: this id plus the view's number.
inline constexpr std::uint32_t MsgNoReportView = 0x010300;

}  // namespace kemu
