// Every table KEMU reads, held by another program (the headless driver) at
// each step of a session through the main window offscreen, and let go after
// that step; then the person goes on. The session starts from a settings
// record the test wrote (options, a work list, the three views' column
// layouts) and goes through the log-on, the list's reads, a click on another
// task, Reload, a changed task's save, "Add new client", a click beside a
// typed new task, a new task's save, a work-list edit, the options box and
// the close. After each step: KEMU still runs (or ended where the person chose
// to), every task in the file is in the all view, a step shows at most one box
// besides the questions it asks anyway, a read refused is said (a new task
// reads its lists again quietly), and no box says the opposite of what
// happened. At the end the file holds what the person did and nothing else:
// the tasks' other fields and descriptions as they were, the settings record
// byte for byte as the person left it.
//
// A held table proves something only where the step reads it: each step's
// waits for a lock are counted on the clock seam, and a step listed below as
// not reading a table must not wait for it, every other must.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <set>
#include <utility>

#include "engine/datasets/base/Field.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/memo/MemoStore.h"
#include "tests/support/SweepSpread.h"
#include "tests/user/HeldTableWindow.h"
#include "tests/user/SettingsRecordBytes.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/forms/FormOptions.h"
#include "user/forms/FormOverviews.h"
#include "user/logic/LoginLogic.h"
#include "user/logic/RecordListLogic.h"
#include "user/settings/UserSetting.h"
#include "user/sql/SqlText.h"
#include "user/sql/TaskListSql.h"

using namespace kemu;

