#include "manager/RepairLosses.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <sstream>
#include <string_view>

#include "engine/core/QXLRepairLines.h"

namespace manager {

namespace {

// What a table's lines add up to before the rows are counted: the record
// pages that could not be read, and the record count's shortfall, may name
// the same rows.
struct TTally {
  TTableLoss Loss;
  std::int64_t PageRows = 0;
  std::int64_t CountShort = 0;
  // Given back empty under the definition the program gave: a loss only
  // where its counters, which keep its record count, had to be made anew
  // (a count that read and said more rows has its own line, and one that
  // said none lost nothing).
  bool GivenBackEmpty = false;
  bool CountersMadeAnew = false;
};

// A line of the engine's list as the pieces it is matched by: each run of
// text between two %s, which holds only literal text and %d, is placed as
// far left as it fits; the last is placed at the line's end. A text that
// ends the line (an error's message) may run on, or be cut where the
// message breaks the line. Each piece is tried at most once per character
// of the line, and nothing recurses per character: a line of any length
// (a table list's line naming thousands of pages) is read in time linear
// in its length.
struct TLinePattern {
  // A run of text between two %s, %% made '%'.
  struct TPiece {
    std::string Literal;         // the piece's text, '\0' where a %d stands
    std::vector<bool> IsNumber;  // per character of Literal
  };
  std::vector<TPiece> Pieces;  // Pieces.size() - 1 texts (%s) between them
  bool RunsOn = false;         // the line may go on after the last piece
};

TLinePattern LinePattern(std::string_view Text) {
  TLinePattern Pattern;
  const std::size_t Last = Text.rfind("%s");
  if (Last != std::string_view::npos &&
      std::none_of(Text.begin() + static_cast<std::ptrdiff_t>(Last) + 2, Text.end(),
                   [](char C) { return std::isalnum(static_cast<unsigned char>(C)); })) {
    Text = Text.substr(0, Last + 2);
    Pattern.RunsOn = true;
  }
  Pattern.Pieces.emplace_back();
  for (std::size_t I = 0; I < Text.size(); ++I) {
    TLinePattern::TPiece& Piece = Pattern.Pieces.back();
    if (Text[I] == '%' && I + 1 < Text.size() && Text[I + 1] != '%') {
      if (Text[++I] == 's') {
        Pattern.Pieces.emplace_back();
      } else {
        Piece.Literal += '\0';
        Piece.IsNumber.push_back(true);
      }
      continue;
    }
    if (Text[I] == '%') ++I;
    Piece.Literal += Text[I];
    Piece.IsNumber.push_back(false);
  }
  return Pattern;
}

// Where Piece, put at At of Line, ends, its numbers added to Values; npos
// when it does not fit there. A number is as many digits as follow, after
// an optional minus sign.
std::size_t PieceEnd(const TLinePattern::TPiece& Piece, std::string_view Line, std::size_t At,
                     std::vector<std::string>& Values) {
  const std::size_t Before = Values.size();
  for (std::size_t I = 0; I < Piece.Literal.size(); ++I) {
    if (!Piece.IsNumber[I]) {
      if (At >= Line.size() || Line[At] != Piece.Literal[I]) {
        Values.resize(Before);
        return std::string_view::npos;
      }
      ++At;
      continue;
    }
    const std::size_t Start = At;
    if (At < Line.size() && Line[At] == '-') ++At;
    const std::size_t Digits = At;
    while (At < Line.size() && std::isdigit(static_cast<unsigned char>(Line[At]))) ++At;
    if (At == Digits) {
      Values.resize(Before);
      return std::string_view::npos;
    }
    Values.emplace_back(Line.substr(Start, At - Start));
  }
  return At;
}

// The line's placeholders' values in order, or nothing when it is not a
// line of Pattern.
std::optional<std::vector<std::string>> MatchLine(const TLinePattern& Pattern, std::string_view Line) {
  std::vector<std::string> Values;
  const std::vector<TLinePattern::TPiece>& Pieces = Pattern.Pieces;
  std::size_t At = PieceEnd(Pieces[0], Line, 0, Values);
  if (At == std::string_view::npos) return std::nullopt;
  for (std::size_t P = 1; P < Pieces.size(); ++P) {
    const bool Final = P + 1 == Pieces.size();
    std::size_t From = At;
    std::size_t End = std::string_view::npos;
    std::vector<std::string> PieceValues;
    // The last piece of a line that cannot run on ends the line: only the
    // place that leaves it there is tried.
    if (Final && !Pattern.RunsOn) {
      const std::size_t Length = Pieces[P].Literal.size();
      if (Line.size() < At + Length) return std::nullopt;
      // A piece of numbers has no fixed length; a piece of text alone does.
      const bool Fixed = std::none_of(Pieces[P].IsNumber.begin(), Pieces[P].IsNumber.end(), [](bool N) { return N; });
      if (Fixed) From = Line.size() - Length;
    }
    for (; From <= Line.size(); ++From) {
      PieceValues.clear();
      End = PieceEnd(Pieces[P], Line, From, PieceValues);
      if (End != std::string_view::npos && (!Final || Pattern.RunsOn || End == Line.size())) break;
      End = std::string_view::npos;
    }
    if (End == std::string_view::npos) return std::nullopt;
    Values.emplace_back(Line.substr(At, From - At));
    Values.insert(Values.end(), PieceValues.begin(), PieceValues.end());
    At = End;
  }
  if (!Pattern.RunsOn && At != Line.size()) return std::nullopt;
  return Values;
}

TTally& TallyOf(std::vector<TTally>& Tallies, const std::string& Table) {
  const auto Found =
      std::find_if(Tallies.begin(), Tallies.end(), [&](const TTally& T) { return T.Loss.Table == Table; });
  if (Found != Tallies.end()) return *Found;
  Tallies.push_back({});
  Tallies.back().Loss.Table = Table;
  return Tallies.back();
}

// The placeholders of a line, in order: 's' a text, 'd' a number.
std::string Placeholders(std::string_view Text) {
  std::string Kinds;
  for (std::size_t I = 0; I + 1 < Text.size(); ++I)
    if (Text[I] == '%') {
      if (Text[I + 1] != '%') Kinds += Text[I + 1];
      ++I;
    }
  return Kinds;
}

// A line of the engine's list, matched: a placeholder's text found by its
// kind and place among those of its kind (from the last where negative).
struct TReadLine {
  const std::vector<std::string>& Values;
  const std::string& Kinds;

