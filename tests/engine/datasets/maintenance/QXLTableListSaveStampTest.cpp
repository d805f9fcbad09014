// A table list whose start page is put back as a power loss can leave it,
// while the pages it links to were taken again by a later save of the list:
// the start page's size and entries agree with themselves, and only the save
// each page belongs to tells the two versions apart. Each case is judged by
// what the file holds, not by what the engine says of it: the open lists
// every live table with its own rows or says that the file needs repair
// (30398); every rebuild refuses and leaves the file as it was, or keeps
// every table with its own rows; a repair with an empty log gave every live
// table back with its own rows, and none under a dropped name.
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace qxl;
using namespace tablelistrepair;

namespace {

using TBytes = std::vector<std::uint8_t>;

class TableListSaveStampTest : public TableListRepairTest {
protected:
  TBytes PageBytes(std::int32_t PageNo) {
    const TBytes Bytes = BytesOf(File);
    return {Bytes.begin() + PageAt(PageNo), Bytes.begin() + PageAt(PageNo) + PageSize};
  }

  void PutPageBack(std::int32_t PageNo, const TBytes& Page) { Overwrite(PageAt(PageNo), Page); }

  template <typename F>
  void Change(F&& Changer) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    Changer(*Db);
    Db->Close();
  }

  static void Drop(TQXLDatabase& Db, const std::string& Name) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName(Name);
    T.DeleteTable();
  }

  static void Rename(TQXLDatabase& Db, const std::string& Name, const std::string& NewName) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName(Name);
    T.RenameTable(NewName);
  }

  // The open of the file and of each table it lists: every live table with
  // its own rows, or 30398.
  void JudgeOpen(const TTables& Live) {
    TTables Listed;
    const std::int32_t Code = NativeCodeOf([&] { Listed = TablesOf(File); });
    if (Code == 30398) return;
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(Listed, Live) << "the open lists other tables than the live ones";
  }

  // Each rebuild refuses with 30398 and leaves the file as it was, or (unless
  // MustRefuse) its file holds every live table with its own rows.
  void JudgeRebuilds(const TTables& Live, bool MustRefuse = false) {
    const TBytes Damaged = BytesOf(File);
    const std::string Compacted = Dir.File("compacted.qxl");
    std::string Log;
    const struct {
      const char* Name;
      std::function<void()> Run;
      std::string Result;
      std::string NewPassword;
    } Rebuilds[] = {
        {"compact", [&] { Component()->CompactDatabase(); }, File, ""},
        {"compact into another file", [&] { Component()->CompactDatabase(Compacted); }, Compacted, ""},
        {"password change", [&] { Component()->ChangePassword("n3w"); }, File, "n3w"},
        {"settings change", [&] { Component()->ChangeDatabaseSettings(Log, false, "", craRijndael_128, 4096, 8, 10); },
         File, ""},
        {"settings change ignoring errors",
         [&] { Component()->ChangeDatabaseSettings(Log, true, "", craRijndael_128, 4096, 8, 10); }, File, ""},
    };
    for (const auto& Rebuild : Rebuilds) {
      SCOPED_TRACE(Rebuild.Name);
      Store(File, Damaged);
      const std::int32_t Code = NativeCodeOf(Rebuild.Run);
      if (Code == 30398) {
        EXPECT_TRUE(BytesOf(File) == Damaged) << "a refusal changed the file";
        EXPECT_FALSE(platform::RealFileSystem().Exists(Compacted));
        continue;
      }
      ASSERT_EQ(Code, MustRefuse ? 30398 : 0);
      Password = Rebuild.NewPassword;
      EXPECT_EQ(TablesOf(Rebuild.Result), Live) << "the rebuilt file";
      Password = "";
    }
    Store(File, Damaged);
  }

  // A repair with an empty log gave back every live table with its own
  // rows; one with lines kept the damaged file.
  void JudgeRepair(const TTables& Live) {
    const TBytes Damaged = BytesOf(File);
    const std::string Log = Repair();
    if (Log.empty()) {
      EXPECT_EQ(TablesOf(File), Live) << "with an empty log";
      return;
    }
    EXPECT_EQ(LinesOf(Log).back(), KeptLine()) << Log;
    EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
  }

  void Judge(const TTables& Live) {
    const TBytes Damaged = BytesOf(File);
    JudgeOpen(Live);
    Store(File, Damaged);
    JudgeRebuilds(Live);
    JudgeRepair(Live);
  }
};

