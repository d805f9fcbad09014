/*
 * Supports reuse of a kept statement. One function gathers an expression tree's constants that
 * were fed by parameters. TQXLDefinitionStamps records each table's schema version on the first
 * run and compares it on later runs.
 */
#include "engine/sql/statements/QXLParameterSlots.h"

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/sql/expr/QXLExpressions.h"
#include "engine/sql/nodes/QXLExprNodeConst.h"
#include "engine/sql/nodes/QXLExprNodeSubquery.h"

namespace qxl {

bool CollectParameterConstants(const TQXLExpression* Expression, std::vector<TQXLExprNodeConst*>& Slots) {
  if (!Expression || !Expression->Root()) return true;
  // Trees may be thousands of nodes high: walked without recursion.
  std::vector<TQXLExprNode*> Pending{Expression->Root()};
  while (!Pending.empty()) {
    TQXLExprNode* Node = Pending.back();
    Pending.pop_back();
    // A single subquery anywhere makes the whole tree unusable, even though some slots may already
    // have been appended.
    if (NodeAs<TQXLExprNodeSubquery>(Node)) return false;
    if (auto* Constant = NodeAs<TQXLExprNodeConst>(Node); Constant && Constant->ParameterSource())
      Slots.push_back(Constant);
    for (std::int32_t I = 0; I < Node->ChildCount(); ++I) Pending.push_back(Node->Child(I));
  }
  return true;
}

void TQXLDefinitionStamps::Check(TQXLTable& Table, const std::string& DatabaseFile) {
  TQXLCursor* Cursor = Table.Handle();
  const TQXLTableData* Data = Cursor ? Cursor->TableData() : nullptr;
  if (!Data) return;
  // The key joins the file and the table name with a newline; the query's own database has an
  // empty file part.
  const std::string Key = DatabaseFile + '\n' + Table.TableName();
  // Linear scan: the first stamp with this key decides, and a table not seen before is stamped and
  // passes.
  for (const auto& [Name, Version] : FStamps) {
    if (Name != Key) continue;
    if (Version != Data->SchemaVersion()) throw TQXLStaleDefinitions();
    return;
  }
  FStamps.emplace_back(Key, Data->SchemaVersion());
}

}  // namespace qxl
