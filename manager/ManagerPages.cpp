/*
 * Holds the fixed table of page definitions, built once on first use, and answers lookups against
 * it by index or by field name. PageDef checks the index before reading the array. The field tests
 * are linear searches of a page's name lists, so matching is exact and case-sensitive.
 */
#include "manager/ManagerPages.h"

#include <algorithm>
#include <array>

#include "Common/MsgExceptions.h"
#include "manager/ManagerTexts.h"

namespace manager {

namespace {

const std::array<TPageDef, PageCount>& Pages() {
  // Entries must stay in TPageIndex order, since PageDef uses the enum value as the array
  // position. A shorter list would still compile and leave empty definitions at the end.
  static const std::array<TPageDef, PageCount> List{{
      {"About", TPageKind::Form, "", "", "", TNavigatorSet::None, {}, {}},
      {"Clients", TPageKind::GridOverQuery, ClientsSql, "", "", TNavigatorSet::A, {"Id"}, {}},
      {"Users", TPageKind::Form, "", "", "", TNavigatorSet::A, UserHiddenFields, {}},
      {"Categories", TPageKind::Form, "", "", "", TNavigatorSet::A, CategoryHiddenFields, {}},
      {"Priorities", TPageKind::GridOverTable, "", "Priorities", "ExtensionAscIdx", TNavigatorSet::A, {"Id"}, {}},
      {"States", TPageKind::GridOverTable, "", "States", "ExtensionAscIdx", TNavigatorSet::A, {"Id"}, {}},
      // The administrator edits the captions' texts but adds no caption rows;
      // the id names the caption, so it stays visible and fixed.
      {"Labels", TPageKind::GridOverTable, "", "AppTexts", "", TNavigatorSet::B, {}, {"Id"}},
  }};
  return List;
}

bool Contains(const std::vector<std::string>& Names, const std::string& Name) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

}  // namespace

const TPageDef& PageDef(std::int32_t Index) {
  if (Index < 0 || Index >= PageCount) throw kemu::EMsg(IdUnknownPage, 0);
  return Pages()[static_cast<std::size_t>(Index)];
}

std::vector<std::string> PageCaptions() {
  std::vector<std::string> Result;
  for (const TPageDef& Page : Pages()) Result.push_back(Page.Caption);
  return Result;
}

bool IsHiddenField(const TPageDef& Page, const std::string& FieldName) {
  return Contains(Page.HiddenFields, FieldName);
}

bool IsReadOnlyField(const TPageDef& Page, const std::string& FieldName) {
  return Contains(Page.ReadOnlyFields, FieldName);
}

std::string FirstVisibleField(const TPageDef& Page, const std::vector<std::string>& FieldNames) {
  for (const std::string& Name : FieldNames)
    if (!IsHiddenField(Page, Name)) return Name;
  // A page that hides nothing returns the first name of FieldNames, and an empty list yields "".
  return {};
}

}  // namespace manager
