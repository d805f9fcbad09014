#pragma once
// The one way a failure of the engine, the platform or SQLite ends a
// benchmark: skipped with its message.
// Thread rule: the benchmark's thread.
#include <benchmark/benchmark.h>

#include <exception>
#include <string>

#include "engine/core/QXLException.h"
#include "platform/Exception.h"

namespace qxl::enginebench {

// Body(), a failure skipping the benchmark with its message (an engine
// error's with its native code).
template <class TBody>
void SkipOnFailure(benchmark::State& State, TBody&& Body) {
  try {
    Body();
  } catch (const EQXLException& e) {
    State.SkipWithError((std::to_string(e.NativeError) + ": " + e.Message).c_str());
  } catch (const platform::Exception& e) {
    State.SkipWithError(e.Message.c_str());
  } catch (const std::exception& e) {
    State.SkipWithError(e.what());
  }
}

}  // namespace qxl::enginebench
