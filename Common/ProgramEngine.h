#pragma once
// The engine as the programs on the task database run it (the user program,
// the manager and the headless driver): started, another process's lock
// given up after the programs' few seconds so that the person hears of it,
// and the SQL expressions there; all undone in reverse at the end of its
// scope. One place, so that what the driver shows of two users is what the
// programs do.
// Thread rule: made and destroyed on the main thread while no other engine
// work runs.
#include "engine/core/QXLLockWait.h"
#include "engine/datasets/QXLMain.h"

namespace kemu {

class TProgramEngine {
public:
  TProgramEngine();
  ~TProgramEngine();
  TProgramEngine(const TProgramEngine&) = delete;
  TProgramEngine& operator=(const TProgramEngine&) = delete;

private:
  qxl::TQXLEngineScope FEngine;
  qxl::TQXLLockWaitLimit FLockWait{qxl::QXLProgramLockWaitLimitMS};
};

}  // namespace kemu
