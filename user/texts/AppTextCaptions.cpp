/*
 * Maps AppTexts rows, by numeric id, onto captions. Fixed ids serve the view buttons and the work
 * list header, and a ';'-separated row gives the condition items. A table of label rows sets the
 * labels, and some of those rows also title a grid column.
 */
#include "user/texts/AppTextCaptions.h"

#include "platform/Format.h"
#include "user/texts/DelimitedText.h"

namespace kemu {

namespace {

// Ties a text id to a label name and, where there is one, the grid field whose column title it
// also sets.
struct TLabelRow {
  int Id;
  const char* Label;
  const char* Column;  // nullptr: no grid column
};

constexpr TLabelRow LabelRows[] = {
    {10121, "lblPeriod", nullptr},          {10201, "lblSubject", "Subject"},
    {10202, "lblClient", "Client"},         {10203, "lblCategory", "Category"},
    {10204, "lblPriority", "Priority"},     {10205, "lblResponsible", "Responsible"},
    {10206, "lblState", "State"},           {10207, "lblId", nullptr},
    {10208, "lblAuthor", "Author"},         {10209, "lblRegistrationDate", "Registered"},
    {10210, "lblTargetDate", "TargetDate"}, {10212, "lblFinishedDate", "Finished"},
};

}  // namespace

TAppCaptions CaptionsFromTexts(const std::map<int, std::string>& Texts) {
  TAppCaptions C;
  // An absent id gives nullopt, so that caption stays unset.
  auto Row = [&Texts](int Id) -> std::optional<std::string> {
    const auto It = Texts.find(Id);
    if (It == Texts.end()) return std::nullopt;
    return It->second;
  };
  C.NotAssignedView = Row(10101);
  C.WorkListHeader = Row(10131);
  C.FilterView = Row(10102);
  if (const auto Text = Row(10111)) C.Conditions = SplitDelimited(*Text, ';');
  for (const TLabelRow& L : LabelRows) {
    const auto Text = Row(L.Id);
    if (!Text) continue;
    // Labels get a trailing colon, while column titles get the bare text. Example: row 10202
    // "Client" gives the label "Client:" and the column title "Client".
    C.Labels[L.Label] = *Text + ":";
    if (L.Column) C.ColumnTitles[L.Column] = *Text;
  }
  // The add-client action reuses the client label's row: "Client" gives Add new "Client"....
  if (const auto Client = Row(10202)) C.AddClient = platform::Format("Add new \"%s\"...", *Client);
  return C;
}

bool DetailOnlyLabel(const std::string& Label) {
  return Label == "lblId" || Label == "lblAuthor" || Label == "lblRegistrationDate" || Label == "lblTargetDate" ||
         Label == "lblFinishedDate";
}

}  // namespace kemu
