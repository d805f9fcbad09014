#pragma once
// The task editor's form: the subject, the five lookup frames, the number,
// author and dates, and the memo editor below, over the editor's logic. The
// form shows what the logic holds and hands the person's edits to it; before
// a task is shown it takes none.
// Thread rule: the GUI thread; every handler runs through the guard.
#include <QWidget>

#include <map>
#include <memory>
#include <string>

#include "gui/ExceptionGuard.h"
#include "gui/Prompts.h"
#include "gui/memo/MemoEditor.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/logic/DetailLogic.h"
#include "user/printing/DetailSheet.h"

class QCheckBox;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace kemu {

class TfrmDetail : public QWidget, public TDetailView {
  Q_OBJECT

public:
  TfrmDetail(gui::TPrompts& Prompts, gui::TWaitCursor& Wait, gui::TExceptionGuard& Guard, QWidget* Parent = nullptr);
  ~TfrmDetail() override;

  TDetailLogic& Logic() { return *FLogic; }
  TDetailParts& Parts() { return *FParts; }
  TfmComboBox& fmCboClient() { return *FClient; }
  TfmComboBox& fmCboResponsible() { return *FResponsible; }
  // What the frames and the description show, for the task sheet.
  TDetailShown Shown() const;
  gui::TfrmEditor& Editor() { return *FEditor; }
  QLineEdit* tbSubject() const { return FSubject; }
  // The labels by name ("lblSubject"), for the captions of AppTexts.
  QLabel* Label(const std::string& Name) const;
  std::map<std::string, std::string> LabelTexts() const;

  void ViewChanged() override { ShowView(); }
  void NewTaskShown() override;
  void CounterChecked() override {}
  void DescriptionMissing(const std::string& Text) override;
  void DescriptionNotice(const std::string& Text) override;

private:
  // The construction: the labelled fields, their lookups set up on the
  // database (read at the log-on), the connections to the logic.
  QGridLayout* CreateFields();
  void AddReadOnlyFields(QGridLayout& Grid);
  void SetUpLookups();
  void Wire();
  void ShowView();
  // The fields take typing only while a task is shown.
  void ShowEditable();
  QLabel* AddLabel(const char* Name, const char* Text);

  gui::TExceptionGuard& FGuard;
  TfmComboBox *FClient, *FCategory, *FPriority, *FResponsible, *FState;
  gui::TfrmEditor* FEditor;
  QLineEdit *FSubject, *FId, *FAuthor, *FFinished;
  QDateTimeEdit *FRegistered, *FTargetDate;
  QCheckBox* FTargetSet;
  std::map<std::string, QLabel*> FLabels;
  std::unique_ptr<TDetailParts> FParts;
  std::unique_ptr<TDetailLogic> FLogic;
  bool FShowing = false;
};

}  // namespace kemu
