// The rebuild behind every maintenance operation of the database component:
// a new database file with the wanted settings, every table of this database
// copied into it by the table component's copy, progress reported across the
// tables, and the problems met collected in a log.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLRepairText.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/maintenance/QXLAlternativesTried.h"
#include "engine/datasets/movers/QXLCopyTable.h"
#include "engine/datasets/movers/QXLRestructureLeftovers.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/Format.h"
#include "platform/Guid.h"

namespace qxl {

namespace {

constexpr std::int32_t NotEnoughSpaceCode = 20303;
constexpr std::int32_t CreateDatabaseErrorCode = 30449;
constexpr std::int32_t CopyTableErrorCode = 20199;
constexpr std::int32_t SourceInUseCode = 10462;
// The table list cannot be read: the file needs repair.
constexpr std::int32_t TableListDamagedCode = 30398;

// What every table's copy goes to, and how.
struct TRebuildCopy {
  TQXLDatabase& Source;
  // The new file's component, open for the whole copy.
  TQXLDatabase& Target;
  const std::string& FileName;
  const std::string& Password;
  bool IgnoreErrors;
  const TQXLMaintenanceProgressEvent& Progress;
  TQXLRepairLog& Log;
  // A repair: the table names come from what a damaged list still holds.
  bool Salvage;
  // A table read whole could not be made in the new file: nothing may take
  // this file's place.
  bool Failed = false;
  // The tables a repair's salvage gave back under several definitions for
  // one table ID, decided once each of a group was copied.
  TQXLAlternativesTried Alternatives{};
};

// Nothing is made on a file system that cannot hold a copy of the file.
void CheckRoomForCopy(platform::FileSystem& Files, const std::string& SourceFileName,
                      const std::string& NewFileName) {
  std::int64_t SourceSize = 0;
  {
    std::unique_ptr<platform::FileHandle> Source =
        Files.Open(SourceFileName, platform::AccessMode::ReadOnly, platform::ShareMode::DenyNone);
    SourceSize = Source->Size();
    Source->Close();
  }
  if (Files.FreeSpace(NewFileName) < SourceSize)
    throw EQXLException(NotEnoughSpaceCode,
                        "There is not enough free space on drive to perform required operation with the database file.");
}

// The component of the new file, in this one's session and file system,
// under a name of its own.
std::unique_ptr<TQXLDatabase> NewTarget(const TQXLDatabase& Source, TQXLDatabaseDataList* DataList,
                                        const std::string& FileName) {
  auto Target = std::make_unique<TQXLDatabase>(nullptr, Source.Session());
  Target->SetFileSystem(Source.FileSystem());
  if (DataList) Target->SetDatabaseDataList(*DataList);
  Target->SetDatabaseFileName(FileName);
  Target->SetDatabaseName("TempDatabase" + platform::GuidToString(platform::NewGuid()));
  return Target;
}

// A failure to make the file is logged; without IgnoreErrors it is raised,
// with it the rebuild answers false.
bool CreateAndOpen(TQXLDatabase& Target, TQXLRepairLog& Log, bool IgnoreErrors) {
  try {
    Target.CreateDatabase();
    Target.Open();
  } catch (const platform::Exception& E) {
    Log.Add(TQXLRepairText(RepairLine("TargetNotMade"), E.Message));
    if (!IgnoreErrors) throw EQXLException(CreateDatabaseErrorCode, RepairLine("TargetNotMade").Text(), {E.Message});
    return false;
  }
  return true;
}

// A file that this process had open already (another component, a shared
// handle) was not opened again, and so not exclusively: what the copy
// read could change under it.
void CheckHeldAlone(TQXLDatabase& Database) {
  TQXLLocalSession* Local = Database.LocalHandle();
  TQXLDatabaseData* Data = Local ? Local->DatabaseData() : nullptr;
  if (Data && !Data->HoldsFileAlone())
    throw EQXLException(SourceInUseCode, "Error - database file %s is in use.", {Database.DatabaseFileName()});
}

// Opens the source for the copy: its file held by this handle alone, its
// damaged page headers accepted; a failure leaves it closed. The component's
// read-only setting is cleared for the open: a read-only open used to share
// the file, so that another process could commit into it while the copy ran,
// and the copy, which believes itself alone, missed the rows. (The setting
// comes back read-only from any earlier single-user open that found another
// process connected.)
void OpenSourceAlone(TQXLDatabase& Database, bool SilentMode) {
  Database.Exclusive = true;
  Database.ReadOnly = false;
  {
    Database.SilentMode = true;
    TQXLScopeExit Speak([&Database, SilentMode] { Database.SilentMode = SilentMode; });
    Database.Open();
  }
  TQXLScopeExit CloseOnFailure([&Database] { Database.Close(); });
  CheckHeldAlone(Database);
  Database.Handle()->SetSuppressDBHeaderErrors(true);
  CloseOnFailure.Dismiss();
}

void CloseSource(TQXLDatabase& Database) {
  if (!Database.Connected()) return;
  Database.Handle()->SetSuppressDBHeaderErrors(false);
  Database.Close();
}

// A list that failed to read: logged; without IgnoreErrors raised.
bool LogListFailure(TRebuildCopy& Copy, const platform::Exception& E) {
  const TQXLRepairText Line(RepairLine("ListNotRead"), E.Message);
  Copy.Log.Add(Line);
  if (!Copy.IgnoreErrors) throw EQXLException(CopyTableErrorCode, Line.Text());
  return false;
}

// The names of the source's tables. A repair takes them from what the
// table list's pages still hold, and logs each table or entry it leaves out;
// the other rebuilds read the list, and a list that cannot be read fails
// them with its damage (30398), never with part of the tables. Read without
// swallowing its errors: a list that could not be read must not leave an
// empty file to take the place of this one.
bool ReadTableNames(TRebuildCopy& Copy, std::vector<TKeptTable>& Tables) {
  try {
    std::vector<std::string> Names;
    TQXLLocalSession* Local = Copy.Source.LocalHandle();
    TQXLDatabaseData* Data = Local ? Local->DatabaseData() : nullptr;
    if (Copy.Salvage && Data) {
      const TQXLGivenDefinitions* Given = Copy.Source.GivenDefinitions();
      Data->GiveDefinitions(Given ? *Given : TQXLGivenDefinitions{});
      TQXLRepairTexts Lost;
      Data->SalvageTablesList(Names, Lost);
      Copy.Log.Add(Lost);
    } else {
      Copy.Source.Handle()->GetTablesList(Names);
      // A list that reads whole may still name another table's files, have
      // lost entries, or name fewer tables than its pages hold: what a
      // repair would say or give back, no copy may hide or leave out.
      if (Data) Data->CheckTablesList();
    }
    // A restructure cut short left its other table beside the whole one.
    Tables = TablesKept(Names);
    if (Copy.Salvage && Data) {
      std::vector<std::string> Copied;
      for (const TKeptTable& Table : Tables) Copied.push_back(Table.Name);
      Copy.Alternatives = TQXLAlternativesTried(Data->GivenAlternatives(), Copied);
    }
  } catch (const EQXLException& E) {
    if (!Copy.Salvage && E.NativeError == TableListDamagedCode) throw;
    return LogListFailure(Copy, E);
  } catch (const platform::Exception& E) {
    return LogListFailure(Copy, E);
  }
  return true;
}

// What the table's repairing open could not read or had to rebuild from its
// record pages: the rows left out are named, and the damaged file is kept.
// False when it said anything: the table was not read whole. One of several
// definitions tried for the same record pages says them only where it is
// the one kept: they are held in Held.
bool LogTableRepair(TRebuildCopy& Copy, const std::string& Name, TQXLRepairTexts& Held) {
  TQXLLocalSession* Local = Copy.Source.LocalHandle();
  TQXLDatabaseData* Data = Local ? Local->DatabaseData() : nullptr;
  if (!Data) return true;
  TQXLRepairTexts Lines = Data->TakeRepairLines(Name);
  const bool Whole = Lines.empty();
  if (Copy.Alternatives.IsMember(Name))
    Held = std::move(Lines);
  else
    Copy.Log.Add(Lines);
  return Whole;
}

// The table being copied, as far as its line needs it when the rebuilt file
// cannot take it.
struct TCopiedTable {
  // Read whole: nothing of it was left out by its open.
  bool Whole = true;
  // Its rows as its open counted them; -1 where they could not be.
  std::int64_t Rows = -1;
  // What its open said, held where it is one of several definitions tried.
  TQXLRepairTexts OpenLines;
};

std::string RowsText(std::int64_t Rows) {
  if (Rows < 0) return "its rows";
  return std::to_string(Rows) + (Rows == 1 ? " row" : " rows");
}

// Whether every one of the Rows rows of the open Table still reads.
bool ReadsWhole(TQXLTable& Table, std::int64_t Rows) {
  if (Rows < 0) return false;
  std::int64_t Read = 0;
  try {
    for (Table.First(); !Table.Eof(); Table.Next()) ++Read;
  } catch (const platform::Exception&) {
    // Kept as a handler: a row that does not read is the answer.
    return false;
  }
  return Read == Rows;
}

// The line of a table the rebuilt file could not take. A table read whole is
// not to be lost to a repair: the repair fails instead, the file left as it
// was; false then.
bool LogTableNotMade(TRebuildCopy& Copy, const std::string& Name, const TCopiedTable& Copied) {
  if (Copied.Whole) {
    Copy.Log.Add(TQXLRepairText(RepairLine("WholeTableNotRemade"), Name, RowsText(Copied.Rows)));
    return false;
  }
  Copy.Log.Add(TQXLRepairText(RepairLine("TableNotRemade"), Name, RowsText(Copied.Rows)));
  return true;
}

// The copy's inserts move each counter of the new table only up to the
// largest key copied: the keys of rows deleted at the top, or lost to a
// repair, would be given again, to new rows that other tables or people
// still name by them. The new table goes on from the counters of the table
// copied instead (its most-updated file as its open loaded it, or what the
// repair's open of it made of them) where those are higher. Source is open.
void CarryCounters(TRebuildCopy& Copy, TQXLTable& Source, const std::string& NewName) {
  TQXLTableData* From = Source.Handle() ? Source.Handle()->TableData() : nullptr;
  if (!From || !From->FieldManager()) return;
  TQXLTable Target;
  Target.SetSessionName(Copy.Target.SessionName());
  Target.SetDatabaseName(Copy.Target.DatabaseName());
  Target.SetTableName(NewName);
  Target.Open();
  Target.Handle()->TableData()->KeepCountersOf(Target.Handle(), *From->FieldManager());
  Target.Close();
}

// Drops the table Name of the new file, made by a copy that was not kept.
void DropCopied(TRebuildCopy& Copy, const std::string& Name) {
  TQXLTable Target;
  Target.SetSessionName(Copy.Target.SessionName());
  Target.SetDatabaseName(Copy.Target.DatabaseName());
  Target.SetTableName(Name);
  if (Target.Exists()) Target.DeleteTable();
}

// What of the table does not meet the definition the program gave for it,
// empty where everything does: its counters and index pages (the repairing
// open's check), and every row, which must copy with no value stored empty
// for what its record holds and no key given twice. A line of the copy is
// the definition's fault, not the rows', but for a value lost with a page
// outside its record that could not be read (a BLOB's): that is the damage
// the repair met, said and counted as for any table.
std::string GivenFault(const TQXLGivenCheck& Check, const TQXLRepairLog& Own, bool Made) {
  std::string Fault = Check.Fault;
  if (Fault.empty() && Own.OtherLines() > 0) {
    const std::size_t More = Own.OtherLines() - 1;
    Fault = "its copy said: " + Own.FirstOtherLine() +
            (More > 0 ? platform::Format(", and %d more lines", static_cast<std::int64_t>(More)) : std::string());
  }
  if (Fault.empty() && !Made) Fault = "its table could not be made";
  return Fault;
}

// Where a row of the table Name of the new file does not read back, field
// by field, what did not: a value copied under a given definition that the
// file cannot read was not the field's, its stored bytes not decoding under
// that layout (a whole number read as a timestamp). Empty where every row reads.
std::string CopyUnreadable(TRebuildCopy& Copy, const std::string& Name) {
  TQXLTable Target;
  Target.SetSessionName(Copy.Target.SessionName());
  Target.SetDatabaseName(Copy.Target.DatabaseName());
  Target.SetTableName(Name);
  std::int64_t Row = 0;
  std::string Field;
  try {
    Target.Open();
    TQXLScopeExit Close([&Target] { Target.Close(); });
    for (Target.First(); !Target.Eof(); Target.Next()) {
      ++Row;
      for (std::int32_t i = 0; i < Target.FieldCount(); ++i) {
        const TField& Value = Target.Fields(i);
        Field = Value.FieldName;
        // A BLOB has no text form to read it back through; its bytes are read
        // in its own type, which is all its layout says of them.
        if (IsBlobBaseFieldType(Value.ValueType())) {
          TQXLVariant Bytes;
          static_cast<void>(Value.GetValue(Bytes));
        } else {
          static_cast<void>(Value.AsString());
        }
      }
      Field.clear();
    }
  } catch (const platform::Exception& E) {
    return Field.empty() ? platform::Format("its copy does not read back: %s", E.Message)
                         : platform::Format("the value of field '%s' in row %d of its copy does not read back: %s",
                                            Field, Row, E.Message);
  }
  return {};
}

// Renames the table Name of the new file to NewName.
void RenameCopied(TRebuildCopy& Copy, const std::string& Name, const std::string& NewName) {
  TQXLTable Target;
  Target.SetSessionName(Copy.Target.SessionName());
  Target.SetDatabaseName(Copy.Target.DatabaseName());
  Target.SetTableName(Name);
  Target.RenameTable(NewName);
}

// A group of alternatives whose last member was tried: the copies not kept
// dropped, and said.
void ApplyDecision(TRebuildCopy& Copy, const std::optional<TQXLAlternativesDecision>& Decision) {
  if (!Decision) return;
  Copy.Log.Append(Decision->Lines);
  for (const std::string& Name : Decision->Dropped) DropCopied(Copy, Name);
  for (const auto& [Name, NewName] : Decision->Renamed) RenameCopied(Copy, Name, NewName);
}

// A table whose definition is the one the program gave is taken only where
// everything the file still holds of it meets that definition (GivenFault);
// otherwise it is dropped from the new file and its rows left where they
// are, said in one line. One of several tried for the same record pages is
// kept or dropped with its group, once each of it was tried; its counters
// are carried while it is open, in case it is the one kept.
void KeepOrRefuseGiven(TRebuildCopy& Copy, TQXLTable& Table, const TKeptTable& Kept, const TQXLGivenCheck& Check,
                       const TQXLRepairLog& Own, bool Made, const TCopiedTable& Copied) {
  std::string Fault = GivenFault(Check, Own, Made);
  if (Fault.empty()) Fault = CopyUnreadable(Copy, Kept.KeptAs);
  const std::int64_t Rows = Table.RecordCount();
  if (Copy.Alternatives.IsMember(Kept.Name)) {
    if (Fault.empty()) CarryCounters(Copy, Table, Kept.KeptAs);
    TQXLAlternativeTried Tried;
    Tried.KeptAs = Kept.KeptAs;
    Tried.Fault = Fault;
    Tried.Rows = Rows;
    Tried.Check = Check;
    Tried.OpenLines = Copied.OpenLines;
    Tried.CopyLines = Own;
    ApplyDecision(Copy, Copy.Alternatives.Tried(Kept.Name, Tried));
    return;
  }
  if (Fault.empty()) {
    Copy.Log.Append(Rows > 0 ? GivenHeldLines(Kept.Name, Rows, Check, Own) : Own);
    CarryCounters(Copy, Table, Kept.KeptAs);
    return;
  }
  DropCopied(Copy, Kept.KeptAs);
  Copy.Log.Add(TQXLRepairText(RepairLine("GivenDefinitionRefused"), Kept.Name, Fault, Rows));
}

// Table Index of Count, given its share of the progress; a repair opens
// the table through its repair first. The table stays open through the
// copy, for its counters to be carried over after it.
void CopyOneTable(TRebuildCopy& Copy, const TKeptTable& Kept, std::int32_t Index, std::int32_t Count,
                  bool& Continue, TCopiedTable& Copied) {
  TQXLTable Table;
  Table.SetSessionName(Copy.Source.SessionName());
  Table.SetDatabaseName(Copy.Source.DatabaseName());
  Table.SetTableName(Kept.Name);
  TQXLGivenCheck Given;
  if (Copy.IgnoreErrors) {
    // Not whole until its open says so: one that fails to open is not.
    Copied.Whole = false;
    Table.RepairOpen();
    Copied.Whole = LogTableRepair(Copy, Kept.Name, Copied.OpenLines);
    if (TQXLDatabaseData* Data = Copy.Source.LocalHandle() ? Copy.Source.LocalHandle()->DatabaseData() : nullptr)
      Given = Data->GivenDefinitionCheck(Kept.Name);
  }
  try {
    Table.Open();
  } catch (const platform::Exception&) {
    // Kept as a handler: a table that does not open is not held whole.
    Copied.Whole = false;
    throw;
  }
  try {
    Copied.Rows = Table.RecordCount();
  } catch (const platform::Exception&) {
    // Kept as a handler: the count only words a line, and the copy says what it could not read.
    Copied.Rows = -1;
  }
  Table.OnCopyProgress = [&Copy](TQXLTable&, std::int32_t PercentDone, bool& Go) {
    if (Copy.Progress) Copy.Progress(Copy.Source, PercentDone, Go);
  };
  // The rebuild's own window shows the progress; the table shows none.
  Table.BeforeCopy = Table.AfterCopy = [](TQXLTable&) {};
  // A given definition whose counters did not hold is refused before any copy.
  if (Given.Given && !Given.Fault.empty()) {
    KeepOrRefuseGiven(Copy, Table, Kept, Given, TQXLRepairLog(), false, Copied);
    return;
  }
  TQXLRepairLog Own;
  // False: stopped, or (errors ignored) the new table could not be made.
  bool Made = false;
  try {
    Made = Table.CopyTable(Kept.KeptAs, Given.Given ? Own : Copy.Log, Continue, Copy.FileName, Copy.Password,
                           Copy.IgnoreErrors, false, true, Index * 100 / Count, (Index + 1) * 100 / Count);
  } catch (const platform::Exception&) {
    // Kept as a handler: a copy stopped by damage its open did not see
    // leaves a table the file does not hold whole.
    Copied.Whole = Copied.Whole && ReadsWhole(Table, Copied.Rows);
    throw;
  }
  // Stopped: no rebuilt file is put in place.
  if (!Continue) return;
  if (Given.Given)
    KeepOrRefuseGiven(Copy, Table, Kept, Given, Own, Made, Copied);
  else if (Made)
    CarryCounters(Copy, Table, Kept.KeptAs);
  else if (!LogTableNotMade(Copy, Kept.Name, Copied))
    Copy.Failed = true;
}

// A table that failed, logged; without IgnoreErrors the failure is raised,
// with the line of a table the rebuilt file could not take. With errors
// ignored, what its copy made goes, and its rows are said as left out; one
// the file holds whole keeps the rebuilt file from taking this one's place,
// whatever failed. One of several
// definitions tried for the same record pages that failed did not hold:
// what is left of its copy goes, and its group says so.
void LogTableFailure(TRebuildCopy& Copy, const TKeptTable& Kept, const platform::Exception& E,
                     const TCopiedTable& Copied) {
  const std::string& Name = Kept.Name;
  if (Copy.Alternatives.IsMember(Name) && !Copy.Alternatives.WasTried(Name)) {
    TQXLAlternativeTried Failed;
    Failed.KeptAs = Kept.KeptAs;
    Failed.Fault = "its copy failed: " + E.Message;
    Failed.Rows = Copied.Rows;
    Failed.OpenLines = Copied.OpenLines;
    ApplyDecision(Copy, Copy.Alternatives.Tried(Name, Failed));
    return;
  }
  const TQXLRepairText Line(RepairLine("CopyFailed"), Name, E.Message);
  Copy.Log.Add(Line);
  if (Copy.IgnoreErrors) {
    QXLRunQuietly([&Copy, &Kept] { DropCopied(Copy, Kept.KeptAs); });
    if (!LogTableNotMade(Copy, Name, Copied)) Copy.Failed = true;
    return;
  }
  const auto* Raised = dynamic_cast<const EQXLException*>(&E);
  if (!Raised || Raised->NativeError != CopyCreateCode) throw EQXLException(CopyTableErrorCode, Line.Text());
  const TQXLRepairText NotMade(RepairLine("WholeTableNotRemade"), Name, RowsText(Copied.Rows));
  Copy.Log.Add(NotMade);
  throw EQXLException(CopyTableErrorCode, Line.Text() + "\r\n" + NotMade.Text());
}

// Outside the repair, a damaged entry is raised as it is, errors ignored or
// not: it says that the file needs repair, which no copy error should hide.
void CopyTables(TRebuildCopy& Copy, const std::vector<TKeptTable>& Tables, bool& Continue) {
  const std::int32_t Count = static_cast<std::int32_t>(Tables.size());
  for (std::int32_t i = 0; i < Count && Continue && !Copy.Failed; ++i) {
    const TKeptTable& Kept = Tables[static_cast<std::size_t>(i)];
    TCopiedTable Copied;
    try {
      CopyOneTable(Copy, Kept, i, Count, Continue, Copied);
    } catch (const EQXLException& E) {
      if (!Copy.Salvage && E.NativeError == TableListDamagedCode) throw;
      LogTableFailure(Copy, Kept, E, Copied);
    } catch (const platform::Exception& E) {
      LogTableFailure(Copy, Kept, E, Copied);
    }
  }
}

// Cut to the pages in use and on the disk before anything takes the new
// file for the database.
void FinishTarget(TQXLDatabase& Target) {
  Target.Close();
  Target.Open();
  if (TQXLLocalSession* Local = Target.LocalHandle()) Local->TruncateDatabase();
  Target.FlushBuffers();
  Target.Close();
}

}  // namespace

bool TQXLDatabase::RebuildDatabaseFile(const std::string& NewDatabaseFileName, TQXLRepairLog& Log, bool IgnoreErrors,
                                       const std::string& NewPassword, TQXLCryptoAlgorithm NewCryptoAlgorithm,
                                       std::int32_t NewPageSize, std::int32_t NewPageCountInExtent,
                                       std::int32_t NewMaxConnections, const TQXLMaintenanceEvent& BeforeEvent,
                                       const TQXLMaintenanceProgressEvent& ProgressEvent,
                                       const TQXLMaintenanceEvent& AfterEvent) {
  CheckDatabaseName();
  AttachSession(true);
  CheckInactive();
  FRebuiltFileMade = false;
  FCopiedHeader.clear();
  // The after event runs once the before event has, on every way out, after
  // the settings the rebuild changes are put back.
  bool BeforeRun = false;
  TQXLScopeExit After([this, &BeforeRun, &AfterEvent] {
    if (BeforeRun && AfterEvent) AfterEvent(*this);
  });
  TQXLRestore KeepSilentMode(SilentMode);
  TQXLRestore KeepReadOnly(ReadOnly);
  TQXLRestore KeepExclusive(Exclusive);
  Log.Clear();
  if (BeforeEvent) {
    BeforeRun = true;
    BeforeEvent(*this);
  }
  CheckRoomForCopy(FileSystem(), FDatabaseFileName, NewDatabaseFileName);

  std::unique_ptr<TQXLDatabase> Target = NewTarget(*this, FDatabaseDataList, NewDatabaseFileName);
  Target->Password = NewPassword;
  Target->CryptoAlgorithm = NewCryptoAlgorithm;
  Target->PageSize = NewPageSize;
  Target->PageCountInExtent = NewPageCountInExtent;
  Target->MaxConnections = NewMaxConnections;
  FRebuiltFileMade = true;
  if (!CreateAndOpen(*Target, Log, IgnoreErrors)) return false;

  bool Continue = true;
  {
    OpenSourceAlone(*this, KeepSilentMode.Saved());
    TQXLScopeExit CloseAtEnd([this] { CloseSource(*this); });
    TRebuildCopy Copy{*this, *Target, NewDatabaseFileName, NewPassword, IgnoreErrors, ProgressEvent, Log, FSalvaging};
    std::vector<TKeptTable> Tables;
    if (!ReadTableNames(Copy, Tables)) return false;
    CopyTables(Copy, Tables, Continue);
    if (Copy.Failed) return false;
    // Still held exclusively: what the copy holds is what the file holds.
    if (TQXLLocalSession* Local = LocalHandle())
      FCopiedHeader = Local->StoredHeader(FCopiedHeaderOffset);
  }
  if (!Continue) {
    // The log says why the rebuild answers false.
    if (!Log.Holds(RepairLine("CopyStopped"))) Log.Add(TQXLRepairText(RepairLine("CopyStopped")));
    return false;
  }
  // The work is done: a stop asked for now comes too late to matter.
  if (ProgressEvent) ProgressEvent(*this, 100, Continue);
  FinishTarget(*Target);
  return IgnoreErrors || Log.Empty();
}

}  // namespace qxl