namespace {

using kemu::testing::TRecordBytes;

enum class TStep {
  Build,
  LogOn,
  F5,
  ViewSwitch,
  Activation,
  NewTask,
  Save,
  ClickOther,
  Reload,
  ChangedSave,
  AddClient,
  ClickBeside,
  WorkListEdit,
  Options,
  Close
};

const char* StepName(TStep Step) {
  static const char* const Names[] = {"Build",     "LogOn",       "F5",           "ViewSwitch", "Activation",
                                      "NewTask",   "Save",        "ClickOther",   "Reload",     "ChangedSave",
                                      "AddClient", "ClickBeside", "WorkListEdit", "Options",    "Close"};
  return Names[static_cast<int>(Step)];
}

const std::vector<const char*> Tables = {"AppInternals", "AppTexts",   "Users",      "Memos", "TaskList",
                                         "Clients",      "Categories", "Priorities", "States"};
const std::vector<TStep> Steps = {TStep::Build,        TStep::LogOn,       TStep::F5,        TStep::ViewSwitch,
                                  TStep::Activation,   TStep::NewTask,     TStep::Save,      TStep::ClickOther,
                                  TStep::Reload,       TStep::ChangedSave, TStep::AddClient, TStep::ClickBeside,
                                  TStep::WorkListEdit, TStep::Options,     TStep::Close};

// The (table, step) pairs where the step does not wait for the table: it
// reads nothing of it there. A hold at such a step proves only that it does
// no harm, so these pairs are held together in one run per table and are
// not counted as covered; every other pair gets a run of its own, where the
// step must wait for the table. The changed save changes the subject alone:
// it leaves the description as it is and finds the task again without
// reading it.
const std::map<std::string, std::set<TStep>>& NotReadAt() {
  using enum TStep;
  static const std::set<TStep> AllButLogOn = {Build,       F5,           ViewSwitch, Activation,  NewTask,
                                              Save,        ClickOther,   Reload,     ChangedSave, AddClient,
                                              ClickBeside, WorkListEdit, Options,    Close};
  static const std::map<std::string, std::set<TStep>> Pairs = {
      {"AppInternals", AllButLogOn},
      {"AppTexts", AllButLogOn},
      {"Users", {Build, NewTask, AddClient, WorkListEdit, Close}},
      {"Memos", {Build, ViewSwitch, Activation, NewTask, ChangedSave, AddClient, WorkListEdit}},
      {"TaskList", {Build, NewTask, AddClient, WorkListEdit, Options, Close}},
      {"Clients", {Build, NewTask, ClickOther, Reload, WorkListEdit, Options, Close}},
      {"Categories", {Build, NewTask, ClickOther, Reload, AddClient, WorkListEdit, Close}},
      {"Priorities", {Build, NewTask, ClickOther, Reload, AddClient, WorkListEdit, Close}},
      {"States", {Build, NewTask, ClickOther, Reload, AddClient, WorkListEdit, Close}},
  };
  return Pairs;
}

bool ReadAt(const std::string& Table, TStep Step) {
  const auto Listed = NotReadAt().find(Table);
  return Listed == NotReadAt().end() || !Listed->second.contains(Step);
}

// One run: a table and the steps it is held at, one by one.
struct THolds {
  const char* Table;
  std::set<TStep> At;
};

// Under the sanitizers' spread, the pairs read at their step that still meet
// every step and every table: for each step the table that has the fewest
// pairs so far, then one for each table that none met.
std::set<std::pair<std::string, TStep>> SpreadPairs() {
  std::map<std::string, int> Taken;
  std::set<std::pair<std::string, TStep>> Pairs;
  for (TStep Step : Steps) {
    const char* Fewest = nullptr;
    for (const char* Table : Tables)
      if (ReadAt(Table, Step) && (Fewest == nullptr || Taken[Table] < Taken[Fewest])) Fewest = Table;
    if (Fewest == nullptr) continue;
    ++Taken[Fewest];
    Pairs.insert({Fewest, Step});
  }
  for (const char* Table : Tables)
    for (TStep Step : Steps)
      if (Taken[Table] == 0 && ReadAt(Table, Step)) {
        ++Taken[Table];
        Pairs.insert({Table, Step});
      }
  return Pairs;
}

// A run of its own for each pair read at its step (under the spread, those
// it takes), one for the rest of each table.
std::vector<THolds> Runs() {
  const bool Spread = qxl::testsupport::SweepSpread();
  const std::set<std::pair<std::string, TStep>> Taken = Spread ? SpreadPairs() : decltype(Taken){};
  std::vector<THolds> All;
  for (const char* Table : Tables) {
    THolds Unread{Table, {}};
    for (TStep Step : Steps) {
      if (!ReadAt(Table, Step))
        Unread.At.insert(Step);
      else if (!Spread || Taken.contains({Table, Step}))
        All.push_back({Table, {Step}});
    }
    if (!Unread.At.empty()) All.push_back(Unread);
  }
  return All;
}

void PrintTo(const THolds& Run, std::ostream* Out) {
  *Out << Run.Table << " held at";
  for (TStep Step : Run.At) *Out << " " << StepName(Step);
}

std::string RunName(const THolds& Run) {
  return std::string(Run.Table) + "_" + (Run.At.size() == 1 ? StepName(*Run.At.begin()) : "WhereNotRead");
}

// The system clock, its sleeps counted: a wait for a lock beside a program
// at rest shows here.
class TCountingClock : public platform::Clock {
public:
  void Sleep(std::uint32_t ms) override {
    ++FSleeps;
    platform::SystemClock().Sleep(ms);
  }
  std::uint32_t GetTickCount() override { return platform::SystemClock().GetTickCount(); }
  std::uint64_t Sleeps() const { return FSleeps; }

private:
  std::atomic<std::uint64_t> FSleeps{0};
};

constexpr const char* MadeAtTheStep = "Made at the step";
constexpr const char* ChangedAtTheStep = "Changed at the step";
constexpr const char* MadeBeside = "Made beside the click";
constexpr const char* MadeAfter = "Made after the step";
constexpr const char* ChangedAfter = "Changed after the step";
constexpr const char* ClientAtTheStep = "Client at the step";
constexpr const char* SaveChangesLine = "confirm Save changes?";

bool Says(const std::vector<std::string>& Shown, const std::string& Words) {
  return std::any_of(Shown.begin(), Shown.end(),
                     [&](const std::string& Line) { return Line.find(Words) != std::string::npos; });
}
// A box that tells of something not done: an error or a warning.
bool SaysFailure(const std::vector<std::string>& Shown) {
  return std::any_of(Shown.begin(), Shown.end(), [](const std::string& Line) {
    return Line.starts_with("error ") || Line.starts_with("warning ");
  });
}

class HeldTableSweep : public kemu::testing::HeldTableWindow, public ::testing::WithParamInterface<THolds> {
protected:
  HeldTableSweep() {
    Descriptions = StoredDescriptions();
    Lookups = Rows(SeedTaskFields + std::to_string(SeedTasks));
    SettingId = Count("SELECT Setting_Id FROM Users WHERE Id = 1");
    PickOwnTasks();
    kemu::testing::WriteMemoBytes("Db", SettingId, Record(false, WorkListSeed));
    EXPECT_EQ(kemu::testing::ReadMemoBytes("Db", SettingId), Record(false, WorkListSeed));
  }
  ~HeldTableSweep() override { TUserSetting::InstanceRelease(); }

