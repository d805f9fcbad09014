#include "manager/RepairLosses.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string_view>

#include "engine/core/QXLRepairLossLines.h"

namespace manager {

namespace {

// What a table's lines add up to before the rows are counted: the record
// pages that could not be read, and the record count's shortfall, may name
// the same rows.
struct TTally {
  TTableLoss Loss;
  std::int64_t PageRows = 0;
  std::int64_t CountShort = 0;
};

std::int64_t Number(const std::ssub_match& Match) { return std::stoll(Match.str()); }

// A line of the engine's list as a pattern of the whole line: each
// placeholder a group, in order. A text that ends the line (an error's
// message) may run on, or be cut where the message breaks the line.
std::regex LinePattern(std::string_view Text) {
  const std::size_t Last = Text.rfind("%s");
  if (Last != std::string_view::npos &&
      std::none_of(Text.begin() + static_cast<std::ptrdiff_t>(Last) + 2, Text.end(),
                   [](char C) { return std::isalnum(static_cast<unsigned char>(C)); }))
    Text = Text.substr(0, Last + 2);
  std::string Pattern;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '%' && I + 1 < Text.size() && Text[I + 1] != '%') {
      Pattern += Text[++I] == 's' ? "(.*)" : "(-?\\d+)";
    } else {
      if (Text[I] == '%') ++I;
      if (std::strchr("\\^$.|?*+()[]{}", Text[I])) Pattern += '\\';
      Pattern += Text[I];
    }
  }
  return std::regex(Pattern);
}

// What a line of the engine's list counts for: the group that names its
// table (0: the line names none), and what it adds. A line without a count
// loses nothing of a table given back: a table it left out is named by the
// check of the repaired file, and an entry of the table list left out
// loses no row of a table that came back.
struct TLineRule {
  const char* Text;
  std::size_t TableGroup = 0;
  std::function<void(TTally&, const std::smatch&)> Count;
};

const std::vector<TLineRule>& LineRules() {
  using namespace qxl::LossLine;
  static const std::vector<TLineRule> Rules{
      {PageRowsLeftOut, 1, [](TTally& T, const std::smatch& M) { T.PageRows += Number(M[3]); }},
      {CountShort, 1,
       [](TTally& T, const std::smatch& M) { T.CountShort = std::max(T.CountShort, Number(M[4]) - Number(M[3])); }},
      {RowsUncounted, 1, [](TTally& T, const std::smatch&) { T.Loss.RowsUncounted = true; }},
      {RowsOfNoCertainID, 1, [](TTally& T, const std::smatch&) { T.Loss.EveryRowLeftOut = true; }},
      {RecordNotImported, 1, [](TTally& T, const std::smatch&) { ++T.Loss.RowsLeftOut; }},
      {NoRecordReached, 1, [](TTally& T, const std::smatch& M) { T.Loss.UnreachableAfter = Number(M[2]); }},
      {ValueStoredEmpty, 1, [](TTally& T, const std::smatch& M) { ++T.Loss.EmptiedFields[M[3].str()]; }},
      {CopyFailed, 1, [](TTally& T, const std::smatch&) { T.Loss.CopyFailed = true; }},
      // The copy's own line for a record it could not reach names no table.
      {RecordSkipped, 0, [](TTally& T, const std::smatch&) { ++T.Loss.RowsLeftOut; }},
      {EntryLeftOut, 0, {}},
      {EntryLeftOutGivenBackFromAnother, 0, {}},
      {EntryLeftOutGivenBackFromDefinition, 0, {}},
      {OtherTablesID, 0, {}},
      {EntryOfTakenFiles, 0, {}},
      {ListedTwice, 0, {}},
      {EntryAcrossVersions, 0, {}},
      {EntryUnreadable, 0, {}},
      {EntryEmpty, 0, {}},
      {EntriesEmpty, 0, {}},
      {ListPageUnread, 0, {}},
      {ListPagesAfterUnread, 0, {}},
      {ListFilePageUnreadable, 0, {}},
      {MetadataFileUnclaimed, 0, {}},
      {MetadataFilesUnclaimed, 0, {}},
      {FilePageUnreadable, 0, {}},
  };
  return Rules;
}

struct TCompiledRule {
  std::regex Pattern;
  const TLineRule* Rule;
};

// Only the engine's lines are read, each by its own text; a line of the
// list without a rule here is read as one in its wording it does not know.
const std::vector<TCompiledRule>& CompiledRules() {
  static const std::vector<TCompiledRule> Compiled = [] {
    std::vector<TCompiledRule> All;
    for (const qxl::TQXLLossLine& Line : qxl::RepairLossLines())
      for (const TLineRule& Rule : LineRules())
        if (std::string_view(Rule.Text) == Line.Text) All.push_back({LinePattern(Line.Text), &Rule});
    return All;
  }();
  return Compiled;
}

