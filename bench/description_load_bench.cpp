// Loading a task whose description is about 5 MB of rich text into the task
// editor's logic with the memo editor widget, as the program opens it: the
// row, the lookups and the description read and laid out in a shown window
// (offscreen). One figure per phase: the load itself; the load with the
// events that follow it handled (the first paint of the text); and the load
// with the event loop run until the whole text is laid out, whose counter
// longest_pass_ms is the longest the window stood still after the load. The
// target is under a second for the load. QXL_DESCRIPTION_BENCH_KB sets another size
// (a smaller one for a run under a profiler that counts instructions).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Common/TaskSchema.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/ExceptionGuard.h"
#include "gui/ScriptedPrompts.h"
#include "gui/WaitCursor.h"
#include "gui/memo/MemoEditor.h"
#include "gui/memo/MemoStore.h"
#include "gui/memo/MemoTextEdit.h"
#include "gui/richtext/RtfWriter.h"
#include "tools/LookupList.h"
#include "user/logic/DetailLogic.h"

namespace {

using namespace kemu;

// A description of Bytes of RTF or more: paragraphs of plain text with a
// bold and an italic run each, as a long pasted log with marks looks.
std::string LongDescription(std::size_t Bytes)
{
  QTextDocument Document;
  QTextCursor Cursor(&Document);
  QTextCharFormat Plain, Bold, Italic;
  Bold.setFontWeight(QFont::Bold);
  Italic.setFontItalic(true);
  std::string Rtf;
  for (int Block = 0; Rtf.size() < Bytes; ++Block) {
    for (int i = 0; i < 2000; ++i) {
      Cursor.insertText("Step " + QString::number(Block * 2000 + i) + ": ", Bold);
      Cursor.insertText("the service answered after the second retry with the expected rows; ", Plain);
      Cursor.insertText("checked", Italic);
      Cursor.insertText(" and noted for the weekly report.", Plain);
      Cursor.insertBlock();
    }
    Rtf = gui::TRtfWriter::Write(Document);
  }
  return Rtf;
}

std::size_t DescriptionBytes()
{
  const char* Kb = std::getenv("QXL_DESCRIPTION_BENCH_KB");
  return Kb ? std::strtoull(Kb, nullptr, 10) * 1024 : 5 * 1024 * 1024;
}

struct TBenchDatabase {
  TBenchDatabase()
  {
    qxl::RegisterSQLExpressions();
    MakeTaskDatabase(File);
    Db.SetDatabaseName(TaskDatabaseName);
    Db.SetDatabaseFileName(File);
    Db.Password = TaskDatabasePassword;
    Db.SilentMode = true;
    Db.Open();
    Description = LongDescription(DescriptionBytes());
    gui::TMemoStore Store;
    const std::uint32_t Memo = Store.InsertRecord();
    Store.Write(Memo, Description);
    qxl::TQXLQuery Query;
    Query.SetDatabaseName(TaskDatabaseName);
    Query.SetSQL({"INSERT INTO TaskList(UpdateCounter, Subject, Author_Id, Memo_Id) VALUES (0, 'long', 0, " +
                  std::to_string(Memo) + ")"});
    Query.ExecSQL();
    Query.SetSQL({"SELECT MAX(Id) FROM TaskList"});
    Query.Open();
    TaskId = Query.Fields(0).AsInteger();
  }
  ~TBenchDatabase()
  {
    Db.Close();
    qxl::UnregisterSQLExpressions();
    std::filesystem::remove_all(Dir);
  }

  qxl::TQXLEngineScope Engine;
  std::string Dir = std::filesystem::temp_directory_path() / ("kemu_description_bench_" + std::to_string(::getpid()));
  std::string File = (std::filesystem::create_directories(Dir), Dir + "/KEMU.qxl");
  qxl::TQXLDatabase Db;
  std::string Description;
  std::int32_t TaskId = 0;
};

struct TEditorParts : TDetailView {
  void ViewChanged() override {}
  void CounterChecked() override {}
  void NewTaskShown() override {}
  void DescriptionMissing(const std::string&) override {}
  void DescriptionNotice(const std::string&) override {}
  gui::TScriptedPrompts Prompts;
  gui::TExceptionGuard Guard{nullptr};
  gui::TNoWaitCursor Wait;
  TLookupList Client{TaskDatabaseName, ClientLookup()};
  TLookupList Category{TaskDatabaseName, OptionsLookups()[0]}, Priority{TaskDatabaseName, OptionsLookups()[1]},
      Responsible{TaskDatabaseName, OptionsLookups()[2]}, State{TaskDatabaseName, OptionsLookups()[3]};
  gui::TfrmEditor Editor{Prompts, Guard};
  TDetailLogic Logic{TaskDatabaseName, {Client, Category, Priority, Responsible, State, Editor, Prompts, Wait}, *this};
};

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration Span) { return std::chrono::duration<double, std::milli>(Span).count(); }

// What follows the load in a phase.
enum class TAfterLoad { Nothing, Events, WholeLayout };

// Runs the event loop until the text's last paragraph is laid out (or a
// minute has passed); the longest single pass of the loop.
double LayOutTheRest(const gui::TfrmEditor& Editor)
{
  double Longest = 0;
  const TClock::time_point Until = TClock::now() + std::chrono::minutes(1);
  while (Editor.Editor()->document()->lastBlock().layout()->lineCount() == 0 && TClock::now() < Until) {
    const TClock::time_point Start = TClock::now();
    QApplication::processEvents();
    Longest = std::max(Longest, Milliseconds(TClock::now() - Start));
  }
  return Longest;
}

void LoadTask(benchmark::State& State, TAfterLoad After)
{
  TBenchDatabase Db;
  TEditorParts Parts;
  Parts.Editor.resize(800, 600);
  Parts.Editor.show();
  double Longest = 0;
  for (auto _ : State) {
    Parts.Logic.DataNew(false);
    QApplication::processEvents();
    if (!Parts.Logic.DataLoad(Db.TaskId)) State.SkipWithError("task not found");
    if (After == TAfterLoad::Events) QApplication::processEvents();
    if (After == TAfterLoad::WholeLayout) Longest = std::max(Longest, LayOutTheRest(Parts.Editor));
  }
  State.counters["rtf_MB"] = static_cast<double>(Db.Description.size()) / (1024.0 * 1024.0);
  if (After == TAfterLoad::WholeLayout) State.counters["longest_pass_ms"] = Longest;
}

void BM_LoadFiveMegabyteDescription(benchmark::State& State) { LoadTask(State, TAfterLoad::Nothing); }
void BM_LoadFiveMegabyteDescriptionAndPaint(benchmark::State& State) { LoadTask(State, TAfterLoad::Events); }
void BM_LoadFiveMegabyteDescriptionAndLayOutAll(benchmark::State& State) { LoadTask(State, TAfterLoad::WholeLayout); }

BENCHMARK(BM_LoadFiveMegabyteDescription)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadFiveMegabyteDescriptionAndPaint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadFiveMegabyteDescriptionAndLayOutAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
