#include "Common/MissingTables.h"

#include "platform/FileSystem.h"

namespace kemu {

std::vector<std::string> MissingTaskTables(qxl::TQXLDatabase& Db, const std::vector<std::string>& Needed) {
  std::vector<std::string> Missing;
  for (const std::string& Table : Needed)
    if (!Db.TableExists(Table)) Missing.push_back(Table);
  return Missing;
}

std::string LastKeptDamagedFile(qxl::TQXLDatabase& Db) {
  // The repair keeps the damaged file under the first free name of
  // "<file>.damaged", "<file>.damaged2", ...: the last of them is the
  // latest repair's.
  const std::string Base = Db.DatabaseFileName() + ".damaged";
  std::string Kept;
  for (int Number = 1;; ++Number) {
    const std::string Name = Number == 1 ? Base : Base + std::to_string(Number);
    if (!Db.FileSystem().Exists(Name)) return Kept;
    Kept = Name;
  }
}

std::string MissingTablesText(const std::vector<std::string>& Missing, const std::string& Kept,
                              const std::string& Program) {
  std::string Names;
  for (const std::string& Table : Missing) Names += (Names.empty() ? "'" : ", '") + Table + "'";
  const bool One = Missing.size() == 1;
  std::string Text = std::string("The database file has no table") + (One ? " " : "s ") + Names + ".";
  if (!Kept.empty())
    Text += std::string(" The repair could not give ") + (One ? "it" : "them") +
            " back; the damaged database file was kept as '" + Kept + "'.";
  return Text + " " + Program + " cannot work without " + (One ? "it" : "them") + " and will be closed.";
}

}  // namespace kemu
