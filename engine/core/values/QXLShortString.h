#pragma once
// Names of schema and session objects: UTF-8 in memory, at most 255 bytes of
// Windows-1252 in their stored form, compared after upper-casing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qxl {

// The longest name a stored length byte can describe.
constexpr std::size_t kMaxShortStringLength = 255;

// Text whose Windows-1252 form is cut to MaxBytes bytes.
std::string CutToAnsiLength(std::string_view Text, std::size_t MaxBytes = kMaxShortStringLength);

// Raises 30520 when Name's Windows-1252 form is longer than a stored name
// may be: a name cut on the way to the file would name something else.
// Kind says what is named ("Table", "Column", "Index").
void CheckNameFitsStoredForm(std::string_view Name, std::string_view Kind);

// Equal after the locale's full upper-case mapping of both.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
// Equal after upper-casing the 26 ASCII letters only.
bool SameNameIgnoringAsciiCase(std::string_view a, std::string_view b);

// Two names have one key exactly when SameNameIgnoringCase holds: a key
// lets a set or map find a name without comparing it with every other.
std::string NameKeyIgnoringCase(std::string_view Name);
// The same for two names whenever SameNameIgnoringCase holds for them; an
// ASCII name is hashed without making its key.
std::size_t NameHashIgnoringCase(std::string_view Name);

// The names of a list of columns that must differ: a name already taken
// becomes Base_1, Base_2, ... (the first not taken). A wide list repeats one
// name thousands of times, so each base remembers where its search stopped
// and a name is found by its key, not by a scan of the list.
class TQXLUniqueNames {
public:
  // A name that stays as it is.
  void Take(std::string_view Name);
  bool IsTaken(std::string_view Name);
  // The first of Base, Base_1, ..., Base_Limit that is not taken (Base_Limit
  // when all the others are); it is not taken by this call.
  std::string Choose(const std::string& Base, std::size_t Limit);
  // How many names were looked up, for tests that count the work.
  std::uint64_t Lookups() const { return FLookups; }

private:
  std::unordered_set<std::string> FTaken;
  std::unordered_map<std::string, std::size_t> FNextSuffix;
  std::uint64_t FLookups = 0;
};

}  // namespace qxl
