/*
 * Copies and streams a table's constraint definitions: primary key, unique, not-null and check.
 * The list writes each definition's one-byte kind before its body. On load it makes the definition
 * of that kind with NewOfKind before the definition reads its body. Each kind reads and writes its
 * base part first, then its own fields in one fixed order that saving and loading must keep alike.
 * Every value streamed carries its own error code, and column constraints take theirs from one of
 * two code sets chosen by whether they are checks.
 */
#include "engine/core/schema/QXLConstraintDef.h"

#include "engine/core/streams/QXLDefStream.h"
#include "engine/core/QXLException.h"
#include "engine/core/values/QXLInvalidCast.h"
#include "engine/core/values/QXLShortString.h"
#include "engine/core/values/QXLVariant.h"

namespace qxl {

namespace {

// TableSchemaObjectID, TableObjectID, ColumnObjectID, then prefix and bytes
// of TableSchemaName, TableName and ColumnName.
constexpr std::int32_t kNotNullWrite[9] = {10240, 10241, 10242, 10243, 10244, 10245, 10246, 10247, 10248};
// Read codes, in the same order as the write codes above.
constexpr std::int32_t kNotNullRead[9] = {10249, 10250, 10251, 10252, 10253, 10254, 10255, 10256, 10257};
// Check constraints' codes. WriteCodes and ReadCodes pick this pair only for ctCheck; every other
// column constraint gets the not-null pair.
constexpr std::int32_t kCheckWrite[9] = {10227, 10228, 10229, 10221, 10222, 10223, 10224, 10225, 10226};
constexpr std::int32_t kCheckRead[9] = {10230, 10231, 10232, 10233, 10234, 10235, 10236, 10237, 10238};

}  // namespace

void TQXLConstraintDef::Assign(const TQXLMetaObjectDef& Source) {
  auto& src = qxl::CheckedCast<const TQXLConstraintDef>(Source);
  TQXLMetaObjectDef::Assign(src);
  ConstraintType = src.ConstraintType;
}

// Copies only the owning table's names and IDs. Column and unique constraints call it from their
// Assign after the base part.
void TQXLTableConstraintDef::AssignTable(const TQXLTableConstraintDef& Source) {
  TableSchemaName = Source.TableSchemaName;
  TableSchemaObjectID = Source.TableSchemaObjectID;
  TableName = Source.TableName;
  TableObjectID = Source.TableObjectID;
}

const std::int32_t* TQXLColumnConstraintDef::WriteCodes() const {
  // Any type other than ctCheck, not-null included, gets the not-null codes.
  return ConstraintType == ctCheck ? kCheckWrite : kNotNullWrite;
}

const std::int32_t* TQXLColumnConstraintDef::ReadCodes() const {
  return ConstraintType == ctCheck ? kCheckRead : kNotNullRead;
}

void TQXLColumnConstraintDef::Assign(const TQXLMetaObjectDef& Source) {
  TQXLConstraintDef::Assign(Source);
  // A source that is a constraint but not a column constraint gives only the base part; the table
  // and column fields keep their values.
  if (auto* src = dynamic_cast<const TQXLColumnConstraintDef*>(&Source)) {
    AssignTable(*src);
    ColumnName = src->ColumnName;
    ColumnObjectID = src->ColumnObjectID;
  }
}

void TQXLColumnConstraintDef::SetNames(const std::string& ColumnName_, const std::string& TableName_,
                                       const std::string& SchemaName_) {
  // Column and table names are cut to MaxNameLength, and the schema name to the short-string
  // limit.
  ColumnName = qxl::CutToAnsiLength(ColumnName_, MaxNameLength);
  TableName = qxl::CutToAnsiLength(TableName_, MaxNameLength);
  SchemaName = qxl::CutToAnsiLength(SchemaName_, kMaxShortStringLength);
}

void TQXLColumnConstraintDef::SaveToStream(TQXLStream& Stream) const {
  const std::int32_t* code = WriteCodes();
  // The base part goes first, then the three IDs and the three names with byte prefixes.
  // LoadFromStream reads them back in this order, so the two must change together.
  TQXLConstraintDef::SaveToStream(Stream);
  qxl::WriteDefValue<std::int32_t>(Stream, TableSchemaObjectID, code[0]);
  qxl::WriteDefValue<std::int32_t>(Stream, TableObjectID, code[1]);
  qxl::WriteDefValue<std::int32_t>(Stream, ColumnObjectID, code[2]);
  qxl::WriteCountedName(Stream, TQXLNamePrefix::Byte, TableSchemaName, code[3], code[4]);
  qxl::WriteCountedName(Stream, TQXLNamePrefix::Byte, TableName, code[5], code[6]);
  qxl::WriteCountedName(Stream, TQXLNamePrefix::Byte, ColumnName, code[7], code[8]);
}

void TQXLColumnConstraintDef::LoadFromStream(TQXLStream& Stream) {
  // Codes are chosen before the base part is read, so they follow the type this object held before
  // the load.
  const std::int32_t* code = ReadCodes();
  TQXLConstraintDef::LoadFromStream(Stream);
  TableSchemaObjectID = qxl::ReadDefValue<std::int32_t>(Stream, code[0]);
  TableObjectID = qxl::ReadDefValue<std::int32_t>(Stream, code[1]);
  ColumnObjectID = qxl::ReadDefValue<std::int32_t>(Stream, code[2]);
  TableSchemaName = qxl::ReadCountedName(Stream, TQXLNamePrefix::Byte, code[3], code[4]);
  TableName = qxl::ReadCountedName(Stream, TQXLNamePrefix::Byte, code[5], code[6]);
  ColumnName = qxl::ReadCountedName(Stream, TQXLNamePrefix::Byte, code[7], code[8]);
}

// Min and max start as variants of bftUnknown, so Assign, SaveToStream and LoadFromStream find
// both objects present.
TQXLConstraintDefCheck::TQXLConstraintDefCheck()
    : TQXLColumnConstraintDef(ctCheck),
      MinValue(std::make_unique<TQXLVariant>(bftUnknown)),
      MaxValue(std::make_unique<TQXLVariant>(bftUnknown)) {}

TQXLConstraintDefCheck::~TQXLConstraintDefCheck() = default;

void TQXLConstraintDefCheck::Assign(const TQXLMetaObjectDef& Source) {
  // Self-assignment is left alone before any part is copied.
  if (&Source == this) return;
  TQXLColumnConstraintDef::Assign(Source);
  // Min and max are copied only from another check; any other column constraint leaves them as
  // they were.
  if (auto* src = dynamic_cast<const TQXLConstraintDefCheck*>(&Source)) {
    MinValue->Assign(*src->MinValue, true);
    MaxValue->Assign(*src->MaxValue, true);
  }
}

void TQXLConstraintDefCheck::SaveToStream(TQXLStream& Stream) const {
  TQXLColumnConstraintDef::SaveToStream(Stream);
  // The two values follow the column part, min before max, in both directions.
  MinValue->SaveToStream(Stream);
  MaxValue->SaveToStream(Stream);
}

void TQXLConstraintDefCheck::LoadFromStream(TQXLStream& Stream) {
  TQXLColumnConstraintDef::LoadFromStream(Stream);
  MinValue->LoadFromStream(Stream);
  MaxValue->LoadFromStream(Stream);
}

void TQXLConstraintDefUnique::Assign(const TQXLMetaObjectDef& Source) {
  TQXLConstraintDef::Assign(Source);
  // The table fields, index and columns are taken only from another unique constraint; any other
  // source gives the base part alone.
  if (auto* src = dynamic_cast<const TQXLConstraintDefUnique*>(&Source)) {
    AssignTable(*src);
    IndexName = src->IndexName;
    IndexObjectID = src->IndexObjectID;
    Columns = src->Columns;
  }
}

void TQXLConstraintDefUnique::SaveToStream(TQXLStream& Stream) const {
  TQXLConstraintDef::SaveToStream(Stream);
  qxl::WriteDefValue<std::int32_t>(Stream, TableSchemaObjectID, 30313);
  qxl::WriteDefValue<std::int32_t>(Stream, TableObjectID, 30314);
  qxl::WriteDefValue<std::int32_t>(Stream, IndexObjectID, 30318);
  // Names here take a 32-bit length prefix, unlike the byte prefix of column constraints.
  qxl::WriteCountedName(Stream, TQXLNamePrefix::Int32, TableSchemaName, 30315, 30316);
  qxl::WriteCountedName(Stream, TQXLNamePrefix::Int32, TableName, 30317, 30318);
  qxl::WriteCountedName(Stream, TQXLNamePrefix::Int32, IndexName, 30323, 30324);
  // The column count goes before one pair of ID and name per column, the order LoadFromStream
  // reads them in.
  qxl::WriteDefValue<std::int32_t>(Stream, static_cast<std::int32_t>(Columns.size()), 30319);
  for (auto& c : Columns) {
    qxl::WriteDefValue<std::int32_t>(Stream, c.ColumnObjectID, 30320);
    qxl::WriteCountedName(Stream, TQXLNamePrefix::Int32, c.ColumnName, 30321, 30322);
  }
}

void TQXLConstraintDefUnique::LoadFromStream(TQXLStream& Stream) {
  TQXLConstraintDef::LoadFromStream(Stream);
  TableSchemaObjectID = qxl::ReadDefValue<std::int32_t>(Stream, 30303);
  TableObjectID = qxl::ReadDefValue<std::int32_t>(Stream, 30304);
  IndexObjectID = qxl::ReadDefValue<std::int32_t>(Stream, 30317);
  TableSchemaName = qxl::ReadCountedName(Stream, TQXLNamePrefix::Int32, 30305, 30306);
  TableName = qxl::ReadCountedName(Stream, TQXLNamePrefix::Int32, 30307, 30308);
  IndexName = qxl::ReadCountedName(Stream, TQXLNamePrefix::Int32, 30321, 30322);
  auto count = qxl::ReadDefValue<std::int32_t>(Stream, 30309);
  // A negative count is refused with error 30309 before Columns is touched; a count of 0 leaves
  // the list empty.
  if (count < 0) throw EQXLException(30309, "Invalid constraint column count = %d", {count});
  // One by one, so that a damaged count claims no memory the stream lacks.
  Columns.clear();
  // For example, a count of 2 reads ID, name, ID, name. A stream that ends early fails inside the
  // loop, and the columns read before that are kept.
  for (std::int32_t i = 0; i < count; ++i) {
    TQXLConstraintColumn c;
    c.ColumnObjectID = qxl::ReadDefValue<std::int32_t>(Stream, 30310);
    c.ColumnName = qxl::ReadCountedName(Stream, TQXLNamePrefix::Int32, 30311, 30312);
    Columns.push_back(std::move(c));
  }
}

// Only constraint definitions may enter the list; any other meta object raises EQXLInvalidCast.
void TQXLConstraintDefs::CheckKind(const TQXLMetaObjectDef* Def) const {
  if (!dynamic_cast<const TQXLConstraintDef*>(Def)) throw EQXLInvalidCast();
}

std::unique_ptr<TQXLConstraintDef> TQXLConstraintDefs::NewOfKind(std::uint8_t Kind) {
  switch (Kind) {
    case ctPK:
      return std::make_unique<TQXLConstraintDefPrimary>();
    case ctUnique:
      return std::make_unique<TQXLConstraintDefUnique>();
    case ctNotNull:
      return std::make_unique<TQXLConstraintDefNotNull>();
    case ctCheck:
      return std::make_unique<TQXLConstraintDefCheck>();
    default:
      // An unknown kind gives null, and each caller raises its own error for it.
      return nullptr;
  }
}

void TQXLConstraintDefs::LoadFromStream(TQXLStream& Stream) {
  // The list is emptied first, so a load that fails part way leaves only the definitions read up
  // to then.
  Clear();
  FLoadedItemCount = qxl::ReadDefValue<std::int32_t>(Stream, 10159);
  for (std::int32_t i = 0; i < FLoadedItemCount; ++i) {
    auto kind = qxl::ReadDefValue<std::uint8_t>(Stream, 10220);
    auto def = NewOfKind(kind);
    if (!def) throw EQXLException(30316, "Unknown Constraint Type: '%d'", {kind});
    TQXLConstraintDef* p = def.get();
    // The definition is added before its body is read, so one that fails to load stays in the
    // list; p keeps its address after ownership moves.
    AddDef(std::move(def));
    p->LoadFromStream(Stream);
  }
}

void TQXLConstraintDefs::SaveToStream(TQXLStream& Stream) const {
  // The count goes first, then each definition's kind byte right before its body, the order
  // LoadFromStream reads.
  qxl::WriteDefValue<std::int32_t>(Stream, Count(), 10158);
  for (std::int32_t i = 0; i < Count(); ++i) {
    qxl::WriteDefValue<std::uint8_t>(Stream, GetDef(i)->ConstraintType, 10219);
    GetDef(i)->SaveToStream(Stream);
  }
}

void TQXLConstraintDefs::Assign(const TQXLMetaObjectDefs& Source) {
  // Assigning a list to itself would clear the source before copying it, so it is left alone.
  if (&Source == this) return;
  Clear();
  FItems.reserve(static_cast<std::size_t>(Source.Count()));
  for (std::int32_t i = 0; i < Source.Count(); ++i) {
    // Each source item is made anew by its kind and then copied into, so the two lists share no
    // definitions.
    auto& src = qxl::CheckedCast<const TQXLConstraintDef>(*Source.GetDef(i));
    auto def = NewOfKind(src.ConstraintType);
    // A kind that NewOfKind does not know stops the copy, keeping the items made so far.
    if (!def) throw EQXLException(30035, "Not implemented yet");
    def->Assign(src);
    // Made by NewOfKind: of the list's kind without asking.
    FItems.push_back(std::move(def));
  }
}

}  // namespace qxl
