/*
 * Finds which required tables a database lacks, reads from a repair's log the name of the damaged
 * file it kept, and words the startup message. A caller uses them in that order: MissingTaskTables
 * gives the list, KeptFileOfRepair the kept name, and MissingTablesText joins the two.
 */
#include "Common/MissingTables.h"

#include <string_view>

#include "engine/core/QXLRepairLines.h"

namespace kemu {

std::vector<std::string> MissingTaskTables(qxl::TQXLDatabase& Db, const std::vector<std::string>& Needed) {
  std::vector<std::string> Missing;
  for (const std::string& Table : Needed)
    if (!Db.TableExists(Table)) Missing.push_back(Table);
  return Missing;
}

std::string KeptFileOfRepair(const std::string& Log) {
  // The repair's own line for it; the engine writes it last.
  const std::string_view Text = qxl::RepairLine("DamagedFileKept").Text();
  // The repair line's template is split at its slot: the part before it must start a log line and
  // the part after it must end one.
  const std::size_t Slot = Text.find("%s");
  const std::string_view Head = Text.substr(0, Slot);
  const std::string_view Tail = Text.substr(Slot + 2);
  std::string Kept;
  std::size_t Start = 0;
  while (Start < Log.size()) {
    std::size_t End = Log.find('\n', Start);
    if (End == std::string::npos) End = Log.size();
    std::string_view Line(Log.data() + Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    // The line must be longer than head and tail together, so an empty name never matches, and
    // each later match replaces the earlier one. With a 10-character head, a 1-character tail and
    // a 17-character line, the name is the 6 characters from offset 10.
    if (Line.size() > Head.size() + Tail.size() && Line.starts_with(Head) && Line.ends_with(Tail))
      Kept = std::string(Line.substr(Head.size(), Line.size() - Head.size() - Tail.size()));
    Start = End + 1;
  }
  return Kept;
}

std::string MissingTablesText(const std::vector<std::string>& Missing, const std::string& Kept,
                              const std::string& Program) {
  std::string Names;
  // Missing {"A", "B"} gives "'A', 'B'", and because there are two, "tables" and "them".
  for (const std::string& Table : Missing) Names += (Names.empty() ? "'" : ", '") + Table + "'";
  const bool One = Missing.size() == 1;
  std::string Text = std::string("The database file has no table") + (One ? " " : "s ") + Names + ".";
  if (!Kept.empty())
    Text += std::string(" The repair could not give ") + (One ? "it" : "them") +
            " back; the damaged database file was kept as '" + Kept + "'.";
  return Text + " " + Program + " cannot work without " + (One ? "it" : "them") + " and will be closed.";
}

}  // namespace kemu
