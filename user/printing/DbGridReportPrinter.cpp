/*
 * Turns a grid's dataset into a report layout and prints it. The constructor copies the grid's
 * shown column titles, widths and field names. Layout walks every record into a TListReportBuilder
 * with the dataset's controls disabled. Print sizes the page from the printer and hands the
 * finished layout to RenderReport. RestoreDataSet runs on both the normal and the failing path, so
 * the dataset's position and controls are put back either way.
 */
#include "user/printing/DbGridReportPrinter.h"

#include <QPrinter>

#include "engine/datasets/base/DataSet.h"
#include "engine/datasets/base/Field.h"
#include "gui/data/DataSetTableModel.h"
#include "platform/DateTime.h"
#include "platform/DateTimeText.h"
#include "platform/Exception.h"
#include "user/forms/TessikDbGrid.h"
#include "user/printing/ReportRenderer.h"

namespace kemu {

namespace {

// Puts the dataset back on its first row with its controls enabled; on a
// failure the first failure is the one that goes on.
void RestoreDataSet(qxl::TDataSet& DataSet, bool Failing) {
  try {
    DataSet.First();
  } catch (...) {
    DataSet.EnableControls();
    if (!Failing) throw;
    return;
  }
  DataSet.EnableControls();
}

}  // namespace

// A grid without a data model leaves FDataSet null, which Layout then rejects with an exception
// rather than printing an empty report.
TDbGridReportPrinter::TDbGridReportPrinter(TTessikDbGrid& Grid)
    : FDataSet(Grid.DataModel() ? Grid.DataModel()->DataSet() : nullptr) {
  for (const gui::TDataColumn& column : Grid.ScreenColumns()) {
    FColumns.push_back({column.Title, column.Width});
    FFields.push_back(column.FieldName);
  }
}

TReportLayout TDbGridReportPrinter::Layout(const std::string& ReportName, std::int32_t PageWidth,
                                           std::int32_t PageHeight, const std::string& Today) {
  qxl::TDataSet* dataSet = FDataSet;
  if (!dataSet || !dataSet->Active()) throw platform::Exception("The list has no open data to print");
  const std::vector<std::string>& fields = FFields;
  TListReportBuilder builder(PageWidth, PageHeight, FColumns, ReportName, Today);
  dataSet->DisableControls();
  try {
    if (dataSet->FindFirst()) {
      // One text slot per field is reused for every record. A field name the dataset does not have
      // prints as an empty cell rather than failing.
      std::vector<std::string> texts(fields.size());
      do {
        for (std::size_t i = 0; i < fields.size(); ++i) {
          const qxl::TField* field = dataSet->FindField(fields[i]);
          texts[i] = field ? field->AsString() : std::string();
        }
        // RecNo decides the row shading in the builder: odd records white, even records light
        // grey.
        builder.AddRow(dataSet->RecNo(), texts);
      } while (dataSet->FindNext());
    }
  } catch (...) {
    RestoreDataSet(*dataSet, true);
    throw;
  }
  RestoreDataSet(*dataSet, false);
  return builder.Finish();
}

void TDbGridReportPrinter::Print(const std::string& ReportName, QPrinter& Printer) {
  Printer.setDocName("KEMU_Report");
  Printer.setPageOrientation(QPageLayout::Landscape);
  // The printable area in whole millimetres, as the device reports its size.
  const QRectF area = Printer.pageRect(QPrinter::Millimeter);
  // The millimetre size is truncated before it is multiplied by 10 to give tenths of a millimetre,
  // so a width of 277.4 mm becomes 2770.
  const TReportLayout layout =
      Layout(ReportName, static_cast<std::int32_t>(area.width()) * 10, static_cast<std::int32_t>(area.height()) * 10,
             platform::DateToStr(platform::Date()));
  RenderReport(layout, Printer);
}

}  // namespace kemu
