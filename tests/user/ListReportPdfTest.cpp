// The list report printed to a PDF file through the same code as to a
// printer: the texts in order, the job title, landscape pages. Page images
// are left in the working folder (list-report-N.png) for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "tests/user/ReportFixture.h"
#include "user/printing/DbGridReportPrinter.h"

using namespace qxl;

namespace {

// Runs a tool and returns its standard output. A tool that does not finish within sixty seconds,
// or that exits non-zero, fails the test through these expectations. Whatever output was read is
// still returned, so the caller's own checks report on that text.
QString RunTool(const QString& Tool, const QStringList& Arguments) {
  QProcess process;
  process.start(Tool, Arguments);
  EXPECT_TRUE(process.waitForFinished(60000)) << Tool.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << Tool.toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(ListReportPdf, TextsTitleAndLandscapePages) {
  // The poppler tools are looked up on the search path; if any one is missing, the test is skipped
  // rather than failed.
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  if (pdftotext.isEmpty() || pdfinfo.isEmpty() || pdftoppm.isEmpty())
    GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo, pdftoppm) are not installed";
  // Sixty rows in three columns that are 60, 180 and 100 wide; the page count check below expects
  // them to fill two pages.
  test::TGridFixture f(
      60, {{"Id", "Number", 60, true, false}, {"Name", "Name", 180, true, false}, {"Born", "Born", 100, true, false}});
  TScratchDir dir;
  const QString file = QString::fromStdString(dir.File("report.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  printer.setPageSize(QPageSize(QPageSize::A4));
  kemu::TDbGridReportPrinter(f.Grid).Print("Own Tasks", printer);

  const QString text = RunTool(pdftotext, {"-layout", file, "-"});
  ASSERT_TRUE(text.contains("KEMU Report: Own Tasks")) << text.toStdString();
  EXPECT_TRUE(text.contains("Number")) << text.toStdString();
  EXPECT_TRUE(text.contains("Born"));
  qsizetype at = 0;
  for (int id = 1; id <= 60; ++id) {
    // Each search starts where the previous row was found, so the rows must appear in ascending
    // order. The trailing blank keeps "P1" from matching the start of "P10".
    const qsizetype next = text.indexOf(QString("P%1 ").arg(id), at);
    ASSERT_GE(next, 0) << "row " << id << " missing or out of order";
    at = next;
  }
  // The page numbers; the text tool may close up the blanks of "- 1 -".
  EXPECT_TRUE(text.contains(QRegularExpression("-\\s*1\\s*-"))) << text.right(200).toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("-\\s*2\\s*-")));

  const QString info = RunTool(pdfinfo, {file});
  EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+KEMU_Report"))) << info.toStdString();
  const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+)").match(info);
  ASSERT_TRUE(size.hasMatch()) << info.toStdString();
  // A page wider than it is tall shows that the report printed in landscape.
  EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());
  const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(info);
  EXPECT_EQ(pages.captured(1).toInt(), 2);

  // The images go to the current working folder, not the scratch folder, so they stay for a person
  // to look at. pdftoppm adds "-1.png", "-2.png" and so on at 60 dpi, and only the first page's
  // image is checked.
  const QString images = QDir::current().filePath("list-report");
  RunTool(pdftoppm, {"-png", "-r", "60", file, images});
  EXPECT_TRUE(QFile::exists(images + "-1.png"));
}

}  // namespace
