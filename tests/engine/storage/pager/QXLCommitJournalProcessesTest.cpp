// The undo journal of a commit keeps the bytes each rewritten page has in the
// file. Most of them come from the page as the handle knew it before changing
// it, not from a read at commit time, so each way of coming to know a page is
// tried with a write of the commit failing: the file must be byte for byte
// what it was before the commit, whichever write failed.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/pager/QXLDiskPageManager.h"
#include "tests/engine/storage/PageManagerTestSupport.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/FaultyFileSystem.h"

using namespace qxl;

namespace {

using platform::test::FaultyFileSystem;

// How the committing handle came to know the pages it then rewrites.
enum class TKnown {
  ReadAtTheChange,           // read from the file by the change itself
  CommittedByItself,         // the copies its own earlier commit wrote
  RewrittenByAnotherProcess, // cached, then changed by another process
  TakenBackBySavepoint,      // changed, then put back by a statement savepoint
};

struct TCase {
  const char* Name;
  TKnown Known;
  bool Encrypted;
};

const TCase Cases[] = {
    {"ReadAtTheChange", TKnown::ReadAtTheChange, false},
    {"CommittedByItself", TKnown::CommittedByItself, false},
    {"RewrittenByAnotherProcess", TKnown::RewrittenByAnotherProcess, false},
    {"TakenBackBySavepoint", TKnown::TakenBackBySavepoint, false},
    {"EncryptedCommittedByItself", TKnown::CommittedByItself, true},
    {"EncryptedReadAtTheChange", TKnown::ReadAtTheChange, true},
};

class CommitJournalProcessesTest : public ::testing::TestWithParam<TCase> {
protected:
  TQXLPassword Password() const {
    return GetParam().Encrypted ? TQXLPassword{"Jt8&q", static_cast<TQXLCryptoAlgorithm>(1)} : TQXLPassword{};
  }
  static std::string Text(TQXLDiskPageManager& M, std::int32_t No) {
    TQXLPage* Page = M.GetPage(0, No, ptTableRecord, true);
    std::string Result(reinterpret_cast<const char*>(Page->PageData()));
    M.PutPage(Page);
    return Result;
  }
  static void Rewrite(TQXLDiskPageManager& M, std::int32_t No, const std::string& Text) {
    TQXLPage* Page = M.GetPage(0, No, ptTableRecord, true);
    Page->MakeWritable();
    std::strcpy(reinterpret_cast<char*>(Page->PageData()), Text.c_str());
    M.PutPage(Page);
  }
  // A new file with two committed pages, and nothing else open on it.
  void CreateFile() {
    TQXLDiskPageManager M;
    M.CreateAndOpenDatabase(Name, Password(), 4096, 8);
    for (std::int32_t& No : Pages) {
      TQXLPage* Page = M.AddPage(0, ptTableRecord);
      No = Page->PageNo();
      std::strcpy(reinterpret_cast<char*>(Page->PageData()), ("first " + std::to_string(No)).c_str());
      M.PutPage(Page);
    }
    M.ApplyChanges(0);
  }
  void RewriteInWorker(std::int32_t No, const std::string& Text) {
    TWorker Worker({"rewrite-page", Name, std::to_string(No), Text}, Dir.File("worker.out"));
    ASSERT_TRUE(Worker.Succeeds());
  }
  // Brings M to know both pages the case's way; the texts they then hold.
  std::vector<std::string> Prepare(TQXLDiskPageManager& M) {
    std::string Prefix = "first ";
    switch (GetParam().Known) {
      case TKnown::ReadAtTheChange:
        break;
      case TKnown::CommittedByItself:
        Prefix = "own ";
        for (std::int32_t No : Pages) Rewrite(M, No, Prefix + std::to_string(No));
        M.ApplyChanges(0);
        break;
      case TKnown::RewrittenByAnotherProcess:
        for (std::int32_t No : Pages) EXPECT_EQ(Text(M, No), Prefix + std::to_string(No));
        Prefix = "worker ";
        for (std::int32_t No : Pages) RewriteInWorker(No, Prefix + std::to_string(No));
        break;
      case TKnown::TakenBackBySavepoint:
        for (std::int32_t No : Pages) EXPECT_EQ(Text(M, No), Prefix + std::to_string(No));
        M.BeginSavepoint(0);
        for (std::int32_t No : Pages) Rewrite(M, No, "taken back");
        M.RollbackToSavepoint(0);
        break;
    }
    return {Prefix + std::to_string(Pages[0]), Prefix + std::to_string(Pages[1])};
  }

