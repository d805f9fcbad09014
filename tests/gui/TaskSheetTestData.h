#pragma once
// A task as the task editor shows it, for the sheet tests.
#include <QTextCursor>
#include <QTextDocument>

#include "gui/TaskSheet.h"

namespace gui::test {

inline TTaskSheetData SampleTask(const QTextDocument* Description) {
  TTaskSheetData D;
  D.Subject = {"Subject:", "Printer jams"};
  D.Client = {"Client:", "Acme Ltd"};
  D.Category = {"Category:", "Hardware"};
  D.Responsible = {"Responsible:", "Carol"};
  D.Priority = {"Priority:", "High"};
  D.State = {"State:", "Open"};
  D.Id = {"No.:", "42"};
  D.Author = {"Author:", "Dave"};
  D.RegistrationDate = {"Registered:", " Mon 02.03.2026"};
  D.TargetDate = {"Target:", "-"};
  D.FinishedDate = {"Finished:", "-"};
  D.ClientIndex = 3;
  // Room for the dates in the last column whatever the font's widths.
  D.Layout.PageWidth = 240;
  D.Description = Description;
  return D;
}

inline void SampleDescription(QTextDocument& Doc) {
  QFont F("DejaVu Sans");
  F.setPixelSize(13);
  Doc.setDefaultFont(F);
  QTextCursor C(&Doc);
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  C.insertText("Paper tray two", Bold);
  C.insertText(" jams after ten sheets.", QTextCharFormat());
  C.insertBlock();
  C.insertText("Replace the roller.");
}

}  // namespace gui::test
