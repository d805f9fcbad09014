// Both programs' judgement of a failure that met a file needing repair: the
// table list's damage (30398) and a page whose check value fails (30446),
// raised as they are, as the cause of another error, or named only in the
// text of a wrapper that keeps no cause; no other code, nor one that only
// begins with the same digits.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "Common/MsgExceptions.h"
#include "Common/RepairNeed.h"
#include "engine/core/QXLException.h"
#include "engine/datasets/QXLEngineError.h"

namespace kemu {
namespace {

// Error raised while Cause is handled, as the programs raise their own
// failure for the error under it.
template <class Outer>
std::exception_ptr RaisedFor(const Outer& Error, std::exception_ptr Cause) {
  try {
    try {
      std::rethrow_exception(Cause);
    } catch (...) {
      std::throw_with_nested(Error);
    }
  } catch (...) {
    return std::current_exception();
  }
}

template <class Outer, class Inner>
std::exception_ptr RaisedFor(const Outer& Error, const Inner& Cause) {
  return RaisedFor(Error, std::make_exception_ptr(Cause));
}

TEST(RepairNeed, TheDamageCodesWhereverTheyLieAndNothingElse) {
  const std::string PageFailed = "Decrypt page error. Check CRC failed. PageNo: 19 - Native error: 30446";
  const std::string TableOpen = "Error on opening table \"Clients\" (InMemory = 0) in SQL query: ";
  const struct {
    const char* Name;
    std::exception_ptr Error;
    bool Needs;
  } Cases[] = {
      {"the list's damage", std::make_exception_ptr(qxl::EQXLException(30398, "The database file needs repair")), true},
      {"a page's check value", std::make_exception_ptr(qxl::EQXLException(30446, "Decrypt page error")), true},
      {"the page's code under a statement's, in its text alone",
       std::make_exception_ptr(qxl::EQXLException(10303, TableOpen + PageFailed)), true},
      {"a record that cannot be loaded, the page's code its cause",
       RaisedFor(EMsg("Load record failed!", 0x030200, 0), qxl::EQXLException(30446, "Decrypt page error")), true},
      {"the list's code as the cause of the cause",
       RaisedFor(EMsg("Save record failed!", 0x030300, 0),
                 RaisedFor(qxl::EQXLException(10303, "Error on opening table"),
                           qxl::EQXLException(30398, "The database file needs repair"))),
       true},
      {"a record operation's error that keeps the code only in its text",
       std::make_exception_ptr(qxl::EQXLEngineError(-8, PageFailed)), true},
      {"a code that begins with the same digits", std::make_exception_ptr(qxl::EQXLEngineError(-8, PageFailed + "1")),
       false},
      {"a locked table under a statement",
       std::make_exception_ptr(qxl::EQXLException(10303, TableOpen + "Database tables are locked - Native error: "
                                                                     "20210")),
       false},
      {"another engine error", std::make_exception_ptr(qxl::EQXLException(20223, "Table is locked")), false},
      {"a standard error", std::make_exception_ptr(std::runtime_error("Native error: 3044")), false},
      {"something that is no exception", std::make_exception_ptr(42), false},
      {"no error", nullptr, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(NeedsRepair(Case.Error), Case.Needs);
  }
}

}  // namespace
}  // namespace kemu
