/*
 * Builds the task editor form: a grid with the subject, five lookup frames and the read-only
 * fields, above the memo editor. The frames and editor go to TDetailLogic as TDetailParts. The
 * person's edits reach the logic through the handlers set up in Wire. The logic's ViewChanged
 * calls ShowView to copy its fields back, and FShowing marks that copy so the date handlers don't
 * echo it to the logic. ShowEditable enables the fields only while the logic reports a task shown.
 */
#include "user/forms/FormDetail.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <initializer_list>

#include "Common/PasswordKeys.h"
#include "Common/TaskSchema.h"
#include "gui/memo/MemoTextEdit.h"
#include "platform/DateTime.h"
#include "user/forms/LookupFrames.h"

namespace kemu {

namespace {

// Our dates count days from 30 December 1899.
QDate ToQDate(platform::TDateTime Value) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(Value)); }

// The inverse of ToQDate: whole days from 30 December 1899, so 1 January 1900 gives 2.
platform::TDateTime FromQDate(const QDate& Date) {
  return static_cast<platform::TDateTime>(QDate(1899, 12, 30).daysTo(Date));
}

QDateTimeEdit* DatePicker(QWidget* Parent) {
  auto* Picker = new QDateTimeEdit(Parent);
  Picker->setCalendarPopup(true);
  // Day names in English whatever the machine's language.
  Picker->setLocale(QLocale::c());
  // The display format is " ddd " followed by the machine's short date pattern, so the weekday
  // name comes before the date.
  Picker->setDisplayFormat(QString::fromStdString(" ddd " + LocalShortDateFormatQt()));
  return Picker;
}

}  // namespace

// The order is needed: the fields and editor must exist before TDetailParts takes references to
// them. The logic is built on the parts before Wire connects handlers that call it, and before
// ShowEditable asks it whether a task is shown.
TfrmDetail::TfrmDetail(gui::TPrompts& Prompts, gui::TWaitCursor& Wait, gui::TExceptionGuard& Guard, QWidget* Parent)
    : QWidget(Parent), FGuard(Guard) {
  QGridLayout* Grid = CreateFields();
  SetUpLookups();
  FEditor = new gui::TfrmEditor(Prompts, Guard, this);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Grid);
  Layout->addWidget(FEditor, 1);

  // FParts is declared before FLogic, so the parts are destroyed after the logic built over them.
  FParts = std::make_unique<TDetailParts>(
      TDetailParts{*FClient, *FCategory, *FPriority, *FResponsible, *FState, *FEditor, Prompts, Wait});
  FLogic = std::make_unique<TDetailLogic>(TaskDatabaseName, *FParts, *this);
  Wire();
  ShowEditable();
}

QGridLayout* TfrmDetail::CreateFields() {
  auto* Grid = new QGridLayout;
  FSubject = new QLineEdit(this);
  // The subject's length is capped at the logic's limit, so typing can't exceed what the logic
  // accepts.
  FSubject->setMaxLength(static_cast<int>(TDetailLogic::SubjectMaxLength));
  Grid->addWidget(AddLabel("lblSubject", "Subject:"), 0, 0);
  Grid->addWidget(FSubject, 0, 1, 1, 3);
  // Captions for grid rows 1 to 5 of column 0, in the same order as Frames below; both arrays and
  // the loop bound of 5 must stay aligned.
  const std::pair<const char*, const char*> Left[] = {{"lblClient", "Client:"},
                                                      {"lblCategory", "Category:"},
                                                      {"lblResponsible", "Responsible:"},
                                                      {"lblPriority", "Priority:"},
                                                      {"lblState", "State:"}};
  TfmComboBox** Frames[] = {&FClient, &FCategory, &FResponsible, &FPriority, &FState};
  for (int i = 0; i < 5; ++i) {
    *Frames[i] = new TfmComboBox(this);
    (*Frames[i])->SetGuard(FGuard);
    Grid->addWidget(AddLabel(Left[i].first, Left[i].second), i + 1, 0);
    Grid->addWidget(*Frames[i], i + 1, 1);
  }
  AddReadOnlyFields(*Grid);
  // Columns 1 and 3 take the extra width; the label columns keep their hint width.
  Grid->setColumnStretch(1, 1);
  Grid->setColumnStretch(3, 1);
  return Grid;
}

void TfrmDetail::AddReadOnlyFields(QGridLayout& Grid) {
  FId = new QLineEdit(this);
  FAuthor = new QLineEdit(this);
  FFinished = new QLineEdit(this);
  // The number, author and finished date are only displayed here, never typed in.
  for (QLineEdit* E : {FId, FAuthor, FFinished}) E->setReadOnly(true);
  FRegistered = DatePicker(this);
  FTargetDate = DatePicker(this);
  FTargetSet = new QCheckBox(this);
  auto* Target = new QHBoxLayout;
  Target->setContentsMargins(0, 0, 0, 0);
  Target->addWidget(FTargetSet);
  Target->addWidget(FTargetDate, 1);
  Grid.addWidget(AddLabel("lblId", "Number:"), 1, 2);
  Grid.addWidget(FId, 1, 3);
  Grid.addWidget(AddLabel("lblAuthor", "Author:"), 2, 2);
  Grid.addWidget(FAuthor, 2, 3);
  Grid.addWidget(AddLabel("lblRegistrationDate", "Registered:"), 3, 2);
  Grid.addWidget(FRegistered, 3, 3);
  Grid.addWidget(AddLabel("lblTargetDate", "Target Date:"), 4, 2);
  // The target row pairs the checkbox with its picker, and the picker takes the row's extra width.
  Grid.addLayout(Target, 4, 3);
  Grid.addWidget(AddLabel("lblFinishedDate", "Finished:"), 5, 2);
  Grid.addWidget(FFinished, 5, 3);
}

