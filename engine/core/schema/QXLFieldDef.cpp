/*
 * Field definitions get their storage and SQL types, sizes and stored form here, and their list
 * lays fields out in a record. Setting a type fills the paired type through the type maps, then
 * RecalcDataSizes turns the size into memory and disk byte counts; LoadFromStream ends in the same
 * recalculation. RecalcFieldOffsets places each field after the null bitmap from those per-field
 * counts, so offsets are current only once it has run after sizes last changed. The parsed default
 * expression is rebuilt after each copy or load.
 */
#include "engine/core/schema/QXLFieldDef.h"

#include <typeinfo>

#include "engine/core/streams/QXLDefStream.h"
#include "engine/core/QXLException.h"
#include "engine/core/values/QXLInvalidCast.h"
#include "engine/core/values/QXLVariant.h"

namespace qxl {

TQXLFieldDef::TQXLFieldDef() = default;

TQXLFieldDef::~TQXLFieldDef() = default;

void TQXLFieldDef::SetFieldDefDataType(TQXLAdvancedFieldType AdvancedFieldType_, std::int32_t FieldSize_) {
  // The SQL type picks the storage type; one with no storage type is refused before any member
  // changes.
  TQXLBaseFieldType base = qxl::AdvancedToBaseFieldType(AdvancedFieldType_);
  if (base == bftUnknown)
    throw EQXLException(30007, "Unsupported data type '%s'", {qxl::AdvancedFieldTypeName(AdvancedFieldType_)});
  SetTypesAndSize(base, AdvancedFieldType_, FieldSize_);
}

void TQXLFieldDef::SetFieldDefDataType(TQXLBaseFieldType BaseFieldType_, std::int32_t FieldSize_) {
  TQXLAdvancedFieldType advanced = qxl::BaseToAdvancedFieldType(BaseFieldType_);
  if (advanced == aftUnknown)
    throw EQXLException(30008, "Unsupported data type '%s'", {qxl::BaseFieldTypeName(BaseFieldType_)});
  SetTypesAndSize(BaseFieldType_, advanced, FieldSize_);
}

void TQXLFieldDef::SetTypesAndSize(TQXLBaseFieldType Base, TQXLAdvancedFieldType Advanced, std::int32_t Size) {
  BaseFieldType = Base;
  AdvancedFieldType = Advanced;
  FieldSize = Size;
  // Sizes follow the types, so setting types without this would leave the old byte counts; a size
  // refused here raises after the three members above are already set.
  RecalcDataSizes();
}

void TQXLFieldDef::RecalcDataSizes() {
  // Sized in 64 bits so a declared size past 32 bits reaches the test below instead of wrapping.
  std::int64_t size = qxl::GetDataTypeSize(BaseFieldType, FieldSize);
  // A negative or huge declared size (damaged metadata) must not become a
  // record layout that overruns its buffers.
  if (size < 1 || size > std::numeric_limits<std::int32_t>::max())
    throw EQXLException(30050, "Invalid size = %d of data type '%s'", {FieldSize, qxl::BaseFieldTypeName(BaseFieldType)});
  MemoryDataSize = static_cast<std::int32_t>(size);
  // A stored record keeps only the 6-byte reference of a BLOB.
  DiskDataSize = qxl::IsBlobBaseFieldType(BaseFieldType) ? 6 : MemoryDataSize;
}

void TQXLFieldDef::CreateDefaultValueExpr() {
  // Cleared first, so a default that is no longer an expression keeps no stale one; if
  // CreateExpression yields none, the field stays without an expression.
  DefaultValueExpr.reset();
  if (!qxl::IsDefaultValueExpression(*DefaultValue)) return;
  DefaultValueExpr = qxl::CreateExpression();
  if (DefaultValueExpr) DefaultValueExpr->ParseForDefaultValueExpression(DefaultValue->GetAsAnsiString());
}

void TQXLFieldDef::Assign(const TQXLMetaObjectDef& Source) {
  // Copies of a list are nearly always of this very class: those skip the
  // search of the class tree.
  auto& src = typeid(Source) == typeid(TQXLFieldDef) ? static_cast<const TQXLFieldDef&>(Source)
                                                      : qxl::CheckedCast<const TQXLFieldDef>(Source);
  if (&src == this) return;
  TQXLMetaObjectDef::Assign(src);
  BaseFieldType = src.BaseFieldType;
  AdvancedFieldType = src.AdvancedFieldType;
  FieldSize = src.FieldSize;
  DiskDataSize = src.DiskDataSize;
  MemoryDataSize = src.MemoryDataSize;
  DiskOffset = src.DiskOffset;
  MemoryOffset = src.MemoryOffset;
  DefaultValue->Assign(*src.DefaultValue, true);
  BLOBCompressionAlgorithm = src.BLOBCompressionAlgorithm;
  BLOBCompressionMode = src.BLOBCompressionMode;
  BLOBBlockSize = src.BLOBBlockSize;
  AutoincIncrement = src.AutoincIncrement;
  AutoincInitialValue = src.AutoincInitialValue;
  AutoincMinValue = src.AutoincMinValue;
  AutoincMaxValue = src.AutoincMaxValue;
  AutoincCycled = src.AutoincCycled;
  // The expression is held by unique_ptr and not copied, so the copy parses its own from the
  // default just assigned.
  CreateDefaultValueExpr();
}

void TQXLFieldDef::SaveToStream(TQXLStream& Stream) const {
  TQXLMetaObjectDef::SaveToStream(Stream);
  qxl::WriteDefValue<std::uint8_t>(Stream, BaseFieldType, 10170);
  qxl::WriteDefValue<std::uint8_t>(Stream, AdvancedFieldType, 10171);
  qxl::WriteDefValue<std::int32_t>(Stream, FieldSize, 10172);
  // The BLOB settings are written only for a BLOB type and LoadFromStream reads them under the
  // same test, so the write order here and the read order there must match.
  if (qxl::IsBlobBaseFieldType(BaseFieldType)) {
    qxl::WriteDefValue<std::uint8_t>(Stream, BLOBCompressionAlgorithm, 10175);
    qxl::WriteDefValue<std::uint8_t>(Stream, BLOBCompressionMode, 10176);
    qxl::WriteDefValue<std::int32_t>(Stream, BLOBBlockSize, 10177);
  }
  qxl::WriteDefValue<std::int64_t>(Stream, AutoincIncrement, 30412);
  qxl::WriteDefValue<std::int64_t>(Stream, AutoincInitialValue, 30413);
  qxl::WriteDefValue<std::int64_t>(Stream, AutoincMinValue, 30414);
  qxl::WriteDefValue<std::int64_t>(Stream, AutoincMaxValue, 30415);
  qxl::WriteDefBool(Stream, AutoincCycled, 30416);
  DefaultValue->SaveToStream(Stream);
}

void TQXLFieldDef::LoadFromStream(TQXLStream& Stream) {
  TQXLMetaObjectDef::LoadFromStream(Stream);
  BaseFieldType = static_cast<TQXLBaseFieldType>(qxl::ReadDefValue<std::uint8_t>(Stream, 10187));
  AdvancedFieldType = static_cast<TQXLAdvancedFieldType>(qxl::ReadDefValue<std::uint8_t>(Stream, 10188));
  FieldSize = qxl::ReadDefValue<std::int32_t>(Stream, 10189);
  // The default is reset to the loaded storage type before its own stored form is read at the end.
  DefaultValue->Clear(BaseFieldType);
  if (qxl::IsBlobBaseFieldType(BaseFieldType)) {
    BLOBCompressionAlgorithm = static_cast<TQXLCompressionAlgorithm>(qxl::ReadDefValue<std::uint8_t>(Stream, 10192));
    BLOBCompressionMode = qxl::ReadDefValue<std::uint8_t>(Stream, 10193);
    BLOBBlockSize = qxl::ReadDefValue<std::int32_t>(Stream, 10194);
  }
  AutoincIncrement = qxl::ReadDefValue<std::int64_t>(Stream, 30407);
  AutoincInitialValue = qxl::ReadDefValue<std::int64_t>(Stream, 30408);
  AutoincMinValue = qxl::ReadDefValue<std::int64_t>(Stream, 30409);
  AutoincMaxValue = qxl::ReadDefValue<std::int64_t>(Stream, 30410);
  AutoincCycled = qxl::ReadDefBool(Stream, 30411);
  DefaultValue->LoadFromStream(Stream);
  CreateDefaultValueExpr();
  // Byte counts are not stored but rebuilt from the loaded type and size, so a damaged size raises
  // 30050 here after the whole definition was read.
  RecalcDataSizes();
}

void TQXLFieldDefs::CheckKind(const TQXLMetaObjectDef* Def) const {
  // Only a field definition or a class derived from it passes; a null Def fails the cast too.
  if (!dynamic_cast<const TQXLFieldDef*>(Def)) throw EQXLInvalidCast();
}

namespace {

// Each field's size is bounded alone; their sum is what can pass 32 bits.
std::int32_t CheckedRecordSize(std::int64_t Size) {
  // Example: MaxRecordSize is 2147483647 - 65536 = 2147418111, so 2147418112 bytes raises 30525
  // and anything up to that fits the cast below.
  if (Size > TQXLFieldDefs::MaxRecordSize)
    throw EQXLException(30525, "A record of %d bytes is larger than the largest record size, %d bytes",
                        {Size, TQXLFieldDefs::MaxRecordSize});
  return static_cast<std::int32_t>(Size);
}

}  // namespace

void TQXLFieldDefs::RecalcFieldOffsets() {
  // Every running offset in the loop stays below these checked totals, so its 32-bit sums cannot
  // overflow.
  CheckedRecordSize(GetMemoryRecordBufferSize());
  CheckedRecordSize(GetDiskRecordBufferSize());
  // Example: three fields of 4, 8 and 10 memory bytes give a (3 + 7) / 8 = 1-byte bitmap and
  // memory offsets 1, 5 and 13; a BLOB among them takes 6 disk bytes, so disk offsets can differ.
  std::int32_t memory = NullBitmapSize(), disk = NullBitmapSize();
  for (std::int32_t i = 0; i < Count(); ++i) {
    auto& f = *GetDef(i);
    f.MemoryOffset = memory;
    f.DiskOffset = disk;
    memory += f.MemoryDataSize;
    disk += f.DiskDataSize;
  }
}

std::int32_t TQXLFieldDefs::GetMemoryRecordBufferSize() const {
  std::int64_t size = NullBitmapSize();
  for (std::int32_t i = 0; i < Count(); ++i) size += GetDef(i)->MemoryDataSize;
  return CheckedRecordSize(size);
}

std::int32_t TQXLFieldDefs::GetDiskRecordBufferSize() const {
  std::int64_t size = NullBitmapSize();
  for (std::int32_t i = 0; i < Count(); ++i) size += GetDef(i)->DiskDataSize;
  return CheckedRecordSize(size);
}

}  // namespace qxl