  const char* Table() const { return GetParam().Table; }
  bool HeldAt(TStep Step) const { return GetParam().At.contains(Step); }

  // --- The file, read with SQL.

  // The rows of Sql, their columns joined by "|".
  std::vector<std::string> Rows(const std::string& Sql) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({Sql});
    Q.Open();
    std::vector<std::string> All;
    for (Q.First(); !Q.Eof(); Q.Next()) {
      std::string Row;
      for (int i = 0; i < Q.FieldCount(); ++i)
        Row += (i ? "|" : "") + (Q.Fields(i).IsNull() ? std::string("NULL") : Q.Fields(i).AsString());
      All.push_back(Row);
    }
    return All;
  }
  std::vector<std::int32_t> Ids(const std::string& Sql) {
    std::vector<std::int32_t> All;
    for (const std::string& Row : Rows(Sql)) All.push_back(std::stoi(Row));
    return All;
  }
  // Each task of the seed with the bytes of its description.
  std::vector<std::string> StoredDescriptions() {
    gui::TMemoStore Store;
    std::vector<std::string> All;
    for (const std::string& Row : Rows("SELECT Id, Memo_Id FROM TaskList WHERE Id <= " + std::to_string(SeedTasks))) {
      const std::string MemoId = Row.substr(Row.find('|') + 1);
      All.push_back(Row + "|" + (MemoId == "NULL" || MemoId == "0" ? "" : Store.Read(std::stoul(MemoId))));
    }
    return All;
  }
  std::int32_t Stored(const std::string& Subject) {
    return Count("SELECT COUNT(*) FROM TaskList WHERE Subject = '" + Subject + "'");
  }
  std::string SubjectOf(std::int32_t Id) {
    const std::vector<std::string> Found = Rows("SELECT Subject FROM TaskList WHERE Id = " + std::to_string(Id));
    return Found.empty() ? "" : Found[0];
  }
  std::int32_t ClientsNamed(const std::string& Name) {
    return Count("SELECT COUNT(*) FROM Clients WHERE Client = '" + Name + "'");
  }

  // --- The seed: the tasks the person works on and the settings record.

