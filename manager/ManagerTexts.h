#pragma once
// The manager's fixed texts and the rules that build its captions and SQL
// from them, as pure functions, so that the pages and the tests share one
// source. Thread rule: none (pure).
#include <cstdint>
#include <string>
#include <vector>

#include "Common/TaskSchema.h"

namespace manager {

inline constexpr const char* AppTitle = "KEMU Manager";
// The version text ends in a blank, as the caption has always shown it.
inline constexpr const char* AppVersion = "1.10.09 ";
inline constexpr const char* Maker = "Tessik Works";
inline constexpr std::int32_t MaxConnections = 30;
// The structure version this program writes, and the row that holds it.
inline constexpr const char* StructureVersion = "V1.03.11";
inline constexpr std::int32_t VersionRowId = 101;

inline constexpr std::uint32_t IdDbFileNotFound = 0x010100;
inline constexpr std::uint32_t IdUnknownPage = 0x010200;

// " KEMU Manager V1.10.09 ".
std::string MainCaption();
// "Application KEMU Manager V1.10.09 ".
std::string StartedText();
std::string RecordHint(std::int64_t RecordNo, std::int64_t RecordCount);
// The update is offered exactly while the stored version is not ours,
// compared without letter case.
bool NeedsStructureUpdate(const std::string& StoredVersion);

// Text as a quoted SQL string literal: a quote inside is doubled.
std::string QuotedSql(const std::string& Text);
std::vector<std::string> InsertClientSql(const std::string& Client);
std::string SetDatabaseVersionSql(const std::string& Version);
std::string ClearSettingMemoSql(std::int64_t MemoId);
inline constexpr const char* NewMemoSql = "INSERT INTO Memos(Text) VALUES(NULL)";
inline constexpr const char* LastMemoIdSql = "SELECT LastAutoinc(Memos, Id) AS LastId FROM Memos";
inline constexpr const char* UsersSql = "SELECT Id, Setting_Id, Name, Extension FROM Users ORDER BY Name";
inline constexpr const char* ClientsSql = "SELECT Client, Extension FROM Clients ORDER BY Client";

// What the box adds to a refusal met as the window closes: the window
// stays, and how the typed value is mended or given up.
inline constexpr const char* CloseKeptEditText =
    "KEMU Manager stays open, so that what was typed is not lost. Mend the value in its cell, or give the edit up "
    "with Escape (or the navigator's \"Cancel edit\" button), then close the window again.";

std::string ImportCaption(const std::string& FileNameWithoutFolder);
std::string ImportProgressText(std::int64_t LineNo, const std::string& Text);
std::string ClearPasswordQuestion(const std::string& UserName);

}  // namespace manager