  std::string Nth(char Kind, int N) const {
    std::vector<std::size_t> Groups;
    for (std::size_t I = 0; I < Kinds.size(); ++I)
      if (Kinds[I] == Kind) Groups.push_back(I);
    const std::ptrdiff_t At = N >= 0 ? N : static_cast<std::ptrdiff_t>(Groups.size()) + N;
    if (At < 0 || At >= static_cast<std::ptrdiff_t>(Groups.size())) return "";
    const std::size_t Group = Groups[static_cast<std::size_t>(At)];
    return Group < Values.size() ? Values[Group] : std::string();
  }
  std::int64_t Number(int N) const { return std::stoll(Nth('d', N)); }
};

// What a line of its kind adds to its table. The kinds that lose no row of
// a table given back add nothing: a table or an entry of the table list
// left out is named by the check of the repaired file.
void Count(std::vector<TTally>& Tallies, const qxl::TQXLRepairLine& Entry, const TReadLine& Line) {
  using K = qxl::TQXLRepairLineKind;
  const auto Table = [&](int N) -> TTally& { return TallyOf(Tallies, Line.Nth('s', N)); };
  const std::string_view Name = Entry.Name;
  if (Name == "GivenBackEmpty") Table(0).GivenBackEmpty = true;
  if (Name == "CountersMadeAnew" || Name == "CountersMadeAnewFrom") Table(0).CountersMadeAnew = true;
  switch (Entry.Kind) {
    case K::PageRowsLeftOut: Table(0).PageRows += Line.Number(-1); return;
    case K::RowsShort: {
      TTally& T = Table(0);
      T.CountShort = std::max(T.CountShort, Line.Number(-1) - Line.Number(-2));
      return;
    }
    case K::RowsUncounted: Table(0).Loss.RowsUncounted = true; return;
    case K::EveryRowLeftOut: Table(0).Loss.EveryRowLeftOut = true; return;
    case K::RowLeftOut: ++Table(0).Loss.RowsLeftOut; return;
    case K::RowsAfterLeftOut: Table(0).Loss.UnreachableAfter = Line.Number(0); return;
    case K::CopyFailed: Table(0).Loss.CopyFailed = true; return;
    case K::TableNotMade: Table(1).Loss.CopyFailed = true; return;
    case K::ValueEmptied: ++Table(0).Loss.EmptiedFields[Line.Nth('s', 1)]; return;
    case K::FieldNotCopied: Table(1).Loss.FieldsNotCopied.insert(Line.Nth('s', 0)); return;
    case K::TableLeftOut:
    case K::ReadFromPages:
    case K::CountersKept:
    case K::TableNamed:
    case K::ListVersion:
    case K::RestructureCopy:
    case K::FileCutShort:
    case K::BookkeepingMadeAnew:
    case K::FileKept:
    case K::RepairFailed:
    case K::Stopped: return;
  }
}

struct TCompiledLine {
  TLinePattern Pattern;
  std::string Kinds;
  const qxl::TQXLRepairLine* Line;
};

// Every line the engine's repair writes, each by its own text.
const std::vector<TCompiledLine>& CompiledLines() {
  static const std::vector<TCompiledLine> Compiled = [] {
    std::vector<TCompiledLine> All;
    for (const qxl::TQXLRepairLine& Line : qxl::RepairLineList())
      All.push_back({LinePattern(Line.Text), Placeholders(Line.Text), &Line});
    return All;
  }();
  return Compiled;
}

// A line the engine's list does not hold: the table it names, or "a table
// the log does not name", is one whose loss only the log says.
void CountUnread(std::vector<TTally>& Tallies, std::string_view Line) {
  std::string Table;
  for (std::size_t At = Line.find("able "); At != std::string_view::npos; At = Line.find("able ", At + 1)) {
    const std::size_t Open = At + 5;
    if (At == 0 || (Line[At - 1] != 'T' && Line[At - 1] != 't') || Open >= Line.size()) continue;
    const char Quote = Line[Open];
    if (Quote != '\'' && Quote != '"') continue;
    const std::size_t Close = Line.find(Quote, Open + 1);
    if (Close == std::string_view::npos) continue;
    Table = std::string(Line.substr(Open + 1, Close - Open - 1));
    break;
  }
  TallyOf(Tallies, Table).Loss.Unread = true;
}

void ReadLine(std::vector<TTally>& Tallies, const std::string& Line) {
  // A blank line parts a record's lines from the next and says nothing.
  if (Line.find_first_not_of(" \t") == std::string::npos) return;
  for (const TCompiledLine& Compiled : CompiledLines()) {
    const std::optional<std::vector<std::string>> Values = MatchLine(Compiled.Pattern, Line);
    if (!Values) continue;
    // A line whose numbers cannot be counted (more digits than a count
    // holds) is one the box cannot read: the log says what it lost.
    try {
      Count(Tallies, *Compiled.Line, {*Values, Compiled.Kinds});
    } catch (const std::exception&) {
      CountUnread(Tallies, Line);
    }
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

// The names between single quotes in Text: 'A', 'B' and 'C'.
std::vector<std::string> QuotedNames(const std::string& Text) {
  std::vector<std::string> Names;
  for (std::size_t Open = Text.find('\''); Open != std::string::npos; Open = Text.find('\'', Open + 1)) {
    const std::size_t Close = Text.find('\'', Open + 1);
    if (Close == std::string::npos) break;
    Names.push_back(Text.substr(Open + 1, Close - Open - 1));
    Open = Close;
  }
  return Names;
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
    T.Loss.EmptyUncounted = T.GivenBackEmpty && T.CountersMadeAnew && T.Loss.RowsLeftOut == 0;
    const TTableLoss& L = T.Loss;
    if (L.RowsLeftOut > 0 || L.UnreachableAfter > 0 || !L.EmptiedFields.empty() || L.CopyFailed || L.RowsUncounted ||
        L.EveryRowLeftOut || L.EmptyUncounted || !L.FieldsNotCopied.empty() || L.Unread)
      Losses.push_back(L);
  }
  return Losses;
}

bool LeavesOutTables(const std::string& Log) {
  std::istringstream Lines(Log);
  std::string Line;
  while (std::getline(Lines, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    for (const TCompiledLine& Compiled : CompiledLines())
      if (MatchLine(Compiled.Pattern, Line)) {
        if (Compiled.Line->Kind == qxl::TQXLRepairLineKind::TableLeftOut) return true;
        break;
      }
  }
  return false;
}

std::set<std::string> TablesWithRowsInDamagedFile(const std::string& Log) {
  std::set<std::string> Tables;
  std::istringstream Lines(Log);
  std::string Line;
  while (std::getline(Lines, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    for (const TCompiledLine& Compiled : CompiledLines()) {
      const std::optional<std::vector<std::string>> Values = MatchLine(Compiled.Pattern, Line);
      if (!Values) continue;
      const std::string_view Text = Compiled.Line->Text;
      const TReadLine Read{*Values, Compiled.Kinds};
      // Each names the table in its first text.
      if (Text == qxl::RepairLine("TableRecordPagesUnclaimed").Text() ||
          Text == qxl::RepairLine("GivenDefinitionRefused").Text() || Text == qxl::RepairLine("TableNotRemade").Text())
        Tables.insert(Read.Nth('s', 0));
      // Rows whose table is one of those whose definitions held for them
      // (its first text names them, 'A' and 'B').
      if (Text == qxl::RepairLine("GivenAlternativesSeveralHeld").Text() ||
          Text == qxl::RepairLine("GivenHeldForOtherIDs").Text())
        for (const std::string& Name : QuotedNames(Read.Nth('s', 0))) Tables.insert(Name);
      break;
    }
  }
  return Tables;
}

std::string LossLine(const TTableLoss& Loss) {
  std::vector<std::string> Parts;
  if (Loss.CopyFailed) Parts.push_back("its copy failed, so rows may be missing");
  const char* Held = Loss.Table == "Memos" ? TextsHeld : "";
  // Every row left out says all that the counts of rows would.
  if (Loss.EveryRowLeftOut) Parts.push_back(std::string("every row left out") + Held);
  if (Loss.RowsLeftOut > 0 && !Loss.EveryRowLeftOut)
    Parts.push_back(Counted(Loss.RowsLeftOut, "row", "rows") + " left out" + Held);
  if (Loss.EmptyUncounted)
    Parts.push_back(
        "given back empty; any rows it held were lost in the repair, and nothing left in the file says "
        "how many");
  if (Loss.RowsUncounted && !Loss.EveryRowLeftOut)
    Parts.push_back("rows its damaged pages held may be lost, and could not be counted");
  if (Loss.UnreachableAfter > 0 && !Loss.EveryRowLeftOut)
    Parts.push_back("every row after its record #" + std::to_string(Loss.UnreachableAfter) + " left out");
  for (const auto& [Field, Count] : Loss.EmptiedFields) Parts.push_back(EmptiedText(Loss.Table, Field, Count));
  for (const std::string& Field : Loss.FieldsNotCopied)
    Parts.push_back("every value of its field '" + Field + "' stored empty");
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
