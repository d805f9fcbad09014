/*
 * Combines two planned query inputs into one set-operation operator of Type. Any BY column names
 * become an unqualified field list, and the All flag is passed inverted as the operator's request
 * to drop duplicate rows.
 */
#include "engine/sql/planner/QXLSetOperationPlan.h"

namespace qxl {

std::unique_ptr<TQXLAO> PlanSetOperation(std::unique_ptr<TQXLAO> Left, std::unique_ptr<TQXLAO> Right,
                                         TQXLUnionType Type, bool Corresponding, bool All,
                                         const std::vector<std::string>& ByNames, TQXLAO* ParentQueryAO,
                                         TQXLCursor* ParentCursor) {
  TQXLFields Columns;
  for (const std::string& Name : ByNames) {
    TQXLSelectListItem Item;
    Item.FieldName = Name;
    Columns.Append(std::move(Item));
  }
  // An empty ByNames passes null rather than an empty field list.
  return std::make_unique<TQXLAOUnion>(std::move(Left), std::move(Right), Type, ParentQueryAO, ParentCursor,
                                       Corresponding, !All, ByNames.empty() ? nullptr : &Columns);
}

}  // namespace qxl
