#pragma once
// Scope guards: a clean-up run on every way out of a scope, and a value put
// back as it was when the scope began. Both hold one rule: a clean-up never
// masks the first error. A clean-up that fails while an exception is already
// on its way out is dropped, so that the caller sees why the work failed, not
// why the undoing did; a clean-up that fails on a normal way out raises its
// error, since nothing else would report it. "On its way out" is judged by
// the count of exceptions in flight taken when the guard was made, so a guard
// made inside a handler or a destructor that runs during unwinding still
// sees its own scope's exit for what it is.
// Thread rule: a guard belongs to the thread that made it and is left on
// that thread; it is neither copied nor moved.
#include <exception>
#include <type_traits>
#include <utility>

namespace qxl {

// Runs Step and drops whatever it raises: for a clean-up whose failure can
// never matter to the caller (putting back a position, ending a progress
// window), where even a normal way out must not fail.
template <typename Step>
void QXLRunQuietly(Step&& Run) noexcept {
  try {
    std::forward<Step>(Run)();
  } catch (...) {
  }
}

// Step made into a clean-up that drops whatever it raises, for a guard:
// TQXLScopeExit Close(QXLQuietly([&] { Table.Close(); }));
template <typename Step>
auto QXLQuietly(Step Run) {
  return [Run = std::move(Run)]() mutable noexcept { QXLRunQuietly(Run); };
}

namespace scopeexit_detail {

// The rule itself: Uncaught is the count of exceptions in flight when the
// guard was made.
template <typename Step>
void RunCleanUp(int Uncaught, Step& Run) {
  if (std::uncaught_exceptions() > Uncaught) {
    QXLRunQuietly(Run);
    return;
  }
  Run();
}

}  // namespace scopeexit_detail

// Runs CleanUp when the scope ends, unless dismissed first.
template <typename CleanUp>
class TQXLScopeExit {
  static_assert(std::is_nothrow_move_constructible_v<CleanUp> || std::is_nothrow_copy_constructible_v<CleanUp>,
                "a clean-up that cannot be stored without throwing would be lost before it ran");

public:
  explicit TQXLScopeExit(CleanUp Run) noexcept : FRun(std::move(Run)) {}
  ~TQXLScopeExit() noexcept(false) {
    if (FArmed) scopeexit_detail::RunCleanUp(FUncaught, FRun);
  }
  TQXLScopeExit(const TQXLScopeExit&) = delete;
  TQXLScopeExit& operator=(const TQXLScopeExit&) = delete;

  // The work succeeded and there is nothing to undo.
  void Dismiss() noexcept { FArmed = false; }

private:
  CleanUp FRun;
  bool FArmed = true;
  int FUncaught = std::uncaught_exceptions();
};

template <typename CleanUp>
TQXLScopeExit(CleanUp) -> TQXLScopeExit<CleanUp>;

// Puts Place back to the value it had when the guard was made, unless
// released first.
template <typename T>
class TQXLRestore {
public:
  explicit TQXLRestore(T& Place) : LPlace(Place), FSaved(Place) {}
  // Saves Place, then sets it to Value for the scope.
  TQXLRestore(T& Place, T Value) : LPlace(Place), FSaved(std::move(Place)) { LPlace = std::move(Value); }
  ~TQXLRestore() noexcept(false) {
    if (!FArmed) return;
    auto Put = [this] { LPlace = std::move(FSaved); };
    scopeexit_detail::RunCleanUp(FUncaught, Put);
  }
  TQXLRestore(const TQXLRestore&) = delete;
  TQXLRestore& operator=(const TQXLRestore&) = delete;

  const T& Saved() const noexcept { return FSaved; }
  // The value set during the scope stays.
  void Release() noexcept { FArmed = false; }

private:
  T& LPlace;
  T FSaved;
  bool FArmed = true;
  int FUncaught = std::uncaught_exceptions();
};

}  // namespace qxl
