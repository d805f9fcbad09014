// The user program without its windows, for two-process tests and for
// trying things out: the program's logic without widgets, its lookups and
// description as plain doubles on the database, scripted boxes, commands on
// stdin and what the program would show on stdout. Qt's GUI application (on
// the offscreen platform) is there for the fonts that printing and the
// description's document lay out with.
//
//   kemu_driver FILE USER [PASSWORD]
//
// Commands, one a line:
//   login | view own|new|all | list | load ID | reload | new | save | delete | close
//   set subject TEXT | set client|category|priority|responsible|state ID
//   set target DD.MM.YYYY | text TEXT | answer yes|no | input TEXT
//   print PDF | report PDF | gate FILE (waits for FILE) | gatesave FILE
//   (the next save of a stored task waits for FILE between its counter check
//   and its update) | show
//   settings (prints the user's settings: "settings autosave A reload R
//   lastclient L category C priority P responsible X state S wrap W worklist
//   ID,ID,...") | options KEY=VALUE ... (autosave, reload, lastclient,
//   category, priority, responsible, state: as the options box's OK, which
//   saves the settings) | wrap 0|1 | work add (the current task into the work
//   list) | hold TABLE (opens the table exclusively and keeps it, as another
//   program busy with it would) | release (lets it go) |
//   update (the list rebuilt, as F5) | column FIELD (each listed task's FIELD)
//   | clients (the client frames' items) | addclient (named by the next input)
//   | lockwait (prints "lockwait <ms>": how long a wait for another
//   program's lock may last before it is refused)
// Lines out: "ok <command>", "saved <id> <subject>", "task ...", "row ...", "hint ...", "box <kind>
// <text>" for each box and question, "error <text>" for an exception the
// program shows and goes on from, "fatal <text>" (exit code 3) for one that
// ends the program.
#include <QGuiApplication>
#include <QPrinter>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/ProgramEngine.h"
#include "Common/TaskSchema.h"
#include "engine/core/QXLLockWait.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/ExceptionGuard.h"
#include "gui/PrintTarget.h"
#include "gui/ScriptedPrompts.h"
#include "gui/WaitCursor.h"
#include "gui/memo/MemoDocument.h"
#include "platform/DateTimeText.h"
#include "tools/LookupList.h"
#include "tools/WorkerGate.h"
#include "user/logic/LoginLogic.h"
#include "user/logic/MainLogic.h"
#include "user/printing/DbGridReportPrinter.h"
#include "user/printing/DetailSheet.h"
#include "user/sql/QueryText.h"
#include "user/sql/SqlText.h"

namespace {

using namespace kemu;

// The views' panels: the driver has nothing to redraw, and its all-tasks
// filter is empty.
class TDriverPanels : public TOwnTasksPanel, public TAllTasksPanel {
public:
  void BeforeDisplay() override {}
  void AfterDisplay() override {}
  void WorkListChanged() override {}
  TAllTasksFilter ReadFilter() override { return {}; }
  void WriteSubject(const std::string&) override {}
};

class TDriver : public TDetailView, public TMainView, public TRecordListView {
public:
  TDriver(qxl::TQXLDatabase& Db, std::string UserName, std::string Password)
      : FUserName(std::move(UserName)),
        FPassword(std::move(Password)),
        FMain({Db, FList, FOwn, FUnassigned, FAll, FClient, FFilterClient, FPrompts}, *this, FChoicesStore) {
    FFilterClient.ItemReset(-1);
  }

  // False after a fatal exception.
  bool Run(const std::string& Line) {
    std::istringstream Words(Line);
    std::string Command;
    Words >> Command;
    std::string Rest;
    std::getline(Words >> std::ws, Rest);
    if (Command.empty()) return true;
    try {
      Execute(Command, Rest);
      FlushBoxes();
      std::printf("ok %s\n", Command.c_str());
    } catch (...) {
      const std::exception_ptr Error = std::current_exception();
      FMain.HandleException(Error);
      FlushBoxes();
      std::printf("%s %s\n", FMain.Terminated() ? "fatal" : "error", gui::ExceptionMessage(Error).c_str());
    }
    FlushBoxes();
    std::fflush(stdout);
    return !FMain.Terminated();
  }