  // Three of the person's own open tasks: two in the work list, one to add.
  void PickOwnTasks() {
    const std::vector<std::int32_t> Own =
        Ids("SELECT Id FROM TaskList WHERE Responsible_Id = 1 AND Finished = NULL "
            "ORDER BY Id");
    ASSERT_GE(Own.size(), 3u);
    WorkListSeed = {Own[0], Own[1]};
    ToList = Own[2];
  }
  // Two seed tasks the all view shows, other than the one to add and the
  // one shown, whose
  // client is not the first one offered (a client frame that falls back to
  // it shows).
  void PickShownTasks() {
    const std::int32_t FirstClient = Ids("SELECT Id FROM Clients WHERE Extension = 1 ORDER BY Client ASC").at(0);
    std::vector<std::int32_t> Candidates;
    gui::TDataSetTableModel& Model = Main->RecordList().ListGrid().Model();
    Model.FetchAll();
    for (int Row = 0; Row < Model.rowCount(); ++Row) {
      const std::int32_t Id = IdAt(Model, Row);
      if (Id <= SeedTasks && Id != ToList && Id != Editing() &&
          Count("SELECT Client_Id FROM TaskList WHERE Id = " + std::to_string(Id)) != FirstClient)
        Candidates.push_back(Id);
    }
    ASSERT_GE(Candidates.size(), 2u);
    Clicked = Candidates[0];
    Beside = Candidates[1];
  }
  // A view's columns reversed, each with a width of its own and the title
  // the file's texts give it.
  std::vector<kemu::testing::TSeedColumn> Layout(std::uint32_t Width) {
    static const std::map<std::string, int> TitleIds = {
        {"Subject", 10201}, {"Client", 10202}, {"Category", 10203},   {"Priority", 10204},   {"Responsible", 10205},
        {"State", 10206},   {"Author", 10208}, {"Registered", 10209}, {"TargetDate", 10210}, {"Finished", 10212}};
    std::vector<kemu::testing::TSeedColumn> Columns;
    for (const std::string& Field : DefaultColumnFields()) {
      const std::vector<std::string> Title =
          Rows("SELECT Text FROM AppTexts WHERE Id = " + std::to_string(TitleIds.at(Field)));
      Columns.insert(Columns.begin(), {Field, Title.at(0), Width + 3 * static_cast<std::uint32_t>(Columns.size())});
    }
    return Columns;
  }
  // The record in the order the program writes its entries, with every
  // setting away from its default; LastClient and the work list are what
  // the person changes.
  TRecordBytes Record(bool LastClient, const std::vector<std::int32_t>& WorkList) {
    using R = TUserSettingRecord;
    kemu::testing::TRecordWriter W;
    W.Flag(R::tWordWrap, true).Flag(R::tReloadOnActivate, true).Flag(R::tAutoSave, false);
    W.Flag(R::tLastSavedClient, LastClient);
    // The last of each list offered; a state and a category that keep a new
    // task in the views.
    W.Number(R::tCategoryItemId, Count("SELECT MAX(Id) FROM Categories WHERE Extension > 0 AND Private = 0"));
    W.Number(R::tPriorityItemId, Count("SELECT MAX(Id) FROM Priorities WHERE Extension > 0"));
    W.Number(R::tResponsibleItemId, 1);
    W.Number(R::tStateItemId, Count("SELECT MAX(Id) FROM States WHERE Extension > 0 AND Extension < 100000"));
    W.Numbers(R::tWorkList, WorkList);
    W.Entry(R::tGridColsAssigned, kemu::testing::LayoutBytes(Layout(60)));
    W.Entry(R::tGridColsNotAssigned, kemu::testing::LayoutBytes(Layout(64)));
    W.Entry(R::tGridColsFilter, kemu::testing::LayoutBytes(Layout(68)));
    return W.Bytes();
  }
  TRecordBytes StoredRecord() { return kemu::testing::ReadMemoBytes("Db", SettingId); }
  // Compares two records, each entry shown apart.
  static void ExpectRecord(const TRecordBytes& Stored, const TRecordBytes& Expected, const std::string& Where) {
    EXPECT_EQ(kemu::testing::RecordEntries(Stored), kemu::testing::RecordEntries(Expected)) << Where;
  }

  // --- The window.

  // The task a row shows, known by its subject: the grid has no id column,
  // and the subjects of the file are each used once.
  std::int32_t IdAt(gui::TDataSetTableModel& Model, int Row) {
    const Variant Subject = Model.Value(Row, "Subject");
    const auto* Text = std::get_if<std::string>(&Subject.Value());
    if (!Text) return -1;
    const std::vector<std::int32_t> Found = Ids("SELECT Id FROM TaskList WHERE Subject = " + QuotedStr(*Text));
    return Found.size() == 1 ? Found[0] : -1;
  }
  // The grid's row that shows task Id, read whole first; -1 when none does.
  int RowOf(std::int32_t Id) {
    gui::TDataSetTableModel& Model = Main->RecordList().ListGrid().Model();
    Model.FetchAll();
    for (int Row = 0; Row < Model.rowCount(); ++Row)
      if (IdAt(Model, Row) == Id) return Row;
    return -1;
  }
  void ClickRow(int Row) {
    QTest::mouseClick(Main->RecordList().Grid().viewport(), Qt::LeftButton, {},
                      Main->RecordList().Grid().CellRect(1, Row).center());
  }
  std::int32_t Editing() { return Main->Detail().Logic().TaskListId(); }
  void TypeSubject(const std::string& Subject) {
    Main->Detail().tbSubject()->setFocus();
    Main->Detail().tbSubject()->selectAll();
    QTest::keyClicks(Main->Detail().tbSubject(), QString::fromStdString(Subject));
  }

