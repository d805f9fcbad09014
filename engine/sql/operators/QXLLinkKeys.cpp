// Keys of an operator's links, kept in link order per key.
#include "engine/sql/operators/QXLLinkKeys.h"

#include <algorithm>

#include "engine/sql/operators/QXLAOColumns.h"
#include "engine/sql/operators/QXLAONames.h"

namespace qxl {

namespace {

const std::vector<std::int32_t> NoLinks;

void InsertInOrder(std::vector<std::int32_t>& Numbers, std::int32_t No) {
  Numbers.insert(std::upper_bound(Numbers.begin(), Numbers.end(), No), No);
}

void EraseFrom(std::vector<std::int32_t>& Numbers, std::int32_t No) {
  const auto At = std::lower_bound(Numbers.begin(), Numbers.end(), No);
  if (At != Numbers.end() && *At == No) Numbers.erase(At);
}

}  // namespace

TQXLLinkKeys::TKeys TQXLLinkKeys::KeysOf(const TQXLFieldLink& L) {
  return {L.FieldName, L.DisplayName, L.AO, L.FieldNo, L.AO && !L.IsExpression};
}

bool TQXLLinkKeys::Same(const TKeys& K, const TQXLFieldLink& L) {
  return K.Field == L.FieldName && K.Display == L.DisplayName && K.AO == L.AO && K.FieldNo == L.FieldNo &&
         K.Passes == (L.AO && !L.IsExpression);
}

void TQXLLinkKeys::Clear() {
  FKeys.clear();
  FByName.clear();
  FByColumn.clear();
}

void TQXLLinkKeys::Add(std::int32_t No) {
  const TKeys& K = FKeys[static_cast<std::size_t>(No)];
  const std::string Field = UpperCaseName(K.Field), Display = UpperCaseName(K.Display);
  InsertInOrder(FByName[Field], No);
  if (Display != Field) InsertInOrder(FByName[Display], No);
  if (K.Passes) InsertInOrder(FByColumn[{K.AO, K.FieldNo}], No);
}

void TQXLLinkKeys::Remove(std::int32_t No) {
  const TKeys& K = FKeys[static_cast<std::size_t>(No)];
  for (const std::string& Name : {K.Field, K.Display})
    if (const auto At = FByName.find(UpperCaseName(Name)); At != FByName.end()) EraseFrom(At->second, No);
  if (K.Passes)
    if (const auto At = FByColumn.find({K.AO, K.FieldNo}); At != FByColumn.end()) EraseFrom(At->second, No);
}

void TQXLLinkKeys::CatchUp(const TLinks& Links) {
  // Fewer links than indexed: they were replaced, and numbers mean other links.
  if (Links.size() < FKeys.size()) Clear();
  while (FKeys.size() < Links.size()) {
    FKeys.push_back(KeysOf(Links[FKeys.size()]));
    Add(static_cast<std::int32_t>(FKeys.size() - 1));
  }
}

void TQXLLinkKeys::Changed(const TLinks& Links, std::int32_t No) {
  if (No < 0 || static_cast<std::size_t>(No) >= FKeys.size()) return;  // indexed when first looked up
  Remove(No);
  FKeys[static_cast<std::size_t>(No)] = KeysOf(Links[static_cast<std::size_t>(No)]);
  Add(No);
}

bool TQXLLinkKeys::StillValid(const TLinks& Links, const std::vector<std::int32_t>& Numbers) {
  for (const std::int32_t No : Numbers) {
    ++FVisits;
    if (!Same(FKeys[static_cast<std::size_t>(No)], Links[static_cast<std::size_t>(No)])) return false;
  }
  return true;
}

const std::vector<std::int32_t>& TQXLLinkKeys::Named(const TLinks& Links, const std::string& Name) {
  const std::string Key = UpperCaseName(Name);
  for (int Pass = 0; Pass < 2; ++Pass) {
    CatchUp(Links);
    ++FVisits;
    const auto At = FByName.find(Key);
    if (At == FByName.end()) return NoLinks;
    if (StillValid(Links, At->second)) return At->second;
    Clear();
  }
  return NoLinks;
}

const std::vector<std::int32_t>& TQXLLinkKeys::Passing(const TLinks& Links, const TQXLAO* Child,
                                                         std::int32_t FieldNo) {
  for (int Pass = 0; Pass < 2; ++Pass) {
    CatchUp(Links);
    ++FVisits;
    const auto At = FByColumn.find({Child, FieldNo});
    if (At == FByColumn.end()) return NoLinks;
    if (StillValid(Links, At->second)) return At->second;
    Clear();
  }
  return NoLinks;
}

}  // namespace qxl
