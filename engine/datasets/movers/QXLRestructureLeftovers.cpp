#include "engine/datasets/movers/QXLRestructureLeftovers.h"

#include <cctype>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "engine/core/QXLSession.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/CaseMap.h"
#include "platform/Guid.h"

namespace qxl {

namespace {

constexpr std::string_view FillingPrefix = "NEW_", ReplacedPrefix = "OLD_";
// "_{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
constexpr std::size_t GuidTextSize = 38;

bool EndsWithGuid(std::string_view Name) {
  if (Name.size() < GuidTextSize + 1) return false;
  const std::string_view Guid = Name.substr(Name.size() - GuidTextSize);
  if (Name[Name.size() - GuidTextSize - 1] != '_' || Guid.front() != '{' || Guid.back() != '}') return false;
  for (std::size_t i = 1; i + 1 < Guid.size(); ++i) {
    const bool Dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (Dash ? Guid[i] != '-' : !std::isxdigit(static_cast<unsigned char>(Guid[i]))) return false;
  }
  return true;
}

std::string TableOfLeftover(const std::string& Name) {
  return Name.substr(FillingPrefix.size(), Name.size() - FillingPrefix.size() - GuidTextSize - 1);
}

std::unique_ptr<TQXLTable> TableNamed(TQXLDatabase& Database, const std::string& Name) {
  auto Table = std::make_unique<TQXLTable>();
  Table->SetSessionName(Database.SessionName());
  Table->SetDatabaseName(Database.DatabaseName());
  Table->SetTableName(Name);
  return Table;
}

bool Opens(TQXLDatabase& Database, const std::string& Name) {
  try {
    std::unique_ptr<TQXLTable> Table = TableNamed(Database, Name);
    Table->Open();
    Table->Close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TRestructureNames NewRestructureNames(const std::string& TableName) {
  const std::string Suffix = "_" + platform::GuidToString(platform::NewGuid());
  return {std::string(FillingPrefix) + TableName + Suffix, std::string(ReplacedPrefix) + TableName + Suffix};
}

bool IsRestructureLeftover(const std::string& Name) {
  const std::string_view View(Name);
  const bool Prefixed = View.substr(0, FillingPrefix.size()) == FillingPrefix ||
                        View.substr(0, ReplacedPrefix.size()) == ReplacedPrefix;
  return Prefixed && View.size() > FillingPrefix.size() + GuidTextSize + 1 && EndsWithGuid(View);
}

std::vector<TKeptTable> TablesKept(const std::vector<std::string>& Names) {
  std::set<std::string> Own;
  for (const std::string& Name : Names)
    if (!IsRestructureLeftover(Name)) Own.insert(platform::UpperCaseAscii(Name));
  std::vector<TKeptTable> Kept;
  for (const std::string& Name : Names) {
    if (!IsRestructureLeftover(Name)) {
      Kept.push_back({Name, Name});
      continue;
    }
    const std::string Table = TableOfLeftover(Name);
    if (Name.rfind(ReplacedPrefix, 0) == 0 && Own.insert(platform::UpperCaseAscii(Table)).second)
      Kept.push_back({Name, Table});
  }
  return Kept;
}

void DropRestructureLeftovers(TQXLDatabase& Database) {
  std::vector<std::string> Names;
  Database.Handle()->GetTablesList(Names);
  // Only the tables that have a leftover are opened: an open of the file
  // costs nothing more when there is none.
  std::set<std::string> Restructured, Whole;
  for (const std::string& Name : Names)
    if (IsRestructureLeftover(Name)) Restructured.insert(platform::UpperCaseAscii(TableOfLeftover(Name)));
  for (const TKeptTable& Table : TablesKept(Names)) {
    if (!Restructured.count(platform::UpperCaseAscii(Table.KeptAs))) continue;
    if (Table.Name != Table.KeptAs)
      QXLRunQuietly([&] { TableNamed(Database, Table.Name)->RenameTable(Table.KeptAs); });
    if (Opens(Database, Table.KeptAs)) Whole.insert(platform::UpperCaseAscii(Table.KeptAs));
  }
  for (const std::string& Name : Names) {
    if (!IsRestructureLeftover(Name) || !Whole.count(platform::UpperCaseAscii(TableOfLeftover(Name)))) continue;
    QXLRunQuietly([&] { TableNamed(Database, Name)->DeleteTable(); });
  }
}

}  // namespace qxl
