// Transacted internal files: page boundaries of the content, the chain
// renewed at each rewrite and a kill at any write of one, compression on and
// off, and damaged chains and headers.
#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"

#include "engine/storage/pager/QXLFreeSpaceManager.h"
#include "platform/Clock.h"
#include "tests/engine/storage/files/InternalFileTestSupport.h"
#include "tests/support/FaultyFileSystem.h"

using namespace qxl;

namespace {

class TransactedFileTest : public InternalFileTest {
protected:
  // Writes Bytes into a new file of the system session and commits; the start page.
  std::int32_t Written(const std::vector<std::uint8_t>& Bytes, TQXLCompressionAlgorithm Algorithm = acaNone) {
    auto M = Open();
    TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
    F.CreateFile(System);
    F.WriteFile(System, Bytes.data(), static_cast<std::int32_t>(Bytes.size()), Algorithm, 1);
    M->ApplyChanges(System);
    return F.StartPageNo();
  }
  // The whole content, read by a handle of its own.
  std::vector<std::uint8_t> ReadBack(std::int32_t StartPageNo) {
    auto M = Open();
    TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
    F.OpenFile(StartPageNo);
    std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(F.GetSize(System)));
    F.ReadFile(System, Bytes.data(), static_cast<std::int32_t>(Bytes.size()), true);
    return Bytes;
  }
  std::int32_t ReadError(std::int32_t StartPageNo, std::int32_t Count) {
    auto M = Open();
    TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
    F.OpenFile(StartPageNo);
    std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Count) + 1);
    return NativeCodeOf([&] { F.ReadFile(System, Bytes.data(), Count, true); });
  }
};

