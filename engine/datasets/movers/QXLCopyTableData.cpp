// The record copier: one pass over the source, a fresh destination record
// per source record, failures written to the log line by line.
#include "engine/datasets/movers/QXLCopyTableData.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLRepairText.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/values/QXLValueBytes.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/base/CopyDatasetFieldValue.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/base/FieldKinds.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/Format.h"

namespace qxl {

namespace {

std::string TableNameOf(const void* Object, bool IsTable) {
  return IsTable ? static_cast<const TQXLTable*>(Object)->TableName() : std::string("unknown");
}

std::string OwnerTableName(const TComponent* Owner) {
  const TQXLTable* table = Owner ? Owner->AsTable() : nullptr;
  return TableNameOf(table, table != nullptr);
}

std::string SourceTableName(const TDataSet& Source) {
  const TQXLTable* table = Source.AsTable();
  return TableNameOf(table, table != nullptr);
}

// One source field definition and where its values go.
struct TFieldRoute {
  std::string Name;               // the definition's name
  TField* Source = nullptr;       // nullptr: the type has no field object
  TField* Dest = nullptr;         // nullptr: not copied
};

// The destination field of a source field: by object id when asked and
// both are tables, else by name.
TField* DestFieldOf(TDataSet& Source, TDataSet& Dest, const TField& SourceField, bool MatchByObjectID) {
  TQXLTable* sourceTable = Source.AsTable();
  if (MatchByObjectID && sourceTable && Dest.AsTable()) {
    if (const TQXLAdvFieldDef* def = sourceTable->AdvFieldDefs().Find(SourceField.FieldName)) {
      const TQXLAdvFieldDefs& requested = sourceTable->RestructureFieldDefs();
      for (std::int32_t j = 0; j < requested.Count(); ++j)
        if (requested.Defs(j).ObjectID == def->ObjectID) {
          if (j < Dest.FieldCount()) return &Dest.Fields(j);
          break;
        }
    }
  }
  return Dest.FindField(SourceField.FieldName);
}

std::vector<TFieldRoute> RoutesOf(TDataSet& Source, TDataSet& Dest, bool MatchByObjectID) {
  std::vector<TFieldRoute> routes;
  const TFieldDefs& defs = Source.FieldDefs();
  const bool byPosition = Source.FieldCount() == defs.Count();
  for (std::int32_t i = 0; i < defs.Count(); ++i) {
    TFieldRoute route;
    route.Name = defs[i].Name;
    route.Source = byPosition ? &Source.Fields(i) : Source.FindField(route.Name);
    if (route.Source) route.Dest = DestFieldOf(Source, Dest, *route.Source, MatchByObjectID);
    routes.push_back(route);
  }
  return routes;
}

bool HoldsWholeNumbers(TQXLBaseFieldType Type) { return IsIntegerType(Type) || Type == bftSignedInt64; }

// Copies as CopyDatasetFieldValue does, but a value is never cut to fit: a
// narrower integer column would keep the value's low bits (300 as 44), and
// text goes over as long as it is, so that a narrower text column takes
// every value that fits and refuses one that does not (20056).
void CopyFieldValueWhole(const TField& Source, TField& Dest) {
  TQXLVariant value(Source.ValueType());
  if (!Source.GetValue(value) || value.IsNull() || !(value.IsStringDataType() || HoldsWholeNumbers(value.DataType()))) {
    CopyDatasetFieldValue(Source, Dest);
    return;
  }
  if (value.IsStringDataType()) {
    TQXLVariant text;
    if (value.IsWideStringDataType())
      text.SetAsWideString(value.GetAsWideString());
    else
      text.SetAsAnsiString(value.GetAsAnsiString());
    Dest.SetValue(text);
    return;
  }
  Dest.SetValue(value);
  TQXLVariant stored(Dest.ValueType());
  if (!HoldsWholeNumbers(Dest.ValueType()) || !Dest.GetValue(stored) || stored.IsNull()) return;
  if (stored.GetAsInt64() != value.GetAsInt64())
    throw EQXLException(CopyValueRangeCode, "Value %d does not fit field '%s'", {value.GetAsInt64(), Dest.FieldName});
}

// What a copy carries from record to record.
struct TCopyRun {
  TDataSet& Source;
  TDataSet& Dest;
  TQXLRepairLog& ErrorText;
  const bool IgnoreErrors;
  const std::string OwnerName;
  bool Result = true;  // false once anything was lost
  std::int64_t RecNo = 1;
};

// A field whose type has no field object is logged; without IgnoreErrors
// the record is dropped and the copy fails.
void ReportUncopiableField(TCopyRun& Run, const TFieldRoute& Route) {
  const TQXLRepairText line(RepairLine("FieldNotCopied"), Route.Name, SourceTableName(Run.Source));
  Run.ErrorText.Add(line);
  if (!Run.IgnoreErrors) {
    QXLRunQuietly([&Run] { Run.Dest.Cancel(); });
    throw EQXLException(CopyFieldTypeCode, line.Text());
  }
  Run.Result = false;
}

// Whether a BLOB's value was lost with a page it lies on that could not be
// read (its check value failed, its type is not a BLOB page's, its entries
// do not hold): the record named it whole, the page is damaged. A reference
// to no page a BLOB's write leaves is not said here (MisreadReference).
bool LostWithItsPage(const TField& Source, const std::exception& Error) {
  if (!dynamic_cast<const TBlobField*>(&Source)) return false;
  const auto* Raised = dynamic_cast<const EQXLException*>(&Error);
  return Raised && IsBlobPageDamage(Raised->NativeError);
}

bool MisreadReference(const TField& Source, const std::exception& Error) {
  return dynamic_cast<const TBlobField*>(&Source) && dynamic_cast<const EQXLBlobReferenceMisread*>(&Error);
}

// A value that cannot be copied is logged and left Null.
void CopyRoutedValue(TCopyRun& Run, const TFieldRoute& Route) {
  try {
    CopyFieldValueWhole(*Route.Source, *Route.Dest);
  } catch (const std::exception& error) {
    const TQXLRepairText Line(RepairLine("ValueStoredEmpty"), Run.OwnerName, Run.RecNo, Route.Source->FieldName,
                              std::string(error.what()));
    if (MisreadReference(*Route.Source, error))
      Run.ErrorText.AddMisreadReference(Line);
    else if (LostWithItsPage(*Route.Source, error))
      Run.ErrorText.AddPageLoss(Line);
    else
      Run.ErrorText.Add(Line);
    QXLRunQuietly([&Route] { Route.Dest->Clear(); });
    if (!Run.IgnoreErrors) {
      QXLRunQuietly([&Run] { Run.Dest.Cancel(); });
      throw;
    }
    Run.Result = false;
  }
}

// The current source record inserted into the destination.
void CopyRecord(TCopyRun& Run, const std::vector<TFieldRoute>& Routes) {
  Run.Dest.Insert();
  for (const TFieldRoute& route : Routes) {
    if (!route.Source)
      ReportUncopiableField(Run, route);
    else if (route.Dest)
      CopyRoutedValue(Run, route);
  }
  try {
    Run.Dest.Post();
  } catch (const std::exception& error) {
    Run.ErrorText.Add(
        TQXLRepairText(RepairLine("RecordNotImported"), Run.OwnerName, Run.RecNo, std::string(error.what())));
    Run.ErrorText.AddBlankLine();
    QXLRunQuietly([&Run] { Run.Dest.Cancel(); });
    if (!Run.IgnoreErrors) throw;
    Run.Result = false;
  }
}

// After a failed move, later records are reached by their number; each one
// that cannot be is logged. When none can, the copy cannot go on: it ends
// with an error instead of reading the same place again. False: the copy
// ends.
bool SkipToReachableRecord(TCopyRun& Run, const std::exception& MoveError) {
  while (Run.RecNo <= Run.Source.RecordCount()) {
    try {
      Run.Source.SetRecNo(Run.RecNo);
      return true;
    } catch (const std::exception&) {
      Run.ErrorText.Add(TQXLRepairText(RepairLine("RecordSkipped"), Run.RecNo));
      Run.Result = false;
      ++Run.RecNo;
    }
  }
  const TQXLRepairText line(RepairLine("NoRecordReached"), Run.OwnerName, Run.RecNo - 1,
                            std::string(MoveError.what()));
  Run.ErrorText.Add(line);
  if (!Run.IgnoreErrors) throw EQXLException(CopyPositionCode, line.Text());
  Run.Result = false;
  return false;
}

// False: the copy ends.
bool MoveToNextRecord(TCopyRun& Run) {
  ++Run.RecNo;
  try {
    Run.Source.Next();
  } catch (const std::exception& moveError) {
    return SkipToReachableRecord(Run, moveError);
  }
  return true;
}

// The progress reported every few records, spread from MinProgress to
// MaxProgress over the source's records.
class TCopyProgress {
public:
  TCopyProgress(std::int64_t RecordCount, std::int32_t MinProgress, std::int32_t MaxProgress)
      : FRecordCount(std::max<std::int64_t>(RecordCount, 1)),
        FMin(MinProgress),
        FSpan(static_cast<std::int64_t>(MaxProgress) - MinProgress) {
    const std::int64_t s = FSpan == 0 ? 1 : FRecordCount / FSpan + 1;
    FStep = std::max<std::int64_t>(std::min<std::int64_t>(s, 30), 1);
  }
  // False: the user stopped the copy, which the log then says.
  bool Report(TCopyRun& Run, const TQXLCopyProgressEvent& OnProgress, bool& Continue) const {
    if ((Run.RecNo - 2) % FStep != 0) return true;
    const double done = static_cast<double>(Run.RecNo - 1) * static_cast<double>(FSpan) /
                        static_cast<double>(FRecordCount);
    const auto percent = static_cast<std::int32_t>(FMin + std::nearbyint(done));
    if (OnProgress) OnProgress(Run.Source, percent, Continue);
    if (Continue) return true;
    Run.ErrorText.Add(TQXLRepairText(RepairLine("CopyStopped")));
    Run.Result = false;
    return false;
  }

private:
  std::int64_t FRecordCount;
  std::int32_t FMin;
  std::int64_t FSpan;
  std::int64_t FStep = 1;
};

}  // namespace

bool CopyTableData(const TComponent* Owner, TDataSet& Source, TDataSet& Dest, TQXLRepairLog& ErrorText, bool& Continue,
                   bool IgnoreErrors, bool MatchByObjectID, const TQXLCopyProgressEvent& OnProgress,
                   std::int32_t MinProgress, std::int32_t MaxProgress) {
  TCopyRun run{Source, Dest, ErrorText, IgnoreErrors, OwnerTableName(Owner)};
  Source.CheckBrowseMode();
  const TBookmark bookmark = Source.GetBookmark();
  TQXLScopeExit back(QXLQuietly([&Source, &bookmark] {
    if (!bookmark.empty() && Source.Active() && Source.BookmarkValid(bookmark)) Source.GotoBookmark(bookmark);
  }));
  QXLRunQuietly([&Source] { Source.Refresh(); });
  Source.First();

  const TCopyProgress progress(Source.RecordCount(), MinProgress, MaxProgress);
  const std::vector<TFieldRoute> routes = RoutesOf(Source, Dest, MatchByObjectID);
  while (!Source.Eof()) {
    CopyRecord(run, routes);
    if (!MoveToNextRecord(run)) break;
    if (!progress.Report(run, OnProgress, Continue)) break;
  }
  return run.Result;
}

}  // namespace qxl
