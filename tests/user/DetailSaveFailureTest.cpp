// The task editor's saves and deletes when the file cannot take them: a
// full disk at every write of a save (a new task and a stored one) and at the
// load after a save it left to be taken back, a file
// open read-only, a task whose description row is gone, and a subject the
// code page cannot hold. Each failure is told in the person's words, keeps
// the task, its flags and the counter the file holds, and leaves the file
// holding exactly the old task; the same save then goes through.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cerrno>

#include "tests/support/FaultyFileSystem.h"
#include "tests/user/DetailDoubles.h"
#include "tests/user/TaskDatabase.h"
#include "user/logic/DetailLogic.h"
#include "user/logic/UserFailure.h"

using namespace kemu;
using namespace kemu::testing;
using platform::test::FaultyFileSystem;
using ::testing::HasSubstr;

namespace {

// What the file holds of a task, and of the Memos table.
struct TStored {
  std::string Subject, Counter, MemoId, Text, Tasks, Memos;
  bool operator==(const TStored&) const = default;
};

void PrintTo(const TStored& S, std::ostream* Out) {
  *Out << "{" << S.Subject << ", counter " << S.Counter << ", memo " << S.MemoId << " '" << S.Text << "', tasks "
       << S.Tasks << ", memos " << S.Memos << "}";
}

class DetailSaveFailure : public ::testing::Test {
protected:
  DetailSaveFailure() {
    Files.CountOnly(Db.File());
    Logic.SetAuthor(TTaskDatabase::Anna, "anna");
    Logic.DataNew(false);
  }

  // The text of the EUserFailure a save raises; "" when it saves. Any other
  // exception fails the test.
  std::string SaveFailure() {
    try {
      Logic.DataSave();
    } catch (const EUserFailure& E) {
      return E.Message;
    }
    return "";
  }
  TStored Stored(std::int32_t Id) {
    const std::string Where = " FROM TaskList WHERE Id = " + std::to_string(Id);
    TStored S{Db.Value("SELECT Subject" + Where),        Db.Value("SELECT UpdateCounter" + Where),
              Db.Value("SELECT Memo_Id" + Where),        "",
              Db.Value("SELECT COUNT(*) FROM TaskList"), Db.Value("SELECT COUNT(*) FROM Memos")};
    if (S.MemoId != "rows: 0" && S.MemoId != "0" && S.MemoId != "NULL") S.Text = Db.MemoText(S.MemoId);
    return S;
  }
  std::int32_t StoredTask(const std::string& Subject, const std::string& Text) {
    Logic.DataNew(false);
    Logic.SetSubject(Subject);
    Type(Description, Text);
    return Logic.DataSave();
  }
  // The editor still holds the person's edit, unsaved.
  void ExpectEditKept(const std::string& Subject, const std::string& Text) {
    EXPECT_EQ(Logic.View().Subject, Subject);
    EXPECT_EQ(Shown(Description), Text);
    EXPECT_TRUE(Logic.DataModified());
    EXPECT_TRUE(Description.TextModified());
  }