  void ViewChanged() override {}
  void NewTaskShown() override {}
  // Its boxes are printed after the command: the step is done by then.
  void DescriptionMissing(const std::string& Text) override { FPrompts.Warning(Text); }
  void DescriptionNotice(const std::string& Text) override {
    if (!Text.empty()) std::printf("notice %s\n", Text.c_str());
  }
  std::optional<TLoginAnswer> AskLogin() override { return Login(); }
  void AssignCaptions(const std::map<int, std::string>&) override {}
  void ViewShown(TViewKind) override {}
  void CollectClose(TUserChoices& Choices) override { Choices.WordWrap = FWordWrap; }
  void SaveWindow() override {}
  void CloseWindow() override {}
  void ShowReadOnly(const std::string& Text) override { std::printf("readonly %s\n", Text.c_str()); }
  void StatusHint() override {}
  void ShowSelection(bool) override {}
  void RebuildRequested() override {}
  // The gate of "gatesave", once.
  void CounterChecked() override {
    if (FSaveGate.empty()) return;
    qxl::worker::PassGate(std::exchange(FSaveGate, std::string()));
  }

private:
  void Execute(const std::string& Command, const std::string& Arg) {
    if (ExecuteListCommand(Command, Arg)) return;
    if (Command == "login") {
      if (!FMain.StartUp()) throw platform::Exception("terminated");
      FWordWrap = FMain.Choices().WordWrap;
    } else if (Command == "view") {
      FMain.ShowView(Arg == "all" ? TViewKind::All : Arg == "new" ? TViewKind::Unassigned : TViewKind::Own);
    } else if (Command == "list") {
      ListRows();
    } else if (Command == "load") {
      const std::int32_t Id = std::stoi(Arg);
      if (!FList.Locate(Id)) FDetail.DataLoad(Id);
      ShowTask();
    } else if (Command == "new") {
      FMain.DataNew();
    } else if (Command == "save") {
      const std::string Subject = FDetail.View().Subject;
      std::printf("saved %d %s\n", FMain.DataSave(), Subject.c_str());
      ShowTask();
    } else if (Command == "reload") {
      FMain.DataReload();
      ShowTask();
    } else if (Command == "delete") {
      FMain.DataDelete();
    } else if (Command == "set") {
      Set(Arg);
    } else if (Command == "text") {
      FDescription.Type(Arg);
    } else if (Command == "answer") {
      FPrompts.Answers.push_back(Arg == "yes");
    } else if (Command == "input") {
      FPrompts.Texts.push_back(Arg);
    } else if (Command == "print") {
      gui::TTaskSheet::Print(DetailSheetData(FDetail, Shown(), FMain.SheetLayout()),
                             *gui::TPrintTarget::PdfFile(QString::fromStdString(Arg)));
    } else if (Command == "report") {
      Report(Arg);
    } else if (Command == "gate") {
      qxl::worker::PassGate(Arg);
    } else if (Command == "gatesave") {
      FSaveGate = Arg;
    } else if (Command == "show") {
      ShowTask();
    } else if (Command == "lockwait") {
      std::printf("lockwait %u\n", qxl::LockWaitLimitMS());
    } else if (Command == "settings" || Command == "options" || Command == "wrap" || Command == "work") {
      SettingsCommand(Command, Arg);
    } else if (Command == "hold" || Command == "release") {
      HoldCommand(Command, Arg);
    } else if (Command == "close") {
      std::printf("closed %s\n", FMain.CloseQuery() ? "yes" : "no");
    } else {
      throw platform::Exception("unknown command " + Command);
    }
  }

  // A table this program keeps to itself until it lets it go.
  void HoldCommand(const std::string& Command, const std::string& Table) {
    FHeld.reset();
    if (Command == "release") return;
    auto Held = std::make_unique<qxl::TQXLTable>();
    Held->SetDatabaseName(TaskDatabaseName);
    Held->SetTableName(Table);
    Held->SetExclusive(true);
    Held->Open();
    FHeld = std::move(Held);
  }

  // The user's settings: one user logged on in two programs.
  void SettingsCommand(const std::string& Command, const std::string& Arg) {
    if (Command == "settings") return PrintSettings();
    if (Command == "wrap") {
      FWordWrap = Arg == "1";
      return;
    }
    if (Command == "work" && Arg == "add") return FOwn.AddCurrent();
    if (Command == "options") return SetOptions(Arg);
    throw platform::Exception("unknown settings command " + Command + " " + Arg);
  }

