// KEMU's box for a file that needs repair names the program that repairs it
// also where the damage lies under the error of the step that met it: a
// statement's open of a table whose files hold another table's records says
// 10303 around 30398. The box keeps the statement's text as it is.
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "engine/core/QXLException.h"
#include "gui/ExceptionGuard.h"
#include "tests/support/PageDamage.h"
#include "tests/user/TaskDatabase.h"
#include "user/logic/ExceptionPolicy.h"

namespace kemu::testing {
namespace {

TEST(RepairAdvice, NamesTheRepairingProgramForDamageUnderAStatementsTableOpen) {
  TTaskDatabase Db;
  Db.Database().Close();
  const auto Before = pagedamage::RecordPageTableIds(Db.File());
  Db.Database().Open();
  // Rows enough for record pages of their own, which tell the table's ID.
  for (int I = 0; I < 150; ++I) Db.Exec("INSERT INTO Clients (Client) VALUES ('Client " + std::to_string(I) + "')");
  Db.Database().Close();
  const auto After = pagedamage::RecordPageTableIds(Db.File());
  const std::int32_t Clients = pagedamage::TableOfNewPages(Before, After);
  pagedamage::RelabelRecordPages(Db.File(), Clients, pagedamage::OtherTable(After, Clients));
  Db.Database().Open();

  std::exception_ptr Error;
  try {
    Db.Column("SELECT Client FROM Clients");
  } catch (...) {
    Error = std::current_exception();
  }
  ASSERT_TRUE(Error);
  const std::string Message = gui::ExceptionMessage(Error);
  try {
    std::rethrow_exception(Error);
  } catch (const qxl::EQXLException& E) {
    EXPECT_EQ(E.NativeError, 10303) << Message;
  }
  EXPECT_NE(Message.find("Native error: 30398"), std::string::npos) << Message;
  const TExceptionVerdict Verdict = JudgeException(Error);
  EXPECT_TRUE(Verdict.Fatal);
  EXPECT_EQ(Verdict.BoxText,
            Message + "\r\n" + NeedsRepairAdvice + "\r\nApplication will be closed after fatal error!");
}

}  // namespace
}  // namespace kemu::testing