// 30 tables; a drop, then a create and a rename. The start page as the drop
// left it claims the shorter list, and its chain goes on to the page that
// the rename's save took again, which holds the renamed table's entry.
TEST_F(TableListSaveStampTest, AStartPagePutBackAsAfterADropWhoseLinkALaterSaveTookLosesNoTable) {
  MakeFile(30);
  Change([](TQXLDatabase& Db) { Drop(Db, "F10"); });
  const std::int32_t Start = ListPages().front();
  const TBytes AfterDrop = PageBytes(Start);
  Change([](TQXLDatabase& Db) {
    AddTable(Db, "G");
    Rename(Db, "G", "H");
  });
  const std::vector<std::int32_t> Pages = ListPages();
  ASSERT_EQ(Pages.size(), 3u);
  PutPageBack(Start, AfterDrop);
  // The case as it was met: the put-back start page links to a page of the
  // rename's save, so every link holds and the chain goes on past its size.
  ASSERT_EQ(ListPages(), Pages);
  TTables Live = Whole(30);
  Live.erase("F10");
  Live["H"] = "G x30";
  Judge(Live);
}

// The same pages in a file written before the list's pages carried their
// save's number: its read cannot tell the saves apart, and a chain longer
// than the list's size is one that an earlier version left, so the open
// lists what the start page names. The rebuilds still copy every table the
// repair gives back, or refuse.
TEST_F(TableListSaveStampTest, RebuildsOfAnUnnumberedListWhoseChainGoesOnPastItsSizeLoseNoTable) {
  MakeFile(30);
  Change([](TQXLDatabase& Db) { Drop(Db, "F10"); });
  const std::int32_t Start = ListPages().front();
  const TBytes AfterDrop = PageBytes(Start);
  Change([](TQXLDatabase& Db) {
    AddTable(Db, "G");
    Rename(Db, "G", "H");
  });
  PutPageBack(Start, AfterDrop);
  for (const std::int32_t PageNo : ListPages())
    Overwrite(PageAt(PageNo) + offsetof(TQXLDiskPageHeader, Reserved), TBytes(8, 0));
  // Nor did the file's header record the list's last save.
  Overwrite(offsetof(TQXLDBHeader, Reserved), TBytes(8, 0));
  TTables Live = Whole(30);
  Live.erase("F10");
  Live["H"] = "G x30";
  JudgeRebuilds(Live);
  JudgeRepair(Live);
}

// 15 tables, the last entry lying across the list's two pages; a drop of
// that table, then a create whose save takes the same page number again for
// the list's second page. The start page as it was before the drop joins the
// dropped table's name to the new table's ID and files.
TEST_F(TableListSaveStampTest, AStartPagePutBackAsBeforeADropJoinsNoDroppedNameToALiveTable) {
  MakeFile(15);
  const std::int32_t Start = ListPages().front();
  const TBytes BeforeDrop = PageBytes(Start);
  const std::int32_t Second = ListPages().at(1);
  Change([](TQXLDatabase& Db) { Drop(Db, "F14"); });
  Change([](TQXLDatabase& Db) { AddTable(Db, "G"); });
  ASSERT_EQ(ListPages().at(1), Second) << "the create's save took the list's second page again";
  PutPageBack(Start, BeforeDrop);
  TTables Live = Whole(14);
  Live["G"] = "G x30";
  Judge(Live);
}

