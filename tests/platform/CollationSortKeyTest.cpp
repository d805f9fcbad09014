// Collation keys against the comparison they stand for: every pair of
// single characters of the code page, and random text built from the
// characters collation treats specially (case, accents, expansions,
// ignorable controls, punctuation), in several locales and both case rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Collation.h"

using namespace platform;

namespace {

struct RootLocaleAfter {
  ~RootLocaleAfter() { SetCollationLocale(""); }
};

int SignOf(int Value) { return Value < 0 ? -1 : Value > 0 ? 1 : 0; }

// The order of two keys as the key's contract states it: bytewise unsigned,
// a common start putting the shorter first.
int CompareKeys(const std::string& A, const std::string& B) {
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i)
    if (A[i] != B[i]) return static_cast<unsigned char>(A[i]) < static_cast<unsigned char>(B[i]) ? -1 : 1;
  return A.size() < B.size() ? -1 : A.size() > B.size() ? 1 : 0;
}

std::string KeyOf(std::uint32_t Flags, const std::string& Text) {
  std::string Keys = "prefix";
  const std::size_t Length = AppendSortKeyAnsi(Flags, Text, Keys);
  EXPECT_EQ(Keys.size(), 6 + Length);
  EXPECT_EQ(Keys.substr(0, 6), "prefix");
  return Keys.substr(6);
}

constexpr std::uint32_t kFlags[] = {SORT_STRINGSORT, SORT_STRINGSORT | NORM_IGNORECASE};

TEST(CollationSortKey, EveryPairOfSingleCharactersOrdersAsTheComparison) {
  for (const std::uint32_t Flags : kFlags) {
    std::vector<std::string> Texts, Keys;
    for (int c = 1; c < 256; ++c) {
      Texts.emplace_back(1, static_cast<char>(c));
      Keys.push_back(KeyOf(Flags, Texts.back()));
    }
    Texts.emplace_back();
    Keys.push_back(KeyOf(Flags, ""));
    int Wrong = 0;
    for (std::size_t a = 0; a < Texts.size(); ++a)
      for (std::size_t b = 0; b < Texts.size(); ++b)
        if (CompareKeys(Keys[a], Keys[b]) != SignOf(CompareStringAnsi(Flags, Texts[a], Texts[b]))) ++Wrong;
    EXPECT_EQ(Wrong, 0) << "flags " << Flags;
  }
}

TEST(CollationSortKey, RandomTextOrdersAsTheComparisonInEachLocale) {
  RootLocaleAfter Guard;
  // Pieces that collation weighs apart from their bytes: case pairs, accents,
  // the sharp s and ligatures that expand, a soft hyphen and control bytes
  // that are ignorable, contractions of some locales (ch, ll, aa).
  const std::vector<std::string> Pieces = {"a",    "A",    "b",    "c",    "h",    "ch", "C",    "l",  "ll", "aa",  "s",
                                           "ss",   "\xDF", "\xE4", "\xC4", "\xE6", "ae", "\x9C", "oe", "-",  " ",   "'",
                                           "\xAD", "\x01", "\x1F", "1",    "2",    "10", "\xE9", "e",  "E",  "\x85"};
  std::mt19937 Random(7);
  for (const char* Locale : {"", "de", "sv", "cs", "da"}) {
    SetCollationLocale(Locale);
    for (const std::uint32_t Flags : kFlags) {
      std::vector<std::string> Texts;
      for (int i = 0; i < 400; ++i) {
        std::string Text;
        for (int n = static_cast<int>(Random() % 6); n > 0; --n) Text += Pieces[Random() % Pieces.size()];
        Texts.push_back(Text);
      }
      std::vector<std::string> Keys;
      for (const std::string& Text : Texts) Keys.push_back(KeyOf(Flags, Text));
      int Wrong = 0, Equal = 0;
      for (std::size_t a = 0; a < Texts.size(); ++a)
        for (std::size_t b = 0; b < Texts.size(); ++b) {
          const int Expected = SignOf(CompareStringAnsi(Flags, Texts[a], Texts[b]));
          if (CompareKeys(Keys[a], Keys[b]) != Expected) ++Wrong;
          if (Expected == 0 && Texts[a] != Texts[b]) ++Equal;
        }
      EXPECT_EQ(Wrong, 0) << "locale '" << Locale << "' flags " << Flags;
      // The mix must include texts that differ in bytes yet collate equal.
      EXPECT_GT(Equal, 0) << "locale '" << Locale << "' flags " << Flags;
    }
  }
}

TEST(CollationSortKey, WideAndAnsiKeysAgreeAndLongTextIsKeyedWhole) {
  std::string Ansi = "Caf\xE9 ";
  std::u16string Wide = u"Caf\u00E9 ";
  for (int i = 0; i < 40; ++i) {
    Ansi += "abc";
    Wide += u"abc";
  }
  for (const std::uint32_t Flags : kFlags) {
    std::string FromWide;
    AppendSortKeyWide(Flags, Wide, FromWide);
    EXPECT_EQ(KeyOf(Flags, Ansi), FromWide);
    // A difference at the very end of long text still tells the keys apart.
    EXPECT_LT(CompareKeys(KeyOf(Flags, Ansi + "a"), KeyOf(Flags, Ansi + "b")), 0);
  }
}

// A ligature that collates as eighteen letters makes a key longer than the
// first guess of its size, which is then asked for again.
TEST(CollationSortKey, KeysLongerThanTheFirstGuessAreWhole) {
  std::u16string A, B;
  for (int i = 0; i < 60; ++i) A += u"\uFDFA";
  B = A;
  A += u"\u4E01";
  B += u"\u4E00";
  for (const std::uint32_t Flags : kFlags) {
    std::string KeyA, KeyB;
    const std::size_t Length = AppendSortKeyWide(Flags, A, KeyA);
    AppendSortKeyWide(Flags, B, KeyB);
    EXPECT_GT(Length, 4 * A.size() + 16);
    EXPECT_EQ(KeyA.size(), Length);
    EXPECT_EQ(KeyA.back(), '\0');
    EXPECT_EQ(CompareKeys(KeyA, KeyB), SignOf(CompareStringWide(Flags, A, B)));
    EXPECT_NE(CompareKeys(KeyA, KeyB), 0);
  }
}

}  // namespace
