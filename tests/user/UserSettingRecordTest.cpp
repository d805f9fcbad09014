// The settings record: its stored form, round trips, the reading rules and
// records damaged in every way the reader has to survive.
#include <gtest/gtest.h>

#include "user/settings/UserSettingRecord.h"

using namespace kemu;

namespace {

using R = TUserSettingRecord;

// Entries written by hand: tag, length as stated, then the value bytes.
struct TEntry {
  std::int32_t Tag, Length;
  TSettingBytes Value;
};

void PutInt32(TSettingBytes& Out, std::int32_t Value) {
  for (int Shift = 0; Shift < 32; Shift += 8)
    Out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(Value) >> Shift));
}
TSettingBytes Int32(std::int32_t Value) {
  TSettingBytes Out;
  PutInt32(Out, Value);
  return Out;
}
TSettingBytes Record(const std::vector<TEntry>& Entries) {
  TSettingBytes Out;
  for (const TEntry& E : Entries) {
    PutInt32(Out, E.Tag);
    PutInt32(Out, E.Length);
    Out.insert(Out.end(), E.Value.begin(), E.Value.end());
  }
  return Out;
}
TEntry Flag(std::int32_t Tag, bool On) { return {Tag, 1, {static_cast<std::uint8_t>(On)}}; }
TEntry Number(std::int32_t Tag, std::int32_t Value) { return {Tag, 4, Int32(Value)}; }

TUserSettingValues Changed() {
  TUserSettingValues V;
  V.WordWrap = true;
  V.ReloadOnActivate = false;
  V.AutoSave = true;
  V.LastSavedClient = true;
  V.CategoryItemId = 3;
  V.PriorityItemId = 0;
  V.ResponsibleItemId = 12;
  V.StateItemId = 2;
  V.WorkList = {7, 0x80000001u, 42};
  V.GridColsAssigned = {1, 2, 3};
  V.GridColsFilter = TSettingBytes(300, 0xAB);
  return V;
}

// The entries of the defaults around a work list entry, when there is one.
TSettingBytes DefaultsWith(const std::vector<TEntry>& WorkList) {
  std::vector<TEntry> Entries{Flag(R::tWordWrap, false),         Flag(R::tReloadOnActivate, true),
                              Flag(R::tAutoSave, false),         Flag(R::tLastSavedClient, false),
                              Number(R::tCategoryItemId, -1),    Number(R::tPriorityItemId, -1),
                              Number(R::tResponsibleItemId, -1), Number(R::tStateItemId, -1)};
  Entries.insert(Entries.end(), WorkList.begin(), WorkList.end());
  for (std::int32_t Tag : {R::tGridColsAssigned, R::tGridColsNotAssigned, R::tGridColsFilter})
    Entries.push_back({Tag, 0, {}});
  return Record(Entries);
}

TEST(UserSettingRecord, DefaultsInTheirStoredOrder) {
  EXPECT_EQ(R::Encode(TUserSettingValues{}), DefaultsWith({}));
  TUserSettingValues V;
  V.WorkList = {5, 6, 0xFFFFFFFFu};
  TSettingBytes Ids;
  for (std::int32_t Id : {5, 6, -1}) PutInt32(Ids, Id);
  EXPECT_EQ(R::Encode(V), DefaultsWith({{R::tWorkList, 12, Ids}}));
}

TEST(UserSettingRecord, WhatIsSavedLoadsBack) {
  const TUserSettingValues V = Changed();
  TUserSettingValues Loaded;
  EXPECT_EQ(R::Decode(R::Encode(V), Loaded), std::nullopt);
  EXPECT_EQ(Loaded, V);
  // Empty layouts load as empty, over layouts that were there; an empty
  // work list has no entry, so the list in memory stays.
  TUserSettingValues Again = V;
  EXPECT_EQ(R::Decode(R::Encode(TUserSettingValues{}), Again), std::nullopt);
  TUserSettingValues Expected;
  Expected.WorkList = V.WorkList;
  EXPECT_EQ(Again, Expected);
}