  void SetOptions(const std::string& Arg) {
    TOptionsValues O = FMain.Choices().Options;
    const std::map<std::string, bool*> Flags = {
        {"autosave", &O.AutoSave}, {"reload", &O.ReloadOnActivate}, {"lastclient", &O.LastSavedClient}};
    const std::map<std::string, std::int32_t*> Items = {{"category", &O.CategoryItemId},
                                                        {"priority", &O.PriorityItemId},
                                                        {"responsible", &O.ResponsibleItemId},
                                                        {"state", &O.StateItemId}};
    std::istringstream Words(Arg);
    for (std::string Pair; Words >> Pair;) {
      const std::size_t Is = Pair.find('=');
      const std::string Key = Pair.substr(0, Is), Value = Is == std::string::npos ? "" : Pair.substr(Is + 1);
      if (const auto Flag = Flags.find(Key); Flag != Flags.end())
        *Flag->second = Value == "1";
      else if (const auto Item = Items.find(Key); Item != Items.end())
        *Item->second = std::stoi(Value);
      else
        throw platform::Exception("unknown option " + Key);
    }
    FMain.SetOptions(O);
  }

  void PrintSettings() {
    const TUserChoices& C = FMain.Choices();
    const TOptionsValues& O = C.Options;
    std::string Ids;
    for (std::int32_t Id : FOwn.StoreWorkList()) Ids += (Ids.empty() ? "" : ",") + std::to_string(Id);
    std::printf(
        "settings autosave %d reload %d lastclient %d category %d priority %d responsible %d state %d "
        "wrap %d worklist %s\n",
        O.AutoSave, O.ReloadOnActivate, O.LastSavedClient, O.CategoryItemId, O.PriorityItemId, O.ResponsibleItemId,
        O.StateItemId, FWordWrap ? 1 : 0, Ids.c_str());
  }

  std::optional<TLoginAnswer> Login() {
    qxl::TQXLQuery Query;
    Query.SetDatabaseName(TaskDatabaseName);
    SetQueryLines(Query, {"SELECT Id FROM Users WHERE Name = " + QuotedStr(FUserName)});
    Query.Open();
    if (Query.Eof()) return std::nullopt;
    const std::int32_t Id = Query.Fields(0).AsInteger();
    const std::optional<TLoginUser> User = TLoginLogic::ReadUser(Id);
    if (TLoginLogic::Check(User, FPassword) != TLoginCheck::Accepted) {
      FPrompts.Error("Invalid password!");
      return std::nullopt;
    }
    return TLoginAnswer{Id, FUserName, User->SettingId};
  }

  void Set(const std::string& Arg) {
    std::istringstream Words(Arg);
    std::string Field, Value;
    Words >> Field;
    std::getline(Words >> std::ws, Value);
    if (Field == "subject") return FDetail.SetSubject(Value);
    if (Field == "target") return FDetail.SetTargetDate(platform::StrToDate(Value), true);
    TLookupList* Frame = Field == "client"        ? &FClient
                         : Field == "category"    ? &FCategory
                         : Field == "priority"    ? &FPriority
                         : Field == "responsible" ? &FResponsible
                         : Field == "state"       ? &FState
                                                  : nullptr;
    if (!Frame) throw platform::Exception("unknown field " + Field);
    if (!Frame->Pick(std::stoi(Value))) throw platform::Exception("no item " + Value);
    if (Frame == &FCategory) FDetail.CategoryChanged();
    if (Frame == &FState) FDetail.StateChanged();
  }

  void ListRows() {
    FList.PrintReport([this] {
      qxl::TQXLQuery& Q = FList.Query();
      for (Q.First(); !Q.Eof(); Q.Next())
        std::printf("row %d %s\n", Q.FieldByName("Id").AsInteger(), Q.FieldByName("Subject").AsString().c_str());
    });
    std::printf("hint %s\n", FList.HintInfo().c_str());
  }

  void Report(const std::string& File) {
    // The list's columns by their field names, of one width.
    std::vector<TReportColumn> Columns;
    for (const std::string& Field : FList.Columns()) Columns.push_back({Field, 100});
    FMain.PrintReport([&](TOverviewLogic&) {
      FList.PrintReport([&] {
        QPrinter Printer(QPrinter::HighResolution);
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(QString::fromStdString(File));
        TDbGridReportPrinter(&FList.Query(), Columns, FList.Columns()).Print(ReportName(), Printer);
      });
    });
  }

  std::string ReportName() const {
    switch (FMain.CurrentView().value_or(TViewKind::Own)) {
      case TViewKind::Own: return FUserName;
      case TViewKind::Unassigned: return " New";
      case TViewKind::All: break;
    }
    return "All";
  }

  void ShowTask() {
    const TDetailFields& V = FDetail.View();
    std::printf("task %d counter %d modified %d subject %s\n", FDetail.TaskListId(), FDetail.UpdateCounter(),
                FDetail.DataModified() ? 1 : 0, V.Subject.c_str());
    std::printf("text %s\n", FDescription.PlainText().c_str());
  }

