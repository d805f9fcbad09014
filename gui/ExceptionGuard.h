#pragma once
// The one way into the programs' own code from Qt. Qt is not written to let
// an exception pass through its frames, so every slot, event override, model
// method and timer callback runs its body through a guard, which hands what
// the body raised to the program's handler (fatal or shown, each program
// decides) and returns to Qt normally.
// Thread rule: the GUI thread, like everything it guards.
#include <QMetaObject>
#include <QObject>

#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace gui {

namespace detail {

// Calls f with the longest leading part of args it accepts, as Qt does for a
// slot that takes fewer arguments than its signal gives (a private signal's
// last argument among them).
template <class F, class... A>
void CallWithLeading(F& f, A&&... args);

template <class F, class Tuple, std::size_t... I>
void CallWithFirst(F& f, Tuple&& args, std::index_sequence<I...>) {
  CallWithLeading(f, std::get<I>(std::forward<Tuple>(args))...);
}

template <class F, class... A>
void CallWithLeading(F& f, A&&... args) {
  if constexpr (std::is_invocable_v<F&, A...>) {
    f(std::forward<A>(args)...);
  } else {
    static_assert(sizeof...(A) > 0, "the slot accepts none of the signal's argument lists");
    if constexpr (sizeof...(A) > 0)
      CallWithFirst(f, std::forward_as_tuple(std::forward<A>(args)...), std::make_index_sequence<sizeof...(A) - 1>{});
  }
}

}  // namespace detail

// The text a person reads for an exception: the system's message, the
// standard library's what(), or a fixed text for anything else.
std::string ExceptionMessage(std::exception_ptr error);

class TExceptionGuard {
public:
  using THandler = std::function<void(std::exception_ptr)>;

  explicit TExceptionGuard(THandler handler) : FHandler(std::move(handler)) {}

  // Runs body; true when it returned, false when it raised (the handler
  // has then had the exception).
  template <class F>
  bool Run(F&& body) noexcept {
    try {
      std::forward<F>(body)();
      return true;
    } catch (...) {
      Handle(std::current_exception());
      return false;
    }
  }

  // For Qt methods that must answer something: the body's answer, or
  // fallback when it raised.
  template <class R, class F>
  R Answer(F&& body, R fallback) noexcept {
    try {
      return std::forward<F>(body)();
    } catch (...) {
      Handle(std::current_exception());
      return fallback;
    }
  }

  // A functor for QObject::connect that runs body through the guard with
  // as many of the signal's arguments as body takes.
  template <class F>
  auto Slot(F body) {
    return [this, body = std::move(body)](auto&&... args) mutable {
      Run([&] { detail::CallWithLeading(body, std::forward<decltype(args)>(args)...); });
    };
  }

  // Runs body later from context's event loop, through the guard; nothing
  // runs when context is gone by then.
  void Post(QObject* context, std::function<void()> body);

private:
  // Never raises: a handler that fails is reported on the standard error
  // stream, the last place left to tell.
  void Handle(std::exception_ptr error) noexcept;

  THandler FHandler;
};

}  // namespace gui