TEST(UserSettingRecord, EntriesInAnyOrderAndUnknownTagsSkipped) {
  const TSettingBytes Bytes = Record({Number(R::tStateItemId, 9),
                                      {4711, 5, {1, 2, 3, 4, 5}},
                                      {R::tGridColsNotAssigned, 2, {8, 9}},
                                      Flag(R::tWordWrap, true),
                                      {0, 0, {}},
                                      Number(R::tCategoryItemId, 4)});
  TUserSettingValues V;
  EXPECT_EQ(R::Decode(Bytes, V), std::nullopt);
  TUserSettingValues Expected;
  Expected.StateItemId = 9;
  Expected.GridColsNotAssigned = {8, 9};
  Expected.WordWrap = true;
  Expected.CategoryItemId = 4;
  EXPECT_EQ(V, Expected);
}

TEST(UserSettingRecord, AnEmptyRecordChangesNothing) {
  TUserSettingValues V = Changed();
  EXPECT_EQ(R::Decode({}, V), std::nullopt);
  EXPECT_EQ(V, Changed());
}

// Damaged records: the entries before the damage are loaded, the reading
// ends, and the tag where it ended is answered.
TEST(UserSettingRecord, DamagedRecordsLoadTheirIntactPrefix) {
  const TEntry Before = Number(R::tPriorityItemId, 77);
  const TEntry After = Number(R::tStateItemId, 88);
  const struct {
    const char* Name;
    TSettingBytes Bytes;
    std::optional<std::int32_t> StoppedAt;
    bool AfterRead;  // the entry behind the damaged one was read
  } Cases[] = {
      {"negative length", Record({Before, {R::tAutoSave, -8, {}}, After}), R::tAutoSave, false},
      {"length past the end", Record({Before, {R::tGridColsFilter, 1000, {1, 2}}, After}), R::tGridColsFilter, false},
      {"unknown tag past the end", Record({Before, {555, 0x7FFFFFFF, {}}}), 555, false},
      {"header of three bytes",
       [&] {
         TSettingBytes B = Record({Before});
         B.insert(B.end(), {0xE9, 0x03, 0x00});
         return B;
       }(),
       0, false},
      {"header of six bytes",
       [&] {
         TSettingBytes B = Record({Before});
         const TSettingBytes Tag = Int32(R::tWordWrap);
         B.insert(B.end(), Tag.begin(), Tag.end());
         B.insert(B.end(), {4, 0});
         return B;
       }(),
       R::tWordWrap, false},
      // Well-formed but odd entries are consumed by their length.
      {"flag of four bytes", Record({Before, {R::tWordWrap, 4, {1, 0, 0, 0}}, After}), std::nullopt, true},
      {"work list of six bytes", Record({Before, {R::tWorkList, 6, {3, 0, 0, 0, 9, 9}}, After}), std::nullopt, true},
      {"flag of no bytes", Record({Before, {R::tAutoSave, 0, {}}, After}), std::nullopt, true},
      {"id of two bytes", Record({Before, {R::tCategoryItemId, 2, {5, 0}}, After}), std::nullopt, true},
  };
  for (const auto& Case : Cases) {
    TUserSettingValues V;
    EXPECT_EQ(R::Decode(Case.Bytes, V), Case.StoppedAt) << Case.Name;
    EXPECT_EQ(V.PriorityItemId, 77) << Case.Name;
    EXPECT_EQ(V.StateItemId, Case.AfterRead ? 88 : -1) << Case.Name;
    // An entry shorter than its value leaves the setting as it was.
    EXPECT_FALSE(V.AutoSave) << Case.Name;
    EXPECT_EQ(V.CategoryItemId, -1) << Case.Name;
    EXPECT_TRUE(V.GridColsFilter.empty()) << Case.Name;
  }
  TUserSettingValues V;
  R::Decode(Record({{R::tWordWrap, 4, {1, 0, 0, 0}}, {R::tWorkList, 6, {3, 0, 0, 0, 9, 9}}}), V);
  EXPECT_TRUE(V.WordWrap);
  EXPECT_EQ(V.WorkList, (std::vector<std::uint32_t>{3}));
}

}  // namespace
