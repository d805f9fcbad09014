#pragma once
// A damaged database file, which KEMU does not repair: the person is told
// which program does. Whether a failure met one is judged as KEMUMa judges
// it (NeedsRepair).
// Thread rule: constants, any thread.
#include "Common/RepairNeed.h"

namespace kemu {

// Said with the failure when the database file needs repair.
inline constexpr const char* NeedsRepairAdvice =
    "KEMU cannot repair the database file: close KEMU everywhere, then \"Repair Database...\" on the About page of "
    "KEMUMa repairs it.";

}  // namespace kemu
