#pragma once
// Prints the rows of a task list grid as a paged landscape report (job
// "KEMU_Report"): the grid's shown columns share the printable width by
// their screen widths; the dataset is read from its first row with its
// controls disabled and is left on its first row with controls enabled,
// also when reading fails. The layout is made before the print job starts,
// so a grid that cannot be printed raises before anything is printed.
// Thread rule: the GUI thread.
#include <string>
#include <vector>

#include "user/printing/ListReportLayout.h"

class QPrinter;

namespace qxl {
class TDataSet;
}

namespace kemu {

class TTessikDbGrid;

class TDbGridReportPrinter {
public:
  // The grid's dataset and shown columns; the grid is not owned.
  explicit TDbGridReportPrinter(TTessikDbGrid& Grid);
  // The rows of DataSet (not owned, nothing for none) in the columns of
  // Fields, titled and sized by Columns.
  TDbGridReportPrinter(qxl::TDataSet* DataSet, std::vector<TReportColumn> Columns, std::vector<std::string> Fields)
      : FDataSet(DataSet), FColumns(std::move(Columns)), FFields(std::move(Fields)) {}

  // The report of the grid's rows on pages of PageWidth x PageHeight tenths
  // of a millimetre, dated Today.
  TReportLayout Layout(const std::string& ReportName, std::int32_t PageWidth, std::int32_t PageHeight,
                       const std::string& Today);
  // Sets the printer's job title and landscape, lays the report out on its
  // printable area and prints it. Printer errors raise after the dataset is back.
  void Print(const std::string& ReportName, QPrinter& Printer);

private:
  qxl::TDataSet* FDataSet;
  std::vector<TReportColumn> FColumns;
  std::vector<std::string> FFields;
};

}  // namespace kemu
