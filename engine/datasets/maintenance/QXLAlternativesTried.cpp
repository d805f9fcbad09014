#include "engine/datasets/maintenance/QXLAlternativesTried.h"

#include <algorithm>

#include "platform/Format.h"

namespace qxl {

TQXLRepairText GivenHeldLine(const std::string& Name, std::int64_t Rows, const TQXLGivenCheck& Check) {
  std::string Also;
  if (Check.CountersChecked) Also += ", no key above the counters its most-updated file kept";
  if (Check.IndexPagesChecked == 1)
    Also += ", and the one index page of the table found holds the keys its rows give under it";
  else if (Check.IndexPagesChecked > 1)
    Also += platform::Format(", and each of the %d index pages of the table found holds the keys its rows give under it",
                             Check.IndexPagesChecked);
  else if (!Also.empty())
    Also.replace(0, 1, ", and");
  return TQXLRepairText(RepairLine("GivenDefinitionHeld"), Name, Rows, Also);
}

TQXLAlternativesTried::TQXLAlternativesTried(const std::vector<TQXLGivenAlternatives>& Groups,
                                             const std::vector<std::string>& Tables) {
  for (const TQXLGivenAlternatives& Given : Groups) {
    TGroup Group{{Given.TableID, {}}, {}};
    for (const std::string& Name : Given.Names)
      if (std::find(Tables.begin(), Tables.end(), Name) != Tables.end() && !FGroupOf.count(Name)) {
        Group.Members.Names.push_back(Name);
        FGroupOf[Name] = FGroups.size();
      }
    FGroups.push_back(std::move(Group));
  }
}

bool TQXLAlternativesTried::IsMember(const std::string& Name) const { return FGroupOf.count(Name) != 0; }

bool TQXLAlternativesTried::WasTried(const std::string& Name) const {
  const auto Of = FGroupOf.find(Name);
  return Of != FGroupOf.end() && FGroups[Of->second].Tried.count(Name) != 0;
}

std::optional<TQXLAlternativesDecision> TQXLAlternativesTried::Tried(const std::string& Name,
                                                                     const TQXLAlternativeTried& Outcome) {
  const auto Of = FGroupOf.find(Name);
  if (Of == FGroupOf.end()) return std::nullopt;
  TGroup& Group = FGroups[Of->second];
  if (!Group.Tried.emplace(Name, Outcome).second) return std::nullopt;
  if (Group.Tried.size() < Group.Members.Names.size()) return std::nullopt;
  return Decide(Group);
}

TQXLAlternativesDecision TQXLAlternativesTried::Decide(const TGroup& Group) {
  TQXLAlternativesDecision Decision;
  TQXLGivenAlternatives Held{Group.Members.TableID, {}};
  // The rows of the pages, as the member that read most of them counted.
  std::int64_t Rows = 0;
  for (const std::string& Name : Group.Members.Names) {
    const TQXLAlternativeTried& Member = Group.Tried.at(Name);
    Rows = std::max(Rows, Member.Rows);
    if (Member.Fault.empty())
      Held.Names.push_back(Name);
    else
      Decision.Lines.push_back(
          TQXLRepairText(RepairLine("GivenAlternativeRefused"), Name, Group.Members.TableID, Member.Fault));
  }
  for (const std::string& Name : Group.Members.Names)
    if (Held.Names.size() != 1 || Name != Held.Names.front()) Decision.Dropped.push_back(Group.Tried.at(Name).KeptAs);
  if (Held.Names.empty()) {
    Decision.Lines.push_back(
        TQXLRepairText(RepairLine("GivenAlternativesNoneHeld"), Group.Members.TableID, SaidNames(Group.Members), Rows));
  } else if (Held.Names.size() > 1) {
    Decision.Lines.push_back(
        TQXLRepairText(RepairLine("GivenAlternativesSeveralHeld"), Group.Members.TableID, SaidNames(Held), Rows));
  } else {
    const std::string& Name = Held.Names.front();
    const TQXLAlternativeTried& Kept = Group.Tried.at(Name);
    Decision.Lines.insert(Decision.Lines.end(), Kept.OpenLines.begin(), Kept.OpenLines.end());
    if (Kept.Rows > 0) Decision.Lines.push_back(GivenHeldLine(Name, Kept.Rows, Kept.Check));
    Decision.Lines.push_back(TQXLRepairText(RepairLine("CountersMadeAnew"), Name));
  }
  return Decision;
}

}  // namespace qxl
