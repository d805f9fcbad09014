// What the engine dataset answers a provider: transactions on its database
// and a reset.
#include "engine/core/QXLSession.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/dataset/QXLDataSet.h"

namespace qxl {

// Answers true only when the dataset has a cursor whose session reports an open transaction; a
// closed dataset, or a cursor without a session, answers false.
bool TQXLDataSet::PSInTransaction() const { return FHandle && FHandle->Session() && FHandle->Session()->FInTransaction; }

void TQXLDataSet::PSStartTransaction() {
  SetDatabaseUse(duTransaction, true);
  // If StartTransaction throws, the guard withdraws the transaction use marked just above; Dismiss
  // keeps the mark once the transaction runs.
  TQXLScopeExit LetGoOnFailure([this] { SetDatabaseUse(duTransaction, false); });
  FDatabase->StartTransaction();
  LetGoOnFailure.Dismiss();
}

void TQXLDataSet::PSEndTransaction(bool Commit) {
  if (!FDatabase) return;
  if (Commit)
    FDatabase->Commit(true);
  else
    FDatabase->Rollback();
  // The use is cleared only after Commit or Rollback returns, so a throwing commit leaves it
  // marked.
  SetDatabaseUse(duTransaction, false);
}

void TQXLDataSet::PSReset() {
  // An inactive dataset stays closed.
  if (!Active()) return;
  Close();
  Open();
}

bool TQXLDataSet::PSUpdateRecord(TUpdateKind UpdateKind) {
  TUpdateAction action = uaFail;
  if (OnUpdateRecord) OnUpdateRecord(*this, UpdateKind, action);
  return action == uaApplied;
}

}  // namespace qxl
