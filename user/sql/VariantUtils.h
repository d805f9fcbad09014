#pragma once
// Integer conversion of the general variant for lookup values.
#include <cstdint>

#include "platform/RuntimeVariant.h"

namespace kemu {

// The integer of an integer kind or a Boolean (True is -1, the variant's
// own value of True); Default for everything else: empty, NULL, strings,
// floating-point values and integers beyond 32 bits.
std::int32_t VarToIntDef(const Variant& V, std::int32_t Default);

}  // namespace kemu
