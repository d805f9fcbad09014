#pragma once
// The dataset of a join input's result, for the join's algorithms: every
// input of a join is materialised or walked through its result dataset.
//
// Threads: as every operator, used by the thread that runs the statement.
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/operators/QXLAO.h"

namespace qxl {

inline TQXLDataSet& DataSetOf(TQXLAO& AO) { return *AO.ResultDataset(); }

}  // namespace qxl
