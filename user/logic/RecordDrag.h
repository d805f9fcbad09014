#pragma once
// One task dragged between the task list's grid and the work list: its id,
// its work-list text and its place in the work list (-1 for a drag out of
// the grid), carried in this program's own MIME type. A drag of another
// process (another program, or another KEMU on another database) is not
// ours and is refused, so no foreign task id gets into the work list.
// Thread rule: the GUI thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QMimeData;

namespace kemu {

inline constexpr const char* RecordDragMimeType = "application/x-kemu-task-record";

struct TRecordDrag {
  std::int32_t Id = 0;
  int ItemIndex = -1;
  std::string Text;
  bool FromGrid() const { return ItemIndex < 0; }
  bool operator==(const TRecordDrag&) const = default;
};

// The drag's data, marked as this process's.
std::unique_ptr<QMimeData> RecordDragMime(const TRecordDrag& Drag);
// The drag in Mime when it is one of this process's, else nothing (another
// type, another process, damaged bytes).
std::optional<TRecordDrag> RecordDragFrom(const QMimeData* Mime);

}  // namespace kemu
