// Restructuring a table: rename aside, make the new table, copy by object
// id, drop the old one; put the old one back on any failure.
#include "engine/datasets/movers/QXLRestructureTable.h"

#include <memory>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/schema/QXLUniqueName.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/movers/QXLCopyTableData.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/Format.h"

namespace qxl {

namespace {

constexpr std::int32_t CreateInTransactionCode = 20182;

// The old table under its own name again: the new table of that name, when
// one was made, is dropped first.
void PutBack(TQXLTable& Table, const std::string& Name) {
  if (Table.TableName() == Name) return;
  QXLRunQuietly([&Table] { Table.Close(); });
  TQXLTable made;
  made.SetSessionName(Table.SessionName());
  made.SetTemporary(Table.Temporary());
  made.SetDatabaseName(Table.DatabaseName());
  made.SetTableName(Name);
  if (made.Exists()) made.DeleteTable();
  Table.RenameTable(Name);
}

// The new table under Name with the requested definitions, created; null
// when it cannot be, with the reason in Log and the old table back under its
// name. Created inside a transaction: 20182 becomes the restructure's own code.
std::unique_ptr<TQXLTable> MakeRestructured(TQXLTable& Table, const std::string& Name, std::string& Log) {
  auto made = std::make_unique<TQXLTable>();
  made->SetSessionName(Table.SessionName());
  made->SetTemporary(Table.Temporary());
  made->SetDatabaseName(Table.DatabaseName());
  made->SetTableName(Name);
  made->AdvFieldDefs().Assign(Table.RestructureFieldDefs());
  made->AdvIndexDefs().Assign(Table.RestructureIndexDefs(), false);
  try {
    made->CreateTable();
    return made;
  } catch (const EQXLException& error) {
    made.reset();
    PutBack(Table, Name);
    if (error.NativeError == CreateInTransactionCode)
      throw EQXLException(RestructureInTransactionCode, "Cannot perform '%s' operation on a database in transaction",
                          {std::string("RestructureTable")});
    Log += platform::Format("Error restructuring table. Cannot create table due to error: %s\r\n", error.Message);
  } catch (const std::exception& error) {
    made.reset();
    PutBack(Table, Name);
    Log += platform::Format("Error restructuring table. Cannot create table due to error: %s\r\n",
                            std::string(error.what()));
  }
  return nullptr;
}

// Copies the old table's records into Made by object id, unfiltered, with
// the table's progress events; false when the copy stopped or failed.
bool CopyIntoRestructured(TQXLTable& Table, TQXLTable& Made, std::string& Log) {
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
    copied = CopyTableData(&Table, Table, Made, Log, Continue, false, true,
                           [&Table](TDataSet&, std::int32_t PercentDone, bool& Go) {
                             if (!Table.DoOperationProgress(TQXLTableOperation::Restructure, PercentDone))
                               Go = false;
                           },
                           0, 99);
  }
  Made.Close();
  Table.Close();
  return copied;
}

}  // namespace

bool RestructureTable(TQXLTable& Table, std::string& Log) {
  Table.CheckInactive();
  const std::string name = Table.TableName();
  Table.RenameTable(UniqueNameWithGuid("OLD_" + name + "_"));

  // Only tidies up; the failure that matters is already on its way. Every
  // normal way out has given the old table its name back, which PutBack sees.
  TQXLScopeExit putBack(QXLQuietly([&] { PutBack(Table, name); }));
  std::unique_ptr<TQXLTable> made = MakeRestructured(Table, name, Log);
  if (!made) return false;
  if (!CopyIntoRestructured(Table, *made, Log)) {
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

}  // namespace qxl
