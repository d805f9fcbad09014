#pragma once
// The main window of the user program without its widgets: the second
// start-up phase (version check, print settings, captions, login, first
// view), the actions, the view switch, the exception policy and the close
// in its order. The window implements its view (TMainView) over its
// widgets and the registry; the user's choices are kept through TChoicesStore.
// Thread rule: the GUI thread.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/datasets/components/QXLDatabase.h"
#include "gui/Prompts.h"
#include "gui/TaskSheet.h"
#include "gui/data/ColumnLayout.h"
#include "user/logic/LookupView.h"
#include "user/logic/OverviewLogic.h"
#include "user/logic/RecordListLogic.h"

namespace kemu {

inline constexpr const char* IncompatibleVersionText = "Incompatible database version!";
// Asked when another program holds a table the log-on reads: Yes reads it
// again, No ends the program as a cancelled login does.
inline constexpr const char* LogOnTablesInUseText =
    "The data is in use by another user (a table is locked). Try again? (No closes KEMU.)";
// Asked after the words of a failure at close, in the same box.
inline constexpr const char* CloseAnywayText = " Close anyway?";
// The close's settings met a damaged page; the repair's advice follows.
inline constexpr const char* SettingsNotSavedDamagedText =
    "Your settings were not saved: the database file is damaged. ";
// The Clients table's Client column holds this many characters.
inline constexpr std::size_t ClientNameMaxLength = 80;
// The cause said when the client lists after a new client could not be
// read because another program holds them; no advice to try again, which
// would add the client twice.
inline constexpr const char* ClientListsHeldText = "the data is in use by another user (a table is locked).";
// A client was stored and the client lists that follow it could not be read
// (Cause says why): the person is told that it will be offered later.
std::string ClientAddedListsNotReadText(const std::string& Cause);
// In front of the cause when the options box's OK could not store the options.
inline constexpr const char* OptionsNotSavedText = "The options were not saved; those before stay in force. ";
inline constexpr const char* FilterClientListSql = "SELECT * FROM Clients WHERE Extension > 0 ORDER BY Client ASC";

// The logged-on user as the login box answers.
struct TLoginAnswer {
  std::int32_t UserId = -1;
  std::string UserName;
  std::int32_t SettingId = -1;
};

// What the user's settings record holds for the main window's parts.
struct TUserChoices {
  // Refreshing on activation is on until a logged-on user's record says otherwise.
  TOptionsValues Options{.ReloadOnActivate = true};
  bool WordWrap = false;
  std::vector<std::int32_t> WorkList;
  std::array<gui::TColumnLayout, 3> GridColumns;  // by TViewKind
};

class TUserSetting;
// The choices the user's settings record holds, and back into it.
TUserChoices ChoicesFromSetting(TUserSetting& Setting);
void ChoicesIntoSetting(const TUserChoices& Choices, TUserSetting& Setting);

struct TMainParts {
  qxl::TQXLDatabase& Db;
  TRecordListLogic& List;
  TOwnTasksView& Own;
  TOverviewLogic& Unassigned;
  TAllTasksView& All;
  TLookupListView& DetailClient;
  TLookupListView& FilterClient;
  gui::TPrompts& Prompts;
};

// What the main window shows and is told.
class TMainView {
public:
  virtual ~TMainView() = default;
  // The login box; nothing when cancelled.
  virtual std::optional<TLoginAnswer> AskLogin() = 0;
  // The captions read from AppTexts, to be put on the widgets.
  virtual void AssignCaptions(const std::map<int, std::string>& Texts) = 0;
  // The view shown (its button checked), also after a failed switch.
  virtual void ViewShown(TViewKind View) = 0;
  // Close: the widgets' values into the settings (word wrap), the window's
  // placement to the registry.
  virtual void CollectClose(TUserChoices& Choices) = 0;
  virtual void SaveWindow() = 0;
  // The main window is to close (a fatal exception).
  virtual void CloseWindow() = 0;
  // The file is open read-only: said in the title and the status bar for
  // as long as the program runs.
  virtual void ShowReadOnly(const std::string& Text) = 0;
  // Runs once a new client is stored, before the client lists are read
  // again; the tests let another program take the table there.
  virtual void ClientStored() {}
};

// Where the user's choices are kept: loaded after the login, saved at close
// and by the options box.
class TChoicesStore {
public:
  virtual ~TChoicesStore() = default;
  virtual void Load(const TLoginAnswer& User, TUserChoices& Choices) = 0;
  virtual void Save(const TUserChoices& Choices) = 0;
};

// The logged-on user's settings record (TUserSetting).
class TUserSettingChoices : public TChoicesStore {
public:
  void Load(const TLoginAnswer& User, TUserChoices& Choices) override;
  void Save(const TUserChoices& Choices) override;
};

class TMainLogic {
public:
  TMainLogic(TMainParts Parts, TMainView& View, TChoicesStore& Store);
  // The lookup frames whose lists the log-on reads (those not read yet).
  void SetLookups(std::vector<TLookupView*> Lookups) { FLookups = std::move(Lookups); }

