/*
 * Words the refusals of text that the code page cannot store, for grid cells and for client import
 * lines; kemu's UnstorableCharacters finds the characters and kemu's texts phrase the refusal.
 */
#include "manager/StoredTextRules.h"

#include <map>

#include "Common/StoredText.h"

namespace manager {

std::string StoredFieldWhat(const std::string& FieldName) {
  // A column missing from the map is named by its field: "Extension" gives The field "Extension".
  static const std::map<std::string, std::string> Words{
      {"Client", "The client name"}, {"Name", "The user name"}, {"Category", "The category"},
      {"Priority", "The priority"},  {"State", "The state"},    {"Text", "The label text"},
  };
  const auto Found = Words.find(FieldName);
  return Found != Words.end() ? Found->second : "The field \"" + FieldName + "\"";
}

std::string UnstorableFieldText(const std::string& FieldName, const std::string& Text) {
  const std::string Characters = kemu::UnstorableCharacters(Text);
  // No characters found means storable, and the result is "".
  return Characters.empty() ? std::string() : kemu::UnstorableText(StoredFieldWhat(FieldName), Characters);
}

std::vector<TUnstorableLine> UnstorableLines(const std::vector<TImportLine>& Lines) {
  std::vector<TUnstorableLine> Result;
  for (const TImportLine& Line : Lines) {
    std::string Characters = kemu::UnstorableCharacters(Line.Text);
    if (!Characters.empty()) Result.push_back({Line.LineNo, std::move(Characters)});
  }
  return Result;
}

std::string UnstorableImportText(const std::vector<TUnstorableLine>& Lines) {
  std::string Text = "No client was imported.\r\n";
  for (std::size_t I = 0; I < Lines.size() && I < MaxNamedImportLines; ++I)
    Text += kemu::UnstorableFinding("Line " + std::to_string(Lines[I].LineNo + 1), Lines[I].Characters) + "\r\n";
  // 25 lines name the first 20, then "and 5 more lines".
  if (Lines.size() > MaxNamedImportLines)
    Text += "and " + std::to_string(Lines.size() - MaxNamedImportLines) + " more lines\r\n";
  return Text + kemu::UnstorableAdvice;
}

}  // namespace manager
