// Keys of an operator's links, kept in link order per key.
#include "engine/sql/operators/QXLLinkKeys.h"

#include <algorithm>
#include <functional>

#include "engine/sql/operators/QXLAOColumns.h"
#include "engine/sql/operators/QXLAONames.h"

namespace qxl {

namespace {

// Orders name entries by key, then by link number, so a key's entries run in link order and each
// entry has one exact place that lower_bound can find for insert and erase.
bool LinkEntryBefore(const TQXLLinkKeys::TNamed& A, const TQXLLinkKeys::TNamed& B) {
  const int Order = A.Key.compare(B.Key);
  return Order != 0 ? Order < 0 : A.No < B.No;
}

// Orders passing entries by child operator, then column, then link number; std::less gives a total
// order even for pointers to unrelated operators.
bool LinkEntryBefore(const TQXLLinkKeys::TPassing& A, const TQXLLinkKeys::TPassing& B) {
  if (A.AO != B.AO) return std::less<const TQXLAO*>()(A.AO, B.AO);
  return A.FieldNo != B.FieldNo ? A.FieldNo < B.FieldNo : A.No < B.No;
}

// Whether A's key sorts before B's, link numbers aside.
bool LinkKeyBefore(const TQXLLinkKeys::TNamed& A, const TQXLLinkKeys::TNamed& B) { return A.Key < B.Key; }
bool LinkKeyBefore(const TQXLLinkKeys::TPassing& A, const TQXLLinkKeys::TPassing& B) {
  if (A.AO != B.AO) return std::less<const TQXLAO*>()(A.AO, B.AO);
  return A.FieldNo < B.FieldNo;
}

// Sorts the entries appended from From on into the sorted ones before them.
template <class TEntry>
void SortLinkEntriesFrom(std::vector<TEntry>& Entries, std::size_t From) {
  // Sorting only the appended tail and merging it in costs less than sorting everything again.
  // Example: 6 sorted entries and 3 new ones means the 3 are sorted, then all 9 are merged. With
  // From 0 the sort alone covers all the entries.
  const auto Middle = Entries.begin() + static_cast<std::ptrdiff_t>(From);
  const auto Less = [](const TEntry& A, const TEntry& B) { return LinkEntryBefore(A, B); };
  std::sort(Middle, Entries.end(), Less);
  if (From > 0) std::inplace_merge(Entries.begin(), Middle, Entries.end(), Less);
}

template <class TEntry>
void InsertLinkEntry(std::vector<TEntry>& Entries, TEntry Entry) {
  const auto At = std::lower_bound(Entries.begin(), Entries.end(), Entry,
                                   [](const TEntry& A, const TEntry& B) { return LinkEntryBefore(A, B); });
  Entries.insert(At, std::move(Entry));
}

template <class TEntry>
void EraseLinkEntry(std::vector<TEntry>& Entries, const TEntry& Entry) {
  const auto At = std::lower_bound(Entries.begin(), Entries.end(), Entry,
                                   [](const TEntry& A, const TEntry& B) { return LinkEntryBefore(A, B); });
  // lower_bound gives the first entry not before Entry, and that entry is Entry itself only if
  // Entry is not before it either. An entry that was never indexed is left alone.
  if (At != Entries.end() && !LinkEntryBefore(Entry, *At)) Entries.erase(At);
}

// The entries under Probe's key, in link order.
template <class TEntry>
std::span<const TEntry> LinkEntriesOf(const std::vector<TEntry>& Entries, const TEntry& Probe) {
  // The key-only comparison suits the fully sorted array because key is its first criterion. It
  // also ignores the probe's link number of -1.
  const auto [First, Last] = std::equal_range(Entries.begin(), Entries.end(), Probe,
                                              [](const TEntry& A, const TEntry& B) { return LinkKeyBefore(A, B); });
  return {First, Last};
}

}  // namespace

TQXLLinkKeys::TKeys TQXLLinkKeys::KeysOf(const TQXLFieldLink& L) {
  TKeys K{L.FieldName, L.DisplayName, NameKey(L.FieldName), NameKey(L.DisplayName),
          L.AO, L.FieldNo, L.AO && !L.IsExpression};
  // When DisplayKey matches FieldKey, it is cleared so the link is not listed twice under one key.
  // For example, "amount" and "Amount" give one entry.
  if (K.DisplayKey == K.FieldKey) K.DisplayKey.clear();
  return K;
}

bool TQXLLinkKeys::SameKeys(const TKeys& A, const TKeys& B) {
  // Link number, AO and FieldNo matter only for passing links, since only they have a passing
  // entry.
  return A.FieldKey == B.FieldKey && A.DisplayKey == B.DisplayKey && A.Passes == B.Passes &&
         (!A.Passes || (A.AO == B.AO && A.FieldNo == B.FieldNo));
}

bool TQXLLinkKeys::Same(const TKeys& K, const TQXLFieldLink& L) {
  // Compares the raw names, not the keys, so a change of case alone counts as a change and makes
  // entries stale.
  return K.Field == L.FieldName && K.Display == L.DisplayName && K.AO == L.AO && K.FieldNo == L.FieldNo &&
         K.Passes == (L.AO && !L.IsExpression);
}

void TQXLLinkKeys::Clear() {
  FKeys.clear();
  FNamed.clear();
  FPassing.clear();
}

// An empty name is no key: the few lookups of one scan the links instead.
void TQXLLinkKeys::Append(std::int32_t No) {
  const TKeys& K = FKeys[static_cast<std::size_t>(No)];
  // A link has at most two name entries, which is why CatchUp reserves twice the links for FNamed.
  for (const std::string* Key : {&K.FieldKey, &K.DisplayKey})
    if (!Key->empty()) FNamed.push_back({*Key, No});
  if (K.Passes) FPassing.push_back({K.AO, K.FieldNo, No});
}

void TQXLLinkKeys::Insert(std::int32_t No) {
  const TKeys& K = FKeys[static_cast<std::size_t>(No)];
  for (const std::string* Key : {&K.FieldKey, &K.DisplayKey})
    if (!Key->empty()) InsertLinkEntry(FNamed, {*Key, No});
  if (K.Passes) InsertLinkEntry(FPassing, {K.AO, K.FieldNo, No});
}

void TQXLLinkKeys::Remove(std::int32_t No) {
  const TKeys& K = FKeys[static_cast<std::size_t>(No)];
  for (const std::string* Key : {&K.FieldKey, &K.DisplayKey})
    if (!Key->empty()) EraseLinkEntry(FNamed, {*Key, No});
  if (K.Passes) EraseLinkEntry(FPassing, {K.AO, K.FieldNo, No});
}

void TQXLLinkKeys::CatchUp(const TLinks& Links) {
  // Fewer links than indexed: they were replaced, and numbers mean other links.
  if (Links.size() < FKeys.size()) Clear();
  // Equal counts mean no link was appended since the last lookup.
  if (Links.size() == FKeys.size()) return;
  // These sizes are taken before appending so that only the new tail is sorted. After a Clear both
  // are 0 and everything is sorted at once.
  const std::size_t NamedFrom = FNamed.size(), PassingFrom = FPassing.size();
  if (FKeys.empty()) {
    FKeys.reserve(Links.size());
    FNamed.reserve(2 * Links.size());
    FPassing.reserve(Links.size());
  }
  while (FKeys.size() < Links.size()) {
    // FKeys holds one entry per indexed link, in order, so its size is the number of the next link
    // to index.
    FKeys.push_back(KeysOf(Links[FKeys.size()]));
    Append(static_cast<std::int32_t>(FKeys.size() - 1));
  }
  SortLinkEntriesFrom(FNamed, NamedFrom);
  SortLinkEntriesFrom(FPassing, PassingFrom);
}

void TQXLLinkKeys::Changed(const TLinks& Links, std::int32_t No) {
  // A link not yet indexed gets its current names when CatchUp reaches it.
  if (No < 0 || static_cast<std::size_t>(No) >= FKeys.size()) return;  // indexed when first looked up
  TKeys Now = KeysOf(Links[static_cast<std::size_t>(No)]);
  TKeys& Was = FKeys[static_cast<std::size_t>(No)];
  // A shown name set to the link's own name (as most are) moves no entry.
  if (SameKeys(Was, Now)) {
    // Now is still stored because the raw names may differ in case, and Same compares those.
    Was = std::move(Now);
    return;
  }
  // Remove must run while Was still holds the old keys, since it finds the entries by them; Insert
  // then uses the new keys.
  Remove(No);
  Was = std::move(Now);
  Insert(No);
}

template <class TEntry>
bool TQXLLinkKeys::StillValid(const TLinks& Links, std::span<const TEntry> Entries) {
  for (const TEntry& Entry : Entries) {
    ++FVisits;
    const auto No = static_cast<std::size_t>(Entry.No);
    // Only the found entries are checked, so a stale link under another key is caught only when
    // that key is looked up.
    if (!Same(FKeys[No], Links[No])) return false;
  }
  return true;
}

std::span<const TQXLLinkKeys::TNamed> TQXLLinkKeys::Named(const TLinks& Links, const std::string& Name) {
  if (Name.empty()) return Unnamed(Links);
  const TNamed Probe{NameKey(Name), -1};
  // If the found entries are stale, the index is cleared and the second pass rebuilds it from the
  // current links.
  for (int Pass = 0; Pass < 2; ++Pass) {
    CatchUp(Links);
    ++FVisits;
    const std::span<const TNamed> Found = LinkEntriesOf(FNamed, Probe);
    if (Found.empty() || StillValid(Links, Found)) return Found;
    Clear();
  }
  return {};
}

std::span<const TQXLLinkKeys::TNamed> TQXLLinkKeys::Unnamed(const TLinks& Links) {
  // FUnnamed is rebuilt on each call, which is why its span lasts only until the next call.
  FUnnamed.clear();
  for (std::size_t No = 0; No < Links.size(); ++No) {
    ++FVisits;
    // A link with both names empty is still listed once.
    if (Links[No].FieldName.empty() || Links[No].DisplayName.empty())
      FUnnamed.push_back({std::string(), static_cast<std::int32_t>(No)});
  }
  return FUnnamed;
}

std::span<const TQXLLinkKeys::TPassing> TQXLLinkKeys::Passing(const TLinks& Links, const TQXLAO* Child,
                                                               std::int32_t FieldNo) {
  const TPassing Probe{Child, FieldNo, -1};
  // Same two-pass scheme as Named: a stale result clears the index and triggers one rebuild.
  for (int Pass = 0; Pass < 2; ++Pass) {
    CatchUp(Links);
    ++FVisits;
    const std::span<const TPassing> Found = LinkEntriesOf(FPassing, Probe);
    if (Found.empty() || StillValid(Links, Found)) return Found;
    Clear();
  }
  return {};
}

}  // namespace qxl
