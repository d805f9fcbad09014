#pragma once
// Finds an operator's links by key instead of scanning them: by name (the
// upper-cased FieldName and DisplayName) and by the child column a link
// passes on. Each key keeps its links' numbers in link order, so the first
// one is the one a scan in link order would meet first. Links appended since
// the last lookup are indexed on demand; a link renamed in place is
// reindexed through Changed; one found to no longer carry the key it was
// indexed under (repointed without notice) makes the index start over.
// Thread rule: the operator's, one statement's thread.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qxl {

class TQXLAO;
struct TQXLFieldLink;

class TQXLLinkKeys {
public:
  using TLinks = std::vector<TQXLFieldLink>;

  // The links whose FieldName or DisplayName is Name, without regard to case.
  const std::vector<std::int32_t>& Named(const TLinks& Links, const std::string& Name);
  // The column links (not expressions) that pass on column FieldNo of Child.
  const std::vector<std::int32_t>& Passing(const TLinks& Links, const TQXLAO* Child, std::int32_t FieldNo);
  // Link No has new names: its keys follow them.
  void Changed(const TLinks& Links, std::int32_t No);
  // The links were renamed or replaced wholesale.
  void Clear();
  // The keys looked up and the links they gave, for tests that count the
  // work of resolving a wide select list.
  std::uint64_t Visits() const { return FVisits; }

private:
  // What a link was indexed under.
  struct TKeys {
    std::string Field, Display;
    const TQXLAO* AO = nullptr;
    std::int32_t FieldNo = -1;
    bool Passes = false;
  };
  static TKeys KeysOf(const TQXLFieldLink& L);
  static bool Same(const TKeys& K, const TQXLFieldLink& L);
  void CatchUp(const TLinks& Links);
  void Add(std::int32_t No);
  void Remove(std::int32_t No);
  bool StillValid(const TLinks& Links, const std::vector<std::int32_t>& Numbers);

  std::vector<TKeys> FKeys;
  std::unordered_map<std::string, std::vector<std::int32_t>> FByName;
  std::map<std::pair<const TQXLAO*, std::int32_t>, std::vector<std::int32_t>> FByColumn;
  std::uint64_t FVisits = 0;
};

}  // namespace qxl
