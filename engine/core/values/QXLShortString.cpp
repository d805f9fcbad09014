#include "engine/core/values/QXLShortString.h"

#include <algorithm>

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

bool IsAsciiNameByte(char C) { return static_cast<unsigned char>(C) < 0x80; }

char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

std::string FullNameKey(std::string_view Name) {
  return platform::WideToUtf8(platform::UpperCaseWide(platform::Utf8ToWide(Name)));
}

// FNV-1a over the key's bytes, so that an ASCII name hashes without a key
// being made and any other name through the key the full mapping gives.
constexpr std::uint64_t kNameHashBasis = 14695981039346656037ULL;
constexpr std::uint64_t kNameHashPrime = 1099511628211ULL;

std::uint64_t NameHashByte(std::uint64_t Hash, char C) { return (Hash ^ static_cast<unsigned char>(C)) * kNameHashPrime; }

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Names are nearly always ASCII, and statements compare them for every
  // field they touch: those compare in place and most stop at their first
  // letter. Any other letter can have an upper case that is ASCII (the
  // dotless i, the long s), so a name with one goes through the full case
  // mapping. An ASCII letter maps to one unit at the same place whatever
  // follows it, so a difference before the first other letter is final.
  const std::size_t Common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < Common; ++i) {
    const char A = a[i], B = b[i];
    if (!IsAsciiNameByte(A) || !IsAsciiNameByte(B)) return FullNameKey(a) == FullNameKey(b);
    if (A != B && AsciiUpper(A) != AsciiUpper(B)) return false;
  }
  if (a.size() == b.size()) return true;
  const std::string_view Rest = (a.size() > b.size() ? a : b).substr(Common);
  return !IsAscii(Rest) && FullNameKey(a) == FullNameKey(b);
}

bool SameNameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

std::string NameKeyIgnoringCase(std::string_view Name) {
  std::string Key(Name);
  for (char& C : Key) {
    if (!IsAsciiNameByte(C)) return FullNameKey(Name);
    C = AsciiUpper(C);
  }
  return Key;
}

std::size_t NameHashIgnoringCase(std::string_view Name) {
  std::uint64_t Hash = kNameHashBasis;
  for (char C : Name) {
    if (!IsAsciiNameByte(C)) {
      Hash = kNameHashBasis;
      for (char K : FullNameKey(Name)) Hash = NameHashByte(Hash, K);
      return static_cast<std::size_t>(Hash);
    }
    Hash = NameHashByte(Hash, AsciiUpper(C));
  }
  return static_cast<std::size_t>(Hash);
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
