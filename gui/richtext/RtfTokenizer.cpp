/*
 * Cuts the RTF bytes into tokens one call at a time, with FPos as the only state carried between
 * calls. Next drops line ends, returns the group marks itself, and hands a backslash to
 * ReadControl and anything else to ReadText. SkipBinary moves FPos past raw data without reading
 * it.
 */
#include "gui/richtext/RtfTokenizer.h"

#include <limits>

namespace gui {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The longest control word RTF allows; longer names are cut there.
constexpr std::size_t MaxWord = 32;

}  // namespace

TRtfToken TRtfTokenizer::Next() {
  // Line ends in RTF text are layout of the file, never content.
  while (FPos < FData.size() && (FData[FPos] == '\r' || FData[FPos] == '\n')) ++FPos;
  // A default token has the End kind, so data that is used up, or holds only line ends, ends the
  // walk.
  if (FPos >= FData.size()) return {};
  const char c = FData[FPos];
  if (c == '{') {
    ++FPos;
    TRtfToken T;
    T.Kind = TRtfTokenKind::GroupOpen;
    return T;
  }
  if (c == '}') {
    ++FPos;
    TRtfToken T;
    T.Kind = TRtfTokenKind::GroupClose;
    return T;
  }
  if (c == '\\') return ReadControl();
  return ReadText();
}

void TRtfTokenizer::SkipBinary(std::int32_t Count) {
  if (Count <= 0) return;
  const auto Left = FData.size() - FPos;
  // The count is clamped to what is left: with 10 bytes left, \bin100 moves FPos by 10 to the end,
  // never past it.
  FPos += static_cast<std::size_t>(Count) < Left ? static_cast<std::size_t>(Count) : Left;
}

TRtfToken TRtfTokenizer::ReadControl() {
  ++FPos;  // the backslash
  // A backslash as the last byte gives End, not a symbol.
  if (FPos >= FData.size()) return {};
  TRtfToken T;
  const char c = FData[FPos];
  if (!IsLetter(c)) {
    ++FPos;
    if (c == '\'') {
      const int Hi = FPos < FData.size() ? HexValue(FData[FPos]) : -1;
      const int Lo = FPos + 1 < FData.size() ? HexValue(FData[FPos + 1]) : -1;
      // Only the quote is consumed, so the bytes after it are read again as plain text; the Text
      // token itself is empty.
      if (Hi < 0 || Lo < 0) {  // a broken escape stands for nothing
        T.Kind = TRtfTokenKind::Text;
        return T;
      }
      FPos += 2;
      T.Kind = TRtfTokenKind::HexByte;
      T.Byte = static_cast<unsigned char>(Hi * 16 + Lo);
      return T;
    }
    if (c == '\r' || c == '\n') {  // a backslash before a line end is a paragraph mark
      T.Kind = TRtfTokenKind::ControlWord;
      T.Word = "par";
      return T;
    }
    T.Kind = TRtfTokenKind::ControlSymbol;
    T.Symbol = c;
    return T;
  }
  const std::size_t Start = FPos;
  while (FPos < FData.size() && IsLetter(FData[FPos])) ++FPos;
  T.Kind = TRtfTokenKind::ControlWord;
  // The name is cut at MaxWord, but FPos has already passed every letter, so the excess letters
  // are dropped rather than read as text.
  T.Word = FData.substr(Start, std::min(FPos - Start, MaxWord));
  bool Negative = false;
  // A minus counts only before a digit; in "\li-x" the '-' is left to ReadText.
  if (FPos + 1 < FData.size() && FData[FPos] == '-' && IsDigit(FData[FPos + 1])) {
    Negative = true;
    ++FPos;
  }
  if (FPos < FData.size() && IsDigit(FData[FPos])) {
    std::int64_t Value = 0;
    while (FPos < FData.size() && IsDigit(FData[FPos])) {
      // Accumulation stops once Value passes the int32 maximum, so int64 cannot overflow while the
      // remaining digits are still consumed; "\fs99999999999" gives 2147483647 after the clamp
      // below.
      if (Value <= std::numeric_limits<std::int32_t>::max()) Value = Value * 10 + (FData[FPos] - '0');
      ++FPos;
    }
    if (Value > std::numeric_limits<std::int32_t>::max()) Value = std::numeric_limits<std::int32_t>::max();
    T.HasParam = true;
    T.Param = static_cast<std::int32_t>(Negative ? -Value : Value);
  }
  if (FPos < FData.size() && FData[FPos] == ' ') ++FPos;  // the delimiting blank belongs to the word
  return T;
}

TRtfToken TRtfTokenizer::ReadText() {
  const std::size_t Start = FPos;
  while (FPos < FData.size()) {
    const char c = FData[FPos];
    // Stops at line ends too, so the next call to Next drops them.
    if (c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n') break;
    ++FPos;
  }
  TRtfToken T;
  T.Kind = TRtfTokenKind::Text;
  T.Word = FData.substr(Start, FPos - Start);
  return T;
}

}  // namespace gui