  // --- The steps.

  // Runs Action with the table held, lets it go after it (or while the
  // log-on's question is up, as the person waits there); the boxes it
  // showed. Asked: the questions the step asks whatever is held, each once.
  std::vector<std::string> Held(TStep At, const std::function<void()>& Action,
                                const std::vector<std::string>& Asked = {}) {
    const std::size_t From = Prompts.Log.size();
    const bool Holding = HeldAt(At);
    if (Holding) Hold(Table());
    bool Released = !Holding;
    LetGo = [&] {
      if (!Released) Other.Do("release");
      Released = true;
    };
    Prompts.WhileShown = [&](const std::string& Line) {
      if (Line == kemu::testing::TryAgainLine) LetGo();
    };
    // The engine's retries run at once only while the table is held: a step
    // beside a process at rest waits as the program does, and must not wait.
    std::uint64_t Waits = 0;
    if (Holding) {
      platform::FakeClock Clock;
      const platform::ScopedClock UseClock(Clock);
      Action();
      Waits = Clock.SleepCount();
    } else {
      TCountingClock Clock;
      const platform::ScopedClock UseClock(Clock);
      Action();
      Waits = Clock.Sleeps();
    }
    Prompts.WhileShown = nullptr;
    LetGo = nullptr;
    if (!Released) Release();
    if (!Holding)
      EXPECT_EQ(Waits, 0u) << StepName(At) << " waited for a lock with nothing held";
    else if (ReadAt(Table(), At))
      EXPECT_GT(Waits, 0u) << StepName(At) << " did not read " << Table();
    else
      EXPECT_EQ(Waits, 0u) << StepName(At) << " read " << Table() << ", listed as not read there";
    std::vector<std::string> Shown(Prompts.Log.begin() + static_cast<std::ptrdiff_t>(From), Prompts.Log.end());
    CheckBoxes(At, Shown, Asked, Holding && Waits > 0);
    CheckTheViews(At, Shown);
    return Shown;
  }
  // At most one box besides the questions the step asks anyway; each of
  // those once, and no box of a fatal end.
  // Refused: the step waited for the held table; the person is told, but
  // for a new task, which reads its lists again quietly.
  void CheckBoxes(TStep At, std::vector<std::string> Shown, const std::vector<std::string>& Asked, bool Refused) {
    for (const std::string& Line : Asked) {
      EXPECT_EQ(std::count(Shown.begin(), Shown.end(), Line), 1)
          << StepName(At) << ": " << ::testing::PrintToString(Shown);
      std::erase(Shown, Line);
    }
    std::erase_if(Shown, [](const std::string& Line) { return Line.starts_with("input "); });
    EXPECT_LE(Shown.size(), 1u) << StepName(At) << ": " << ::testing::PrintToString(Shown);
    if (Refused && At != TStep::NewTask) {
      EXPECT_FALSE(Shown.empty()) << StepName(At) << " did not say that " << Table() << " was not read";
    }
    for (const std::string& Line : Shown) EXPECT_EQ(Line.find("closed after fatal"), std::string::npos) << Line;
    if (At != TStep::Close) {
      EXPECT_FALSE(Main->Logic().Terminated()) << StepName(At);
    }
  }
  // Every task of the file is in the all view; a list said not read shows
  // as such.
  void CheckTheViews(TStep At, const std::vector<std::string>& Shown) {
    EXPECT_EQ(InAllView(), Tasks()) << StepName(At);
    if (At == TStep::Build || At == TStep::Close) return;
    const bool NotRead = Hint() == ListNotReadHint;
    if (Says(Shown, "task list was not read")) {
      EXPECT_TRUE(NotRead) << StepName(At) << ": " << Hint();
    }
  }

