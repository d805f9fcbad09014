#pragma once
// The task editor's parts in the tests: the five lookup frames set up on the
// database "Db" as the program sets them up, the memo editor, and what a
// person does with them (a pick, a typed text).
#include <QComboBox>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <string>

#include "gui/ExceptionGuard.h"
#include "gui/memo/MemoEditor.h"
#include "gui/memo/MemoTextEdit.h"
#include "gui/ScriptedPrompts.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/logic/DetailLogic.h"
#include "user/forms/LookupFrames.h"

namespace kemu::testing {

// The person picks the item of Id, as a click in the drop-down does.
inline void Choose(TfmComboBox& Frame, std::int32_t Id)
{
  const int Index = Frame.IndexOfId(Id);
  Frame.ComboBox()->setCurrentIndex(Index);
  emit Frame.ComboBox()->activated(Index);
}

// The person replaces the description by Text, as typing does.
inline void Type(gui::TfrmEditor& Editor, const std::string& Text)
{
  QTextCursor Cursor(Editor.Editor()->document());
  Cursor.select(QTextCursor::Document);
  Cursor.insertText(QString::fromStdString(Text));
}

inline std::string Shown(const gui::TfrmEditor& Editor) { return Editor.Editor()->toPlainText().toStdString(); }

// The task editor's parts made for the database "Db".
struct TDetailFixture {
  TDetailFixture()
  {
    SetUpClientFrame(Client, "Db");
    TfmComboBox* Lookups[] = {&Category, &Priority, &Responsible, &State};
    for (int i = 0; i < 4; ++i) SetUpLookupFrame(*Lookups[i], i, "Db");
  }
  gui::TScriptedPrompts Prompts;
  gui::TExceptionGuard Guard{nullptr};
  TfmComboBox Client, Category, Priority, Responsible, State;
  gui::TfrmEditor Description{Prompts, Guard};
  TDetailParts Parts() { return {Client, Category, Priority, Responsible, State, Description, Prompts}; }
};

}  // namespace kemu::testing
