/*
 * Builds the manager's captions, hints, prompts and SQL strings by formatting the header's fixed
 * texts, and compares stored structure versions. Text placed inside SQL goes through QuotedSql,
 * while ids are formatted as numbers.
 */
#include "manager/ManagerTexts.h"

#include "platform/Format.h"

namespace manager {

std::string MainCaption() { return platform::Format(" %s V%s", AppTitle, AppVersion); }

std::string StartedText() { return platform::Format("Application %s V%s", AppTitle, AppVersion); }

std::string RecordHint(std::int64_t RecordNo, std::int64_t RecordCount) {
  return platform::Format("Record %d / %d", RecordNo, RecordCount);
}

namespace {
// Only ASCII letters fold, so any other byte, UTF-8 bytes included, must match exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool NeedsStructureUpdate(const std::string& StoredVersion) {
  const std::string Ours = StructureVersion;
  // A differing length already means an update: "v1.03.11" matches ours, while "V1.3.11" does not.
  if (StoredVersion.size() != Ours.size()) return true;
  for (std::size_t I = 0; I < Ours.size(); ++I)
    if (AsciiLower(StoredVersion[I]) != AsciiLower(Ours[I])) return true;
  return false;
}

std::string QuotedSql(const std::string& Text) {
  std::string Result = "'";
  for (char c : Text) {
    // Each quote is written twice: O'Neil becomes 'O''Neil'.
    if (c == '\'') Result += '\'';
    Result += c;
  }
  return Result + "'";
}

std::vector<std::string> InsertClientSql(const std::string& Client) {
  // The statement is returned as two lines, the second holding the quoted client name.
  return {"INSERT INTO Clients(Client)", platform::Format("VALUES (%s)", QuotedSql(Client))};
}

std::string SetDatabaseVersionSql(const std::string& Version) {
  return platform::Format("UPDATE AppInternals SET Data = %s WHERE Id = %d;", QuotedSql(Version), VersionRowId);
}

std::string ClearSettingMemoSql(std::int64_t MemoId) {
  return platform::Format("SELECT * FROM Memos WHERE Id = %d", MemoId);
}

std::string ImportCaption(const std::string& FileNameWithoutFolder) {
  return platform::Format("Import client records from \"%s\"", FileNameWithoutFolder);
}

std::string ImportProgressText(std::int64_t LineNo, const std::string& Text) {
  return platform::Format("%d: %s", LineNo, Text);
}

std::string ClearPasswordQuestion(const std::string& UserName) {
  return platform::Format("Clear password and settings for: \"%s\"", UserName);
}

}  // namespace manager
