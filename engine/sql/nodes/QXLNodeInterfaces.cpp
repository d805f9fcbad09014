#include "engine/sql/nodes/QXLNodeInterfaces.h"

#include "engine/datasets/base/DataSet.h"
#include "engine/sql/nodes/QXLExprNode.h"
#include "engine/sql/nodes/QXLSubqueryCommand.h"
#include "engine/sql/nodes/QXLSubqueryTests.h"

namespace qxl {

// A cross cast: the host is a second base of the query dataset.
TQXLSubqueryHost* SubqueryHostOf(TDataSet* Dataset) { return dynamic_cast<TQXLSubqueryHost*>(Dataset); }

// A cross cast: the interface is a second base of the node.
TQXLSubqueryTests* SubqueryTestsOf(TQXLExprNode* Node) { return dynamic_cast<TQXLSubqueryTests*>(Node); }

}  // namespace qxl
