#pragma once
// Stand-ins around the task editor's logic in the tests: a lookup choice over
// a fixed list of (id, extension) items, and a recorded message log.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "user/DetailPorts.h"

namespace kemu::testing {

class TListedChoice : public ILookupChoice {
public:
  explicit TListedChoice(std::vector<std::pair<std::int32_t, std::int32_t>> Items) : FItems(std::move(Items)) {
    ItemReset(-1);
  }
  std::int32_t ItemId() const override { return FId; }
  std::int32_t ItemExtension() const override { return FExtension; }
  bool Modified() const override { return FModified; }
  void SetModified(bool Value) override { FModified = Value; }
  void ItemShow(std::int32_t Id) override {
    Select(Id);
    FModified = false;
  }
  void ItemReset(std::int32_t Id) override {
    if (!Select(Id) && !FItems.empty()) Select(FItems.front().first);
  }
  // The person picks Id.
  void Choose(std::int32_t Id) {
    Select(Id);
    FModified = true;
  }

private:
  bool Select(std::int32_t Id) {
    for (const auto& [ItemId, Extension] : FItems)
      if (ItemId == Id) {
        FId = ItemId;
        FExtension = Extension;
        return true;
      }
    FId = Id;
    FExtension = -1;
    return false;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> FItems;
  std::int32_t FId = -1, FExtension = -1;
  bool FModified = false;
};

class TRecordedLog : public IMessageLog {
public:
  void Info(const std::string& Text) override { Lines.push_back("info " + Text); }
  void Warning(const std::string& Text) override { Lines.push_back("warning " + Text); }
  void Error(const std::string& Text) override { Lines.push_back("error " + Text); }
  void Fatal(const std::string& Text) override { Lines.push_back("fatal " + Text); }
  std::vector<std::string> Lines;
};

}  // namespace kemu::testing
