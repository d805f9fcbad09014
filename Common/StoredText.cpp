/*
 * Finds the characters of UTF-8 text that Windows-1252 lacks, measures text in its stored form,
 * and words the message that names those characters. UnstorableCharacters converts to UTF-16 and
 * walks it unit by unit, treating a surrogate pair as one character. It lists each character once,
 * using a set of those already named. The two message builders join What, the list and, for a
 * refusal, the fixed advice.
 */
#include "Common/StoredText.h"

#include <set>

#include "platform/CodePage.h"

namespace kemu {

namespace {

bool IsSurrogate(char16_t Unit) { return Unit >= 0xD800 && Unit <= 0xDFFF; }

}  // namespace

std::string UnstorableCharacters(std::string_view Utf8) {
  const std::u16string Wide = platform::Utf8ToWide(Utf8);
  std::set<std::u16string> Seen;
  std::string Found;
  for (std::size_t i = 0; i < Wide.size(); ++i) {
    // A character outside the basic plane is two units; it is named whole.
    const std::size_t Units = IsSurrogate(Wide[i]) && i + 1 < Wide.size() && IsSurrogate(Wide[i + 1]) ? 2 : 1;
    const std::u16string Character = Wide.substr(i, Units);
    i += Units - 1;
    // A single unit the code page holds is skipped, as is any character already named. A surrogate
    // pair never reaches the code-page test: it lies outside the basic plane, so it is always
    // listed the first time it appears.
    if ((Units == 1 && platform::IsAnsiChar(Character[0])) || !Seen.insert(Character).second) continue;
    if (!Found.empty()) Found += ' ';
    Found += platform::WideToUtf8(Character);
  }
  return Found;
}

std::size_t StoredLength(std::string_view Utf8) { return platform::Utf8ToAnsi(Utf8).size(); }

std::string UnstorableFinding(const std::string& What, const std::string& Characters) {
  return What + " holds characters that cannot be stored: " + Characters;
}

std::string UnstorableText(const std::string& What, const std::string& Characters) {
  return UnstorableFinding(What, Characters) + ". " + UnstorableAdvice;
}

}  // namespace kemu
