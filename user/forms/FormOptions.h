#pragma once
// The options box "Options": the user's switches and the defaults of a new
// task (category, priority, responsible user, state) picked in lookup
// frames preset to the present ids. OK hands the box's values to Save (the
// user's settings, saved again also when nothing changed); Cancel changes
// nothing. Lists that could not be read are said in one box as the options
// box is made; they keep their stored defaults.
// Thread rule: the GUI thread; handlers run through the guard.
#include <QDialog>

#include <array>
#include <optional>
#include <string>

#include "gui/ExceptionGuard.h"
#include "gui/Prompts.h"
#include "user/logic/OptionsLogic.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kemu {

class TfmComboBox;

class TfrmOptions : public QDialog {
  Q_OBJECT

public:
  TfrmOptions(const TOptionsValues& Values, TOptionsSave Save, gui::TPrompts& Prompts, gui::TExceptionGuard& Guard,
              QWidget* Parent = nullptr);
  // Over the user's settings: preset from them, OK stores into them and saves.
  TfrmOptions(TUserSetting& Setting, gui::TPrompts& Prompts, gui::TExceptionGuard& Guard, QWidget* Parent = nullptr)
      : TfrmOptions(OptionsFromSetting(Setting), SaveToSetting(Setting), Prompts, Guard, Parent) {}
  ~TfrmOptions() override;

  // The box's present values.
  TOptionsValues Values();

  // The main window copies its captions into these.
  QLabel* lblClient() const { return FLabels[0]; }
  QLabel* lblCategory() const { return FLabels[1]; }
  QLabel* lblPriority() const { return FLabels[2]; }
  QLabel* lblResponsible() const { return FLabels[3]; }
  QLabel* lblState() const { return FLabels[4]; }
  // Category, priority, responsible user, state.
  TfmComboBox* Frame(std::size_t Index) const { return FFrames[Index]; }
  QCheckBox* chReloadOnActivate() const { return FReload; }
  QCheckBox* cbAutoSave() const { return FAutoSave; }
  QCheckBox* cbLastSavedClient() const { return FLastClient; }
  QPushButton* btOk() const { return FOk; }

private:
  // The frame's list read; the words of its failure, else nothing.
  std::optional<std::string> ReadList(TfmComboBox& Frame);
  void btOkClick();

  TOptionsSave FSave;
  gui::TExceptionGuard& FGuard;
  QCheckBox* FReload;
  QCheckBox* FAutoSave;
  QCheckBox* FLastClient;
  std::array<QLabel*, 5> FLabels{};
  std::array<TfmComboBox*, 4> FFrames{};
  // The stored defaults: a list another program kept from being read keeps its own.
  std::array<std::int32_t, 4> FStored{};
  QPushButton* FOk = nullptr;
};

}  // namespace kemu
