// Exceptions raised inside Qt's calls into the programs reach the program's
// handler and never Qt, and the application goes on afterwards.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "gui/ExceptionGuard.h"

namespace {

// Collects each message the guard's handler receives, in the order the exceptions were raised, so
// a test can compare the whole sequence.
struct RecordingGuard {
  std::vector<std::string> Seen;
  gui::TExceptionGuard Guard{[this](std::exception_ptr e) { Seen.push_back(gui::ExceptionMessage(e)); }};
};

// A widget whose event override raises, as a form's would through a fault.
class RaisingWidget : public QWidget {
public:
  // Holds a reference, so the guard must outlive the widget.
  explicit RaisingWidget(gui::TExceptionGuard& Guard) : FGuard(Guard) {}

protected:
  bool event(QEvent* e) override {
    // Only User events go through the guard; every other event is left to QWidget so the widget
    // still shows and works.
    if (e->type() != QEvent::User) return QWidget::event(e);
    // The call always raises, so Answer gives back the fallback true, which sendEvent then
    // returns.
    return FGuard.Answer<bool>([]() -> bool { throw std::runtime_error("from an event"); }, true);
  }

private:
  gui::TExceptionGuard& FGuard;
};

TEST(ExceptionGuard, ASlotsExceptionReachesTheHandlerAndTheSignalReturns) {
  RecordingGuard r;
  QTimer sender;
  int after = 0;
  // Slot wraps the raising receiver; the second connection below proves the signal carried on to
  // the next receiver.
  QObject::connect(&sender, &QTimer::objectNameChanged,
                   r.Guard.Slot([](const QString& name) { throw platform::Exception("slot " + name.toStdString()); }));
  QObject::connect(&sender, &QTimer::objectNameChanged, [&] { ++after; });
  sender.setObjectName("one");
  sender.setObjectName("two");
  EXPECT_EQ(r.Seen, (std::vector<std::string>{"slot one", "slot two"}));
  EXPECT_EQ(after, 2);  // the next receiver of the same signal still ran
}

TEST(ExceptionGuard, AnEventOverridesExceptionReachesTheHandler) {
  RecordingGuard r;
  RaisingWidget w(r.Guard);
  QEvent e(QEvent::User);
  EXPECT_TRUE(QApplication::sendEvent(&w, &e));  // the fallback answer
  EXPECT_EQ(r.Seen, std::vector<std::string>{"from an event"});
}

TEST(ExceptionGuard, AQueuedCallsExceptionReachesTheHandlerAndTheLoopGoesOn) {
  RecordingGuard r;
  QObject context;
  bool later = false;
  // Both calls are queued on context and run during processEvents; the first raises, yet the
  // second still runs.
  r.Guard.Post(&context, [] { throw qxl::EQXLException(20225, "Table is locked"); });
  r.Guard.Post(&context, [&] { later = true; });
  QCoreApplication::processEvents();
  ASSERT_EQ(r.Seen.size(), 1u);
  EXPECT_NE(r.Seen[0].find("Table is locked"), std::string::npos);
  EXPECT_TRUE(later);
}

TEST(ExceptionGuard, AFailingHandlerNeverLetsTheExceptionOut) {
  // The handler itself raises here; the guard must still swallow it and report failure.
  gui::TExceptionGuard guard([](std::exception_ptr) { throw std::logic_error("handler failed"); });
  EXPECT_FALSE(guard.Run([] { throw 42; }));
  EXPECT_EQ(guard.Answer<int>([]() -> int { throw 1; }, 7), 7);
}

TEST(ExceptionGuard, MessagesOfEachKind) {
  // Throws its argument and passes the caught exception_ptr on, so each kind reaches
  // ExceptionMessage as a live exception; an int is no known kind and gives "Unknown exception".
  auto of = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return gui::ExceptionMessage(std::current_exception());
    }
  };
  EXPECT_EQ(of(platform::Exception("plain")), "plain");
  EXPECT_EQ(of(std::runtime_error("std")), "std");
  EXPECT_EQ(of(5), "Unknown exception");
}

}  // namespace
