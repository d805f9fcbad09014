#pragma once
// Finds an operator's links by key instead of scanning them: by name (the
// upper-cased FieldName and DisplayName) and by the child column a link
// passes on. The keys are two sorted arrays of (key, link number), so that a
// key's links come in link order and the first one is the one a scan in
// link order would meet first; they are built in one sort when first asked
// rather than entry by entry, as most operators are asked about a few names
// once. An empty name is no key (a lookup of one scans the links). Links
// appended since the last lookup are indexed on demand; a link
// renamed in place is reindexed through Changed; one found to no longer
// carry the key it was indexed under (repointed without notice) makes the
// index start over.
// Thread rule: the operator's, one statement's thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qxl {

class TQXLAO;
struct TQXLFieldLink;

class TQXLLinkKeys {
public:
  using TLinks = std::vector<TQXLFieldLink>;
  // A link number under a name key.
  struct TNamed {
    std::string Key;
    std::int32_t No = -1;
  };
  // A link number under the child column it passes on.
  struct TPassing {
    const TQXLAO* AO = nullptr;
    std::int32_t FieldNo = -1;
    std::int32_t No = -1;
  };

  // The links whose FieldName or DisplayName is Name, without regard to
  // case, in link order. Valid until the next call.
  std::span<const TNamed> Named(const TLinks& Links, const std::string& Name);
  // The column links (not expressions) that pass on column FieldNo of
  // Child, in link order. Valid until the next call.
  std::span<const TPassing> Passing(const TLinks& Links, const TQXLAO* Child, std::int32_t FieldNo);
  // Link No has new names: its keys follow them.
  void Changed(const TLinks& Links, std::int32_t No);
  // The links were renamed or replaced wholesale.
  void Clear();
  // The keys looked up and the links they gave, for tests that count the
  // work of resolving a wide select list.
  std::uint64_t Visits() const { return FVisits; }

private:
  // What a link was indexed under: its names, and their keys (DisplayKey
  // empty when it is FieldKey's).
  struct TKeys {
    std::string Field, Display;
    std::string FieldKey, DisplayKey;
    const TQXLAO* AO = nullptr;
    std::int32_t FieldNo = -1;
    bool Passes = false;
  };
  static TKeys KeysOf(const TQXLFieldLink& L);
  static bool Same(const TKeys& K, const TQXLFieldLink& L);
  // Whether A and B put a link under the same keys.
  static bool SameKeys(const TKeys& A, const TKeys& B);
  // The links with an empty FieldName or DisplayName.
  std::span<const TNamed> Unnamed(const TLinks& Links);
  void CatchUp(const TLinks& Links);
  // The entries of link No, appended unsorted.
  void Append(std::int32_t No);
  void Insert(std::int32_t No);
  void Remove(std::int32_t No);
  template <class TEntry>
  bool StillValid(const TLinks& Links, std::span<const TEntry> Entries);

  std::vector<TKeys> FKeys;
  std::vector<TNamed> FNamed;
  std::vector<TPassing> FPassing;
  std::vector<TNamed> FUnnamed;
  std::uint64_t FVisits = 0;
};

}  // namespace qxl
