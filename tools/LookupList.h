#pragma once
// A lookup frame without its widget, for the headless driver and the logic's
// tests: the rows of a lookup table read by its own query as the frame reads
// them, the item chosen, a row outside the list shown by its text, and the
// person's pick.
// Thread rule: the GUI thread, like the database it uses.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "platform/Format.h"
#include "user/logic/LookupView.h"
#include "user/logic/OptionsLogic.h"

namespace kemu {

class TLookupList : public TLookupListView {
public:
  struct TItem {
    std::int32_t Id;
    std::string Text;
    std::int32_t Extension;
  };

  // An empty list on no database, as a frame never set up.
  TLookupList() = default;
  // The rows of Lookup's list on the database DbName, after a "*" item
  // for WithStar; the first item chosen.
  TLookupList(const std::string& DbName, const TOptionsLookup& Lookup, bool WithStar = false)
      : FItemSql(Lookup.ItemQuery), FListSql(Lookup.ListQuery), FTextField(Lookup.FieldText), FWithStar(WithStar) {
    FQuery.SetDatabaseName(DbName);
    if (WithStar) AddItem(-1, "*", -1);
    LoadActiveItems(Lookup.ListQuery);
  }

  std::int32_t ItemId() override { return FIndex < 0 ? -1 : FItems[static_cast<std::size_t>(FIndex)].Id; }
  std::int32_t ItemExtension() override { return FIndex < 0 ? -1 : FItems[static_cast<std::size_t>(FIndex)].Extension; }
  void ItemShow(std::int32_t Id) override {
    ItemReset(-1);
    if (const int Index = IndexOfId(Id); Index >= 0) {
      FIndex = Index;
      return;
    }
    const std::string Text = RowText(Id);
    FOverlay = Text.empty() ? "?" : Text;
  }
  void ItemReset(std::int32_t Id) override {
    const int Index = IndexOfId(Id);
    FIndex = Index >= 0 ? Index : (FItems.empty() ? -1 : 0);
    FOverlay.clear();
    FModified = false;
  }
  bool Modified() const override { return FModified; }
  void SetModified(bool Value) override { FModified = Value; }
  void Clear() override {
    FItems.clear();
    FIndex = -1;
    FRead = false;
  }
  bool ListRead() const override { return FRead; }
  // The item chosen stays when it is read again; a failure leaves the list
  // not read, its items and the item chosen as they were.
  void ReadList() override { ReadListOf(FListSql, FWithStar); }
  void ReadListOf(const std::string& Sql, bool WithStar) override {
    std::vector<TItem> Rows;
    if (WithStar) Rows.push_back({-1, "*", -1});
    try {
      ReadRows(Sql, Rows);
    } catch (...) {
      FRead = false;
      throw;
    }
    const std::int32_t Chosen = ItemId();
    FItems = std::move(Rows);
    FRead = true;
    const int Index = IndexOfId(Chosen);
    FIndex = Index >= 0 ? Index : (FItems.empty() ? -1 : 0);
  }
  void AddItem(std::int32_t Id, const std::string& Text, std::int32_t Extension) override {
    FItems.push_back({Id, Text, Extension});
    if (FIndex < 0) FIndex = 0;
  }
  bool LoadActiveItems(const std::string& Sql) override {
    std::vector<TItem> Rows;
    ReadRows(Sql, Rows);
    for (const TItem& Row : Rows) AddItem(Row.Id, Row.Text, Row.Extension);
    FRead = true;
    return true;
  }

  // The person picks the item of Id, as a click in the drop-down does;
  // false when the list has no such item.
  bool Pick(std::int32_t Id) {
    const int Index = IndexOfId(Id);
    if (Index < 0) return false;
    FIndex = Index;
    FOverlay.clear();
    FModified = true;
    return true;
  }
  // The text over the list while a row outside it is shown, else the item's.
  std::string ShownText() const {
    return !FOverlay.empty() ? FOverlay : FIndex < 0 ? std::string() : FItems[static_cast<std::size_t>(FIndex)].Text;
  }
  std::string ItemText() const { return FIndex < 0 ? std::string() : FItems[static_cast<std::size_t>(FIndex)].Text; }
  bool OverlayShown() const { return !FOverlay.empty(); }
  int ItemIndex() const { return FIndex; }
  const std::vector<TItem>& Items() const { return FItems; }
  int IndexOfId(std::int32_t Id) const {
    for (std::size_t I = 0; I < FItems.size(); ++I)
      if (FItems[I].Id == Id) return static_cast<int>(I);
    return -1;
  }
  int IndexOfText(const std::string& Text, int Default) const {
    for (std::size_t I = 0; I < FItems.size(); ++I)
      if (FItems[I].Text == Text) return static_cast<int>(I);
    return Default;
  }

private:
  void ReadRows(const std::string& Sql, std::vector<TItem>& Rows) {
    FQuery.SetSQL({Sql});
    FQuery.Open();
    for (FQuery.First(); !FQuery.Eof(); FQuery.Next())
      Rows.push_back({FQuery.FieldByName("Id").AsInteger(), FQuery.FieldByName(FTextField).AsString(),
                      FQuery.FieldByName("Extension").IsNull() ? 0 : FQuery.FieldByName("Extension").AsInteger()});
    FQuery.Close();
  }
  std::string RowText(std::int32_t Id) {
    FQuery.SetSQL({platform::Format(FItemSql, Id)});
    FQuery.Open();
    std::string Text = FQuery.Eof() ? std::string() : FQuery.FieldByName(FTextField).AsString();
    if (!FQuery.Eof()) FQuery.Next();
    if (!FQuery.Eof()) Text.clear();
    FQuery.Close();
    return Text;
  }

  qxl::TQXLQuery FQuery;
  std::string FItemSql, FListSql, FTextField;
  bool FWithStar = false;
  bool FRead = false;
  std::vector<TItem> FItems;
  int FIndex = -1;
  std::string FOverlay;
  bool FModified = false;
};

}  // namespace kemu