  TScratchDir Dir;
  std::string Name = Dir.File("db.qxl");
  std::int32_t Pages[2] = {-1, -1};
};

// A commit stopped by a failing write (and its one retry) at each of its
// writes in turn puts the file back byte for byte, and both the failed
// handle and a fresh one read the pages as before it.
TEST_P(CommitJournalProcessesTest, AFailedCommitPutsBackTheFileBytesOfEveryPageItRewrote) {
  int CommitWrites = 0;
  for (int k = 0; k <= CommitWrites; ++k) {
    SCOPED_TRACE(k == 0 ? std::string("commit without a fault") : "write " + std::to_string(k) + " fails");
    CreateFile();
    FaultyFileSystem Files;
    TQXLDiskPageManager M(Files);
    OpenShared(M, Name, Password());
    const std::vector<std::string> Before = Prepare(M);
    const auto File = ReadWholeFile(Name);
    for (std::int32_t No : Pages) Rewrite(M, No, "final " + std::to_string(No));
    const int Start = Files.Writes();
    if (k == 0) {
      M.ApplyChanges(0);
      CommitWrites = Files.Writes() - Start;
      // The header's mark, both pages, the header's clearing.
      ASSERT_EQ(CommitWrites, 4);
      EXPECT_NE(ReadWholeFile(Name), File);
      continue;
    }
    Files.FailWrite(k, EIO, 2);
    EXPECT_ANY_THROW(M.ApplyChanges(0));
    EXPECT_FALSE(M.HasChanges(0));
    EXPECT_TRUE(ReadWholeFile(Name) == File) << "the file differs from before the commit";
    EXPECT_EQ(Text(M, Pages[0]), Before[0]);
    EXPECT_EQ(Text(M, Pages[1]), Before[1]);
    TQXLDiskPageManager Fresh;
    EXPECT_FALSE(OpenShared(Fresh, Name, Password())) << "no repair is needed";
    EXPECT_EQ(Text(Fresh, Pages[0]), Before[0]);
    EXPECT_EQ(Text(Fresh, Pages[1]), Before[1]);
  }
}

INSTANTIATE_TEST_SUITE_P(HowThePagesWereKnown, CommitJournalProcessesTest, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Pages the handle knew unencrypted are not read again by the commit: it
// reads the header and nothing else. Encrypted ones are read, since the file
// holds them coded.
TEST(CommitJournalReadsTest, ACommitReadsNoPageItsHandleAlreadyKnew) {
  for (const bool Encrypted : {false, true}) {
    SCOPED_TRACE(Encrypted ? "encrypted" : "plain");
    TScratchDir Dir;
    const std::string Name = Dir.File("db.qxl");
    const TQXLPassword Password =
        Encrypted ? TQXLPassword{"Jt8&q", static_cast<TQXLCryptoAlgorithm>(1)} : TQXLPassword{};
    {
      TQXLDiskPageManager M;
      M.CreateAndOpenDatabase(Name, Password, 4096, 8);
    }
    FaultyFileSystem Files;
    TQXLDiskPageManager M(Files);
    OpenShared(M, Name, Password);
    const std::int32_t No = AddCommittedPage(M, "added");
    TQXLPage* Page = M.GetPage(0, No, ptTableRecord, true);
    Page->MakeWritable();
    Page->PageData()[0] = 'A';
    M.PutPage(Page);
    const int Start = Files.Reads();
    M.ApplyChanges(0);
    EXPECT_EQ(Files.Reads() - Start, Encrypted ? 2 : 1);
  }
}

}  // namespace
