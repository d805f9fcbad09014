// What a SELECT block's plan asks of its statement: the block's tree for the
// query it runs for, and the tables of FROM opened as statements open them.
#include "engine/sql/statements/QXLSQLSelect.h"

#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/dataset/QXLDataSet.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/operators/QXLAO.h"

namespace qxl {

std::unique_ptr<TQXLAO> TQXLSQLSelect::BuildAOTree(TQXLDataSet* Query, bool RequestLive, TQXLAO* ParentQueryAO,
                                                   TQXLCursor* ParentCursor, bool AllowNotAppliedConditions) {
  ResultDataset = Query;
  return PlanTree(Query, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
}

void TQXLSQLSelect::OpenFromTable(TQXLDataSet* Query, const TQXLTableReference& Reference,
                                  std::unique_ptr<TQXLTable>& Table, std::unique_ptr<TQXLDatabase>& Database) {
  OpenExternalTable(Query, Reference.DatabaseName, Reference.TableName, Reference.Password,
                    Reference.InMemory || Query->InMemory(), Table, Database);
}

}  // namespace qxl
