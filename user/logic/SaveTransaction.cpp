/*
 * Runs each save's statements inside one START TRANSACTION that ends in COMMIT or ROLLBACK, all
 * sent one at a time through the shared query. FOpen records whether a transaction is open, and
 * the destructor rolls back only while it is still set, logging a failure instead of raising.
 * Engine codes for "locks left" are accepted as success with a warning.
 */
#include "user/logic/SaveTransaction.h"

#include "Common/MsgExceptions.h"
#include "Common/MsgUtils.h"
#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLDatabaseData.h"
#include "user/sql/QueryText.h"
#include "user/texts/UserMsgIds.h"

namespace kemu {

TSaveTransaction::~TSaveTransaction() {
  if (!FOpen) return;
  try {
    Run("ROLLBACK");
  } catch (const std::exception& E) {
    TMsg::Error(std::string("Rollback of a save failed: ") + E.what(), MsgDetailLogic);
  }
}

void TSaveTransaction::Run(const char* Statement) {
  // The one query is reused, so it is closed before each new statement's text.
  FQuery.Close();
  SetQueryLines(FQuery, {Statement});
  FQuery.ExecSQL();
}

void TSaveTransaction::Start() {
  Run("START TRANSACTION");
  FOpen = true;
}

void TSaveTransaction::Commit() {
  try {
    Run("COMMIT");
  } catch (const qxl::EQXLException& E) {
    if (E.NativeError != qxl::CommittedWithLocksLeftCode) throw;
    TMsg::Warning(std::string("Save committed with locks left: ") + E.what(), MsgDetailLogic);
  }
  // A commit that throws any other error leaves FOpen set, so the destructor rolls the save back.
  FOpen = false;
}

void TSaveTransaction::Rollback() {
  if (!FOpen) return;
  // Cleared first, so a failed rollback is not tried again by the destructor.
  FOpen = false;
  try {
    Run("ROLLBACK");
  } catch (const qxl::EQXLException& E) {
    // The changes were taken back; the locks another process kept us from
    // giving back go at the session's next lock action.
    if (E.NativeError != qxl::RollbackWithLocksLeftCode)
      throw EMsg(std::string("Rollback of a failed save failed: ") + E.what(), MsgSaveRecordFailed, 0);
    TMsg::Warning(std::string("Save taken back with locks left: ") + E.what(), MsgDetailLogic);
  } catch (const std::exception& E) {
    throw EMsg(std::string("Rollback of a failed save failed: ") + E.what(), MsgSaveRecordFailed, 0);
  }
}

}  // namespace kemu
