#pragma once
// The main window of the user program without its widgets: the second
// start-up phase (version check, print settings, captions, login, first
// view), the actions, the view switch, the exception policy and the close
// in its order. The window binds the hooks to its widgets, the registry and
// the user's settings record.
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
#include "user/logic/LookupView.h"
#include "user/logic/OverviewLogic.h"
#include "user/logic/RecordListLogic.h"

namespace kemu {

inline constexpr const char* IncompatibleVersionText = "Incompatible database version!";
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
  std::array<std::vector<std::string>, 3> GridColumns;  // by TViewKind
};

class TUserSetting;
// The choices the user's settings record holds, and back into it.
TUserChoices ChoicesFromSetting(TUserSetting& Setting);
void ChoicesIntoSetting(const TUserChoices& Choices, TUserSetting& Setting);

struct TMainParts {
  qxl::TQXLDatabase& Db;
  TRecordListLogic& List;
  TOwnTasksView& Own;
  TUnassignedView& Unassigned;
  TAllTasksView& All;
  TLookupListView& DetailClient;
  TLookupListView& FilterClient;
  gui::TPrompts& Prompts;
};

class TMainLogic {
public:
  explicit TMainLogic(TMainParts Parts);

  // The login box; nothing when cancelled.
  std::function<std::optional<TLoginAnswer>()> Login;
  // The settings record: loaded after the login, saved at close and by the
  // options box; by default the logged-on user's TUserSetting.
  std::function<void(const TLoginAnswer& User, TUserChoices& Choices)> LoadSettings;
  std::function<void(const TUserChoices& Choices)> SaveSettings;
  // The captions read from AppTexts, to be put on the widgets.
  std::function<void(const std::map<int, std::string>& Texts)> OnAssignCaptions;
  // The view shown (its button checked), also after a failed switch.
  std::function<void(TViewKind View)> OnViewShown;
  // Close: the widgets' values into the settings (word wrap), the window's
  // placement to the registry.
  std::function<void(TUserChoices& Choices)> OnCloseCollect;
  std::function<void()> OnSaveWindow;
  // The main window is to close (a fatal exception).
  std::function<void()> OnCloseWindow;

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
  // The input box's prompt is the all-view's client label.
  void AddClient(const std::string& Prompt);
  void Activated();
  // The options box's OK: the list and the editor's defaults follow, and
  // the settings are saved.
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
  void SaveGridColumns();
  void ReloadClientFrame(TLookupListView& Frame, bool WithStar);
  void CloseSteps();
  void ApplyOptions();

  TMainParts FParts;
  TLoginAnswer FUser;
  TUserChoices FChoices;
  gui::TSheetLayout FSheetLayout;
  std::optional<TViewKind> FCurrentView;
  bool FLoggedOn = false;
  bool FTerminated = false;
};

// The work list's index after a wheel step (Delta > 0: away from the
// person): up stops at the first item, or from nothing selected takes the
// last; down steps past the last item to nothing selected.
int WheelListIndex(int ItemIndex, int Count, int Delta);

}  // namespace kemu
