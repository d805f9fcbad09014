// Which steps a sweep judges (a fault or a kill at each write of a step, in
// turn). Where the code under test is optimised, every step. Under the
// sanitizers (QXL_SWEEP_SAMPLE), which make each step several times dearer
// and find a memory fault at whichever step meets it, a spread: for a sweep
// with a log of its writes' kinds (WriteKinds.h), the first write of each
// kind besides the sweep's first and last, topped up to Bound by the
// positional spread; without one (reservations, which write
// nothing), the first, the last, and every Every-th between, Every chosen
// so that a sweep judges at most Bound steps.
// QXL_FULL_SWEEP=1 in the environment judges every step there too.
// Thread rule: none; the functions keep no state.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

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

// The steps 1 .. Kinds.size() judged of a sweep whose run to its end made
// a write of kind Kinds[Step - 1] at each step (WriteKinds.h). Under the
// spread, the first and the last step, the first write of each kind (a
// fault or a kill there leaves the file with everything before it written
// and none of that kind), then the positional spread of SweepTakes as far
// as Bound.
inline std::vector<int> SweepSteps(const std::vector<std::string>& Kinds, int Bound = SweepBound) {
  const int Total = static_cast<int>(Kinds.size());
  std::set<int> Taken;
  if (!SweepSpread()) {
    for (int Step = 1; Step <= Total; ++Step) Taken.insert(Step);
    return {Taken.begin(), Taken.end()};
  }
  if (Total > 0) Taken = {1, Total};
  std::set<std::string> Met;
  for (int Step = 1; Step <= Total; ++Step)
    if (Met.insert(Kinds[static_cast<std::size_t>(Step - 1)]).second) Taken.insert(Step);
  for (int Step = 1; Step <= Total && static_cast<int>(Taken.size()) < Bound; ++Step)
    if (SweepTakes(Step, Total, Bound)) Taken.insert(Step);
  return {Taken.begin(), Taken.end()};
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

// A sweep of a step whose writes are known only once it has run: Run(Write)
// judges the step with its write Write failing (or killed there) and says
// whether that write was met; Kinds() tells the kind of each write of the
// run judged last (WriteKinds.h). Every write from the first until one is
// not met (SweepUntilPast), or under the spread, first a run past every
// write (Run(Limit)), then the steps SweepSteps takes of the writes it
// logged, each of which must be met. The first write not met.
inline int SweepEachWrite(const std::function<bool(int)>& Run, int Limit,
                          const std::function<std::vector<std::string>()>& Kinds) {
  if (!SweepSpread()) return SweepUntilPast(Run, Limit);
  if (Run(Limit)) return Limit;
  const std::vector<std::string> Written = Kinds();
  for (int Write : SweepSteps(Written)) {
    SCOPED_TRACE("write " + std::to_string(Write) + " of " + std::to_string(Written.size()) + " (" +
                 Written[static_cast<std::size_t>(Write - 1)] + ")");
    EXPECT_TRUE(Run(Write)) << "the run to its end made this write";
  }
  return static_cast<int>(Written.size()) + 1;
}

}  // namespace qxl::testsupport
