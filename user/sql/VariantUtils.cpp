/*
 * Converts a variant to a 32-bit integer. The type switch admits only integer kinds and Booleans,
 * then the visit converts the stored value.
 */
#include "user/sql/VariantUtils.h"

#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

namespace kemu {

std::int32_t VarToIntDef(const Variant& V, std::int32_t Default) {
  switch (V.VType()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    case varBoolean: break;
    default: return Default;
  }
  return std::visit(
      [Default](const auto& Value) -> std::int32_t {
        using T = std::decay_t<decltype(Value)>;
        if constexpr (std::is_same_v<T, bool>) {
          return Value ? -1 : 0;
        } else if constexpr (std::is_integral_v<T>) {
          // Example: a varInt64 holding 5000000000 passes the switch but fails this range check,
          // so it gives Default.
          if (!std::in_range<std::int32_t>(Value)) return Default;
          return static_cast<std::int32_t>(Value);
        } else {
          return Default;
        }
      },
      V.Value());
}

}  // namespace kemu
