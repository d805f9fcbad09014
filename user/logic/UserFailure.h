#pragma once
// Failures a person can act on: another user holds a table past the
// retries, the database file is read-only, the disk is full, a text does
// not fit its column or the code page. They are told in the person's words
// and the program goes on with the edit kept; every other engine failure
// leaves the database in doubt and closes the program (ExceptionPolicy).
// Thread rule: pure functions, any thread.
#include <exception>
#include <optional>
#include <string>

#include "platform/Exception.h"

namespace kemu {

inline constexpr const char* TableInUseText =
    "The data is in use by another user (a table is locked). Please try again in a moment.";
inline constexpr const char* ReadOnlyFileText =
    "The database file is read-only: tasks cannot be added, saved or deleted.";
inline constexpr const char* DiskFullText = "The disk is full. Free some space on it and try again.";
inline constexpr const char* TextTooLongText = "A text is too long for its field.";

// A failure told to the person; the program goes on.
class EUserFailure : public platform::Exception {
public:
  using Exception::Exception;
};

// The words for the person when Error is a failure they can act on (an
// EUserFailure's own text among them); nothing for any other.
std::optional<std::string> ActionableCause(std::exception_ptr Error);
// Whether Error is another program holding a table past the retries.
bool IsTableInUse(std::exception_ptr Error);

inline constexpr const char* NotStoredText = "The changes could not be stored: the database failed (the log says how).";
// Why the settings were not saved where the user's settings record and their
// own row are both gone (a repair left them out): they can be stored nowhere,
// at this save or any after.
inline constexpr const char* SettingsNotStoredText =
    "Your settings record and your user's row are missing from the database, so no settings can be stored.";

// What the person is told of a failure at close: the words of a failure they
// can act on, the program's own texts, never the engine's raw text (the log
// keeps it); for a damaged file, which program repairs it.
std::string CloseFailureText(std::exception_ptr Error);

// Error as an EUserFailure with Action in front of its cause ("The task
// was not saved. "), when it is one the person can act on; else nothing.
std::optional<EUserFailure> UserFailureOf(std::exception_ptr Error, const std::string& Action);

// Error as an EUserFailure when it met a damaged file (FileDamage.h): What
// ("The task was not saved: the database file is damaged. "), then which
// program repairs it; else nothing. A step refused so has stored nothing,
// and the program goes on with the edit kept.
std::optional<EUserFailure> RepairFailureOf(std::exception_ptr Error, const std::string& What);

}  // namespace kemu
