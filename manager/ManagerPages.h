#pragma once
// The main window's pages in tab order: which are page forms and which show
// the shared grid, over what, with which navigator actions, and which fields
// the grid hides or keeps read-only. Columns are named, not counted, so that
// a page shows its name column whatever the table's column order.
// Thread rule: none (pure).
#include <cstdint>
#include <string>
#include <vector>

namespace manager {

enum class TPageKind : std::uint8_t { Form, GridOverQuery, GridOverTable };

// The navigator's actions: set A browses, inserts and edits; set B the same
// without insert. No page deletes.
enum class TNavigatorSet : std::uint8_t { None, A, B };

struct TPageDef {
  std::string Caption;
  TPageKind Kind;
  std::string Sql;        // grid over the live query
  std::string TableName;  // grid over the table
  std::string IndexName;  // empty: physical order
  TNavigatorSet Navigator;
  std::vector<std::string> HiddenFields;
  std::vector<std::string> ReadOnlyFields;
};

enum TPageIndex : std::int32_t { piAbout, piClients, piUsers, piCategories, piPriorities, piStates, piLabels };

inline constexpr std::int32_t PageCount = 7;

// The page of a tab index; any other index raises the program's error 0x010200.
const TPageDef& PageDef(std::int32_t Index);
std::vector<std::string> PageCaptions();
bool IsHiddenField(const TPageDef& Page, const std::string& FieldName);
bool IsReadOnlyField(const TPageDef& Page, const std::string& FieldName);
// The first field of FieldNames the page does not hide, empty when none.
std::string FirstVisibleField(const TPageDef& Page, const std::vector<std::string>& FieldNames);

// The page forms hide by name as well.
inline const std::vector<std::string> CategoryHiddenFields{"Id", "Template_Id"};
inline const std::vector<std::string> UserHiddenFields{"Id", "Setting_Id"};

}  // namespace manager
