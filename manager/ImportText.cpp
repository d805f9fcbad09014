/*
 * Turns the raw bytes of a client import file into numbered, trimmed UTF-8 lines.
 * DecodeImportBytes picks the decoding from a leading byte-order mark and strips it.
 * SplitImportLines cuts the text, and TrimBlanksAndControls cleans each piece. ImportLines joins
 * the three, dropping empty lines while each kept line keeps its index in the split list.
 */
#include "manager/ImportText.h"

#include "platform/CodePage.h"

namespace manager {

namespace {

bool StartsWith(std::string_view Bytes, std::string_view Prefix) { return Bytes.substr(0, Prefix.size()) == Prefix; }

std::string Utf16ToUtf8(std::string_view Bytes, bool BigEndian) {
  std::u16string Wide;
  Wide.reserve(Bytes.size() / 2);
  // An odd trailing byte is dropped: with 5 bytes, pairs 0-1 and 2-3 are read, and the loop stops
  // at I = 4 since 5 < 5 fails.
  for (std::size_t I = 0; I + 1 < Bytes.size(); I += 2) {
    const auto B0 = static_cast<unsigned char>(Bytes[I]);
    const auto B1 = static_cast<unsigned char>(Bytes[I + 1]);
    Wide.push_back(static_cast<char16_t>(BigEndian ? (B0 << 8) | B1 : (B1 << 8) | B0));
  }
  return platform::WideToUtf8(Wide);
}

}  // namespace

std::string DecodeImportBytes(std::string_view Bytes) {
  if (StartsWith(Bytes, "\xEF\xBB\xBF")) return std::string(Bytes.substr(3));
  if (StartsWith(Bytes, "\xFF\xFE")) return Utf16ToUtf8(Bytes.substr(2), false);
  if (StartsWith(Bytes, "\xFE\xFF")) return Utf16ToUtf8(Bytes.substr(2), true);
  return platform::AnsiToUtf8(Bytes);
}

std::vector<std::string> SplitImportLines(std::string_view Text) {
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '\r' && Text[I] != '\n') continue;
    Lines.emplace_back(Text.substr(Start, I - Start));
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    Start = I + 1;
  }
  if (Start < Text.size()) Lines.emplace_back(Text.substr(Start));
  return Lines;
}

std::string TrimBlanksAndControls(std::string_view Text) {
  // Any byte at or below the space (tab, NUL, CR) and DEL counts as blank; UTF-8 multibyte bytes
  // lie above 0x7F and stay.
  auto Blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7F'; };
  std::size_t First = 0, Last = Text.size();
  while (First < Last && Blank(Text[First])) ++First;
  while (Last > First && Blank(Text[Last - 1])) --Last;
  return std::string(Text.substr(First, Last - First));
}

std::vector<TImportLine> ImportLines(std::string_view Bytes) {
  std::vector<TImportLine> Result;
  const std::vector<std::string> Lines = SplitImportLines(DecodeImportBytes(Bytes));
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    std::string Text = TrimBlanksAndControls(Lines[I]);
    if (!Text.empty()) Result.push_back({static_cast<std::int64_t>(I), std::move(Text)});
  }
  return Result;
}

}  // namespace manager
