// Which steps a sweep judges (a fault or a kill at each write of a step, in
// turn). Where the code under test is optimised, every step. Under the
// sanitizers (QXL_SWEEP_SAMPLE), which make each step several times dearer
// and find a memory fault at whichever step meets it, a fixed spread that
// still meets every kind of step: the first, the last, and every Every-th
// between, Every chosen so that a sweep judges at most Bound steps.
// QXL_FULL_SWEEP=1 in the environment judges every step there too.
// Thread rule: none; the functions keep no state.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

namespace qxl::testsupport {

// Steps a spread of a sweep of known length judges at most.
inline constexpr int SweepBound = 8;
// The stride of a spread whose length is known only once it has run past
// its last step.
inline constexpr int SweepStride = 4;

// Whether this build judges a spread of each sweep rather than every step.
inline bool SweepSpread() {
#ifdef QXL_SWEEP_SAMPLE
  const char* Full = std::getenv("QXL_FULL_SWEEP");
  return Full == nullptr || std::string(Full) != "1";
#else
  return false;
#endif
}

// Whether step Step of 1 .. Total is judged.
inline bool SweepTakes(int Step, int Total, int Bound = SweepBound) {
  if (!SweepSpread() || Total <= Bound) return true;
  const int Every = (Total + Bound - 3) / (Bound - 2);
  return Step == 1 || Step == Total || Step % Every == 0;
}

// Runs Step(1), Step(2) ... until one says it was not met (the sweep has run
// past its last step) or Limit is reached; the first step not met. Under the
// spread, every SweepStride-th step from the first, then back from the one
// past the end to the last step met, so that the last is judged too.
inline int SweepUntilPast(const std::function<bool(int)>& Step, int Limit) {
  const int Every = SweepSpread() ? SweepStride : 1;
  int Met = 0, Past = Limit;
  for (int K = 1; K < Limit; K += Every) {
    if (!Step(K)) {
      Past = K;
      break;
    }
    Met = K;
  }
  for (int K = Past - 1; K > Met; --K)
    if (Step(K)) return K + 1;
  return Past == Limit ? Limit : Met + 1;
}

}  // namespace qxl::testsupport
