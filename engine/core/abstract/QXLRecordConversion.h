#pragma once
// How a stored record becomes its memory form, as a list of byte moves worked
// out from the field definitions. The field manager converts one record by
// walking the definitions; a walk over many records works the moves out once
// and repeats them for each record, with the same bytes as the result.
// Thread rule: a plan is read-only once built; it holds no reference to the
// definitions it was built from, so it must be built again after they change.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/schema/QXLFieldDef.h"

namespace qxl {

// Calls Copy(MemoryOffset, DiskOffset, Size) and Zero(MemoryOffset, Size) in
// the order that makes a memory record from a stored one. Fields that follow
// each other in both forms are copied as one block and only memory-only bytes
// are zeroed; a layout whose offsets do not follow from the sizes is done
// again field by field, after a zeroing of the whole record that covers
// whatever the first pass wrote.
template <typename TCopy, typename TZero>
void ForEachDiskToMemoryStep(const TQXLFieldDefs& Defs, TCopy&& Copy, TZero&& Zero) {
  std::int32_t runMemory = 0, runDisk = 0, runSize = Defs.NullBitmapSize();
  std::int32_t memory = runSize, disk = runSize;
  bool regular = true;
  for (const auto& item : Defs.Items()) {
    // The list holds field definitions only (it checks each one it takes).
    const auto& f = static_cast<const TQXLFieldDef&>(*item);
    regular = f.MemoryOffset == memory && f.DiskOffset == disk && f.DiskDataSize >= 0 &&
              f.MemoryDataSize >= f.DiskDataSize;
    if (!regular) break;
    if (runMemory + runSize != memory || runDisk + runSize != disk) {
      if (runSize > 0) Copy(runMemory, runDisk, runSize);
      runMemory = memory;
      runDisk = disk;
      runSize = 0;
    }
    runSize += f.DiskDataSize;
    if (f.MemoryDataSize > f.DiskDataSize) Zero(memory + f.DiskDataSize, f.MemoryDataSize - f.DiskDataSize);
    memory += f.MemoryDataSize;
    disk += f.DiskDataSize;
  }
  if (regular) {
    if (runSize > 0) Copy(runMemory, runDisk, runSize);
    return;
  }
  Zero(0, Defs.GetMemoryRecordBufferSize());
  Copy(0, 0, Defs.NullBitmapSize());
  for (const auto& item : Defs.Items()) {
    const auto& f = static_cast<const TQXLFieldDef&>(*item);
    Copy(f.MemoryOffset, f.DiskOffset, f.DiskDataSize);
  }
}

class TQXLDiskToMemoryPlan {
public:
  TQXLDiskToMemoryPlan() = default;
  explicit TQXLDiskToMemoryPlan(const TQXLFieldDefs& Defs) { Build(Defs); }

  void Build(const TQXLFieldDefs& Defs) {
    FSteps.clear();
    // A layout that follows the sizes takes at most a copy and a zeroing per
    // field and the bitmap's copy; one that does not adds the whole record's
    // zeroing, the bitmap's copy and a copy per field.
    FSteps.reserve(static_cast<std::size_t>(3 * Defs.Count() + 3));
    ForEachDiskToMemoryStep(
        Defs, [this](std::int32_t Memory, std::int32_t Disk, std::int32_t Size) { Add(Memory, Disk, Size); },
        [this](std::int32_t Memory, std::int32_t Size) { Add(Memory, -1, Size); });
  }

  void Apply(const std::uint8_t* DiskRecordBuffer, std::uint8_t* MemRecordBuffer) const {
    for (const TStep& s : FSteps) {
      if (s.Disk < 0)
        std::memset(MemRecordBuffer + s.Memory, 0, s.Size);
      else
        std::memcpy(MemRecordBuffer + s.Memory, DiskRecordBuffer + s.Disk, s.Size);
    }
  }

private:
  struct TStep {
    std::int32_t Memory;
    std::int32_t Disk;  // -1: the bytes are zeroed
    std::size_t Size;
  };

  void Add(std::int32_t Memory, std::int32_t Disk, std::int32_t Size) {
    FSteps.push_back(TStep{Memory, Disk, static_cast<std::size_t>(std::max(Size, 0))});
  }

  std::vector<TStep> FSteps;
};

}  // namespace qxl
