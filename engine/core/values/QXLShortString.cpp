#include "engine/core/values/QXLShortString.h"

#include "engine/core/QXLException.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"

namespace qxl {

std::string CutToAnsiLength(std::string_view Text, std::size_t MaxBytes) {
  std::string ansi = platform::Utf8ToAnsi(Text);
  if (ansi.size() <= MaxBytes) return std::string(Text);
  ansi.resize(MaxBytes);
  return platform::AnsiToUtf8(ansi);
}

void CheckNameFitsStoredForm(std::string_view Name, std::string_view Kind) {
  const std::size_t Bytes = platform::Utf8ToAnsi(Name).size();
  if (Bytes <= kMaxShortStringLength) return;
  throw EQXLException(30520, "%s name '%s...' is %d bytes long; a name may have at most %d bytes",
                      {std::string(Kind), CutToAnsiLength(Name, 32), static_cast<std::int64_t>(Bytes),
                       static_cast<std::int64_t>(kMaxShortStringLength)});
}

namespace {

bool IsAscii(std::string_view Text) {
  for (char C : Text)
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  return true;
}

char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Names are nearly always ASCII, and statements compare them for every
  // field they touch: those compare in place. Any other letter can have an
  // upper case that is ASCII (the dotless i, the long s), so a name with one
  // goes through the full case mapping.
  if (IsAscii(a) && IsAscii(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
  }
  return platform::UpperCaseWide(platform::Utf8ToWide(a)) == platform::UpperCaseWide(platform::Utf8ToWide(b));
}

bool SameNameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return platform::UpperCaseAscii(a) == platform::UpperCaseAscii(b);
}

std::string NameKeyIgnoringCase(std::string_view Name) {
  if (!IsAscii(Name)) return platform::WideToUtf8(platform::UpperCaseWide(platform::Utf8ToWide(Name)));
  std::string Key(Name);
  for (char& C : Key) C = AsciiUpper(C);
  return Key;
}

void TQXLUniqueNames::Take(std::string_view Name) { FTaken.insert(NameKeyIgnoringCase(Name)); }

bool TQXLUniqueNames::IsTaken(std::string_view Name) {
  ++FLookups;
  return FTaken.contains(NameKeyIgnoringCase(Name));
}

std::string TQXLUniqueNames::Choose(const std::string& Base, std::size_t Limit) {
  // Names are only ever added, so the suffixes passed over for this base
  // stay taken.
  std::size_t& Suffix = FNextSuffix[NameKeyIgnoringCase(Base)];
  const auto Candidate = [&] { return Suffix == 0 ? Base : Base + "_" + std::to_string(Suffix); };
  std::string Chosen = Candidate();
  while (Suffix < Limit && IsTaken(Chosen)) {
    ++Suffix;
    Chosen = Candidate();
  }
  return Chosen;
}

}  // namespace qxl
