/*
 * Builds and recognises a restructure's temporary table names: a four-byte prefix, the table name,
 * an underscore and a braced GUID.
 */
#include "engine/core/schema/QXLRestructureNames.h"

#include <cctype>
#include <string_view>

#include "platform/Guid.h"

namespace qxl {

namespace {

constexpr std::string_view FillingPrefix = "NEW_", ReplacedPrefix = "OLD_";
// "_{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
constexpr std::size_t GuidTextSize = 38;

bool EndsWithGuid(std::string_view Name) {
  // The braced GUID takes 38 characters, plus the underscore before it.
  if (Name.size() < GuidTextSize + 1) return false;
  const std::string_view Guid = Name.substr(Name.size() - GuidTextSize);
  if (Name[Name.size() - GuidTextSize - 1] != '_' || Guid.front() != '{' || Guid.back() != '}') return false;
  for (std::size_t i = 1; i + 1 < Guid.size(); ++i) {
    // Within the braced text 0 is '{', 9, 14, 19 and 24 are dashes, 37 is '}', and all others must
    // be hex digits.
    const bool Dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (Dash ? Guid[i] != '-' : !std::isxdigit(static_cast<unsigned char>(Guid[i]))) return false;
  }
  return true;
}

}  // namespace

TRestructureNames NewRestructureNames(const std::string& TableName) {
  const std::string Suffix = "_" + platform::GuidToString(platform::NewGuid());
  return {std::string(FillingPrefix) + TableName + Suffix, std::string(ReplacedPrefix) + TableName + Suffix};
}

bool IsRestructureLeftover(const std::string& Name) {
  const std::string_view View(Name);
  const bool Prefixed = View.substr(0, FillingPrefix.size()) == FillingPrefix ||
                        View.substr(0, ReplacedPrefix.size()) == ReplacedPrefix;
  // Both prefixes are four bytes, so a length above 4 + 38 + 1 = 43 leaves at least one byte of
  // table name.
  return Prefixed && View.size() > FillingPrefix.size() + GuidTextSize + 1 && EndsWithGuid(View);
}

bool IsReplacedName(const std::string& Name) {
  return IsRestructureLeftover(Name) && Name.rfind(ReplacedPrefix, 0) == 0;
}

std::string TableOfRestructureName(const std::string& Name) {
  if (!IsRestructureLeftover(Name)) return Name;
  // Example: a 44-byte "NEW_T_{...}" gives substr(4, 44 - 4 - 39) = "T".
  return Name.substr(FillingPrefix.size(), Name.size() - FillingPrefix.size() - GuidTextSize - 1);
}

}  // namespace qxl
