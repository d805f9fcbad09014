// The scope guards: the clean-up runs on every way out, and the error the
// caller sees is the first one: the work's when the work failed, else the
// clean-up's. A value guard puts the value back on both ways out.
#include "engine/core/containers/QXLScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace qxl;

namespace {

// What left a guarded scope: nothing, or the text of the error.
struct TOutcome {
  bool CleanedUp = false;
  std::string Escaped;
};

TOutcome RunGuarded(bool BodyFails, bool CleanUpFails) {
  TOutcome Outcome;
  try {
    TQXLScopeExit Guard([&] {
      Outcome.CleanedUp = true;
      if (CleanUpFails) throw std::runtime_error("clean-up");
    });
    if (BodyFails) throw std::runtime_error("body");
  } catch (const std::exception& E) {
    Outcome.Escaped = E.what();
  }
  return Outcome;
}

TEST(ScopeExit, TheFirstErrorIsTheOneThatLeaves) {
  struct TCase {
    bool BodyFails;
    bool CleanUpFails;
    const char* Escaped;
  };
  const TCase Cases[] = {
      {false, false, ""},
      {true, false, "body"},
      {false, true, "clean-up"},
      {true, true, "body"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "body fails " << Case.BodyFails << ", clean-up fails " << Case.CleanUpFails);
    const TOutcome Outcome = RunGuarded(Case.BodyFails, Case.CleanUpFails);
    EXPECT_TRUE(Outcome.CleanedUp);
    EXPECT_EQ(Outcome.Escaped, Case.Escaped);
  }
}

TEST(ScopeExit, ADismissedGuardDoesNothing) {
  int Runs = 0;
  {
    TQXLScopeExit Guard([&] { ++Runs; });
    Guard.Dismiss();
  }
  EXPECT_EQ(Runs, 0);
}

// A destructor that runs while an error unwinds and guards work of its own:
// its own scope ends normally, so its clean-up's failure reaches it.
struct TUnwindingWork {
  std::string& Seen;
  ~TUnwindingWork() {
    try {
      TQXLScopeExit Inner([] { throw std::runtime_error("inner clean-up"); });
    } catch (const std::exception& E) {
      Seen = E.what();
    }
  }
};

TEST(ScopeExit, AGuardMadeDuringUnwindingJudgesItsOwnScope) {
  std::string Seen, Escaped;
  try {
    TUnwindingWork Work{Seen};
    throw std::runtime_error("outer");
  } catch (const std::exception& E) {
    Escaped = E.what();
  }
  EXPECT_EQ(Seen, "inner clean-up");
  EXPECT_EQ(Escaped, "outer");
}

TEST(ScopeExit, AQuietCleanUpNeverFailsTheScope) {
  bool Ran = false;
  EXPECT_NO_THROW({
    TQXLScopeExit Guard(QXLQuietly([&] {
      Ran = true;
      throw std::runtime_error("clean-up");
    }));
  });
  EXPECT_TRUE(Ran);
}

TEST(Restore, PutsTheValueBackOnBothWaysOut) {
  for (const bool BodyFails : {false, true}) {
    SCOPED_TRACE(BodyFails ? "body fails" : "body succeeds");
    std::string Value = "saved";
    try {
      TQXLRestore Keep(Value, std::string("during"));
      EXPECT_EQ(Value, "during");
      EXPECT_EQ(Keep.Saved(), "saved");
      Value = "changed by the body";
      if (BodyFails) throw std::runtime_error("body");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Value, "saved");
  }
}

TEST(Restore, AReleasedValueStays) {
  int Value = 1;
  {
    TQXLRestore Keep(Value);
    Value = 2;
    Keep.Release();
  }
  EXPECT_EQ(Value, 2);
}

// A value whose assignment fails once armed: the put-back's failure must
// not hide the body's, and must be raised when the body succeeded.
struct TFragile {
  int Value = 0;
  bool* FailAssign = nullptr;
  TFragile& operator=(TFragile&& Other) {
    if (FailAssign && *FailAssign) throw std::runtime_error("put back");
    Value = Other.Value;
    FailAssign = Other.FailAssign;
    return *this;
  }
  TFragile(int V, bool* Fail) : Value(V), FailAssign(Fail) {}
  TFragile(const TFragile&) = default;
  TFragile(TFragile&&) = default;
};

TEST(Restore, AFailedPutBackFollowsTheSameRule) {
  for (const bool BodyFails : {false, true}) {
    SCOPED_TRACE(BodyFails ? "body fails" : "body succeeds");
    bool Fail = false;
    TFragile Place(1, &Fail);
    std::string Escaped;
    try {
      TQXLRestore Keep(Place);
      Fail = true;
      if (BodyFails) throw std::runtime_error("body");
    } catch (const std::exception& E) {
      Escaped = E.what();
    }
    EXPECT_EQ(Escaped, BodyFails ? "body" : "put back");
  }
}

}  // namespace
