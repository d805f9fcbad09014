#pragma once
// The client import file as text: its bytes decoded (a UTF-8 or UTF-16
// byte-order mark decides, else Windows-1252), cut into lines at CR LF, LF
// or CR, each line trimmed of blanks and control characters; blank lines
// keep their numbers, since the progress window counts them.
// Thread rule: none (pure).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace manager {

struct TImportLine {
  std::int64_t LineNo;  // 0-based, blank lines counted
  std::string Text;     // UTF-8, trimmed, never empty
  bool operator==(const TImportLine&) const = default;
};

// The file's text in UTF-8.
std::string DecodeImportBytes(std::string_view Bytes);
// Lines as a text list loads them: a last line end adds no empty line.
std::vector<std::string> SplitImportLines(std::string_view Text);
// Trims every character up to the blank (controls and the blank) at both ends.
std::string TrimBlanksAndControls(std::string_view Text);
// The non-blank lines of a file's bytes, with their numbers.
std::vector<TImportLine> ImportLines(std::string_view Bytes);

}  // namespace manager
