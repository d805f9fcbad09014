/*
 * Builds what the task sheet prints from the detail logic's view and the texts on screen. Each
 * caption is looked up in Labels by its label name, falls back to a built-in text, and is paired
 * with its value as a Qt string.
 */
#include "user/printing/DetailSheet.h"

#include "platform/DateTimeText.h"
#include "platform/FormatSettings.h"

namespace kemu {

namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

std::string DateShown(platform::TDateTime Value) {
  // The leading space and "ddd" put a short weekday name in front of the locale's short date
  // format.
  return platform::FormatDateTime(" ddd " + platform::FormatSettings().ShortDateFormat, Value);
}

}  // namespace

gui::TTaskSheetData DetailSheetData(const TDetailLogic& Detail, const TDetailShown& Shown,
                                    const gui::TSheetLayout& Layout, const std::map<std::string, std::string>& Labels) {
  auto Caption = [&Labels](const char* Name, const char* Default) {
    const auto It = Labels.find(Name);
    return Q(It == Labels.end() ? Default : It->second);
  };
  const TDetailFields& View = Detail.View();
  gui::TTaskSheetData D;
  D.Subject = {Caption("lblSubject", "Subject:"), Q(View.Subject)};
  D.Client = {Caption("lblClient", "Client:"), Q(Shown.Client)};
  D.Category = {Caption("lblCategory", "Category:"), Q(Shown.Category)};
  D.Responsible = {Caption("lblResponsible", "Responsible:"), Q(Shown.Responsible)};
  D.Priority = {Caption("lblPriority", "Priority:"), Q(Shown.Priority)};
  D.State = {Caption("lblState", "State:"), Q(Shown.State)};
  D.Id = {Caption("lblId", "Number:"), Q(View.IdText)};
  D.Author = {Caption("lblAuthor", "Author:"), Q(View.AuthorText)};
  D.RegistrationDate = {Caption("lblRegistrationDate", "Registered:"), Q(DateShown(View.Registered))};
  // An unset target date prints as "-" instead of a formatted empty date.
  D.TargetDate = {Caption("lblTargetDate", "Target Date:"), View.TargetDateSet ? Q(DateShown(View.TargetDate)) : "-"};
  D.FinishedDate = {Caption("lblFinishedDate", "Finished:"), Q(View.FinishedText)};
  D.ClientIndex = Shown.ClientIndex;
  D.ClientOverlay = Shown.ClientOverlay;
  D.Layout = Layout;
  // Only the pointer is copied, so the sheet reads the document where the editor holds it.
  D.Description = Shown.Description;
  return D;
}

}  // namespace kemu
