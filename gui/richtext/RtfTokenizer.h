#pragma once
// Cuts RTF bytes into tokens one at a time, without recursion, so that any
// input (nested groups, truncated data, binary runs longer than the data)
// is walked in one pass with constant stack.
// Thread rule: one tokenizer per thread; it borrows the bytes it walks.
#include <cstdint>
#include <string_view>

namespace gui {

enum class TRtfTokenKind {
  GroupOpen,      // {
  GroupClose,     // }
  ControlWord,    // \word with an optional signed parameter
  ControlSymbol,  // \ followed by one non-letter (\~, \-, \_, \{, \}, \\, \*)
  HexByte,        // \'hh
  Text,           // a run of literal bytes
  End,
};

struct TRtfToken {
  TRtfTokenKind Kind = TRtfTokenKind::End;
  std::string_view Word;  // the control word's name, or the text run
  bool HasParam = false;
  std::int32_t Param = 0;
  char Symbol = 0;         // the control symbol
  unsigned char Byte = 0;  // the \'hh byte
};

class TRtfTokenizer {
public:
  explicit TRtfTokenizer(std::string_view Data) : FData(Data) {}

  TRtfToken Next();
  // Skips the raw bytes of \binN (all that is left when N passes the end).
  void SkipBinary(std::int32_t Count);

private:
  TRtfToken ReadControl();
  TRtfToken ReadText();

  std::string_view FData;
  std::size_t FPos = 0;
};

}  // namespace gui
