/*
 * Runs the about page's maintenance work on the shared database object: reading the version row,
 * repair, client import and structure update. Repair and update close the database and must leave
 * it open again through Reopen, which retries while the person agrees and otherwise ends the
 * program. The update opens the database exclusively, runs the restructure steps, writes the
 * version row, and always reopens shared before any failure is rethrown. Import reads a whole text
 * file, refuses it if any line cannot be stored, then inserts one row per line with a progress
 * line for each.
 */
#include "manager/AboutLogic.h"

#include <QFile>
#include <QFileInfo>

#include "Common/MsgExceptions.h"
#include "Common/MsgUtils.h"
#include "Common/RepairNeed.h"
#include "Common/TaskTableDefinitions.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/query/QXLQuery.h"
#include "gui/ExceptionGuard.h"
#include "manager/ImportText.h"
#include "manager/ManagerTables.h"
#include "manager/ManagerTexts.h"
#include "manager/RepairOffer.h"
#include "manager/RestructureSteps.h"
#include "manager/StoredTextRules.h"
#include "platform/Clock.h"

namespace manager {

namespace {

// Each call gives the caller its own query bound to the task database.
std::unique_ptr<qxl::TQXLQuery> TemporaryQuery() {
  auto Query = std::make_unique<qxl::TQXLQuery>();
  Query->SetDatabaseName(kemu::TaskDatabaseName);
  return Query;
}

std::string ReadFileBytes(const std::string& FileName) {
  QFile File(QString::fromStdString(FileName));
  if (!File.open(QIODevice::ReadOnly))
    throw platform::Exception("Cannot open file \"" + FileName + "\". " + File.errorString().toStdString());
  const QByteArray Bytes = File.readAll();
  // The bytes are copied as they are, with no decoding; zero bytes are kept.
  return std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}

}  // namespace

TAboutLogic::TAboutLogic(qxl::TQXLDatabase& Db, gui::TPrompts& Prompts, TDebugWindow& DebugWindow, TAboutView& View,
                         TBatchView& Batch)
    : FDb(Db), FPrompts(Prompts), FDebugWindow(DebugWindow), FView(View), FBatch(Batch) {}

void TAboutLogic::RefreshInfo() {
  qxl::TQXLTable Table;
  Table.SetDatabaseName(kemu::TaskDatabaseName);
  Table.SetTableName("AppInternals");
  Table.SetReadOnly(true);
  Table.Open();
  // Without the version row, FDbVersion and the view keep their previous values.
  if (Table.Locate("Id", {::Variant(static_cast<std::int32_t>(VersionRowId))}, {})) {
    FDbVersion = Table.FieldByName("Data").AsString();
    FView.SetDbVersion(FDbVersion);
    FView.SetUpdateVisible(NeedsStructureUpdate(FDbVersion));
  }
  Table.Close();
}

void TAboutLogic::Repair() {
  if (!FPrompts.Confirm(ConfirmClientsClosed)) return;
  RepairAndReopen();
}

bool TAboutLogic::OfferRepair(std::exception_ptr Error) {
  // An error that needs no repair returns false without asking.
  if (!kemu::NeedsRepair(Error) || !FPrompts.Confirm(RepairNowText(gui::ExceptionMessage(Error)))) return false;
  RepairAndReopen();
  return true;
}

void TAboutLogic::RepairAndReopen() {
  const kemu::TTaskTableDefinitions Definitions = kemu::MakeTaskTableDefinitions();
  const std::string Kept = RunRepair(FDb, FPrompts, Definitions.Given, Definitions.Failure);
  // A failed reopen has already ended the program.
  if (!Reopen()) return;
  try {
    RequireManagerTables(FDb, Kept);
  } catch (const ETablesMissing& Missing) {
    // The pages would meet the engine's "not exists" one by one.
    FDb.Close();
    FView.SetDbVersion("-");
    FPrompts.Error(Missing.Message);
    FView.CloseProgram();
    return;
  }
  // Reached only when the database is open and every required table exists.
  RefreshInfo();
}

bool TAboutLogic::Reopen() {
  // Another program may have taken the file meanwhile (a second manager's
  // structure update): the page must not go on over a closed database.
  for (;;) {
    try {
      FDb.Open();
      return true;
    } catch (...) {
      const std::string Reason = gui::ExceptionMessage(std::current_exception());
      kemu::TMsg::Error("Reopening the database failed: %s", {Reason}, 0);
      // Yes loops to another Open; No falls through to close the program.
      if (FPrompts.Confirm(ReopenFailedText(Reason))) continue;
    }
    FView.SetDbVersion("-");
    FView.CloseProgram();
    return false;
  }
}

void TAboutLogic::ImportClients() {
  const std::optional<std::string> FileName = FPrompts.OpenFileName("Import client records", "Text File (*.txt)");
  if (!FileName) return;
  // The caption uses only the file's name, so "/x/y/clients.txt" gives "clients.txt".
  FBatch.SetCaption(ImportCaption(QFileInfo(QString::fromStdString(*FileName)).fileName().toStdString()));
  FBatch.Display("Load file...", 0);
  try {
    ImportClientAddresses(*FileName);
  } catch (...) {
    FBatch.Clear();
    throw;
  }
  FPrompts.Information("Import successfully done");
  FBatch.Clear();
}

void TAboutLogic::ImportClientAddresses(const std::string& FileName) {
  std::unique_ptr<qxl::TQXLQuery> Query = TemporaryQuery();
  const std::vector<TImportLine> Lines = ImportLines(ReadFileBytes(FileName));
  // The whole file is refused before any row goes in: a second import of the
  // mended file then adds no client twice.
  const std::vector<TUnstorableLine> Unstorable = UnstorableLines(Lines);
  if (!Unstorable.empty()) throw platform::Exception(UnstorableImportText(Unstorable));
  // A one-second pause before the first insert.
  platform::Sleep(1000);
  for (const TImportLine& Line : Lines) {
    FBatch.Progress(ImportProgressText(Line.LineNo, Line.Text));
    Query->SetSQL(InsertClientSql(Line.Text));
    // A failing insert raises out of the loop, and the rows inserted before it stay in.
    Query->ExecSQL();
  }
}

void TAboutLogic::UpdateStructure() {
  if (!FPrompts.Confirm(ConfirmClientsClosed)) return;
  FDebugWindow.Clear();
  // Whatever happens inside, the database is open again, shared, at the end;
  // the first failure is what the person is told.
  std::exception_ptr Failure;
  try {
    UpdateExclusive();
  } catch (...) {
    Failure = std::current_exception();
  }
  // Closed before the flag is cleared because Exclusive only takes effect on the next Open.
  FDb.Close();
  FDb.Exclusive = false;
  const bool Open = Reopen();
  // Rethrown only after the reopen, so the error reaches the caller with the database open again,
  // or with the program ending.
  if (Failure) std::rethrow_exception(Failure);
  if (Open) RefreshInfo();
}

void TAboutLogic::UpdateExclusive() {
  // Fails while another client holds the file; nothing is changed, and UpdateStructure still
  // reopens shared.
  if (!OpenDatabaseExclusive()) {
    FPrompts.Error("First close all database client applications!");
    return;
  }
  // The version row is written last, so a file whose steps did not all run
  // keeps offering the update.
  if (RestructureClientTable() && WriteDatabaseVersion(StructureVersion)) {
    RefreshInfo();
    // Lets the new version text paint before the modal message.
    FView.ProcessEvents();
    FPrompts.Information("Database structure update successfully completed");
  } else {
    // The debug window was cleared when the update started, so it holds only this run's entries.
    FDebugWindow.Show();
    FPrompts.Information("Database structure update failed");
  }
}

bool TAboutLogic::WriteDatabaseVersion(const std::string& Version) {
  try {
    // Zero rows means there is no version row; raising sends it through the same logging path as
    // an engine error.
    if (SetDatabaseVersion(Version) != 1) throw kemu::EMsg("The database has no version row", 0, 0);
    return true;
  } catch (...) {
    kemu::TMsg::Error("Writing the database version failed: %s", {gui::ExceptionMessage(std::current_exception())}, 0);
    return false;
  }
}

bool TAboutLogic::OpenDatabaseExclusive() {
  FDb.Close();
  // Set between Close and Open; on failure the flag stays true until UpdateStructure resets it.
  FDb.Exclusive = true;
  try {
    FDb.Open();
    return true;
  } catch (...) {
    kemu::TMsg::Trace("Opening DB exclusive failed: " + gui::ExceptionMessage(std::current_exception()), 0);
    return false;
  }
}

bool TAboutLogic::ExtensionHasDefault() {
  qxl::TQXLTable Table;
  Table.SetDatabaseName(kemu::TaskDatabaseName);
  Table.SetTableName("Clients");
  Table.Open();
  const qxl::TQXLAdvFieldDefs& Defs = Table.AdvFieldDefs();
  for (std::int32_t I = 0; I < Defs.Count(); ++I)
    if (Defs.Defs(I).Name == "Extension") return !Defs.Defs(I).DefaultValue.IsNull();
  return false;
}

bool TAboutLogic::RestructureClientTable() {
  try {
    std::unique_ptr<qxl::TQXLQuery> Query = TemporaryQuery();
    // Which steps run depends on whether Extension already has a default.
    const std::vector<TRestructureStep> Steps = RestructureSteps(ExtensionHasDefault());
    for (std::size_t I = 0; I < Steps.size(); ++I) {
      kemu::TMsg::Info(Steps[I].Title, 0);
      Query->SetSQL({Steps[I].Sql});
      Query->ExecSQL();
      FView.SetCopyright(Steps[I].Progress);
      // The event queue runs between steps but not after the last one.
      if (I + 1 < Steps.size()) FView.ProcessEvents();
    }
    return true;
  } catch (...) {
    kemu::TMsg::Error("Restructure client table failed: %s", {gui::ExceptionMessage(std::current_exception())}, 0);
    return false;
  }
}

std::int32_t TAboutLogic::SetDatabaseVersion(const std::string& Version) {
  std::unique_ptr<qxl::TQXLQuery> Query = TemporaryQuery();
  Query->SetSQL({SetDatabaseVersionSql(Version)});
  Query->ExecSQL();
  return Query->RowsAffected();
}

}  // namespace manager