void TfrmDetail::SetUpLookups() {
  SetUpClientFrame(*FClient, TaskDatabaseName);
  // The index passed to SetUpLookupFrame is the frame's place in this list (Category, Priority,
  // Responsible, State), not its grid row.
  TfmComboBox* Lookups[] = {FCategory, FPriority, FResponsible, FState};
  for (int i = 0; i < 4; ++i) SetUpLookupFrame(*Lookups[i], i, TaskDatabaseName);
}

void TfrmDetail::Wire() {
  // Only the category and state frames report changes to the logic; the other frames have no
  // handler here.
  FCategory->OnChanged = [this](TfmComboBox&) { FLogic->CategoryChanged(); };
  FState->OnChanged = [this](TfmComboBox&) { FLogic->StateChanged(); };
  // Uses textEdited rather than textChanged, so ShowView's setText doesn't feed the subject back
  // into the logic.
  connect(FSubject, &QLineEdit::textEdited, this,
          FGuard.Slot([this](const QString& Text) { FLogic->SetSubject(Text.toStdString()); }));
  // dateChanged also fires on ShowView's setDate, hence the FShowing check.
  connect(FRegistered, &QDateTimeEdit::dateChanged, this, FGuard.Slot([this](const QDate& Date) {
    if (!FShowing) FLogic->SetRegistered(FromQDate(Date));
  }));
  // Shared by the date picker and the checkbox. While ShowView runs, this only enables the picker;
  // ShowEditable then sets its final state.
  auto TargetChanged = [this] {
    if (!FShowing) FLogic->SetTargetDate(FromQDate(FTargetDate->date()), FTargetSet->isChecked());
    FTargetDate->setEnabled(FTargetSet->isChecked());
  };
  connect(FTargetDate, &QDateTimeEdit::dateChanged, this, FGuard.Slot(TargetChanged));
  connect(FTargetSet, &QCheckBox::toggled, this, FGuard.Slot(TargetChanged));
}

TfrmDetail::~TfrmDetail() = default;

QLabel* TfrmDetail::AddLabel(const char* Name, const char* Text) {
  auto* L = new QLabel(QString::fromUtf8(Text), this);
  L->setObjectName(Name);
  // Each label is kept by object name for Label and LabelTexts; a repeated name would replace the
  // earlier entry.
  FLabels[Name] = L;
  return L;
}

QLabel* TfrmDetail::Label(const std::string& Name) const {
  const auto It = FLabels.find(Name);
  // An unknown name gives nullptr.
  return It == FLabels.end() ? nullptr : It->second;
}

std::map<std::string, std::string> TfrmDetail::LabelTexts() const {
  std::map<std::string, std::string> Texts;
  for (const auto& [Name, L] : FLabels) Texts[Name] = L->text().toStdString();
  return Texts;
}

TDetailShown TfrmDetail::Shown() const {
  // Uses each frame's ShownText, so a row outside the list gives the overlay's text; the client's
  // index and overlay flag are passed separately.
  return {.Client = FClient->ShownText(),
          .Category = FCategory->ShownText(),
          .Priority = FPriority->ShownText(),
          .Responsible = FResponsible->ShownText(),
          .State = FState->ShownText(),
          .ClientIndex = FClient->ItemIndex(),
          .ClientOverlay = FClient->OverlayShown(),
          .Description = FEditor->Editor()->document()};
}

void TfrmDetail::ShowView() {
  const TDetailFields& V = FLogic->View();
  FShowing = true;
  // An unchanged subject isn't set again, since setText would move the cursor to the end while the
  // person types.
  if (FSubject->text().toStdString() != V.Subject) FSubject->setText(QString::fromStdString(V.Subject));
  FId->setText(QString::fromStdString(V.IdText));
  FAuthor->setText(QString::fromStdString(V.AuthorText));
  FFinished->setText(QString::fromStdString(V.FinishedText));
  FRegistered->setDate(ToQDate(V.Registered));
  FTargetDate->setDate(ToQDate(V.TargetDate));
  // setChecked can fire toggled, which reaches TargetChanged; FShowing is still set here, so the
  // logic isn't told.
  FTargetSet->setChecked(V.TargetDateSet);
  FShowing = false;
  ShowEditable();
}

void TfrmDetail::ShowEditable() {
  const bool Editable = FLogic->TaskShown();
  // The read-only fields too: before a task is shown no key reaches the editor.
  for (QWidget* Field : std::initializer_list<QWidget*>{FSubject, FClient, FCategory, FPriority, FResponsible, FState,
                                                        FId, FAuthor, FRegistered, FTargetSet, FFinished, FEditor})
    Field->setEnabled(Editable);
  // The target picker needs both a shown task and a target date set in the logic.
  FTargetDate->setEnabled(Editable && FLogic->View().TargetDateSet);
}

void TfrmDetail::NewTaskShown() { FSubject->setFocus(); }

void TfrmDetail::DescriptionMissing(const std::string& Text) {
  // The load ran inside a step (the start, a view's change) whose window is
  // not yet painted: the box waits until that step is done, and comes up
  // over the window painted with the task it names.
  FGuard.Post(this, [this, Text] {
    if (QWidget* Top = window(); Top->isVisible()) Top->repaint();
    FParts->Prompts.Warning(Text);
  });
}

void TfrmDetail::DescriptionNotice(const std::string& Text) {
  // The empty editor shows it where the text would be; the first key typed
  // replaces it, as a new description does.
  FEditor->Editor()->setPlaceholderText(QString::fromStdString(Text));
}

}  // namespace kemu