// A list of one page whose only page is put back as it was before a change:
// the page agrees with itself, and only the save the file's header records
// for the list shows that its last write was lost.
TEST_F(TableListSaveStampTest, AOnePageListPutBackWholeAsBeforeAChangeLosesNoTable) {
  const struct {
    const char* What;
    std::function<void(TQXLDatabase&)> Change;
    std::function<void(TTables&)> Live;
  } Cases[] = {
      {"a create", [](TQXLDatabase& Db) { AddTable(Db, "G"); }, [](TTables& T) { T["G"] = "G x30"; }},
      {"a drop", [](TQXLDatabase& Db) { Drop(Db, "F3"); }, [](TTables& T) { T.erase("F3"); }},
      {"a rename", [](TQXLDatabase& Db) { Rename(Db, "F3", "R3"); },
       [](TTables& T) {
         T["R3"] = T["F3"];
         T.erase("F3");
       }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    MakeFile(10);
    const std::int32_t Start = ListPages().front();
    const TBytes Before = PageBytes(Start);
    Change(Case.Change);
    ASSERT_EQ(ListPages(), std::vector<std::int32_t>{Start});
    PutPageBack(Start, Before);
    TTables Live = Whole(10);
    Case.Live(Live);
    Judge(Live);
    if (platform::RealFileSystem().Exists(File + ".damaged")) platform::RealFileSystem().Delete(File + ".damaged");
  }
}

// A list last written before its pages carried their save's number, renamed
// in since (the rename's save numbers every page), whose second page is then
// put back as that earlier write left it, its check value whole: only that
// page's want of a number beside its check value tells the two saves apart.
// The open and the rebuilds refuse the file, and the repair says so.
TEST_F(TableListSaveStampTest, AnUnnumberedPagePutBackBehindANumberedStartPageIsTheListsDamage) {
  MakeFile(20);
  for (const std::int32_t PageNo : ListPages())
    Overwrite(PageAt(PageNo) + offsetof(TQXLDiskPageHeader, Reserved), TBytes(8, 0));
  Overwrite(offsetof(TQXLDBHeader, Reserved), TBytes(8, 0));
  SealListPages();
  ASSERT_EQ(ListPages().size(), 2u);
  const TBytes Unnumbered = PageBytes(ListPages()[1]);
  ASSERT_EQ(Unnumbered[offsetof(TQXLDiskPageHeader, CRCType)], QXLCrc32OfPageData);
  // Two entries wholly on the second page.
  ASSERT_GT(ListHeader + 16 * ItemSize, DataSize);
  Change([](TQXLDatabase& Db) {
    Rename(Db, "F16", "R16");
    Rename(Db, "F18", "R18");
  });
  ASSERT_EQ(ListPages().size(), 2u);
  PutPageBack(ListPages()[1], Unnumbered);
  TTables Live = Whole(20);
  for (const char* Renamed : {"16", "18"}) {
    Live[std::string("R") + Renamed] = Live[std::string("F") + Renamed];
    Live.erase(std::string("F") + Renamed);
  }
  const TBytes Damaged = BytesOf(File);
  EXPECT_EQ(NativeCodeOf([&] { TablesOf(File); }), 30398);
  JudgeRebuilds(Live, true);
  const std::string Log = Repair();
  ASSERT_NE(Log, "");
  EXPECT_NE(Log.find("written by another save of it"), std::string::npos) << Log;
  EXPECT_EQ(LinesOf(Log).back(), KeptLine()) << Log;
  EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
}

// The same page put back after a create together with the header's record
// of the list's last save, as when the header's write that ended the create's
// commit was lost too: the list agrees with itself and with the header, and
// only the created table's pages show it. The repair gives it back with its
// rows under the name its definition keeps, and says so; the rebuilds refuse.
TEST_F(TableListSaveStampTest, AOnePageListPutBackWithTheHeadersRecordAsBeforeACreateGivesTheTableBackAtTheRepair) {
  MakeFile(10);
  const std::int32_t Start = ListPages().front();
  const TBytes Before = BytesOf(File);
  const auto Record = static_cast<std::ptrdiff_t>(offsetof(TQXLDBHeader, Reserved));
  Change([](TQXLDatabase& Db) { AddTable(Db, "G"); });
  ASSERT_EQ(ListPages(), std::vector<std::int32_t>{Start});
  PutPageBack(Start, {Before.begin() + PageAt(Start), Before.begin() + PageAt(Start) + PageSize});
  Overwrite(Record, TBytes(Before.begin() + Record, Before.begin() + Record + 8));
  TTables Live = Whole(10);
  Live["G"] = "G x30";
  JudgeRebuilds(Live);
  const TBytes Damaged = BytesOf(File);
  const TLines Lines = LinesOf(Repair());
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines.back(), KeptLine());
  EXPECT_TRUE(BytesOf(File + ".damaged") == Damaged);
  EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(),
                          [](const std::string& Line) {
                            return Line.find("it was given back as 'G', the name its definition keeps, the one the table was made under (a table renamed since had another).") !=
                                   std::string::npos;
                          }),
            1)
      << ::testing::PrintToString(Lines);
  EXPECT_EQ(TablesOf(File), Live);
}

// A save of the damaged list would write what its reader took for the list:
// it is refused, and the file stays as it was.
TEST_F(TableListSaveStampTest, AChangeOfAListWhosePagesAreOfTwoSavesIsRefused) {
  MakeFile(15);
  const std::int32_t Start = ListPages().front();
  const TBytes BeforeDrop = PageBytes(Start);
  Change([](TQXLDatabase& Db) { Drop(Db, "F14"); });
  Change([](TQXLDatabase& Db) { AddTable(Db, "G"); });
  PutPageBack(Start, BeforeDrop);
  const TBytes Damaged = BytesOf(File);
  const std::unique_ptr<TQXLDatabase> Db = Component();
  EXPECT_EQ(NativeCodeOf([&] {
              Db->Open();
              AddTable(*Db, "K", 1);
            }),
            30398);
  Db->Close();
  EXPECT_TRUE(BytesOf(File) == Damaged);
}

}  // namespace