TTally& TallyOf(std::vector<TTally>& Tallies, const std::string& Table) {
  const auto Found =
      std::find_if(Tallies.begin(), Tallies.end(), [&](const TTally& T) { return T.Loss.Table == Table; });
  if (Found != Tallies.end()) return *Found;
  Tallies.push_back({});
  Tallies.back().Loss.Table = Table;
  return Tallies.back();
}

// A line in the wording of a loss that no rule reads: the table it names,
// if any, is one whose loss only the log says.
void CountUnread(std::vector<TTally>& Tallies, const std::string& Line) {
  static const std::regex Wording(qxl::LossWording);
  static const std::regex Named(R"re([Tt]able (?:'([^']*)'|"([^"]*)"))re");
  if (!std::regex_search(Line, Wording)) return;
  std::smatch Match;
  const std::string Table = !std::regex_search(Line, Match, Named) ? std::string()
                            : Match[1].matched                     ? Match[1].str()
                                                                   : Match[2].str();
  TallyOf(Tallies, Table).Loss.Unread = true;
}

void ReadLine(std::vector<TTally>& Tallies, const std::string& Line) {
  for (const TCompiledRule& Compiled : CompiledRules()) {
    std::smatch Match;
    if (!std::regex_match(Line, Match, Compiled.Pattern)) continue;
    const TLineRule& Rule = *Compiled.Rule;
    if (Rule.Count) Rule.Count(TallyOf(Tallies, Rule.TableGroup ? Match[Rule.TableGroup].str() : ""), Match);
    return;
  }
  CountUnread(Tallies, Line);
}

std::string Counted(std::int64_t Count, const std::string& One, const std::string& Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// The task database's table of texts, which a person knows by what it holds.
constexpr const char* TextsHeld = " (descriptions, templates or settings)";

std::string EmptiedText(const std::string& Table, const std::string& Field, std::int64_t Count) {
  if (Table == "Memos" && Field == "Text") return Counted(Count, "text", "texts") + " stored empty" + TextsHeld;
  return Counted(Count, "value", "values") + " of its field '" + Field + "' stored empty";
}

}  // namespace

std::vector<TTableLoss> RepairLosses(const std::string& Log) {
  std::vector<TTally> Tallies;
  std::istringstream Lines(Log);
  std::string Line;
  while (std::getline(Lines, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    ReadLine(Tallies, Line);
  }
  std::vector<TTableLoss> Losses;
  for (TTally& T : Tallies) {
    T.Loss.RowsLeftOut += std::max(T.PageRows, T.CountShort);
    const TTableLoss& L = T.Loss;
    if (L.RowsLeftOut > 0 || L.UnreachableAfter > 0 || !L.EmptiedFields.empty() || L.CopyFailed || L.RowsUncounted ||
        L.EveryRowLeftOut || L.Unread)
      Losses.push_back(L);
  }
  return Losses;
}

std::string LossLine(const TTableLoss& Loss) {
  std::vector<std::string> Parts;
  if (Loss.CopyFailed) Parts.push_back("its copy failed, so rows may be missing");
  const char* Held = Loss.Table == "Memos" ? TextsHeld : "";
  // Every row left out says all that the counts of rows would.
  if (Loss.EveryRowLeftOut) Parts.push_back(std::string("every row left out") + Held);
  if (Loss.RowsLeftOut > 0 && !Loss.EveryRowLeftOut)
    Parts.push_back(Counted(Loss.RowsLeftOut, "row", "rows") + " left out" + Held);
  if (Loss.RowsUncounted && !Loss.EveryRowLeftOut)
    Parts.push_back("rows its damaged pages held may be lost, and could not be counted");
  if (Loss.UnreachableAfter > 0 && !Loss.EveryRowLeftOut)
    Parts.push_back("every row after its record #" + std::to_string(Loss.UnreachableAfter) + " left out");
  for (const auto& [Field, Count] : Loss.EmptiedFields) Parts.push_back(EmptiedText(Loss.Table, Field, Count));
  if (Loss.Unread) Parts.push_back("what it lost is said only in the log's own lines");
  std::string Line = Loss.Table.empty() ? "A table the log does not name: " : Loss.Table + ": ";
  for (std::size_t I = 0; I < Parts.size(); ++I) Line += (I == 0 ? "" : "; ") + Parts[I];
  return Line + ".";
}

std::string LossLines(const std::string& Log) {
  std::string Lines;
  for (const TTableLoss& Loss : RepairLosses(Log)) Lines += (Lines.empty() ? "" : "\r\n") + LossLine(Loss);
  return Lines;
}

}  // namespace manager
