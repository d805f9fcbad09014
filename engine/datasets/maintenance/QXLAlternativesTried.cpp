/*
 * Gathers, for each group of given-definition trials, what the copy of each trial found, and
 * decides the group once every member has an outcome. The constructor keeps only trials the
 * rebuild copies, and a name belongs to the first group that lists it. Tried records one outcome
 * per name. When a group's outcome count reaches its member count, Decide turns the outcomes into
 * the copies to drop, the renames and the repair lines. GivenHeldLines builds the lines said of a
 * table kept under its given definition.
 */
#include "engine/datasets/maintenance/QXLAlternativesTried.h"

#include <algorithm>

#include "platform/Format.h"

namespace qxl {

TQXLRepairLog GivenHeldLines(const std::string& Name, std::int64_t Rows, const TQXLGivenCheck& Check,
                             const TQXLRepairLog& Copied) {
  std::string Also;
  // Where the counters were raised, the clause below is said instead of this one.
  if (Check.CountersChecked && !Check.CountersRaised) Also += ", no key above the counters its most-updated file kept";
  if (Check.CountersRaised)
    Also += ", its counters raised above every key (its most-updated file kept one below a key of its rows, as an "
            "update of the key leaves it)";
  if (Check.IndexPagesChecked == 1)
    Also += ", and the one index page of the table found holds the keys its rows give under it";
  else if (Check.IndexPagesChecked > 1)
    Also += platform::Format(", and each of the %d index pages of the table found holds the keys its rows give under it",
                             Check.IndexPagesChecked);
  else if (!Also.empty())
    Also.replace(0, 1, ", and");
  TQXLRepairLog Lines;
  Lines.Append(Copied);
  // Beside BLOB pages lost, a reference to no BLOB page is that damage too.
  const std::size_t Lost = Copied.PageLosses() == 0 ? 0 : Copied.PageLosses() + Copied.MisreadReferences();
  if (Lost == 0)
    Lines.Add(TQXLRepairText(RepairLine("GivenDefinitionHeld"), Name, Rows, Also));
  else
    Lines.Add(TQXLRepairText(RepairLine("GivenDefinitionHeldValuesLost"), Name, Rows, Also,
                             static_cast<std::int64_t>(Lost)));
  if (!Check.Unchecked.empty()) Lines.Add(TQXLRepairText(RepairLine("GivenFieldsUnchecked"), Name, Check.Unchecked));
  return Lines;
}

TQXLAlternativesTried::TQXLAlternativesTried(const std::vector<TQXLGivenAlternatives>& Groups,
                                             const std::vector<std::string>& Tables) {
  // A group is pushed even with no kept trials, so the group indexes follow the order of Groups.
  for (const TQXLGivenAlternatives& Given : Groups) {
    TGroup Group;
    for (const TQXLGivenTrial& Trial : Given.Trials)
      if (std::find(Tables.begin(), Tables.end(), Trial.Name) != Tables.end() && !FGroupOf.count(Trial.Name)) {
        Group.Members.Trials.push_back(Trial);
        // This is the index the group will have once it is pushed below.
        FGroupOf[Trial.Name] = FGroups.size();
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
  // A second outcome for the same name is ignored, and the first one stays.
  if (!Group.Tried.emplace(Name, Outcome).second) return std::nullopt;
  // Only the outcome that completes the group returns a decision, so each group is decided once.
  if (Group.Tried.size() < Group.Members.Trials.size()) return std::nullopt;
  return Decide(Group);
}

namespace {

// The tries of one table ID, and those of them that held.
struct TIDTries {
  std::vector<const TQXLGivenTrial*> Tried;
  std::vector<const TQXLGivenTrial*> Held;
  // Its rows, as the try that read most of them counted.
  std::int64_t Rows = 0;
};

std::vector<std::string> DefinitionsOf(const std::vector<const TQXLGivenTrial*>& Trials) {
  std::vector<std::string> Names;
  for (const TQXLGivenTrial* Trial : Trials) Names.push_back(Trial->Definition);
  return Names;
}

std::string SaidIDs(const std::vector<std::int32_t>& IDs) {
  std::string Said;
  // Example: {3, 5, 8} gives "3, 5 and 8"; a single ID is given alone.
  for (std::size_t i = 0; i < IDs.size(); ++i)
    Said += (i == 0 ? "" : i + 1 == IDs.size() ? " and " : ", ") + std::to_string(IDs[i]);
  return Said;
}

}  // namespace

TQXLAlternativesDecision TQXLAlternativesTried::Decide(const TGroup& Group) {
  TQXLAlternativesDecision Decision;
  std::vector<std::int32_t> IDs;
  std::map<std::int32_t, TIDTries> ByID;
  // The table IDs each definition held for.
  std::map<std::string, std::vector<std::int32_t>> HeldFor;
  for (const TQXLGivenTrial& Trial : Group.Members.Trials) {
    const TQXLAlternativeTried& Outcome = Group.Tried.at(Trial.Name);
    // IDs keeps first-seen order, so the lines follow trial order while ByID is ordered by number.
    if (!ByID.count(Trial.TableID)) IDs.push_back(Trial.TableID);
    TIDTries& Tries = ByID[Trial.TableID];
    Tries.Tried.push_back(&Trial);
    // Rows is the largest count among the ID's tries, or -1 where none could count.
    Tries.Rows = std::max(Tries.Rows, Outcome.Rows);
    if (Outcome.Fault.empty()) {
      Tries.Held.push_back(&Trial);
      HeldFor[Trial.Definition].push_back(Trial.TableID);
    } else {
      Decision.Lines.Add(
          TQXLRepairText(RepairLine("GivenAlternativeRefused"), Trial.Definition, Trial.TableID, Outcome.Fault));
    }
  }
  std::vector<std::string> Kept;
  for (const std::int32_t ID : IDs) {
    const TIDTries& Tries = ByID.at(ID);
    // With no definition held, the ID's rows stay in the damaged file and nothing is kept for it.
    if (Tries.Held.empty()) {
      Decision.Lines.Add(TQXLRepairText(RepairLine("GivenAlternativesNoneHeld"), ID,
                                        SaidNames(DefinitionsOf(Tries.Tried)), Tries.Rows));
      continue;
    }
    // Several definitions held, so none can be chosen and nothing is kept for the ID.
    if (Tries.Held.size() > 1) {
      Decision.Lines.Add(TQXLRepairText(RepairLine("GivenAlternativesSeveralHeld"), ID,
                                        SaidNames(DefinitionsOf(Tries.Held)), Tries.Rows));
      continue;
    }
    const TQXLGivenTrial& Trial = *Tries.Held.front();
    // Example: definition D held alone for ID 4, and also held for ID 7. Others is {7}, so ID 4 is
    // not kept under D.
    std::vector<std::int32_t> Others = HeldFor.at(Trial.Definition);
    std::erase(Others, ID);
    if (!Others.empty()) {
      Decision.Lines.Add(TQXLRepairText(RepairLine("GivenHeldForOtherIDs"), ID, Trial.Definition,
                                        Others.size() == 1 ? "table ID " + SaidIDs(Others)
                                                           : "table IDs " + SaidIDs(Others),
                                        Tries.Rows));
      continue;
    }
    const TQXLAlternativeTried& Outcome = Group.Tried.at(Trial.Name);
    Kept.push_back(Trial.Name);
    // Keyed by the copy's name in the new file; the value is the definition's name.
    if (Trial.Name != Trial.Definition) Decision.Renamed[Outcome.KeptAs] = Trial.Definition;
    for (TQXLRepairText Line : Outcome.OpenLines) {
      // Lines said under the try's name are retold under the definition's name.
      Line.RenameTable(Trial.Name, Trial.Definition);
      Decision.Lines.Add(Line);
    }
    TQXLRepairLog CopyLines = Outcome.CopyLines;
    CopyLines.RenameTable(Trial.Name, Trial.Definition);
    // The held lines are said only where the open counted rows above zero; CountersMadeAnew
    // follows for every kept table.
    if (Outcome.Rows > 0)
      Decision.Lines.Append(GivenHeldLines(Trial.Definition, Outcome.Rows, Outcome.Check, CopyLines));
    Decision.Lines.Add(TQXLRepairText(RepairLine("CountersMadeAnew"), Trial.Definition));
  }
  // Every trial not kept is dropped by its copy's name, including those that held for an ID left
  // undecided.
  for (const TQXLGivenTrial& Trial : Group.Members.Trials)
    if (std::find(Kept.begin(), Kept.end(), Trial.Name) == Kept.end())
      Decision.Dropped.push_back(Group.Tried.at(Trial.Name).KeptAs);
  return Decision;
}

}  // namespace qxl
