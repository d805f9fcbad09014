// Names compared without regard to case: ASCII names in place, any other
// through the full case mapping, which can reach ASCII from other letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/values/QXLShortString.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"

using namespace qxl;

TEST(SameNameIgnoringCase, ComparesAsciiAndOtherLetters) {
  struct Case {
    const char* A;
    const char* B;
    bool Same;
  };
  const Case Cases[] = {
      {"TaskList", "TASKLIST", true},
      {"tasklist", "TaskList", true},
      {"Task_1", "task_1", true},
      {"Task", "Tasks", false},
      {"Task[", "Task{", false},  // '[' and '{' are 32 apart but are not letters
      {"", "", true},
      {"Überweisung", "ÜBERWEISUNG", true},
      {"überweisung", "UEBERWEISUNG", false},
      {"Straße", "STRASSE", false},
      {"Ärger", "arger", false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(SameNameIgnoringCase(C.A, C.B), C.Same) << C.A << " / " << C.B;
    EXPECT_EQ(SameNameIgnoringCase(C.B, C.A), C.Same) << C.B << " / " << C.A;
  }
}

// The in-place ASCII paths must give exactly what the full case mapping of
// both names gives, for every pair of a table that mixes ASCII names with
// letters whose case partner is ASCII, has another length in UTF-8, or is
// missing, and with bytes that are no UTF-8 at all.
namespace {

std::string FullCaseKey(std::string_view Name) {
  return platform::WideToUtf8(platform::UpperCaseWide(platform::Utf8ToWide(Name)));
}

const std::vector<std::string>& CaseNames() {
  static const std::vector<std::string> Names = {
      "", "A", "a", "z", "Z", "@", "[", "`", "{", "_", "__x", "0123", "Task_1", "TASK_1", "task_1", "Task", "Tasks",
      "TaskList", "TASKLIST", "tasklisT", "Id", "ID", "id", "iD", "IX", "ix",
      "ß", "SS", "ss", "Straße", "STRASSE", "STRAßE", "ẞ",        // sharp s: no one-letter upper case
      "İd", "ıd", "i̇d", "ıx", "İX",                                 // Turkish dotted and dotless i
      "ſ", "S", "s", "ſtop", "STOP",                                 // long s
      "Σ", "σ", "ς", "ΣΊΣΥΦΟΣ", "σίσυφος", "σίσυφοσ",               // Greek sigma and final sigma
      "\u212A", "K", "k",                                                // Kelvin sign
      "Ǆ", "ǅ", "ǆ", "Ä", "ä", "Über", "ÜBER", "über", "ﬀ", "FF",      // title case, umlauts, a ligature
      "😀a", "😀A", "𐐨", "𐐀", "a𐐨", "A𐐀",                           // beyond the 16-bit plane
      "AB\xFF", "ab\xFF", "AB\xC3", "ab\xC3", "\xFF", "\xFE", "a\x80" "b", "A\x80" "B", "ab\xFF\xFF",
      std::string("a\0b", 3), std::string("A\0B", 3), std::string("A\0", 2)};
  return Names;
}

std::string ShownName(std::string_view Name) {
  std::string s;
  for (unsigned char c : Name) s += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
  return s;
}

}  // namespace

TEST(NameCase, KeysAndComparisonsAgreeWithTheFullCaseMapping) {
  const auto& Names = CaseNames();
  std::size_t SameAcrossAsciiAndOther = 0;
  for (const std::string& A : Names) {
    EXPECT_EQ(NameKeyIgnoringCase(A), FullCaseKey(A)) << ShownName(A);
    for (const std::string& B : Names) {
      const bool Same = FullCaseKey(A) == FullCaseKey(B);
      EXPECT_EQ(SameNameIgnoringCase(A, B), Same) << ShownName(A) << " / " << ShownName(B);
      if (Same) {
        EXPECT_EQ(NameHashIgnoringCase(A), NameHashIgnoringCase(B)) << ShownName(A) << " / " << ShownName(B);
      }
      EXPECT_EQ(SameNameIgnoringAsciiCase(A, B), platform::UpperCaseAscii(A) == platform::UpperCaseAscii(B))
          << ShownName(A) << " / " << ShownName(B);
      if (Same && A.size() != B.size()) ++SameAcrossAsciiAndOther;
    }
  }
  // The table reaches the cases an ASCII shortcut gets wrong: equal names
  // whose UTF-8 lengths differ.
  EXPECT_GT(SameAcrossAsciiAndOther, 0u);
}

TEST(NameCase, LettersWhoseUpperCaseIsAsciiOrMissing) {
  struct Case {
    const char* A;
    const char* B;
    bool Same;
  };
  const Case Cases[] = {
      {"ıd", "ID", true},  {"ſtop", "STOP", true}, {"σίσυφος", "ΣΊΣΥΦΟΣ", true}, {"ς", "σ", true},
      {"ǅ", "ǆ", true},    {"𐐨", "𐐀", true},      {"ß", "SS", false},          {"ß", "ẞ", false},
      {"\u212A", "k", false},{"ﬀ", "FF", false},     {"i̇d", "ID", false},         {"AB\xFF", "ab\xFF", true},
      {"AB\xC3", "ab", false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(SameNameIgnoringCase(C.A, C.B), C.Same) << ShownName(C.A) << " / " << ShownName(C.B);
    EXPECT_EQ(NameKeyIgnoringCase(C.A) == NameKeyIgnoringCase(C.B), C.Same) << ShownName(C.A) << " / " << ShownName(C.B);
  }
  EXPECT_EQ(NameKeyIgnoringCase("ſtop_ıd"), "STOP_ID");
  EXPECT_EQ(NameKeyIgnoringCase("Straße"), "STRAßE");
}
