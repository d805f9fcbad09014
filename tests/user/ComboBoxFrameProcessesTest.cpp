// The lookup frame beside another process that holds the lookup table's
// write lock: the engine waits through its tries (on a clock the test
// drives) and gives up; the frame reports "Db query failed: ..." for the list
// and for a single row, shows "?", and reads normally once the lock is gone.
#include <gtest/gtest.h>

#include "Common/MsgClasses.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "platform/Clock.h"
#include "tests/Common/MsgTestSupport.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/DiskTableUser.h"
#include "tests/support/LocalCursorUser.h"
#include "user/forms/ComboBoxFrame.h"

using namespace qxl;

namespace {

TEST(ComboBoxFrameProcesses, ALockedTableIsReportedAndTheProgramGoesOn) {
  TQXLEngineScope engine;
  RegisterSQLExpressions();
  TScratchDir dir;
  const std::string file = dir.File("shared.qxl");
  const std::string ready = dir.File("ready");
  testsupport::CreateDatabaseFile(file, TQXLPassword(), 8);
  {
    testsupport::TLocalCursorUser maker(file, "-", "Maker");
    maker.CreateTable();
    maker.Open();
    maker.Insert(1, 10, "one");
    maker.Insert(2, 20, "two");
  }
  auto db = std::make_unique<TQXLDatabase>();
  db->SetDatabaseName("Db");
  db->SetDatabaseFileName(file);
  db->MultiUser = true;
  db->Open();
  {
    kemu::test::RecordingSink msgs;
    kemu::TfmComboBox frame;
    frame.DbFieldId = "ID";
    frame.DbFieldText = "Note";
    frame.DbFieldExtension = "Value";
    frame.DbItemQuery = "SELECT * FROM Items WHERE ID = %d";
    frame.Init("Db");
    {
      auto holder = std::make_unique<TWorker>(
          std::vector<std::string>{"cursor-hold-lock", file, "-", std::to_string(static_cast<int>(ltRW)), ready},
          dir.File("worker.out"));
      ASSERT_TRUE(holder->AwaitFile(ready)) << holder->Errors();
      platform::FakeClock clock;
      platform::ScopedClock useClock(clock);
      EXPECT_FALSE(frame.LoadActiveItems("SELECT * FROM Items ORDER BY ID ASC"));
      frame.ItemShow(1);
      EXPECT_EQ(frame.ShownText(), "?");
      EXPECT_GE(clock.SleepCount(), 1u);
      holder->Kill();
    }
    ASSERT_EQ(msgs.Messages.size(), 2u);
    for (const auto& m : msgs.Messages) EXPECT_EQ(m.Text.rfind("Db query failed: ", 0), 0u) << m.Text;
    EXPECT_TRUE(frame.LoadActiveItems("SELECT * FROM Items ORDER BY ID ASC"));
    EXPECT_EQ(frame.Count(), 2);
    frame.ItemShow(1);
    EXPECT_EQ(frame.ShownText(), "one");
    EXPECT_EQ(frame.ItemExtension(), 10);
    frame.Release();
  }
  db.reset();
  UnregisterSQLExpressions();
}

}  // namespace
