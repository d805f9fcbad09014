/*
 * Builds the options dialog: switches as check boxes, and five captions beside the defaults for a
 * new task, four of which are lookup frames. The constructor sets up each frame, reads its list
 * and presets it to the stored id. Lists that fail are gathered and reported in one warning once
 * the box is laid out. Values reads the widgets back; a frame whose list could not be read gives
 * its stored id instead. OK passes Values to the save callback and closes the box, and the
 * destructor releases the frames.
 */
#include "user/forms/FormOptions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "Common/TaskSchema.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/forms/DialogButtons.h"
#include "user/logic/DetailLogic.h"
#include "user/logic/UserFailure.h"

namespace kemu {

TfrmOptions::TfrmOptions(const TOptionsValues& Values, TOptionsSave Save, gui::TPrompts& Prompts,
                         gui::TExceptionGuard& Guard, QWidget* Parent)
    : QDialog(Parent), FSave(std::move(Save)), FGuard(Guard) {
  setWindowTitle("Options");
  auto* layout = new QVBoxLayout(this);

  auto* general = new QGroupBox(" General ", this);
  auto* generalLayout = new QVBoxLayout(general);
  FReload = new QCheckBox("Auto reload record list", general);
  FAutoSave = new QCheckBox("Auto save", general);
  generalLayout->addWidget(FReload);
  generalLayout->addWidget(FAutoSave);
  layout->addWidget(general);

  auto* defaults = new QGroupBox(" Defaults on new Record ", this);
  auto* grid = new QGridLayout(defaults);
  // Row 0 is the client, which has no frame, only the last-saved-client check box. Frame i sits on
  // row i + 1.
  const std::array<const char*, 5> captions = {"Client:", "Category:", "Priority:", "Responsible:", "State:"};
  for (std::size_t i = 0; i < captions.size(); ++i) {
    FLabels[i] = new QLabel(captions[i], defaults);
    grid->addWidget(FLabels[i], static_cast<int>(i), 0);
  }
  FLastClient = new QCheckBox("Use last saved client", defaults);
  grid->addWidget(FLastClient, 0, 1);
  // Same order as OptionsLookups, FFrames and the Ids in Values: category, priority, responsible,
  // state.
  const std::array<std::int32_t, 4> presets = {Values.CategoryItemId, Values.PriorityItemId, Values.ResponsibleItemId,
                                               Values.StateItemId};
  std::vector<std::string> unread;
  std::string cause;
  for (std::size_t i = 0; i < FFrames.size(); ++i) {
    const TOptionsLookup& lookup = OptionsLookups()[i];
    auto* frame = new TfmComboBox(defaults);
    frame->SetGuard(FGuard);
    frame->DbFieldId = "Id";
    frame->DbFieldExtension = "Extension";
    frame->DbFieldText = lookup.FieldText;
    frame->DbItemQuery = lookup.ItemQuery;
    frame->Init(TaskDatabaseName);
    frame->SetList(lookup.ListQuery);
    if (const std::optional<std::string> failure = ReadList(*frame)) {
      // The editor's words for the field; its frames start with the client's.
      unread.emplace_back(LookupFieldNames[i + 1]);
      // Only the first failure's words are kept; all failed fields are still named in unread.
      if (cause.empty()) cause = *failure;
    }
    // Preset even when its list failed, and the id is also kept in FStored for Values.
    frame->ItemReset(presets[i]);
    grid->addWidget(frame, static_cast<int>(i) + 1, 1);
    FFrames[i] = frame;
    FStored[i] = presets[i];
  }
  grid->setColumnMinimumWidth(1, 200);
  layout->addWidget(defaults);

  FReload->setChecked(Values.ReloadOnActivate);
  FAutoSave->setChecked(Values.AutoSave);
  FLastClient->setChecked(Values.LastSavedClient);
  FOk = AddDialogButtons(*this, *layout, true).Ok;
  connect(FOk, &QPushButton::clicked, this, FGuard.Slot([this] { btOkClick(); }));
  // The box is fixed at the size its contents ask for, so it cannot be resized.
  setFixedSize(sizeHint());
  // Said once for all lists; the person goes on with the other options.
  if (!unread.empty()) Prompts.Warning(ListsNotReadText(unread, cause));
}

// Nothing on success. On failure the words come from ActionableCause, or an empty string when it
// finds none, so the field still counts as unread.
std::optional<std::string> TfrmOptions::ReadList(TfmComboBox& Frame) {
  try {
    Frame.ReadList();
    return std::nullopt;
  } catch (...) {
    // Reported by the frame; the person is told the cause they can act on.
    return ActionableCause(std::current_exception()).value_or("");
  }
}

TfrmOptions::~TfrmOptions() {
  for (TfmComboBox* frame : FFrames) frame->Release();
}

TOptionsValues TfrmOptions::Values() {
  TOptionsValues values;
  values.ReloadOnActivate = FReload->isChecked();
  values.AutoSave = FAutoSave->isChecked();
  values.LastSavedClient = FLastClient->isChecked();
  std::int32_t* Ids[] = {&values.CategoryItemId, &values.PriorityItemId, &values.ResponsibleItemId,
                         &values.StateItemId};
  // A frame whose list was not read gives back its stored id. For example, a failed priority list
  // with a stored id of 3 still saves 3.
  for (std::size_t i = 0; i < FFrames.size(); ++i) *Ids[i] = FFrames[i]->ListRead() ? FFrames[i]->ItemId() : FStored[i];
  return values;
}

void TfrmOptions::btOkClick() {
  // Values is saved each time OK is pressed, even when nothing changed; the box closes after the
  // save callback returns.
  if (FSave) FSave(Values());
  accept();
}

}  // namespace kemu
