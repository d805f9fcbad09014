// Restructuring a table. In the database file: the new table is made and
// filled under a name nobody opens while the old table is held exclusively,
// then takes the old one's name in one commit, and the old one is dropped.
// In the in-memory and temporary databases: rename aside, make the new table,
// copy by object id, drop the old one; put the old one back on any failure.
#include "engine/datasets/movers/QXLRestructureTable.h"

#include <functional>
#include <memory>

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/schema/QXLUniqueName.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLDeclaredDefaults.h"
#include "engine/datasets/movers/QXLCopyTableData.h"
#include "engine/datasets/movers/QXLRestructureLeftovers.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/Format.h"

namespace qxl {

namespace {

constexpr std::int32_t CreateInTransactionCode = 20182;

// Another component on Name in the table's database and session.
std::unique_ptr<TQXLTable> Sibling(TQXLTable& Table, const std::string& Name) {
  auto Other = std::make_unique<TQXLTable>();
  Other->SetSessionName(Table.SessionName());
  Other->SetTemporary(Table.Temporary());
  Other->SetDatabaseName(Table.DatabaseName());
  Other->SetTableName(Name);
  return Other;
}

// The old table under its own name again: the new table of that name, when
// one was made, is dropped first.
void PutBack(TQXLTable& Table, const std::string& Name) {
  if (Table.TableName() == Name) return;
  QXLRunQuietly([&Table] { Table.Close(); });
  std::unique_ptr<TQXLTable> Made = Sibling(Table, Name);
  if (Made->Exists()) Made->DeleteTable();
  Table.RenameTable(Name);
}

// The new table under Name with the requested definitions, created; null
// when it cannot be, with the reason in Log, after Restore has run. Created
// inside a transaction: 20182 becomes the restructure's own code.
std::unique_ptr<TQXLTable> MakeRestructured(TQXLTable& Table, const std::string& Name, std::string& Log,
                                            const std::function<void()>& Restore) {
  std::unique_ptr<TQXLTable> Made = Sibling(Table, Name);
  Made->AdvFieldDefs().Assign(Table.RestructureFieldDefs());
  Made->AdvIndexDefs().Assign(Table.RestructureIndexDefs(), false);
  try {
    Made->CreateTableAsStored();
    return Made;
  } catch (const EQXLException& error) {
    Made.reset();
    Restore();
    if (error.NativeError == CreateInTransactionCode)
      throw EQXLException(RestructureInTransactionCode, "Cannot perform '%s' operation on a database in transaction",
                          {std::string("RestructureTable")});
    Log += platform::Format("Error restructuring table. Cannot create table due to error: %s\r\n", error.Message);
  } catch (const std::exception& error) {
    Made.reset();
    Restore();
    Log += platform::Format("Error restructuring table. Cannot create table due to error: %s\r\n",
                            std::string(error.what()));
  }
  return nullptr;
}

// Copies the old table's records into Made by object id, unfiltered, with
// the table's progress events; false when the copy stopped or failed. The
// messages name the old table as Named names it.
bool CopyIntoRestructured(TQXLTable& Table, TQXLTable& Made, std::string& Log, const TQXLTable& Named) {
  Made.Open();
  // Opening the old table reads its definitions again; the requested ones
  // are what its fields are looked up in by object id.
  TQXLAdvFieldDefs requested;
  requested.Assign(Table.RestructureFieldDefs());
  Table.Open();
  Table.RestructureFieldDefs().Assign(requested);

  Table.DoBeforeOperation(TQXLTableOperation::Restructure);
  bool copied = false;
  {
    TQXLScopeExit after(QXLQuietly([&Table] { Table.DoAfterOperation(TQXLTableOperation::Restructure); }));
    const bool filtered = Table.Filtered();
    Table.SetFiltered(false);
    TQXLScopeExit filter(QXLQuietly([&Table, filtered] { Table.SetFiltered(filtered); }));
    bool Continue = true;
    // The copy's lines go into the restructure's log, raised or not.
    TQXLRepairLog Lines;
    try {
      copied = CopyTableData(&Named, Table, Made, Lines, Continue, false, true,
                             [&Table](TDataSet&, std::int32_t PercentDone, bool& Go) {
                               if (!Table.DoOperationProgress(TQXLTableOperation::Restructure, PercentDone))
                                 Go = false;
                             },
                             0, 99);
    } catch (...) {
      Log += Lines.Text();
      throw;
    }
    Log += Lines.Text();
  }
  // The copy's inserts raise the new table's counters only to the largest
  // key copied; the keys of rows deleted at the top would be given again.
  const TQXLTableData* From = copied ? Table.Handle()->TableData() : nullptr;
  if (From && From->FieldManager() && Made.Handle()->TableData())
    Made.Handle()->TableData()->KeepCountersOf(Made.Handle(), *From->FieldManager());
  Made.Close();
  Table.Close();
  return copied;
}

// Drops the old table that the new one has replaced; false, with the reason
// in Log, when it cannot (a later open of the file drops it).
bool DropReplaced(TQXLTable& Table, const std::string& Aside, std::string& Log) {
  try {
    Sibling(Table, Aside)->DeleteTable();
    return true;
  } catch (const std::exception& error) {
    Log += platform::Format("Error restructuring table. Cannot delete table due to error: %s\r\n",
                            std::string(error.what()));
    return false;
  }
}

// The database file's restructure. Other processes keep to the old table,
// waiting for it or refused, until the new one, filled, takes its name in
// one commit; a process killed on the way leaves the old table whole under
// its name, or the new one, and a table under a leftover name that the next
// open of the file drops.
bool RestructureInFile(TQXLTable& Table, std::string& Log) {
  const std::string name = Table.TableName();
  const TRestructureNames names = NewRestructureNames(name);
  std::unique_ptr<TQXLTable> hold = Sibling(Table, name);
  hold->SetExclusive(true);
  hold->Open();
  TQXLScopeExit release(QXLQuietly([&hold] { hold->Close(); }));

  std::unique_ptr<TQXLTable> made = MakeRestructured(Table, names.Filling, Log, [] {});
  if (!made) return false;
  // Only tidies up; the failure that matters is already on its way. Nobody
  // else knows the new table: until it takes the name it goes on every way
  // out, and the table is left inactive, as it came.
  TQXLScopeExit dropMade(QXLQuietly([&made, &Table] {
    Table.Close();
    made->Close();
    made->DeleteTable();
  }));
  // The copy's messages name the old table as it will be called once replaced.
  if (!CopyIntoRestructured(Table, *made, Log, *Sibling(Table, names.Replaced))) return false;
  Table.ReplaceTable(names.Filling, names.Replaced);
  dropMade.Dismiss();
  made.reset();
  hold->Close();
  return DropReplaced(Table, names.Replaced, Log);
}

// The in-memory and temporary databases' restructure, by renaming aside.
bool RestructureByRename(TQXLTable& Table, std::string& Log) {
  const std::string name = Table.TableName();
  Table.RenameTable(UniqueNameWithGuid("OLD_" + name + "_"));

  // Only tidies up; the failure that matters is already on its way. Every
  // normal way out has given the old table its name back, which PutBack sees.
  TQXLScopeExit putBack(QXLQuietly([&] { PutBack(Table, name); }));
  std::unique_ptr<TQXLTable> made = MakeRestructured(Table, name, Log, [&] { PutBack(Table, name); });
  if (!made) return false;
  if (!CopyIntoRestructured(Table, *made, Log, Table)) {
    // Stopped: the table stays as it was.
    made->DeleteTable();
    made.reset();
    Table.RenameTable(name);
    return false;
  }
  made.reset();
  bool result = true;
  try {
    Table.DeleteTable();
  } catch (const std::exception& error) {
    Log += platform::Format("Error restructuring table. Cannot delete table due to error: %s\r\n",
                            std::string(error.what()));
    result = false;
  }
  Table.SetTableName(name);
  return result;
}

}  // namespace

bool RestructureTable(TQXLTable& Table, std::string& Log) {
  Table.CheckInactive();
  // Refused as a statement's error before anything is touched, not as a
  // new table that could not be made.
  RefuseDeclaredDefaultsOutsideFields(Table);
  if (Table.InMemory() || Table.Temporary()) return RestructureByRename(Table, Log);
  return RestructureInFile(Table, Log);
}

}  // namespace qxl
