#pragma once
// How operators compare column and table names: as SQL names compare,
// without regard to case, plain ASCII folded in place and any other name
// through the full case mapping. Stateless.
#include <string>
#include <string_view>

#include "engine/core/values/QXLShortString.h"

namespace qxl {

// The key a name is compared and looked up by: UpperCaseName(Name).
inline std::string NameKey(std::string_view Name) { return NameKeyIgnoringCase(Name); }

inline bool SameName(std::string_view A, std::string_view B) { return SameNameIgnoringCase(A, B); }

}  // namespace qxl
