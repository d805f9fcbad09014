#pragma once
// A task's drag out of the grid or the work list as Qt runs it: a QDrag with
// the task's data and a picture of its work-list text under the cursor. How
// the drag is executed is replaceable: on the offscreen platform a real drag
// ends at once, so the widget tests put a synthetic drop in its place.
// Thread rule: the GUI thread.
#include <Qt>

#include <functional>

#include "user/logic/RecordDrag.h"

class QDrag;
class QWidget;

namespace kemu {

using TExecDrag = std::function<Qt::DropAction(QDrag& Drag)>;

// QDrag::exec offering copy and move.
TExecDrag DefaultExecDrag();
// The action the target took; IgnoreAction when nobody took the drop.
Qt::DropAction RunRecordDrag(QWidget& Source, const TRecordDrag& Drag, const TExecDrag& Exec);

}  // namespace kemu