  // False: the program ends (not connected, incompatible, cancelled).
  bool StartUp();
  bool ReadAppInternals();
  std::map<int, std::string> ReadAppTexts();

  void DataNew();
  // The saved task's id.
  std::int32_t DataSave();
  void DataReload();
  void DataDelete();
  void UpdateList();
  void ShowView(TViewKind View);
  std::optional<TViewKind> CurrentView() const { return FCurrentView; }
  // Runs the shown view's report; an EMsg without a view.
  void PrintReport(const std::function<void(TOverviewLogic& View)>& Print);
  // The input box's prompt is the all-view's client label. The client
  // lists are read again after the insert; a refusal is said in a warning
  // (ClientAddedListsNotReadText), and each frame not read keeps what it
  // showed, marked so that a new task reads it again.
  void AddClient(const std::string& Prompt);
  void Activated();
  // The options box's OK: the settings are saved, then the list and the
  // editor's defaults follow. A save that is refused raises EUserFailure
  // (OptionsNotSavedText) and changes no option.
  void SetOptions(const TOptionsValues& Values);
  // False: the person keeps the program open after a failed save.
  bool CloseQuery();
  // Through the exception guard: fatal ones close the database and the window.
  void HandleException(std::exception_ptr Error);

  const TLoginAnswer& User() const { return FUser; }
  TUserChoices& Choices() { return FChoices; }
  const gui::TSheetLayout& SheetLayout() const { return FSheetLayout; }
  bool Terminated() const { return FTerminated; }

private:
  TOverviewLogic& View(TViewKind Kind);
  // After a new client: both client lists read again; a refusal is said.
  void ReadClientListsAfterAdd();
  // A new task also reads the filter's client list when it was not read.
  void ReadFilterClientsIfNotRead();
  void SaveGridColumns();
  // False after saying which tables of the task database the file lacks
  // (a repair could not give them back).
  bool TaskTablesThere();
  // Runs a log-on step until no other program's lock refuses it; false
  // when the person gives up waiting.
  bool UntilTablesFree(const std::function<void()>& Step);
  // The log-on's reads after the login box: the user's settings, the
  // lookups not read yet; false when the person gives up waiting.
  bool ReadUserData();
  void ReadLookups();
  // One part of the close; false when, after its failure, the person keeps
  // the program open.
  bool CloseStep(const std::function<void()>& Step);
  void CloseSettings();
  // The user's choices into the settings record, unless the file is read-only.
  void SaveChoices();
  void ApplyOptions();

  TMainParts FParts;
  TMainView& FForm;
  TChoicesStore& FStore;
  TLoginAnswer FUser;
  TUserChoices FChoices;
  gui::TSheetLayout FSheetLayout;
  std::vector<TLookupView*> FLookups;
  // The texts read at the log-on: a view's columns are named by them.
  std::map<int, std::string> FTexts;
  std::optional<TViewKind> FCurrentView;
  bool FLoggedOn = false;
  bool FTerminated = false;
};

// The work list's index after a wheel step (Delta > 0: away from the
// person): up stops at the first item, or from nothing selected takes the
// last; down steps past the last item to nothing selected.
int WheelListIndex(int ItemIndex, int Count, int Delta);

}  // namespace kemu
