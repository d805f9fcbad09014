// The sheet printed to a PDF file and read back with the PDF tools; the
// page is also turned into a PNG for the developer to look at.
#include <gtest/gtest.h>

#include <optional>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

#include "gui/PrintTarget.h"
#include "gui/TaskSheet.h"
#include "platform/DateTime.h"
#include "platform/DateTimeText.h"
#include "tests/gui/TaskSheetTestData.h"
#include "tests/gui/TestOutput.h"

using namespace gui;
using namespace gui::test;

namespace {

// The tool's output, or nothing when it is not installed.
std::optional<QString> RunTool(const QString& Tool, const QStringList& Arguments) {
  // findExecutable searches the PATH; an empty result means the tool is missing and the caller
  // skips.
  const QString Path = QStandardPaths::findExecutable(Tool);
  if (Path.isEmpty()) return std::nullopt;
  QProcess P;
  P.start(Path, Arguments);
  // Up to a minute. A timeout or non-zero exit is recorded as a failure, but the output is still
  // returned.
  EXPECT_TRUE(P.waitForFinished(60000)) << Tool.toStdString();
  EXPECT_EQ(P.exitCode(), 0) << Tool.toStdString() << ": " << P.readAllStandardError().toStdString();
  return QString::fromUtf8(P.readAllStandardOutput());
}

QString PrintSheet(const TTaskSheetData& Data, const QString& Name) {
  const QString Pdf = TestOutputDir() + "/" + Name;
  // Removed first, so a PDF left from an earlier run cannot satisfy the checks.
  QFile::remove(Pdf);
  std::unique_ptr<TPrintTarget> Target = TPrintTarget::PdfFile(Pdf);
  TTaskSheet::Print(Data, *Target);
  return Pdf;
}

// Each needle found after the one before.
void ExpectInOrder(const QString& Text, const QStringList& Needles) {
  // From moves past each match, so needles must appear in order without overlapping. A missing
  // needle leaves From where it was, so the later ones are still checked.
  qsizetype From = 0;
  for (const QString& N : Needles) {
    const qsizetype At = Text.indexOf(N, From);
    EXPECT_GE(At, 0) << "missing or out of order: " << N.toStdString() << "\n" << Text.toStdString();
    if (At >= 0) From = At + N.size();
  }
}

TEST(TaskSheetPdf, PrintedSheetReadsBack) {
  QTextDocument Description;
  SampleDescription(Description);
  TTaskSheetData D = SampleTask(&Description);
  // Three repeats make the subject longer than its column.
  D.Subject.Text = QString("Printer jams and the subject goes on and on ").repeated(3);
  const QString Pdf = PrintSheet(D, "task_sheet.pdf");
  // -layout keeps the columns, so labels stay next to their values in the text.
  const auto Text = RunTool("pdftotext", {"-layout", Pdf, "-"});
  if (!Text) GTEST_SKIP() << "pdftotext is not installed; the printed sheet was not checked";
  // The header date is today's, formatted by the same DateToStr.
  const QString Today = QString::fromStdString(platform::DateToStr(platform::Date()));
  ExpectInOrder(*Text, {"KEMU: Acme Ltd",
                        Today,
                        "Subject:",
                        "Printer jams",
                        "...",
                        "No.:",
                        "42",
                        "Client:",
                        "Acme Ltd",
                        "Author:",
                        "Dave",
                        "Category:",
                        "Hardware",
                        "Registered:",
                        "Mon 02.03.2026",
                        "Responsible:",
                        "Carol",
                        "Target:",
                        "-",
                        "Priority:",
                        "High",
                        "State:",
                        "Open",
                        "Finished:",
                        "-",
                        "Paper tray two jams after ten sheets.",
                        "Replace the roller."});
  // "on and on Printer" occurs only where one repeat joins the next. Its absence, with the "..."
  // above, shows the subject was cut inside its first repeat.
  EXPECT_FALSE(Text->contains("on and on Printer")) << "the long subject was not cut";

  const auto Info = RunTool("pdfinfo", {Pdf});
  if (!Info) GTEST_SKIP() << "pdfinfo is not installed; the document title was not checked";
  // The title carries the task number, and the sheet fits on one page.
  EXPECT_TRUE(Info->contains(QRegularExpression("Title: +KEMU Print Out 42\n"))) << Info->toStdString();
  EXPECT_TRUE(Info->contains(QRegularExpression("Pages: +1\n"))) << Info->toStdString();

  // 80 dpi, one file named task_sheet.png in the output folder.
  const auto Png = RunTool("pdftoppm", {"-png", "-r", "80", "-singlefile", Pdf, TestOutputDir() + "/task_sheet"});
  if (!Png) GTEST_SKIP() << "pdftoppm is not installed; no picture of the sheet was made";
  EXPECT_TRUE(QFile::exists(TestOutputDir() + "/task_sheet.png"));
}

TEST(TaskSheetPdf, NewTaskPrintsDashAsNumber) {
  // No description document; the number is "-", client index 0 and an empty subject, as a task not
  // yet saved.
  TTaskSheetData D = SampleTask(nullptr);
  D.Id.Text = "-";
  D.ClientIndex = 0;
  D.Subject.Text.clear();
  const QString Pdf = PrintSheet(D, "task_sheet_new.pdf");
  const auto Info = RunTool("pdfinfo", {Pdf});
  if (!Info) GTEST_SKIP() << "pdfinfo is not installed; the document title was not checked";
  // The dash is used in the title where the number goes.
  EXPECT_TRUE(Info->contains(QRegularExpression("Title: +KEMU Print Out -\n"))) << Info->toStdString();
  const auto Text = RunTool("pdftotext", {"-layout", Pdf, "-"});
  if (!Text) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_TRUE(Text->contains("KEMU Print Out")) << Text->toStdString();
}

}  // namespace