  TDetailShown Shown() {
    return {.Client = FClient.ShownText(),
            .Category = FCategory.ShownText(),
            .Priority = FPriority.ShownText(),
            .Responsible = FResponsible.ShownText(),
            .State = FState.ShownText(),
            .ClientIndex = FClient.ItemIndex(),
            .ClientOverlay = FClient.OverlayShown(),
            .Description = &FDescription.Document()};
  }

  // What another program changed in the lookups, as this one lists it: the
  // list rebuilt, a column of it, the client frames and their rebuild.
  bool ExecuteListCommand(const std::string& Command, const std::string& Arg) {
    if (Command == "update") {
      FMain.UpdateList();
    } else if (Command == "column") {
      FList.PrintReport([&] {
        qxl::TQXLQuery& Q = FList.Query();
        for (Q.First(); !Q.Eof(); Q.Next())
          std::printf("cell %d %s\n", Q.FieldByName("Id").AsInteger(), Q.FieldByName(Arg).AsString().c_str());
      });
    } else if (Command == "clients") {
      for (const auto& [Name, Frame] : {std::pair{"client", &FClient}, std::pair{"filter", &FFilterClient}})
        for (const TLookupList::TItem& Item : Frame->Items()) std::printf("%s %s\n", Name, Item.Text.c_str());
    } else if (Command == "addclient") {
      FMain.AddClient("Client");
    } else {
      return false;
    }
    return true;
  }

  void FlushBoxes() {
    for (; FBoxesShown < FPrompts.Log.size(); ++FBoxesShown) std::printf("box %s\n", FPrompts.Log[FBoxesShown].c_str());
  }

  std::string FUserName, FPassword;
  gui::TScriptedPrompts FPrompts;
  gui::TNoWaitCursor FWait;
  TLookupList FClient{TaskDatabaseName, ClientLookup()}, FCategory{TaskDatabaseName, OptionsLookups()[0]},
      FPriority{TaskDatabaseName, OptionsLookups()[1]}, FResponsible{TaskDatabaseName, OptionsLookups()[2]},
      FState{TaskDatabaseName, OptionsLookups()[3]}, FFilterClient{TaskDatabaseName, ClientLookup(), true};
  gui::TMemoDocument FDescription;
  bool FWordWrap = false;
  TDetailParts FParts{FClient, FCategory, FPriority, FResponsible, FState, FDescription, FPrompts, FWait};
  std::string FSaveGate;
  TDetailLogic FDetail{TaskDatabaseName, FParts, *this};
  TRecordListLogic FList{TaskDatabaseName, FDetail, FPrompts, FWait, *this};
  TDriverPanels FPanels;
  TOwnTasksView FOwn{FList, FPanels};
  TUnassignedView FUnassigned{FList, FPanels};
  TAllTasksView FAll{FList, FPanels};
  TUserSettingChoices FChoicesStore;
  TMainLogic FMain;
  std::size_t FBoxesShown = 0;
  std::unique_ptr<qxl::TQXLTable> FHeld;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kemu_driver FILE USER [PASSWORD]\n");
    return 2;
  }
  std::vector<char*> QtArgs{argv[0], const_cast<char*>("-platform"), const_cast<char*>("offscreen")};
  int QtArgc = static_cast<int>(QtArgs.size());
  QGuiApplication App(QtArgc, QtArgs.data());
  // Started as the user program is, its lock waits given up as soon.
  const TProgramEngine Engine;
  int Code = 0;
  {
    qxl::TQXLDatabase Db;
    Db.SetDatabaseName(TaskDatabaseName);
    Db.SetDatabaseFileName(argv[1]);
    Db.Password = kemu::TaskDatabasePassword;
    Db.MultiUser = true;
    Db.SilentMode = true;
    try {
      Db.Open();
    } catch (const std::exception& E) {
      std::printf("fatal %s\n", E.what());
      return 3;
    }
    // Its lookup lists open their tables: a file that lacks one (a repair
    // left it out) ends the driver as the program's start would end.
    std::optional<TDriver> Driver;
    try {
      Driver.emplace(Db, argv[2], argc > 3 ? argv[3] : "");
    } catch (const std::exception& E) {
      std::printf("fatal %s\n", E.what());
      return 3;
    }
    for (std::string Line; std::getline(std::cin, Line);)
      if (!Driver->Run(Line)) {
        Code = 3;
        break;
      }
  }
  return Code;
}