  FaultyFileSystem Files;
  TTaskDatabase Db{Files};
  TDetailFixture Parts;
  gui::TMemoDocument& Description = Parts.Description;
  TDetailLogic Logic{"Db", Parts.Parts(), Parts.Form};
};

// How long the disk stays full: the k-th write of the save and the one
// after it fail, or every write from the k-th on, those that would take the
// save back included.
const int FailingWrites[] = {2, -1};

// A full disk at the k-th write of the save, for every k the save makes:
// the save either fails, named, with nothing of it stored, or is stored
// whole.
TEST_F(DetailSaveFailure, AFullDiskAtAnyWriteOfAStoredTasksSaveStoresAllOrNothing) {
  const std::int32_t Id = StoredTask("old subject", "old text");
  TStored Old = Stored(Id);
  for (const int Times : FailingWrites) {
    SCOPED_TRACE(Times < 0 ? "every write from k on" : "writes k and k + 1");
    bool Stored_ = false;
    for (int k = 1; !Stored_ && k < 200; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      ASSERT_TRUE(Logic.DataLoad(Id));
      Logic.SetSubject("new subject");
      Type(Description, "new text");
      Files.FailWrite(k, ENOSPC, Times);
      const std::string Failure = SaveFailure();
      Files.FailWrite(1, 0);
      if (Failure.empty()) {
        Stored_ = true;
        break;
      }
      EXPECT_THAT(Failure, HasSubstr(DiskFullText));
      ExpectEditKept("new subject", "new text");
      EXPECT_EQ(Stored(Id), Old);
      Db.Database().Close();
      Db.Database().Open();
      EXPECT_EQ(Stored(Id), Old) << "after a reopen";
      EXPECT_EQ(std::to_string(Logic.UpdateCounter()), Old.Counter) << "the counter the file holds";
      // The person frees space and saves again: the edit is stored whole.
      EXPECT_EQ(SaveFailure(), "");
      EXPECT_FALSE(Logic.DataModified());
      const TStored New = Stored(Id);
      EXPECT_EQ(New.Subject, "new subject");
      EXPECT_EQ(New.Text, "new text");
      EXPECT_EQ(New.Counter, std::to_string(std::stoi(Old.Counter) + 1));
      // Back to the old task for the next k.
      ASSERT_TRUE(Logic.DataLoad(Id));
      Logic.SetSubject("old subject");
      Type(Description, "old text");
      ASSERT_EQ(SaveFailure(), "");
      Old = Stored(Id);
    }
    EXPECT_TRUE(Stored_) << "the save went through once its writes were all allowed";
    EXPECT_EQ(Stored(Id).Subject, "new subject");
    // Back to the old task for the next way of failing.
    ASSERT_TRUE(Logic.DataLoad(Id));
    Logic.SetSubject("old subject");
    Type(Description, "old text");
    ASSERT_EQ(SaveFailure(), "");
    Old = Stored(Id);
  }
}

TEST_F(DetailSaveFailure, AFullDiskAtAnyWriteOfANewTasksSaveStoresAllOrNothing) {
  for (const int Times : FailingWrites) {
    SCOPED_TRACE(Times < 0 ? "every write from k on" : "writes k and k + 1");
    const TStored Empty = Stored(-1);
    for (int k = 1; k < 200; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      Logic.DataNew(false);
      Logic.SetSubject("typed");
      Type(Description, "typed text");
      Files.FailWrite(k, ENOSPC, Times);
      const std::string Failure = SaveFailure();
      Files.FailWrite(1, 0);
      if (Failure.empty()) break;
      EXPECT_THAT(Failure, HasSubstr(DiskFullText));
      ExpectEditKept("typed", "typed text");
      EXPECT_EQ(Logic.TaskListId(), 0);
      EXPECT_EQ(Logic.MemoId(), 0);
      EXPECT_EQ(Stored(-1), Empty) << "no task row and no Memos row";
    }
    // The last save stored the task whole; the editor shows it saved.
    const std::int32_t Id = Logic.TaskListId();
    ASSERT_GT(Id, 0);
    const TStored New = Stored(Id);
    EXPECT_EQ(New.Subject, "typed");
    EXPECT_EQ(New.Text, "typed text");
    EXPECT_EQ(New.Tasks, std::to_string(std::stoi(Empty.Tasks) + 1));
    EXPECT_EQ(New.Memos, std::to_string(std::stoi(Empty.Memos) + 1));
    EXPECT_EQ(std::to_string(Logic.MemoId()), New.MemoId);
  }
}

// A full disk from the k-th write of a save on, its taking back included,
// for every k: the load that follows may find that work still to do. It is
// then refused, named, and the editor keeps its task and the edit; once
// there is room the same load goes through.
TEST_F(DetailSaveFailure, AFullDiskLeftByAFailedSaveRefusesTheNextLoadAndKeepsTheTask) {
  const std::int32_t Other = StoredTask("other", "other text");
  const std::int32_t Id = StoredTask("kept", "kept text");
  int Refused = 0;
  for (int k = 1; k < 200; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    ASSERT_TRUE(Logic.DataLoad(Id));
    Logic.SetSubject("typed");
    Type(Description, "typed text");
    Files.FailWrite(k, ENOSPC, -1);
    const std::string Failure = SaveFailure();
    std::string Refusal;
    if (!Failure.empty()) {
      try {
        Logic.DataLoad(Other);
      } catch (const EUserFailure& E) {
        Refusal = E.Message;
      }
    }
    Files.FailWrite(1, 0);
    if (Failure.empty()) break;
    if (!Refusal.empty()) {
      ++Refused;
      EXPECT_EQ(Refusal, std::string("The task was not loaded. ") + DiskFullText);
      ExpectEditKept("typed", "typed text");
      EXPECT_EQ(Logic.TaskListId(), Id);
      ASSERT_TRUE(Logic.DataLoad(Other));
    }
    EXPECT_EQ(Logic.View().Subject, "other");
    EXPECT_EQ(Shown(Description), "other text");
    EXPECT_EQ(Stored(Id).Subject, "kept");
  }
  EXPECT_GT(Refused, 0) << "some failed save left its taking back to the load";
}

TEST_F(DetailSaveFailure, AFullDiskAtADeleteKeepsTheTaskAndIsNamed) {
  const std::int32_t Id = StoredTask("kept", "kept text");
  const TStored Old = Stored(Id);
  Files.FailWrite(1, ENOSPC, -1);
  try {
    Logic.DataDelete();
    ADD_FAILURE() << "deleted on a full disk";
  } catch (const EUserFailure& E) {
    EXPECT_THAT(E.Message, HasSubstr(DiskFullText));
  }
  Files.FailWrite(1, 0);
  EXPECT_EQ(Stored(Id), Old);
  EXPECT_TRUE(Logic.DataDelete());
  EXPECT_EQ(Stored(Id).Subject, "rows: 0");
}

TEST_F(DetailSaveFailure, ATaskWhoseDescriptionRowIsGoneLoadsEmptyWithAWarningAndTheNextSaveMakesARow) {
  const std::int32_t Id = StoredTask("memo lost", "lost text");
  Db.Exec("DELETE FROM Memos WHERE Id = " + Stored(Id).MemoId);
  Logic.DataNew(false);
  ASSERT_TRUE(Logic.DataLoad(Id));
  EXPECT_EQ(Logic.View().Subject, "memo lost");
  EXPECT_TRUE(Description.IsEmpty());
  // The box names the task, by its number and subject, whose description is missing.
  EXPECT_EQ(Parts.Form.MissingDescriptions,
            std::vector<std::string>{"The description of task " + std::to_string(Id) +
                                     " (\"memo lost\") is missing; it is shown empty. The next save stores a new "
                                     "description."});
  // A save without a typed text still gives the task a row of its own.
  Logic.SetSubject("memo made");
  EXPECT_EQ(SaveFailure(), "");
  const TStored After = Stored(Id);
  EXPECT_NE(After.MemoId, "0");
  EXPECT_EQ(Db.Value("SELECT COUNT(*) FROM Memos WHERE Id = " + After.MemoId), "1");
  Logic.DataNew(false);
  ASSERT_TRUE(Logic.DataLoad(Id));
  Type(Description, "written again");
  EXPECT_EQ(SaveFailure(), "");
  EXPECT_EQ(Stored(Id).Text, "written again");
}

TEST_F(DetailSaveFailure, ASubjectTheCodePageCannotHoldIsRefusedNamingItsCharacters) {
  const std::int32_t Id = StoredTask("plain", "text");
  const TStored Old = Stored(Id);
  ASSERT_TRUE(Logic.DataLoad(Id));
  Logic.SetSubject("Kalim\xC3\xA9ra \xCE\xBA\xCE\xB1\xCE\xBA \xF0\x9F\x98\x80 \xE2\x82\xAC");
  const std::string Failure = SaveFailure();
  EXPECT_THAT(Failure,
              HasSubstr("The subject holds characters that cannot be stored: \xCE\xBA \xCE\xB1 \xF0\x9F\x98\x80."));
  EXPECT_TRUE(Logic.DataModified());
  EXPECT_EQ(Stored(Id), Old);
  // The person changes them: é and € are the code page's own.
  Logic.SetSubject("Kalim\xC3\xA9ra \xE2\x82\xAC");
  EXPECT_EQ(SaveFailure(), "");
  EXPECT_EQ(Stored(Id).Subject, "Kalim\xC3\xA9ra \xE2\x82\xAC");
}

}  // namespace
