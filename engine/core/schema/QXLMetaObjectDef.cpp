/*
 * Holds the shared header of schema definitions and the owning list every definition kind builds
 * on. A list makes members of its own kind through NewDef, and AddDef, Insert and SetDef each pass
 * a definition through CheckKind first. The stored form is a count, then each definition's header
 * and body, read back by creating, loading and appending one definition at a time. Lookups walk
 * the list in order and give the first match or -1.
 */
#include "engine/core/schema/QXLMetaObjectDef.h"

#include <algorithm>
#include <string>

#include "engine/core/streams/QXLDefStream.h"
#include "engine/core/QXLException.h"
#include "engine/core/values/QXLInvalidCast.h"
#include "engine/core/containers/QXLListError.h"
#include "engine/core/values/QXLNameSet.h"
#include "engine/core/values/QXLShortString.h"

namespace qxl {

void TQXLMetaObjectDef::Assign(const TQXLMetaObjectDef& Source) {
  // Schema name and ID are copied here though the stored form carries neither.
  Name = Source.Name;
  ObjectID = Source.ObjectID;
  SchemaName = Source.SchemaName;
  SchemaID = Source.SchemaID;
}

void TQXLMetaObjectDef::LoadFromStream(TQXLStream& Stream) {
  // Only name and object ID are read; SchemaName and SchemaID keep what they held.
  Name = qxl::ReadShortString(Stream, 10166, 10167);
  ObjectID = qxl::ReadDefValue<std::int32_t>(Stream, 10169);
}

void TQXLMetaObjectDef::SaveToStream(TQXLStream& Stream) const {
  qxl::WriteShortString(Stream, Name, 10164, 10165);
  qxl::WriteDefValue<std::int32_t>(Stream, ObjectID, 10168);
}

std::int32_t TQXLMetaObjectDefs::AddDef(std::unique_ptr<TQXLMetaObjectDef> Def) {
  // Checked before the push, so a definition of the wrong kind never enters; the returned position
  // is the new last one.
  CheckKind(Def.get());
  FItems.push_back(std::move(Def));
  return Count() - 1;
}

std::unique_ptr<TQXLMetaObjectDef> TQXLMetaObjectDefs::CreatedDef() const {
  auto def = NewDef();
  if (!def)
    throw EQXLException(30339, "The method '%s' not overrided in class '%s'", {"InternalAddCreated", ClassName()});
  return def;
}

TQXLMetaObjectDef* TQXLMetaObjectDefs::InternalAddCreated() { return GetDef(AddDef(CreatedDef())); }

void TQXLMetaObjectDefs::LoadFromStream(TQXLStream& Stream) {
  // Emptied first; a stream that fails part way leaves the definitions read before the failure in
  // the list.
  Clear();
  FLoadedItemCount = qxl::ReadDefValue<std::int32_t>(Stream, 10159);
  for (std::int32_t i = 0; i < FLoadedItemCount; ++i) {
    auto def = CreatedDef();
    def->LoadFromStream(Stream);
    AddDef(std::move(def));
  }
}

void TQXLMetaObjectDefs::SaveCount(TQXLStream& Stream) const { WriteDefValue<std::int32_t>(Stream, Count(), 10158); }

void TQXLMetaObjectDefs::SaveToStream(TQXLStream& Stream) const {
  // LoadFromStream reads as many definitions as this count gives, so the count written and the
  // definitions IsStored lets through must agree.
  SaveCount(Stream);
  for (auto& def : FItems)
    if (IsStored(*def)) def->SaveToStream(Stream);
}

void TQXLMetaObjectDefs::Assign(const TQXLMetaObjectDefs& Source) {
  if (&Source == this) return;
  // Cleared before copying, so a duplicate name raises with only the definitions before it copied.
  Clear();
  FItems.reserve(Source.FItems.size());
  // Every cursor copies its table's lists: names are checked by hash, with
  // no key string per name, and a wide list does not compare each with all
  // before it. A copy made by NewDef is of the list's kind already.
  TQXLNameSet Names(Source.FItems.size());
  for (auto& def : Source.FItems) {
    if (!Names.Insert(def->Name)) throw EQXLException(10424, "Duplicate field name %s", {def->Name});
    auto copy = CreatedDef();
    copy->Assign(*def);
    FItems.push_back(std::move(copy));
  }
}

void TQXLMetaObjectDefs::Delete(std::int32_t Index) {
  qxl::CheckListIndex(Index, Count());
  FItems.erase(FItems.begin() + Index);
}

void TQXLMetaObjectDefs::Insert(std::int32_t Index, std::unique_ptr<TQXLMetaObjectDef> Def) {
  // Count() + 1 is allowed: inserting at Count() appends.
  qxl::CheckListIndex(Index, Count() + 1);
  CheckKind(Def.get());
  FItems.insert(FItems.begin() + Index, std::move(Def));
}

void TQXLMetaObjectDefs::Move(std::int32_t CurIndex, std::int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  qxl::CheckListIndex(CurIndex, Count());
  qxl::CheckListIndex(NewIndex, Count());
  // Example: for A, B, C, Move(0, 2) takes A out, leaving B, C, and inserts it at 2, giving B, C,
  // A.
  auto def = std::move(FItems[static_cast<std::size_t>(CurIndex)]);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, std::move(def));
}

void TQXLMetaObjectDefs::RaiseBadIndex(std::int32_t Index) const {
  qxl::CheckListIndex(Index, Count());
  // Only a position outside the list comes here.
  throw EQXLListError(Index);
}

void TQXLMetaObjectDefs::SetDef(std::int32_t Index, std::unique_ptr<TQXLMetaObjectDef> Value) {
  qxl::CheckListIndex(Index, Count());
  CheckKind(Value.get());
  // The old definition is freed by the unique_ptr assignment.
  FItems[static_cast<std::size_t>(Index)] = std::move(Value);
}

std::int32_t TQXLMetaObjectDefs::GetDefNumberByName(std::string_view Name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (qxl::SameNameIgnoringCase(Name, FItems[i]->Name)) return static_cast<std::int32_t>(i);
  return -1;
}

TQXLMetaObjectDef* TQXLMetaObjectDefs::GetDefByName(std::string_view Name) const {
  std::int32_t i = GetDefNumberByName(Name);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].get();
}

std::int32_t TQXLMetaObjectDefs::GetDefNumberByObjectId(std::int32_t ID) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->ObjectID == ID) return static_cast<std::int32_t>(i);
  return -1;
}

TQXLMetaObjectDef* TQXLMetaObjectDefs::GetDefByObjectId(std::int32_t ID) const {
  std::int32_t i = GetDefNumberByObjectId(ID);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].get();
}

void TQXLMetaObjectDefs::CheckKind(const TQXLMetaObjectDef* Def) const {
  // The base list accepts any non-null definition; TQXLFieldDefs narrows the kind further.
  if (!Def) throw EQXLInvalidCast();
}

}  // namespace qxl
