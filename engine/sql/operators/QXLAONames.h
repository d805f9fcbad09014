#pragma once
// How operators compare column and table names: upper-cased, as SQL names
// compare. Nearly every name is plain ASCII, whose letters the Unicode case
// mapping maps as A-Z; those are folded here without converting the text,
// any other name through UpperCaseName. Stateless.
#include <string>
#include <string_view>

#include "engine/sql/nodes/QXLSemicolonList.h"

namespace qxl {

namespace names_detail {

inline bool IsAscii(std::string_view Name) {
  for (const char c : Name)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

inline char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace names_detail

// The key a name is compared and looked up by: UpperCaseName(Name).
inline std::string NameKey(std::string_view Name) {
  if (!names_detail::IsAscii(Name)) return UpperCaseName(Name);
  std::string Key(Name);
  for (char& c : Key) c = names_detail::UpperAsciiChar(c);
  return Key;
}

inline bool SameName(std::string_view A, std::string_view B) {
  // Outside ASCII a letter and its capital may differ in length.
  if (!names_detail::IsAscii(A) || !names_detail::IsAscii(B)) return UpperCaseName(A) == UpperCaseName(B);
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (names_detail::UpperAsciiChar(A[i]) != names_detail::UpperAsciiChar(B[i])) return false;
  return true;
}

}  // namespace qxl
