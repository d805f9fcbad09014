#pragma once
// What of a person's text the task database can store: the subject, client
// names, filters and the names and captions the manager edits are kept in
// the 8-bit code page (Windows-1252), where a character it lacks would
// become '?'. The description is not limited: its rich text writes every
// character as a number.
// Thread rule: pure functions, any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace kemu {

// The characters of Utf8 that the code page cannot hold, each once, in the
// order they first come, separated by blanks; "" when all can be stored.
std::string UnstorableCharacters(std::string_view Utf8);

// The length of Utf8 as stored (one byte a character of the code page).
std::size_t StoredLength(std::string_view Utf8);

// "What holds characters that cannot be stored: Characters", without the
// advice, for a list of findings.
std::string UnstorableFinding(const std::string& What, const std::string& Characters);

inline constexpr const char* UnstorableAdvice =
    "The database keeps such text in the Western European code page (Windows-1252); change them and try again.";

// The sentence that refuses What ("The subject") for Characters (as
// UnstorableCharacters gives them).
std::string UnstorableText(const std::string& What, const std::string& Characters);

}  // namespace kemu