  // The person saves what the editor holds once every table is free: no box.
  void SaveIfChanged() {
    if (!Main->Detail().Logic().DataModified()) return;
    const std::size_t From = Prompts.Log.size();
    SaveShown();
    EXPECT_EQ(Prompts.Log.size(), From) << ::testing::PrintToString(Prompts.Log);
  }
  // The all view with its list read, once every table is free: no box.
  void ShowTheAllView() {
    const std::size_t From = Prompts.Log.size();
    if (Main->Logic().CurrentView() != TViewKind::All) ShowAllView();
    if (Hint() == ListNotReadHint) QTest::keyClick(Main.get(), Qt::Key_F5);
    EXPECT_EQ(Prompts.Log.size(), From) << ::testing::PrintToString(Prompts.Log);
  }
  // The person clicks task Id once every table is free: it is shown.
  void ShowTask(std::int32_t Id) {
    SaveIfChanged();
    ShowTheAllView();
    if (Editing() == Id) return;
    const int Row = RowOf(Id);
    ASSERT_GE(Row, 0) << Id;
    ClickRow(Row);
    ASSERT_EQ(Editing(), Id);
  }

  // The session up to the close, each step in turn.
  void Session() {
    Held(TStep::Build, [this] { Build(false); });
    Main->Login = [] {
      const std::optional<TLoginUser> User = TLoginLogic::ReadUser(1);
      return TLoginAnswer{1, "demo", User ? User->SettingId : -1};
    };
    Prompts.Answers = {true, true, true};
    bool Started = false;
    Held(TStep::LogOn, [&] { Started = Main->StartUp(); });
    ASSERT_TRUE(Started) << "the person said Yes to trying again";
    Prompts.Answers.clear();
    Held(TStep::F5, [this] { QTest::keyClick(Main.get(), Qt::Key_F5); });
    Held(TStep::ViewSwitch, [this] { ShowAllView(); });
    Held(TStep::Activation, [this] { Main->Guard().Run([this] { Main->Logic().Activated(); }); });
    Held(TStep::NewTask, [this] { TypeANewTask(MadeAtTheStep); });
    SaveTheNewTask();
    ClickOther();
    Reload();
    SaveAChangedTask();
    AddClient();
    ClickBesideAChange();
    EditTheWorkList();
    ChangeOptions();
    GoOn();
  }
  // A box that says the task was not saved, or that it was, tells the truth.
  void CheckSaved(TStep At, const std::vector<std::string>& Shown, std::int32_t Id, const std::string& Subject) {
    const bool SaidNotSaved = Says(Shown, "was not saved");
    if (Id == 0) {
      EXPECT_EQ(Stored(Subject), SaidNotSaved ? 0 : 1) << StepName(At) << ": " << ::testing::PrintToString(Shown);
    } else {
      EXPECT_EQ(SubjectOf(Id) == Subject, !SaidNotSaved) << StepName(At) << ": " << ::testing::PrintToString(Shown);
    }
  }
  void SaveTheNewTask() {
    const std::string Subject = Main->Detail().Logic().View().Subject;
    CheckSaved(TStep::Save, Held(TStep::Save, [this] { SaveShown(); }), 0, Subject);
  }
  // A task not loaded is said; one said loaded is shown as the file has it.
  void CheckLoaded(TStep At, const std::vector<std::string>& Shown, std::int32_t Id) {
    const bool SaidNotLoaded = Says(Shown, "was not loaded");
    EXPECT_EQ(Editing() == Id, !SaidNotLoaded) << StepName(At) << ": " << ::testing::PrintToString(Shown);
    if (!SaidNotLoaded) {
      EXPECT_EQ(Main->Detail().Logic().View().Subject, SubjectOf(Id)) << StepName(At);
      EXPECT_FALSE(Main->Detail().Logic().DataModified()) << StepName(At);
    }
  }
  void ClickOther() {
    SaveIfChanged();
    ShowTheAllView();
    PickShownTasks();
    if (HasFatalFailure()) return;
    const int Row = RowOf(Clicked);
    ASSERT_GE(Row, 0);
    CheckLoaded(TStep::ClickOther, Held(TStep::ClickOther, [&] { ClickRow(Row); }), Clicked);
  }
  void Reload() {
    ShowTask(Clicked);
    if (HasFatalFailure()) return;
    const std::vector<std::string> Shown = Held(TStep::Reload, [this] { Main->Action("acDataReload")->trigger(); });
    // Not loaded again, the task stays as it was shown.
    EXPECT_EQ(Editing(), Clicked) << ::testing::PrintToString(Shown);
    EXPECT_EQ(Main->Detail().Logic().View().Subject, SubjectOf(Clicked)) << ::testing::PrintToString(Shown);
    EXPECT_FALSE(Main->Detail().Logic().DataModified());
  }
  void SaveAChangedTask() {
    ShowTask(Clicked);
    if (HasFatalFailure()) return;
    TypeSubject(ChangedAtTheStep);
    CheckSaved(TStep::ChangedSave, Held(TStep::ChangedSave, [this] { SaveShown(); }), Clicked, ChangedAtTheStep);
  }
  // The client is added, or a box says it was not; the task's client stays.
  void AddClient() {
    ShowTask(Clicked);
    if (HasFatalFailure()) return;
    const std::int32_t Client = Main->Detail().fmCboClient().ItemId();
    Prompts.Texts = {ClientAtTheStep};
    const std::vector<std::string> Shown = Held(TStep::AddClient, [this] { Main->Action("acClients")->trigger(); });
    EXPECT_EQ(ClientsNamed(ClientAtTheStep), SaysFailure(Shown) ? 0 : 1) << ::testing::PrintToString(Shown);
    EXPECT_EQ(Main->Detail().fmCboClient().ItemId(), Client);
    EXPECT_FALSE(Main->Detail().Logic().DataModified());
    // Told it was not added, the person adds it again.
    if (ClientsNamed(ClientAtTheStep) == 0) {
      Prompts.Texts = {ClientAtTheStep};
      const std::size_t From = Prompts.Log.size();
      Main->Action("acClients")->trigger();
      EXPECT_EQ(Prompts.Log.size(), From + 1) << ::testing::PrintToString(Prompts.Log);
    }
  }
  // One click beside a typed new task: one question, Yes; the task is saved
  // or a box says it is not.
  void ClickBesideAChange() {
    ShowTask(Clicked);
    if (HasFatalFailure()) return;
    const int Row = RowOf(Beside);
    ASSERT_GE(Row, 0);
    TypeANewTask(MadeBeside);
    Prompts.Answers = {true};
    const std::vector<std::string> Shown = Held(TStep::ClickBeside, [&] { ClickRow(Row); }, {SaveChangesLine});
    Prompts.Answers.clear();
    CheckSaved(TStep::ClickBeside, Shown, 0, MadeBeside);
    if (Says(Shown, "was not saved")) {
      EXPECT_TRUE(Main->Detail().Logic().DataModified()) << "the task that was not saved stays typed";
    }
  }
  // The task not in the work list added and moved up, in the own view.
  void EditTheWorkList() {
    SaveIfChanged();
    const std::size_t From = Prompts.Log.size();
    QTest::mouseClick(Main->ViewButton("acTaskAssigned"), Qt::LeftButton);
    if (Hint() == ListNotReadHint) QTest::keyClick(Main.get(), Qt::Key_F5);
    EXPECT_EQ(Prompts.Log.size(), From) << ::testing::PrintToString(Prompts.Log);
    const int Row = RowOf(ToList);
    ASSERT_GE(Row, 0);
    ClickRow(Row);
    ASSERT_EQ(Editing(), ToList);
    TfrmOverviewUser& Own = Main->OverviewUser();
    Held(TStep::WorkListEdit, [&] {
      QTest::mouseClick(Own.Button(0), Qt::LeftButton);
      QTest::mouseClick(Own.Button(1), Qt::LeftButton);
    });
    WorkList = {WorkListSeed[0], ToList, WorkListSeed[1]};
    EXPECT_EQ(Own.Own().StoreWorkList(), WorkList);
  }
  // "Use last saved client" ticked and OK: the record stored whole, or a
  // box says it was not and the record is as it was.
  void ChangeOptions() {
    SaveIfChanged();
    const TRecordBytes Before = StoredRecord();
    // The person ticks the box and presses OK; a box still up after that
    // is pressed again once the other program let go, and given up after.
    QTimer Person;
    int Pressed = 0;
    QObject::connect(&Person, &QTimer::timeout, [&] {
      auto* Box = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
      if (!Box) return;
      if (Pressed == 0) Box->cbLastSavedClient()->click();
      if (Pressed == 1) LetGo();
      if (Pressed++ < 2)
        Box->btOk()->click();
      else
        Box->reject();
    });
    Person.start(0);
    const std::vector<std::string> Shown = Held(TStep::Options, [this] { Main->Action("acOptions")->trigger(); });
    Person.stop();
    EXPECT_GE(Pressed, 1);
    EXPECT_LE(Pressed, 2) << "OK pressed with every table free leaves the box up";
    // A list not read keeps its default and says nothing of the save.
    std::vector<std::string> OfTheSave = Shown;
    std::erase_if(OfTheSave,
                  [](const std::string& Line) { return Line.find("list was not read") != std::string::npos; });
    ExpectRecord(StoredRecord(), Pressed == 1 && SaysFailure(OfTheSave) ? Before : Record(true, WorkList),
                 "Options: " + ::testing::PrintToString(Shown));
    // The person comes back to the window.
    Main->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  }
  // The person goes on with every table free: no box at all.
  void GoOn() {
    const std::size_t From = Prompts.Log.size();
    SaveIfChanged();
    ShowAllView();
    TypeANewTask(MadeAfter);
    SaveShown();
    ShowTask(Beside);
    if (HasFatalFailure()) return;
    TypeSubject(ChangedAfter);
    SaveShown();
    EXPECT_EQ(std::vector<std::string>(Prompts.Log.begin() + static_cast<std::ptrdiff_t>(From), Prompts.Log.end()),
              std::vector<std::string>{});
  }
  // The close, held at its step: the person who stays closes again once free.
  void Close() {
    Prompts.Answers = {false};
    bool Closed = false;
    Held(TStep::Close, [&] { Closed = Main->close(); });
    if (!Closed) {
      EXPECT_TRUE(HeldAt(TStep::Close)) << "only a held close may keep KEMU open";
      Closed = Main->close();
    }
    EXPECT_TRUE(Closed);
  }
  void CheckTheFile() {
    EXPECT_EQ(InAllView(), Tasks());
    EXPECT_EQ(Stored(MadeAtTheStep), 1);
    EXPECT_EQ(Stored(MadeAfter), 1);
    EXPECT_EQ(SubjectOf(Clicked), ChangedAtTheStep);
    EXPECT_EQ(Stored(MadeBeside), 1);
    EXPECT_EQ(SubjectOf(Beside), ChangedAfter);
    EXPECT_EQ(ClientsNamed(ClientAtTheStep), 1);
    // The person changed no other field of a task, and no description.
    EXPECT_EQ(Rows(SeedTaskFields + std::to_string(SeedTasks)), Lookups);
    EXPECT_EQ(StoredDescriptions(), Descriptions);
    ExpectRecord(StoredRecord(), Record(true, WorkList), "after the close");
  }

  static constexpr const char* SeedTaskFields =
      "SELECT Id, Author_Id, Memo_Id, Client_Id, Category_Id, Priority_Id, Responsible_Id, State_Id, TargetDate, "
      "Finished FROM TaskList WHERE Id <= ";
  const std::int32_t SeedTasks = Tasks();
  std::vector<std::string> Descriptions, Lookups;
  std::int32_t SettingId = 0;
  std::vector<std::int32_t> WorkListSeed, WorkList;
  std::int32_t ToList = 0, Clicked = 0, Beside = 0;
  // Lets the held table go within a step, once.
  std::function<void()> LetGo;
};

TEST_P(HeldTableSweep, TheSessionGoesOnAndLosesNothing) {
  Session();
  if (HasFatalFailure()) return;
  Close();
  CheckTheFile();
  EXPECT_TRUE(Other.Finishes());
}

INSTANTIATE_TEST_SUITE_P(Tables, HeldTableSweep, ::testing::ValuesIn(Runs()),
                         [](const ::testing::TestParamInfo<THolds>& Info) { return RunName(Info.param); });

}  // namespace
