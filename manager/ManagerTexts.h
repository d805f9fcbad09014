#pragma once
// The manager's fixed texts and the rules that build its captions and SQL
// from them, as pure functions, so that the pages and the tests share one
// source. Thread rule: none (pure).
#include <cstdint>
#include <string>
#include <vector>

namespace manager {

inline constexpr const char* kAppTitle = "KEMU Manager";
// The version text ends in a blank, as the caption has always shown it.
inline constexpr const char* kAppVersion = "1.10.09 ";
inline constexpr const char* kMaker = "Tessik Works";
inline constexpr const char* kDbPassword = "Rk#4w%";
inline constexpr const char* kDbName = "Db";
inline constexpr std::int32_t kMaxConnections = 30;
// The structure version this program writes, and the row that holds it.
inline constexpr const char* kStructureVersion = "V1.03.11";
inline constexpr std::int32_t kVersionRowId = 101;

inline constexpr std::uint32_t kIdDbFileNotFound = 0x010100;
inline constexpr std::uint32_t kIdUnknownPage = 0x010200;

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
inline constexpr const char* kNewMemoSql = "INSERT INTO Memos(Text) VALUES(NULL)";
inline constexpr const char* kLastMemoIdSql = "SELECT LastAutoinc(Memos, Id) AS LastId FROM Memos";
inline constexpr const char* kUsersSql = "SELECT Id, Setting_Id, Name, Extension FROM Users ORDER BY Name";
inline constexpr const char* kClientsSql = "SELECT Client, Extension FROM Clients ORDER BY Client";

std::string ImportCaption(const std::string& FileNameWithoutFolder);
std::string ImportProgressText(std::int64_t LineNo, const std::string& Text);
std::string ClearPasswordQuestion(const std::string& UserName);

}  // namespace manager
