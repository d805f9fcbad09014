/*
 * Serialises the user's settings as a flat list of entries: a 32-bit tag, a 32-bit length and that
 * many value bytes, with integers little-endian. Encode writes flags as one byte, numbers as four
 * bytes, the work list as consecutive ids and the grid layouts as raw bytes. Decode walks the
 * entries and lets Apply set whichever field the tag names, so unknown tags are skipped and absent
 * ones keep their current values.
 */
#include "user/settings/UserSettingRecord.h"

#include <cstddef>

namespace kemu {

namespace {

constexpr std::size_t HeaderSize = 8;

void PutInt32(TSettingBytes& Out, std::int32_t Value) {
  const auto U = static_cast<std::uint32_t>(Value);
  // Lowest byte first: 258 is written as 02 01 00 00.
  for (int Shift = 0; Shift < 32; Shift += 8) Out.push_back(static_cast<std::uint8_t>(U >> Shift));
}

std::int32_t GetInt32(const std::uint8_t* In) {
  std::uint32_t U = 0;
  // Bytes are taken from the highest down, so 02 01 00 00 gives 258 again. Negative values
  // round-trip through the unsigned cast.
  for (int i = 3; i >= 0; --i) U = (U << 8) | In[i];
  return static_cast<std::int32_t>(U);
}

void PutEntry(TSettingBytes& Out, std::int32_t Tag, const TSettingBytes& Value) {
  PutInt32(Out, Tag);
  PutInt32(Out, static_cast<std::int32_t>(Value.size()));
  Out.insert(Out.end(), Value.begin(), Value.end());
}

void PutFlag(TSettingBytes& Out, std::int32_t Tag, bool Value) {
  PutEntry(Out, Tag, TSettingBytes{static_cast<std::uint8_t>(Value ? 1 : 0)});
}

void PutNumber(TSettingBytes& Out, std::int32_t Tag, std::int32_t Value) {
  TSettingBytes Bytes;
  PutInt32(Bytes, Value);
  PutEntry(Out, Tag, Bytes);
}

// One entry's value applied to the setting its tag names.
void Apply(std::int32_t Tag, const std::uint8_t* Value, std::size_t Length, TUserSettingValues& V) {
  using R = TUserSettingRecord;
  bool* Flag = Tag == R::tWordWrap           ? &V.WordWrap
               : Tag == R::tAutoSave         ? &V.AutoSave
               : Tag == R::tLastSavedClient  ? &V.LastSavedClient
               : Tag == R::tReloadOnActivate ? &V.ReloadOnActivate
                                             : nullptr;
  std::int32_t* Number = Tag == R::tCategoryItemId      ? &V.CategoryItemId
                         : Tag == R::tPriorityItemId    ? &V.PriorityItemId
                         : Tag == R::tResponsibleItemId ? &V.ResponsibleItemId
                         : Tag == R::tStateItemId       ? &V.StateItemId
                                                        : nullptr;
  TSettingBytes* Stream = Tag == R::tGridColsAssigned      ? &V.GridColsAssigned
                          : Tag == R::tGridColsNotAssigned ? &V.GridColsNotAssigned
                          : Tag == R::tGridColsFilter      ? &V.GridColsFilter
                                                           : nullptr;
  // A tag picks at most one of the three targets. A flag needs at least one byte and a number
  // four; shorter values are ignored.
  if (Flag && Length >= 1) *Flag = Value[0] != 0;
  if (Number && Length >= 4) *Number = GetInt32(Value);
  if (Stream) Stream->assign(Value, Value + Length);
  if (Tag == R::tWorkList) {
    // Only whole ids; the rest of the entry is skipped.
    V.WorkList.clear();
    // A 10-byte entry yields two ids, and its last 2 bytes are dropped.
    for (std::size_t At = 0; At + 4 <= Length; At += 4)
      V.WorkList.push_back(static_cast<std::uint32_t>(GetInt32(Value + At)));
  }
}

}  // namespace

TSettingBytes TUserSettingRecord::Encode(const TUserSettingValues& V) {
  TSettingBytes Out;
  PutFlag(Out, tWordWrap, V.WordWrap);
  PutFlag(Out, tReloadOnActivate, V.ReloadOnActivate);
  PutFlag(Out, tAutoSave, V.AutoSave);
  PutFlag(Out, tLastSavedClient, V.LastSavedClient);
  PutNumber(Out, tCategoryItemId, V.CategoryItemId);
  PutNumber(Out, tPriorityItemId, V.PriorityItemId);
  PutNumber(Out, tResponsibleItemId, V.ResponsibleItemId);
  PutNumber(Out, tStateItemId, V.StateItemId);
  // An empty work list writes no entry, so decoding leaves WorkList as it was rather than clearing
  // it.
  if (!V.WorkList.empty()) {
    TSettingBytes Ids;
    for (std::uint32_t Id : V.WorkList) PutInt32(Ids, static_cast<std::int32_t>(Id));
    PutEntry(Out, tWorkList, Ids);
  }
  PutEntry(Out, tGridColsAssigned, V.GridColsAssigned);
  PutEntry(Out, tGridColsNotAssigned, V.GridColsNotAssigned);
  PutEntry(Out, tGridColsFilter, V.GridColsFilter);
  return Out;
}

std::optional<std::int32_t> TUserSettingRecord::Decode(const TSettingBytes& Record, TUserSettingValues& Values) {
  std::size_t At = 0;
  while (At < Record.size()) {
    const std::size_t Left = Record.size() - At;
    // A trailing piece shorter than a header is reported as bad. Its first four bytes are the tag
    // when there are four, otherwise the tag is 0.
    if (Left < HeaderSize) return Left >= 4 ? GetInt32(&Record[At]) : 0;
    const std::int32_t Tag = GetInt32(&Record[At]);
    const std::int32_t Length = GetInt32(&Record[At + 4]);
    At += HeaderSize;
    // A negative length, or one running past the end, stops decoding and returns this entry's tag;
    // earlier entries are already applied.
    if (Length < 0 || static_cast<std::size_t>(Length) > Record.size() - At) return Tag;
    Apply(Tag, Record.data() + At, static_cast<std::size_t>(Length), Values);
    At += static_cast<std::size_t>(Length);
  }
  return std::nullopt;
}

}  // namespace kemu
