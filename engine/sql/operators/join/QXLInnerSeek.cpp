#include "engine/sql/operators/join/QXLInnerSeek.h"

#include <cstring>
#include <utility>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/search/QXLKeySeek.h"
#include "engine/core/search/QXLSearchKey.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/base/DataSetTypes.h"
#include "engine/datasets/table/QXLTable.h"

namespace qxl {


TQXLInnerSeek::TQXLInnerSeek() = default;
TQXLInnerSeek::~TQXLInnerSeek() = default;

void TQXLInnerSeek::Open(TQXLTable& Table, std::vector<std::int32_t> FieldNos, bool UniqueKey) {
  TQXLCursor* cursor = Table.Handle();
  if (!cursor || !cursor->FieldDefs()) throw EQXLException(10503, "Nil pointer occured");
  const TQXLFieldDefs& defs = *cursor->FieldDefs();
  FSeek = std::make_unique<TQXLKeySeek>(*cursor, static_cast<std::int32_t>(FieldNos.size()));
  FClosedReads = 0;
  LTable = &Table;
  FFieldNos = std::move(FieldNos);
  FKeyBytes.clear();
  for (const std::int32_t FieldNo : FFieldNos)
    FKeyBytes.emplace_back(defs.GetDef(FieldNo)->MemoryOffset, defs.GetDef(FieldNo)->MemoryDataSize);
  FUniqueKey = UniqueKey;
  // A record with BLOB columns may carry what its buffer owns: it is read,
  // never copied.
  bool blobs = false;
  for (std::int32_t i = 0; i < defs.Count(); ++i) blobs = blobs || IsBlobBaseFieldType(defs.GetDef(i)->BaseFieldType);
  FRemembers = UniqueKey && !blobs;
  FIntegerKey = FRemembers && FFieldNos.size() == 1 && IsIntegerType(defs.GetDef(FFieldNos[0])->BaseFieldType);
  Forget();
}

void TQXLInnerSeek::Forget() {
  FKeyOutside = false;
  FHaveLast = false;
  FLastRows = 0;
  FLastWalkEnded = false;
  FRepeat = false;
  FKnown.clear();
  FKnownSmall.clear();
  FKnownIntegerRows.clear();
  FKnownIntegers.clear();
  FKnownBytes = 0;
}

void TQXLInnerSeek::SetKey(std::int32_t Column, TQXLVariant& Value) {
  // The planner seeks only an inner column that holds every value of the
  // outer one (the same type, a LARGEINT, or an INTEGER against a narrower
  // integer), so no statement gives a value outside it today; the fit keeps
  // the seek right for any caller that does.
  const TQXLKeyFit fit =
      LTable->Handle()->SetKeyFieldValue(Value, FFieldNos[static_cast<std::size_t>(Column)], true, FSeek->Key());
  FKeyOutside = FKeyOutside || fit != TQXLKeyFit::Exact;
}

void TQXLInnerSeek::TakeKey() {
  const std::uint8_t* key = FSeek->Key();
  FKey.clear();
  for (std::size_t c = 0; c < FFieldNos.size(); ++c) {
    FKey.push_back(GetBitInBuffer(FFieldNos[c], key) ? '\1' : '\0');
    const auto [offset, bytes] = FKeyBytes[c];
    FKey.append(reinterpret_cast<const char*>(key) + offset, static_cast<std::size_t>(bytes));
  }
}

bool TQXLInnerSeek::First() {
  if (std::exchange(FKeyOutside, false)) {
    // The key written is the column's nearest value, not the one sought:
    // no row, nothing after it, and no answer kept for the key written.
    FRepeat = true;
    FHaveLast = false;
    return false;
  }
  TakeKey();
  if (FRemembers) {
    const std::string_view known(FKey);
    bool found = false;
    // One row at most: nothing follows it.
    FRepeat = true;
    if (FirstRemembered(known, found)) return found;
    found = Read(true);
    Remember(known, found);
    return found;
  }
  // Every row of the last key is known when it had none, or one and no more.
  const bool known = FLastRows == 0 || (FLastRows == 1 && (FUniqueKey || FLastWalkEnded));
  FRepeat = FHaveLast && known && FKey == FLastKey;
  if (FRepeat) return FLastRows == 1;
  FLastKey = FKey;
  FLastRows = 0;
  FLastWalkEnded = false;
  FHaveLast = false;
  const bool found = Read(true);
  FHaveLast = true;
  return found;
}

bool TQXLInnerSeek::Next() {
  if (FRepeat) return false;
  // A failed step leaves the last key unknown.
  const bool known = std::exchange(FHaveLast, false);
  const bool found = Read(false);
  FHaveLast = known;
  return found;
}

bool TQXLInnerSeek::Read(bool Restart) {
  std::uint8_t* buffer = LTable->ActiveBuffer();
  // A component that shows no row has no current record: its table is
  // empty, and the statement's hold keeps it so.
  if (!buffer) {
    FLastWalkEnded = true;
    return false;
  }
  TQXLCursor& cursor = *LTable->Handle();
  const bool found = Restart ? FSeek->First(buffer) : FSeek->Next(buffer);
  if (!found) {
    FLastWalkEnded = true;
    return false;
  }
  MarkShown(buffer, cursor.CurrentRecordID());
  if (FLastRows < 2) ++FLastRows;
  return true;
}

bool TQXLInnerSeek::FirstRemembered(std::string_view Key, bool& Found) {
  const auto it = FKnown.find(Key);
  if (it == FKnown.end()) return false;
  Found = it->second.Found;
  if (Found) Show(it->second);
  return true;
}

bool TQXLInnerSeek::RememberRow(std::size_t KeyBytes, bool Found, TKnownRow& Row) {
  TQXLCursor& cursor = *LTable->Handle();
  const auto recordSize = static_cast<std::size_t>(cursor.Layout().BookmarkOffset);
  const std::size_t cost = KeyBytes + (Found ? recordSize : 0);
  if (FKnownBytes + cost > RememberedBytes) return false;
  Row.Found = Found;
  if (Found) {
    const std::uint8_t* buffer = LTable->ActiveBuffer();
    Row.ID = cursor.CurrentRecordID();
    Row.Record.assign(buffer, buffer + recordSize);
  }
  FKnownBytes += cost;
  return true;
}

void TQXLInnerSeek::Remember(std::string_view Key, bool Found) {
  TKnownRow row;
  if (RememberRow(Key.size(), Found, row)) FKnown.emplace(std::string(Key), std::move(row));
}

bool TQXLInnerSeek::FirstOfValue(TQXLVariant& Value) {
  if (!FIntegerKey || !IsIntegerType(Value.DataType())) {
    SetKey(0, Value);
    return First();
  }
  // Equal integers make equal keys: the value itself keys the hash.
  // Read as its bytes: the general conversion costs more than the probe.
  std::string room;
  const std::int64_t Key =
      LoadInteger(Value.DataType(), PadShortValue(Value.DataType(), Value.pData(), Value.DataSize(), room));
  bool found = false;
  if (FirstOfKnownInteger(Key, found)) return found;
  // One row at most: nothing follows it.
  FRepeat = true;
  SetKey(0, Value);
  found = !std::exchange(FKeyOutside, false) && Read(true);
  TKnownRow row;
  if (RememberRow(sizeof Key, found, row)) RememberInteger(Key, std::move(row));
  return found;
}

const TQXLInnerSeek::TKnownRow* TQXLInnerSeek::FindKnownInteger(std::int64_t Value) const {
  if (Value >= 0 && Value < SmallKeys) {
    const auto at = static_cast<std::size_t>(Value);
    return at < FKnownSmall.size() && FKnownSmall[at] != 0 ? &FKnownIntegerRows[FKnownSmall[at] - 1] : nullptr;
  }
  const auto it = FKnownIntegers.find(Value);
  return it == FKnownIntegers.end() ? nullptr : &it->second;
}

void TQXLInnerSeek::RememberInteger(std::int64_t Value, TKnownRow&& Row) {
  if (Value < 0 || Value >= SmallKeys) {
    FKnownIntegers.emplace(Value, std::move(Row));
    return;
  }
  const auto at = static_cast<std::size_t>(Value);
  if (at >= FKnownSmall.size()) FKnownSmall.resize(at + 1, 0);
  FKnownIntegerRows.push_back(std::move(Row));
  FKnownSmall[at] = static_cast<std::uint32_t>(FKnownIntegerRows.size());
}

bool TQXLInnerSeek::FirstOfKnownInteger(std::int64_t Value, bool& Found) {
  if (!FIntegerKey) return false;
  const TKnownRow* known = FindKnownInteger(Value);
  if (!known) return false;
  // One row at most: nothing follows it.
  FRepeat = true;
  Found = known->Found;
  if (Found) Show(*known);
  return true;
}

void TQXLInnerSeek::Show(const TKnownRow& Row) {
  std::uint8_t* buffer = LTable->ActiveBuffer();
  TQXLCursor& cursor = *LTable->Handle();
  std::memcpy(buffer, Row.Record.data(), Row.Record.size());
  cursor.SetCurrentRecordID(Row.ID);
  cursor.MarkFirstPosition(false);
  cursor.MarkLastPosition(false);
  MarkShown(buffer, Row.ID);
}

void TQXLInnerSeek::MarkShown(std::uint8_t* Buffer, const TQXLPageItemID& ID) const {
  // The record's bookmark, as a fetch of the component writes it: a BLOB
  // column is read through it.
  const std::int32_t at = LTable->Handle()->Layout().BookmarkOffset;
  std::memcpy(Buffer + at, &ID, sizeof ID);
  Buffer[at + 6] = bfCurrent;
}

void TQXLInnerSeek::Close() {
  if (FSeek) FClosedReads += FSeek->RecordsRead();
  FSeek.reset();
  LTable = nullptr;
  Forget();
}

std::int64_t TQXLInnerSeek::RecordsRead() const { return FClosedReads + (FSeek ? FSeek->RecordsRead() : 0); }

}  // namespace qxl