TEST_F(TransactedFileTest, NewFileIsOneEmptyPage) {
  auto M = Open();
  TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
  F.CreateFile(System);
  M->ApplyChanges(System);
  EXPECT_EQ(F.GetSize(System), 0);
  EXPECT_EQ(NativeCodeOf([&] { F.ReadFile(System, nullptr, 0, true); }), 0);
  EXPECT_EQ(StoredChain(F.StartPageNo()).size(), 1u);
  std::uint8_t Header[10];
  M->ReadPageRegion(Header, F.StartPageNo(), 40, 10);
  EXPECT_EQ(std::vector<std::uint8_t>(Header, Header + 10), std::vector<std::uint8_t>({10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TransactedFileTest, ContentCrossesPageBoundariesWithAndWithoutCompression) {
  struct Case {
    std::int32_t Size;
    std::size_t Pages;
  };
  const Case Cases[] = {{1, 1}, {D - 10, 1}, {D - 9, 2}, {2 * D - 10, 2}, {2 * D - 9, 3}, {5 * D, 6}};
  for (const Case& C : Cases) {
    const auto Bytes = Content(C.Size);
    const std::int32_t Start = Written(Bytes);
    EXPECT_EQ(StoredChain(Start).size(), C.Pages) << C.Size;
    EXPECT_EQ(ReadBack(Start), Bytes) << C.Size;
    for (TQXLCompressionAlgorithm Algorithm : {acaZLIB, acaBZIP, acaPPM})
      EXPECT_EQ(ReadBack(Written(Bytes, Algorithm)), Bytes) << C.Size << " algorithm " << int(Algorithm);
  }
  // Empty content comes without a buffer.
  const std::int32_t Empty = Written({});
  EXPECT_EQ(StoredChain(Empty).size(), 1u);
  EXPECT_TRUE(ReadBack(Empty).empty());
}

TEST_F(TransactedFileTest, HeaderRecordsStoredAndUncompressedSizes) {
  const auto Bytes = std::vector<std::uint8_t>(3000, 'a');
  const std::int32_t Start = Written(Bytes, acaZLIB);
  auto M = Open();
  TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
  F.OpenFile(Start);
  std::int32_t Stored, Uncompressed;
  TQXLCompressionAlgorithm Algorithm;
  bool Changed;
  F.GetFileSize(System, Stored, Uncompressed, Algorithm, Changed, true);
  EXPECT_EQ(Uncompressed, 3000);
  EXPECT_EQ(Algorithm, acaZLIB);
  EXPECT_GT(Stored, 0);
  EXPECT_LT(Stored, 200);
  EXPECT_EQ(StoredChain(Start).size(), 1u);
}

// Each rewrite gives the content new pages after its start page and
// releases those it had, so that the start page alone switches from one
// whole content to the other.
TEST_F(TransactedFileTest, ARewriteLinksNewPagesFromTheStartPageAndReleasesTheOldOnes) {
  auto M = Open();
  TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
  F.CreateFile(System);
  const auto Long = Content(3 * D), Short = Content(20, 9), Longer = Content(3 * D + 5, 4);
  F.WriteFile(System, Long.data(), 3 * D, acaNone, 0);
  M->ApplyChanges(System);
  const auto First = StoredChain(F.StartPageNo());
  ASSERT_EQ(First.size(), 4u);
  // Free in the space map (released pages at the end are cut off the file).
  const auto Released = [&](const std::vector<std::int32_t>& Pages) {
    auto Reader = Open();
    for (std::int32_t No : Pages) EXPECT_FALSE(Reader->FreeSpaceManager()->GetPageUsageFromPFS(No)) << No;
  };

  F.WriteFile(System, Short.data(), 20, acaNone, 0);
  M->ApplyChanges(System);
  EXPECT_EQ(StoredChain(F.StartPageNo()), std::vector<std::int32_t>{First[0]});
  EXPECT_EQ(ReadBack(F.StartPageNo()), Short);
  Released({First.begin() + 1, First.end()});

  F.WriteFile(System, Longer.data(), 3 * D + 5, acaNone, 0);
  M->ApplyChanges(System);
  const auto Second = StoredChain(F.StartPageNo());
  ASSERT_EQ(Second.size(), 4u);
  EXPECT_EQ(Second[0], First[0]);
  EXPECT_EQ(ReadBack(F.StartPageNo()), Longer);

  // Two rewrites before one commit: the pages the first added go too.
  F.WriteFile(System, Long.data(), 3 * D, acaNone, 0);
  F.WriteFile(System, Longer.data(), 3 * D + 5, acaNone, 0);
  M->ApplyChanges(System);
  EXPECT_EQ(ReadBack(F.StartPageNo()), Longer);
  Released({Second.begin() + 1, Second.end()});

  const auto Last = StoredChain(F.StartPageNo());
  F.DeleteFile(System);
  M->ApplyChanges(System);
  EXPECT_FALSE(F.IsOpen());
  Released(Last);
}

// A process that dies at any write of a commit that rewrites a content of
// several pages leaves the old content or the new one, never pages of both.
TEST_F(TransactedFileTest, AKillAtAnyWriteOfARewriteLeavesTheOldOrTheNewContentWhole) {
  for (const std::int32_t NewSize : {2 * D, 3 * D + 7, 30}) {
    SCOPED_TRACE("new size " + std::to_string(NewSize));
    const auto Old = Content(3 * D, 2), New = Content(NewSize, 5);
    const std::int32_t Start = Written(Old);
    const auto Before = ReadWholeFile(Name);
    // The rewrite's writes; the process dies after the Kill-th (0: never).
    const auto Rewrite = [&](int Kill) {
      // A dead process's steps fail without waiting through its tries.
      platform::FakeClock Clock;
      platform::ScopedClock Instant(Clock);
      platform::test::FaultyFileSystem Files;
      TQXLDiskPageManager M(Files);
      bool ReadOnly = false, RepairNeeded = false, MultiUser = true;
      M.OpenDatabase(Name, {}, ReadOnly, RepairNeeded, false, MultiUser);
      TQXLInternalDBTransactedAccessFile F(M, ptTableMetaData);
      F.OpenFile(Start);
      const int From = Files.Writes();
      if (Kill > 0) Files.CrashAfterWrite(Kill);
      try {
        F.WriteFile(System, New.data(), NewSize, acaNone, 0);
        M.ApplyChanges(System);
      } catch (const platform::Exception&) {
      }
      return Files.Writes() - From;
    };
    const int Total = Rewrite(0);
    ASSERT_GT(Total, 2);
    ASSERT_EQ(ReadBack(Start), New);
    for (int K = 1; K <= Total; ++K) {
      SCOPED_TRACE("killed after write " + std::to_string(K) + " of " + std::to_string(Total));
      WriteWholeFile(Name, Before);
      Rewrite(K);
      const auto Seen = ReadBack(Start);
      EXPECT_TRUE(Seen == Old || Seen == New);
    }
  }
}

TEST_F(TransactedFileTest, ChangesStayWithTheSessionUntilCommit) {
  const std::int32_t Start = Written(Content(50));
  auto M = Open();
  TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
  F.OpenFile(Start);
  const auto Changed = Content(400, 3);
  F.WriteFile(System, Changed.data(), 400, acaNone, 0);
  EXPECT_EQ(ReadBack(Start), Content(50));
  M->CancelChanges(System);
  EXPECT_EQ(F.GetSize(System), 50);
}

// A reader on a shared file checks the state of each page of the chain once
// per read: the start page gives the header and the first bytes under one
// check, so that a read of an unchanged file of n pages reads n page states
// (a second check of the start page was one more read of the file at every
// table open). Another handle's committed rewrite between two reads is met
// whole: the new header with the new content.
TEST_F(TransactedFileTest, AReadChecksEachPageOfTheChainOnce) {
  struct Case {
    std::int32_t Size;
    TQXLCompressionAlgorithm Algorithm;
    bool WholeContent;
  };
  const Case Cases[] = {{50, acaNone, true},   {50, acaNone, false},   {3 * D, acaNone, true},
                        {3 * D, acaNone, false}, {3 * D, acaZLIB, true}, {3 * D, acaZLIB, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Size << " bytes, algorithm " << static_cast<int>(C.Algorithm)
                                    << ", whole " << C.WholeContent);
    const std::int32_t Start = Written(Content(C.Size), C.Algorithm);
    platform::test::FaultyFileSystem Files;
    TQXLDiskPageManager M(Files);
    bool ReadOnly = false, RepairNeeded = false, MultiUser = true;
    M.OpenDatabase(Name, {}, ReadOnly, RepairNeeded, false, MultiUser);
    ASSERT_TRUE(MultiUser);
    TQXLInternalDBTransactedAccessFile F(M, ptTableMetaData);
    F.OpenFile(Start);
    const auto Read = [&] {
      if (C.WholeContent) return F.ReadContent(System, true);
      std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(C.Size));
      F.ReadFile(System, Bytes.data(), C.Size, true);
      return Bytes;
    };
    EXPECT_EQ(Read(), Content(C.Size));
    const int Before = Files.Reads();
    EXPECT_EQ(Read(), Content(C.Size));
    EXPECT_EQ(Files.Reads() - Before, static_cast<int>(StoredChain(Start).size()));

    {
      auto Writer = Open();
      TQXLInternalDBTransactedAccessFile W(*Writer, ptTableMetaData);
      W.OpenFile(Start);
      const auto Changed = Content(C.Size, 9);
      W.WriteFile(System, Changed.data(), C.Size, C.Algorithm, 1);
      Writer->ApplyChanges(System);
    }
    EXPECT_EQ(Read(), Content(C.Size, 9));
  }
}

TEST_F(TransactedFileTest, InitFileHeaderEmptiesTheStartPage) {
  const std::int32_t Start = Written(Content(3 * D));
  auto M = Open();
  TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
  F.OpenFile(Start);
  F.InitFileHeader(System);
  F.WriteFile(System, "abc", 3, acaNone, 0);
  M->ApplyChanges(System);
  EXPECT_EQ(StoredChain(Start).size(), 1u);
  EXPECT_EQ(ReadBack(Start), std::vector<std::uint8_t>({'a', 'b', 'c'}));
}

TEST_F(TransactedFileTest, ClosedAndExistingFileErrors) {
  auto M = Open();
  TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
  std::int32_t S, U;
  TQXLCompressionAlgorithm A;
  bool C;
  char Byte = 0;
  EXPECT_EQ(MessageOf([&] { F.SetFileSize(System, 1, 1, acaNone); }),
            "Cannot perform this operation (SetSize) on closed internal file - Native error: 30389");
  EXPECT_EQ(NativeCodeOf([&] { F.GetFileSize(System, S, U, A, C, true); }), 30389);
  EXPECT_EQ(NativeCodeOf([&] { F.ReadFile(System, &Byte, 0, true); }), 30389);
  EXPECT_EQ(NativeCodeOf([&] { F.WriteFile(System, &Byte, 1, acaNone, 0); }), 30389);
  EXPECT_EQ(NativeCodeOf([&] { F.LockFile(); }), 30389);
  EXPECT_EQ(NativeCodeOf([&] { F.InitFileHeader(System); }), 20301);
  F.CreateFile(System);
  EXPECT_EQ(NativeCodeOf([&] { F.CreateFile(System); }), 30383);
  // Compression refuses an empty content.
  EXPECT_EQ(NativeCodeOf([&] { F.WriteFile(System, &Byte, 0, acaZLIB, 1); }), 20187);
  EXPECT_EQ(NativeCodeOf([&] { F.ReadFile(System, &Byte, 1, true); }), 30387);
  M->CancelChanges(System);
}

TEST_F(TransactedFileTest, DamagedChainsAreRefused) {
  // A loop back to the start, a link beyond the file, a link to a page of
  // another type and a chain cut short.
  const std::int32_t Looped = Written(Content(2 * D));
  PatchNext(StoredChain(Looped)[2], Looped);
  const std::int32_t Beyond = Written(Content(2 * D));
  PatchNext(StoredChain(Beyond)[1], 100000);
  const std::int32_t Foreign = Written(Content(2 * D));
  PatchType(StoredChain(Foreign)[1], ptTableRecord);
  const std::int32_t Cut = Written(Content(2 * D));
  PatchNext(StoredChain(Cut)[1], -1);

  EXPECT_EQ(ReadError(Beyond, 2 * D), 20300);
  EXPECT_EQ(ReadError(Foreign, 2 * D), 20153);
  EXPECT_EQ(ReadError(Cut, 2 * D), 30388);
  {
    auto M = Open();
    TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
    F.OpenFile(Cut);
    std::vector<std::uint8_t> Bytes(2 * D);
    // Two pages hold 2 * D - 10 of the content's bytes.
    EXPECT_EQ(MessageOf([&] { F.ReadFile(System, Bytes.data(), 2 * D, true); }),
              "Cannot Read 432 bytes from internal file. FileSize=432. ReadSize=422, Count=432 - Native error: 30388");
  }
  // The loop only shows once more bytes are claimed than the chain holds.
  std::int32_t Claimed = 5 * D;
  Patch(Looped, 41, &Claimed, 4);
  Patch(Looped, 45, &Claimed, 4);
  EXPECT_EQ(ReadError(Looped, 5 * D), 20300);

  for (std::int32_t Start : {Looped, Beyond, Foreign}) {
    auto M = Open();
    TQXLInternalDBTransactedAccessFile F(*M, ptTableMetaData);
    F.OpenFile(Start);
    EXPECT_NE(NativeCodeOf([&] { F.DeleteFile(System); }), 0) << Start;
    const std::vector<std::uint8_t> More = Content(6 * D);
    EXPECT_NE(NativeCodeOf([&] { F.WriteFile(System, More.data(), 6 * D, acaNone, 0); }), 0) << Start;
    M->CancelChanges(System);
  }
}

TEST_F(TransactedFileTest, DamagedHeadersAndContentAreRefused) {
  const std::int32_t Negative = Written(Content(300), acaZLIB);
  std::int32_t Minus = -5;
  Patch(Negative, 41, &Minus, 4);
  EXPECT_EQ(ReadError(Negative, 300), 20302);

  const std::int32_t Garbage = Written(Content(300), acaZLIB);
  const auto Noise = Content(20, 77);
  Patch(Garbage, 50, Noise.data(), 20);
  EXPECT_EQ(ReadError(Garbage, 300), 20189);

  const std::int32_t Huge = Written(Content(300));
  std::int32_t Big = 0x7FFFFFF0;
  Patch(Huge, 45, &Big, 4);
  EXPECT_EQ(ReadError(Huge, 2 * D), 30388);
}

TEST_F(TransactedFileTest, DecompressedContentShorterThanItsHeaderClaimsIsRefused) {
  const std::int32_t Start = Written(std::vector<std::uint8_t>(100, 'x'), acaZLIB);
  std::int32_t Claimed = 1000;
  Patch(Start, 45, &Claimed, 4);
  EXPECT_EQ(ReadError(Start, 1000), 30387);
}

}  // namespace
