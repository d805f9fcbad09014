#pragma once
// The plan of one set operation of a query expression: the set operator
// (UNION, EXCEPT or INTERSECT; ALL or not; CORRESPONDING, with or without
// BY names) over the planned trees of its two sides. Stateless.
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/operators/QXLAOUnion.h"

namespace qxl {

class TQXLAO;
class TQXLCursor;

// ByNames empty: CORRESPONDING without BY (or no CORRESPONDING).
std::unique_ptr<TQXLAO> PlanSetOperation(std::unique_ptr<TQXLAO> Left, std::unique_ptr<TQXLAO> Right,
                                         TQXLUnionType Type, bool Corresponding, bool All,
                                         const std::vector<std::string>& ByNames, TQXLAO* ParentQueryAO,
                                         TQXLCursor* ParentCursor);

}  // namespace qxl
