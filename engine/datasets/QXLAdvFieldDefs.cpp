/*
 * Builds, copies, looks up and removes column definitions held in a vector of owned pointers, in
 * the order they were added. Lookups by name ignore letter case and take the first match.
 * CreatedFieldSize maps a definition's advanced type to its base type to choose the size the
 * column is created with.
 */
#include "engine/datasets/QXLAdvFieldDefs.h"

#include "engine/core/QXLException.h"
#include "engine/core/values/QXLShortString.h"

namespace qxl {

void TQXLAdvFieldDef::Assign(const TQXLAdvFieldDef& Source) {
  if (&Source == this) return;
  Name = Source.Name;
  ObjectID = Source.ObjectID;
  DataType = Source.DataType;
  Required = Source.Required;
  Size = Source.Size;
  DefaultValue.Assign(Source.DefaultValue, true);
  MinValue.Assign(Source.MinValue, true);
  MaxValue.Assign(Source.MaxValue, true);
  AutoincIncrement = Source.AutoincIncrement;
  AutoincInitialValue = Source.AutoincInitialValue;
  AutoincMinValue = Source.AutoincMinValue;
  AutoincMaxValue = Source.AutoincMaxValue;
  AutoincCycled = Source.AutoincCycled;
  BLOBCompressionAlgorithm = Source.BLOBCompressionAlgorithm;
  BLOBCompressionMode = Source.BLOBCompressionMode;
  BLOBBlockSize = Source.BLOBBlockSize;
}

namespace {

// The fixed character length a GUID column is created with.
constexpr std::int32_t GuidFieldSize = 38;

// Only the text and byte types keep the declared Size; every other base type is created with size
// 0.
bool KeepsSize(TQXLBaseFieldType Type) {
  switch (Type) {
    case bftChar:
    case bftWideChar:
    case bftVarchar:
    case bftWideVarchar:
    case bftBytes:
    case bftVarBytes: return true;
    default: return false;
  }
}

}  // namespace

std::int32_t CreatedFieldSize(const TQXLAdvFieldDef& Def) {
  // A GUID is checked before the mapping to a base type: it gets 38 whatever Size says, so a Size
  // of 16 still gives 38.
  if (Def.DataType == aftGuid) return GuidFieldSize;
  return KeepsSize(AdvancedToBaseFieldType(Def.DataType)) ? Def.Size : 0;
}

void TQXLAdvFieldDefs::SetDef(std::int32_t Index, std::unique_ptr<TQXLAdvFieldDef> Def) {
  // A negative Index, cast to a huge size_t, makes at() throw std::out_of_range, as any index past
  // the end does.
  FItems.at(static_cast<std::size_t>(Index)) = std::move(Def);
}

TQXLAdvFieldDef& TQXLAdvFieldDefs::AddFieldDef() {
  FItems.push_back(std::make_unique<TQXLAdvFieldDef>());
  return *FItems.back();
}

TQXLAdvFieldDef& TQXLAdvFieldDefs::Add(const std::string& Name, TQXLAdvancedFieldType DataType, std::int32_t Size,
                                       bool Required, TQXLCompressionAlgorithm BLOBCompressionAlgorithm,
                                       std::uint8_t BLOBCompressionMode) {
  // The fields not passed keep their defaults: ObjectID -1, NULL values of unknown type and the
  // auto-increment defaults.
  TQXLAdvFieldDef& def = AddFieldDef();
  def.Name = Name;
  def.DataType = DataType;
  def.Size = Size;
  def.Required = Required;
  def.BLOBCompressionAlgorithm = BLOBCompressionAlgorithm;
  def.BLOBCompressionMode = BLOBCompressionMode;
  return def;
}

void TQXLAdvFieldDefs::DeleteFieldDef(std::string_view FieldName) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (SameNameIgnoringCase((*it)->Name, FieldName)) {
      FItems.erase(it);
      return;
    }
  throw EQXLException(30349, "Field '%s' not found", {FieldName});
}

TQXLAdvFieldDef* TQXLAdvFieldDefs::Find(std::string_view Name) const {
  for (const auto& d : FItems)
    if (SameNameIgnoringCase(d->Name, Name)) return d.get();
  return nullptr;
}

void TQXLAdvFieldDefs::Assign(const TQXLAdvFieldDefs& Source) {
  if (&Source == this) return;
  // Clearing first keeps a second Assign from adding to the list. Each definition gets a new
  // object of its own filled by copying.
  Clear();
  for (const auto& d : Source.FItems) AddFieldDef().Assign(*d);
}

}  // namespace qxl
