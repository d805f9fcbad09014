#pragma once
// The about page without its widgets: the database version it shows, and the
// administrator's three maintenance operations (repair, client import,
// structure update) on the main window's database.
// Thread rule: the GUI thread; the long operations let the event queue run
// between their steps through the views.
#include <exception>
#include <string>

#include "gui/Prompts.h"
#include "manager/DebugWindow.h"

namespace qxl {
class TQXLDatabase;
}

namespace manager {

// What the about page shows.
class TAboutView {
public:
  virtual ~TAboutView() = default;
  virtual void SetDbVersion(const std::string& Text) = 0;
  virtual void SetUpdateVisible(bool Visible) = 0;
  virtual void SetCopyright(const std::string& Text) = 0;
  // Runs the event queue once.
  virtual void ProcessEvents() = 0;
  // Ends the program (the person chose to close it).
  virtual void CloseProgram() = 0;
};

// The import's progress window.
class TBatchView {
public:
  virtual ~TBatchView() = default;
  virtual void SetCaption(const std::string& Text) = 0;
  // Shows Text with the owner disabled; a Timeout of 0 arms no timer.
  virtual void Display(const std::string& Text, int TimeoutMs) = 0;
  // Shows Text and runs the event queue once.
  virtual void Progress(const std::string& Text) = 0;
  virtual void Clear() = 0;
};

class TAboutLogic {
public:
  TAboutLogic(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts, TDebugWindow& DebugWindow, TAboutView& View,
              TBatchView& Batch);

  // The version row 101 ("-" until read) and the update button by it.
  void RefreshInfo();
  const std::string& DbVersion() const { return FDbVersion; }

  // After the repair the database is open again, or, when the repaired file
  // lacks a table the manager reads, the person is told which and the
  // program ends.
  void Repair();
  // A step that met a file that needs repair (Error says so anywhere in its
  // chain): the repair is offered with the reason and, on Yes, runs as the
  // button's does. False when it was not offered or was declined.
  bool OfferRepair(std::exception_ptr Error);
  // Asks for the file; a failure is raised after the progress window is cleared.
  void ImportClients();
  void ImportClientAddresses(const std::string& FileName);
  void UpdateStructure();

  bool OpenDatabaseExclusive();
  bool RestructureClientTable();
  // The rows changed: 1, or 0 for a file without the version row.
  std::int32_t SetDatabaseVersion(const std::string& Version);
  // Opens the database again after a maintenance step closed it; while that
  // fails, the person is told why and chooses to try again or to close the
  // program. True when the database is open.
  bool Reopen();

private:
  void RepairAndReopen();
  bool ExtensionHasDefault();
  // The update's boxes on the exclusively opened database.
  void UpdateExclusive();
  // False, logged, when the version row could not be written.
  bool WriteDatabaseVersion(const std::string& Version);

  qxl::TQXLDatabase& FDb;
  gui::TPrompts& FPrompts;
  TDebugWindow& FDebugWindow;
  TAboutView& FView;
  TBatchView& FBatch;
  std::string FDbVersion = "-";
};

inline constexpr const char* ConfirmClientsClosed = "All database client applications closed?";

// The question after a failed reopen: Yes tries again, No closes the program.
inline std::string ReopenFailedText(const std::string& Reason) {
  return "The database could not be opened again:\r\n" + Reason + "\r\n\r\nTry again? (No closes the program.)";
}

}  // namespace manager
