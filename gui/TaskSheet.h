#pragma once
// The printed task sheet: a bold title with the print date, the task's
// fields in a table laid out with tab stops, and the description with its
// own formatting below, composed as one document from what the task editor
// shows, then printed with the layout's margins.
// Thread rule: GUI thread.
#include <QString>

#include <array>
#include <memory>

class QTextDocument;

namespace gui {

class TPrintTarget;

// Millimetres; the defaults are the task editor's before its settings load.
struct TSheetLayout {
  int Left = 25, Top = 13, Right = 10, Bottom = 13, PageWidth = 210;
  int Col1Label = 0, Col1Text = 25, Col2Label = 115, Col2Text = 140;
};

// A caption and the text beside it.
struct TSheetField {
  QString Caption, Text;
};

// What the task editor shows. The lookup texts are the ones on screen: the
// overlay's text when a lookup shows a row outside its list.
struct TTaskSheetData {
  TSheetField Subject, Client, Category, Responsible, Priority, State;
  TSheetField Id, Author, RegistrationDate, TargetDate, FinishedDate;
  // The client frame's item index, and whether it shows an overlay instead.
  int ClientIndex = 0;
  bool ClientOverlay = false;
  TSheetLayout Layout;
  // The description as the editor holds it; may be null.
  const QTextDocument* Description = nullptr;
};

struct TComposedSheet {
  std::unique_ptr<QTextDocument> Document;
  QString JobTitle;
};

class TTaskSheet {
public:
  // PrinterOffsetMm narrows the last column; Today is the print date's text.
  static TComposedSheet Compose(const TTaskSheetData& Data, int PrinterOffsetMm, const QString& Today);
  // Composes with today's short date and prints portrait with the layout's margins.
  static void Print(const TTaskSheetData& Data, TPrintTarget& Target);
  static QString Title(const TTaskSheetData& Data);
  // Label 1, value 1, label 2, value 2: each column's room, 2 mm short of the next.
  static std::array<int, 4> ColumnWidthsMm(const TSheetLayout& Layout, int PrinterOffsetMm);
};

}  // namespace gui
