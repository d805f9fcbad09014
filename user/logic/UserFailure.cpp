#include "user/logic/UserFailure.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include "engine/core/QXLException.h"
#include "engine/datasets/base/DatabaseError.h"
#include "gui/ExceptionGuard.h"
#include "platform/FileSystem.h"
#include "user/logic/FileDamage.h"

namespace kemu {

namespace {

bool Has(const std::string& Text, const char* Part) { return Text.find(Part) != std::string::npos; }

// The engine names an operating-system error by its number in the text of
// its file errors ("ErrorCode:28.").
bool NamesOsError(const std::string& Text, int Code) {
  return Has(Text, ("ErrorCode:" + std::to_string(Code) + ".").c_str());
}

// Refusals because another process holds a lock whose texts do not say
// "is locked": a table open exclusively elsewhere, the tables locked for a
// transaction, and a commit that could not lock the tables it changed.
constexpr std::int32_t LockRefusalCodes[] = {20208, 20210, 20233};

bool IsLockRefusal(std::int32_t Code) {
  return std::find(std::begin(LockRefusalCodes), std::end(LockRefusalCodes), Code) != std::end(LockRefusalCodes);
}

// The same refusal wrapped by a statement, which names it in its text
// ("... Database tables are locked - Native error: 20210 - Native error: 10303").
bool NamesLockRefusal(const std::string& Text) {
  for (const std::int32_t Code : LockRefusalCodes)
    if (Has(Text, ("Native error: " + std::to_string(Code) + " ").c_str()) ||
        Text.ends_with("Native error: " + std::to_string(Code)))
      return true;
  return false;
}

std::optional<std::string> CauseOfText(const std::string& Text) {
  if (Has(Text, "is locked") || NamesLockRefusal(Text)) return TableInUseText;
  if (Has(Text, "read-only") || Has(Text, "read only mode")) return ReadOnlyFileText;
  if (NamesOsError(Text, ENOSPC) || NamesOsError(Text, EDQUOT) || NamesOsError(Text, EFBIG)) return DiskFullText;
  if (Has(Text, "Buffer size exceeded")) return TextTooLongText;
  return std::nullopt;
}

// A failure the person cannot act on: the program's own words for the
// engine's, the text of any other.
std::string FailureText(std::exception_ptr Error) {
  try {
    if (Error) std::rethrow_exception(Error);
  } catch (const qxl::EQXLException&) {
    return NotStoredText;
  } catch (const qxl::EDatabaseError&) {
    return NotStoredText;
  } catch (...) {
  }
  return gui::ExceptionMessage(Error);
}

}  // namespace

std::optional<std::string> ActionableCause(std::exception_ptr Error) {
  try {
    if (Error) std::rethrow_exception(Error);
  } catch (const EUserFailure& E) {
    return E.Message;
  } catch (const platform::EOSError& E) {
    if (E.ErrorCode == ENOSPC || E.ErrorCode == EDQUOT || E.ErrorCode == EFBIG) return DiskFullText;
    if (E.ErrorCode == EROFS || E.ErrorCode == EACCES || E.ErrorCode == EPERM) return ReadOnlyFileText;
  } catch (const qxl::EQXLException& E) {
    if (IsLockRefusal(E.NativeError)) return TableInUseText;
    return CauseOfText(E.Message);
  } catch (const qxl::EDatabaseError& E) {
    return CauseOfText(E.Message);
  } catch (...) {
  }
  return std::nullopt;
}

bool IsTableInUse(std::exception_ptr Error) {
  const std::optional<std::string> Cause = ActionableCause(Error);
  return Cause && *Cause == TableInUseText;
}

std::string CloseFailureText(std::exception_ptr Error) {
  if (const std::optional<std::string> Cause = ActionableCause(Error)) return *Cause;
  const std::string Text = FailureText(Error);
  return NeedsRepair(Error) ? Text + " " + NeedsRepairAdvice : Text;
}

std::optional<EUserFailure> UserFailureOf(std::exception_ptr Error, const std::string& Action) {
  const std::optional<std::string> Cause = ActionableCause(Error);
  if (!Cause) return std::nullopt;
  return EUserFailure(Action + *Cause);
}

std::optional<EUserFailure> RepairFailureOf(std::exception_ptr Error, const std::string& What) {
  if (!NeedsRepair(Error)) return std::nullopt;
  return EUserFailure(What + NeedsRepairAdvice);
}

}  // namespace kemu
