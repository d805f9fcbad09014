#pragma once
// A task description held as plain text in its Memos row: the description
// editor of the headless driver and of the logic tests, where no rich-text
// widget exists.
// Thread rule: the thread of the database component it names.
#include <string>

#include "engine/sql/query/QXLQuery.h"
#include "user/DetailPorts.h"

namespace kemu {

class TPlainDescription : public IDescriptionEditor {
public:
  explicit TPlainDescription(const std::string& DatabaseName);

  void New() override;
  void Load(std::int32_t MemoId, std::int32_t UpdateCounter) override;
  void Save(std::int32_t MemoId, std::int32_t UpdateCounter) override;
  std::int32_t InsertRecord() override;
  bool IsEmpty() const override { return FText.empty(); }
  bool TextModified() const override { return FModified; }

  const std::string& Text() const { return FText; }
  // The person typed: the text is modified.
  void SetText(const std::string& Text);

private:
  qxl::TQXLQuery FQuery;
  std::string FText;
  bool FModified = false;
};

}  // namespace kemu
