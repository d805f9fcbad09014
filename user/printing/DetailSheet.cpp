#include "user/printing/DetailSheet.h"

#include "gui/memo/MemoTextEdit.h"
#include "platform/DateTimeText.h"
#include "platform/FormatSettings.h"

namespace kemu {

namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

std::string DateShown(platform::TDateTime Value)
{
  return platform::FormatDateTime(" ddd " + platform::FormatSettings().ShortDateFormat, Value);
}

}  // namespace

gui::TTaskSheetData DetailSheetData(const TDetailLogic& Detail, const TDetailParts& Parts,
                                    const gui::TSheetLayout& Layout,
                                    const std::map<std::string, std::string>& Labels)
{
  auto Caption = [&Labels](const char* Name, const char* Default) {
    const auto It = Labels.find(Name);
    return Q(It == Labels.end() ? Default : It->second);
  };
  const TDetailView& View = Detail.View();
  gui::TTaskSheetData D;
  D.Subject = {Caption("lblSubject", "Subject:"), Q(View.Subject)};
  D.Client = {Caption("lblClient", "Client:"), Q(Parts.Client.ShownText())};
  D.Category = {Caption("lblCategory", "Category:"), Q(Parts.Category.ShownText())};
  D.Responsible = {Caption("lblResponsible", "Responsible:"), Q(Parts.Responsible.ShownText())};
  D.Priority = {Caption("lblPriority", "Priority:"), Q(Parts.Priority.ShownText())};
  D.State = {Caption("lblState", "State:"), Q(Parts.State.ShownText())};
  D.Id = {Caption("lblId", "Number:"), Q(View.IdText)};
  D.Author = {Caption("lblAuthor", "Author:"), Q(View.AuthorText)};
  D.RegistrationDate = {Caption("lblRegistrationDate", "Registered:"), Q(DateShown(View.Registered))};
  D.TargetDate = {Caption("lblTargetDate", "Target Date:"), View.TargetDateSet ? Q(DateShown(View.TargetDate)) : "-"};
  D.FinishedDate = {Caption("lblFinishedDate", "Finished:"), Q(View.FinishedText)};
  D.ClientIndex = Parts.Client.ItemIndex();
  D.ClientOverlay = Parts.Client.OverlayShown();
  D.Layout = Layout;
  D.Description = Parts.Description.Editor()->document();
  return D;
}

}  // namespace kemu
