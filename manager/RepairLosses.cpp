#include "manager/RepairLosses.h"

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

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

// A line of the log as the engine writes it, and what it says was lost.
struct TLineRule {
  std::regex Pattern;
  std::function<void(TTally&, const std::smatch&)> Count;
};

const std::vector<TLineRule>& LineRules() {
  static const std::vector<TLineRule> Rules{
      {std::regex(R"re(^Table '(.*)': record page \d+ could not be read; the (\d+) rows its record page index lists )re"
                  R"re(on it were left out\.$)re"),
       [](TTally& T, const std::smatch& M) { T.PageRows += Number(M[2]); }},
      {std::regex(
           R"re(^Table '(.*)': its record page index or record count did not hold \(.*\); it was read from its )re"
           R"re(record pages, which hold (\d+) rows \(its record count said (\d+)\)\.$)re"),
       [](TTally& T, const std::smatch& M) { T.CountShort = std::max(T.CountShort, Number(M[3]) - Number(M[2])); }},
      {std::regex(R"re(^Table '(.*)': its record page index cannot be read and no record count of it can, so its )re"
                  R"re(rows could not be counted; )re"),
       [](TTally& T, const std::smatch&) { T.Loss.RowsUncounted = true; }},
      {std::regex(R"re(^Error copying table "(.*)"\. Record #\d+ was not imported due to error: )re"),
       [](TTally& T, const std::smatch&) { ++T.Loss.RowsLeftOut; }},
      {std::regex(R"re(^Error copying table "(.*)"\. No record after record #(\d+) can be reached: )re"),
       [](TTally& T, const std::smatch& M) { T.Loss.UnreachableAfter = Number(M[2]); }},
      {std::regex(R"re(^Error copying table "(.*)"\. Record #\d+, field '(.*?)' was copied with Null value due to )re"
                  R"re(error: )re"),
       [](TTally& T, const std::smatch& M) { ++T.Loss.EmptiedFields[M[2].str()]; }},
      {std::regex(R"re(^Problem occured while copying table '(.*?)': )re"),
       [](TTally& T, const std::smatch&) { T.Loss.CopyFailed = true; }},
      // The copy's own line for a record it could not reach names no table.
      {std::regex(R"re(^()Record #\d+ corrupted and skipped\.$)re"),
       [](TTally& T, const std::smatch&) { ++T.Loss.RowsLeftOut; }},
  };
  return Rules;
}

TTally& TallyOf(std::vector<TTally>& Tallies, const std::string& Table) {
  const auto Found =
      std::find_if(Tallies.begin(), Tallies.end(), [&](const TTally& T) { return T.Loss.Table == Table; });
  if (Found != Tallies.end()) return *Found;
  Tallies.push_back({});
  Tallies.back().Loss.Table = Table;
  return Tallies.back();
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
    for (const TLineRule& Rule : LineRules()) {
      std::smatch Match;
      if (!std::regex_search(Line, Match, Rule.Pattern)) continue;
      Rule.Count(TallyOf(Tallies, Match[1].str()), Match);
      break;
    }
  }
  std::vector<TTableLoss> Losses;
  for (TTally& T : Tallies) {
    T.Loss.RowsLeftOut += std::max(T.PageRows, T.CountShort);
    const TTableLoss& L = T.Loss;
    if (L.RowsLeftOut > 0 || L.UnreachableAfter > 0 || !L.EmptiedFields.empty() || L.CopyFailed || L.RowsUncounted)
      Losses.push_back(L);
  }
  return Losses;
}

std::string LossLine(const TTableLoss& Loss) {
  std::vector<std::string> Parts;
  if (Loss.CopyFailed) Parts.push_back("its copy failed, so rows may be missing");
  if (Loss.RowsLeftOut > 0)
    Parts.push_back(Counted(Loss.RowsLeftOut, "row", "rows") + " left out" + (Loss.Table == "Memos" ? TextsHeld : ""));
  if (Loss.RowsUncounted) Parts.push_back("rows its damaged pages held may be lost, and could not be counted");
  if (Loss.UnreachableAfter > 0)
    Parts.push_back("every row after its record #" + std::to_string(Loss.UnreachableAfter) + " left out");
  for (const auto& [Field, Count] : Loss.EmptiedFields) Parts.push_back(EmptiedText(Loss.Table, Field, Count));
  std::string Line = Loss.Table.empty() ? "A table the log does not name: " : Loss.Table + ": ";
  for (std::size_t I = 0; I < Parts.size(); ++I) Line += (I == 0 ? "" : "; ") + Parts[I];
  return Line + ".";
}

}  // namespace manager
