// The system directory and the table list: their layout in a new database,
// names and their case, order, damaged sizes, a change made while another
// handle changed the list too, the open's check of an item (and of items
// that share a file), a chain that runs into a page no list holds, and a read
// of the list that fails for the file's sake, which is not the list's damage.
#include "engine/storage/files/QXLTableListFile.h"

#include <cerrno>
#include <cstddef>
#include <functional>

#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/engine/storage/files/DatabaseStructureSupport.h"
#include "tests/support/FaultyFileSystem.h"

using namespace qxl;

namespace {

class TableListTest : public ::testing::Test {
protected:
  void SetUp() override { Structure = CreateStructuredDatabase(Name, 5); }
  // A handle of its own with the table list open and loaded.
  struct THandle {
    TQXLDiskPageManager M;
    TQXLTableListFile List{M};
  };
  std::unique_ptr<THandle> Open() {
    auto H = std::make_unique<THandle>();
    OpenShared(H->M, Name);
    H->List.OpenFile(Structure.TableListPageNo);
    H->List.Load();
    return H;
  }
  std::vector<std::string> Names(THandle& H) {
    std::vector<std::string> List;
    H.List.GetTablesList(List);
    return List;
  }
  void Commit(THandle& H) {
    H.List.Save();
    H.M.ApplyChanges(QXLSystemSessionID);
  }
  // Replaces a transacted file's content with Size bytes.
  void Overwrite(std::int32_t PageNo, std::uint16_t Type, std::int32_t Size) {
    TQXLDiskPageManager M;
    OpenShared(M, Name);
    TQXLInternalDBTransactedAccessFile File(M, Type);
    File.OpenFile(PageNo);
    const std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Size), 1);
    File.WriteFile(QXLSystemSessionID, Bytes.data(), Size, acaNone, 0);
    M.ApplyChanges(QXLSystemSessionID);
  }

  TScratchDir Dir;
  std::string Name = Dir.File("tables.qxl");
  TDatabaseStructure Structure;
};

TEST_F(TableListTest, NewDatabaseDirectoryNamesSessionsFileThenTableList) {
  TQXLDiskPageManager M;
  OpenShared(M, Name);
  TQXLSystemDirectory Directory(M);
  Directory.LoadDirectory();
  ASSERT_EQ(Directory.FileList().size(), 2u);
  EXPECT_EQ(Directory.FileList()[0].FileID, dbftActiveSessionsList);
  EXPECT_EQ(Directory.FileList()[1].FileID, dbftTablesList);
  EXPECT_EQ(Directory.GetFileFirstPageNo(dbftActiveSessionsList), Structure.SessionsPageNo);
  EXPECT_EQ(Directory.GetFileFirstPageNo(dbftTablesList), Structure.TableListPageNo);
  EXPECT_EQ(Directory.GetFileFirstPageNo(dbftUnknown), -1);
  std::uint8_t Header[10];
  M.ReadPageRegion(Header, TQXLSystemDirectory::DirectoryPageNo, 40, 10);
  EXPECT_EQ(Header[0], 10);
  EXPECT_EQ(Header[1], 10);  // the stored size: two items of five bytes
}

TEST_F(TableListTest, DirectoryOffItsPageIsRefused) {
  TQXLDiskPageManager M;
  M.CreateAndOpenDatabase(Dir.File("other.qxl"), {}, 4096, 8);
  M.PutPage(M.AddPage(QXLSystemSessionID, ptTableRecord));
  TQXLSystemDirectory Directory(M);
  EXPECT_EQ(MessageOf([&] { Directory.CreateDirectory(); }),
            "Error Creating SystemDirectory. SystemDirectoryPageNo=3. Real PageNo=2. - Native error: 30392");
  M.CancelChanges(QXLSystemSessionID);
}

TEST_F(TableListTest, TablesAreFoundByNameInTheOrderAdded) {
  auto H = Open();
  H->List.AddTable(7, "Tasks", 10, 11, 12);
  H->List.AddTable(8, "Clients", 20, 21, 22);
  H->List.AddTable(9, "\xC3\xA4rger", 30, 31, 32);  // "ärger"
  Commit(*H);
  auto Other = Open();
  EXPECT_EQ(Names(*Other), (std::vector<std::string>{"Tasks", "Clients", "\xC3\xA4rger"}));
  std::int32_t ID, Meta, Most, Locks;
  Other->List.OpenTable("CLIENTS", ID, Meta, Most, Locks);
  EXPECT_EQ(std::vector<std::int32_t>({ID, Meta, Most, Locks}), std::vector<std::int32_t>({8, 20, 21, 22}));
  EXPECT_TRUE(Other->List.TableExists("tasks"));
  // Only ASCII letters are folded.
  EXPECT_FALSE(Other->List.TableExists("\xC3\x84RGER"));
  EXPECT_TRUE(Other->List.TableExists("\xC3\xA4RGER"));
  EXPECT_EQ(MessageOf([&] { Other->List.AddTable(1, "TASKS", 1, 1, 1); }),
            "Cannot create table. Table 'TASKS' already exists - Native error: 30395");

  Other->List.RemoveTable("tasks");
  EXPECT_EQ(Names(*Other), (std::vector<std::string>{"Clients", "\xC3\xA4rger"}));  // read back from the file
  Commit(*Other);
  EXPECT_EQ(Names(*Other), (std::vector<std::string>{"Clients", "\xC3\xA4rger"}));

  // A rename to a name in use is the callers' to refuse; lookups find the first.
  Other->List.RenameTable("\xC3\xA4rger", "clients");
  Other->List.OpenTable("Clients", ID, Meta, Most, Locks);
  EXPECT_EQ(ID, 8);
  EXPECT_EQ(Other->List.Items().size(), 2u);
}

TEST_F(TableListTest, MissingNamesAndSecondOpenAreRefused) {
  auto H = Open();
  std::int32_t ID, Meta, Most, Locks;
  EXPECT_EQ(MessageOf([&] { H->List.OpenTable("Nope", ID, Meta, Most, Locks); }),
            "Table 'Nope' not exists. - Native error: 30396");
  EXPECT_EQ(NativeCodeOf([&] { H->List.RemoveTable("Nope"); }), 30405);
  EXPECT_EQ(NativeCodeOf([&] { H->List.RenameTable("Nope", "Yes"); }), 30397);
  EXPECT_EQ(NativeCodeOf([&] { H->List.OpenFile(Structure.TableListPageNo); }), 30393);
  H->List.CloseFile();
  EXPECT_EQ(H->List.StartPageNo(), -1);
  EXPECT_EQ(NativeCodeOf([&] { H->List.Load(); }), 30389);
}

TEST_F(TableListTest, LongNamesAreStoredCutTo255Bytes) {
  auto H = Open();
  const std::string Long(300, 'n');
  H->List.AddTable(1, Long, 1, 1, 1);
  Commit(*H);
  auto Other = Open();
  EXPECT_EQ(Names(*Other), std::vector<std::string>{std::string(255, 'n')});
  EXPECT_TRUE(Other->List.TableExists(std::string(255, 'N')));
}

TEST_F(TableListTest, SizesThatAreNoWholeNumberOfItemsAreRefused) {
  Overwrite(Structure.TableListPageNo, ptTableList, 272 + 1);
  auto H = std::make_unique<THandle>();
  OpenShared(H->M, Name);
  H->List.OpenFile(Structure.TableListPageNo);
  EXPECT_EQ(MessageOf([&] { H->List.Load(); }), "Table list file is damaged (Size=273). The database file needs repair - Native error: 30398");

  Overwrite(TQXLSystemDirectory::DirectoryPageNo, ptFileSystemDirectory, 7);
  TQXLSystemDirectory Directory(H->M);
  EXPECT_EQ(NativeCodeOf([&] { Directory.LoadDirectory(); }), 30394);
}

TEST_F(TableListTest, ChangeKeepsWhatAnotherHandleAddedMeanwhile) {
  // Both handles loaded the list before either took the tables byte.
  auto A = Open(), B = Open();
  B->List.AddTable(2, "FromB", 1, 1, 1);
  Commit(*B);
  A->List.AddTable(1, "FromA", 1, 1, 1);
  Commit(*A);
  B->List.RenameTable("FromB", "Renamed");
  Commit(*B);
  A->List.RemoveTable("FromA");
  Commit(*A);
  EXPECT_EQ(Names(*Open()), std::vector<std::string>{"Renamed"});
}

// Every open of a table loads the list: a list still cached is checked
// against the file once per load (its page's stored state), and one that
// another handle changed since is read again and seen whole.
TEST_F(TableListTest, ALoadChecksTheCachedListAgainstTheFileOnce) {
  platform::test::FaultyFileSystem Files;
  TQXLDiskPageManager M(Files);
  OpenShared(M, Name);
  TQXLTableListFile List(M);
  List.OpenFile(Structure.TableListPageNo);
  List.Load();
  int Start = Files.Reads();
  List.Load();
  EXPECT_EQ(Files.Reads() - Start, 1);

  auto Other = Open();
  Other->List.AddTable(3, "Added", 1, 1, 1);
  Commit(*Other);
  Start = Files.Reads();
  List.Load();
  EXPECT_EQ(Files.Reads() - Start, 2);  // the state, then the page
  std::vector<std::string> Seen;
  List.GetTablesList(Seen);
  EXPECT_EQ(Seen, Names(*Other));
  EXPECT_EQ(Seen.back(), "Added");
}

// The open of a table checks its item once: a name that is not a name, a
// file that starts outside the file or on a page of another kind, says that
// the database file needs repair; the list's own lookup is as it was.
TEST_F(TableListTest, AnItemWhoseNameOrFilesAreNotSoundIsDamageAtItsOpen) {
  auto H = Open();
  const auto AddCommitted = [&](std::uint16_t Type) {
    TQXLPage* Page = H->M.AddPage(QXLSystemSessionID, Type);
    const std::int32_t No = Page->PageNo();
    H->M.PutPage(Page);
    return No;
  };
  // Each item names files of its own: two that shared one would be damage.
  const auto Files = [&] {
    return std::vector<std::int32_t>{AddCommitted(ptTableMetaData), AddCommitted(ptTableMostUpdated),
                                     AddCommitted(ptTableLocks)};
  };
  const std::vector<std::int32_t> Own = Files(), Second = Files(), Third = Files(), Fourth = Files();
  const std::int32_t Meta = Own[0], Most = Own[1], Locks = Own[2];
  H->M.ApplyChanges(QXLSystemSessionID);
  H->List.AddTable(1, "Good", Meta, Most, Locks);
  H->List.AddTable(2, "Outside", Second[0], Second[1], 1 << 20);
  H->List.AddTable(3, "WrongKind", Third[1], Third[0], Third[2]);
  Commit(*H);

  auto Other = Open();
  std::int32_t ID, M1, M2, M3;
  Other->List.OpenSoundTable("good", ID, M1, M2, M3);
  EXPECT_EQ(std::vector<std::int32_t>({ID, M1, M2, M3}), std::vector<std::int32_t>({1, Meta, Most, Locks}));
  EXPECT_EQ(MessageOf([&] { Other->List.OpenSoundTable("Outside", ID, M1, M2, M3); }),
            "Table list file is damaged (table 'Outside': its locks file starts outside the file (page 1048576)). "
            "The database file needs repair - Native error: 30398");
  EXPECT_EQ(MessageOf([&] { Other->List.OpenSoundTable("WrongKind", ID, M1, M2, M3); }),
            "Table list file is damaged (table 'WrongKind': its metadata file's start page " +
                std::to_string(Third[1]) +
                " is not one). The database file needs repair - Native error: 30398");
  Other->List.OpenTable("Outside", ID, M1, M2, M3);
  EXPECT_EQ(M3, 1 << 20);
  EXPECT_EQ(NativeCodeOf([&] { Other->List.OpenSoundTable("Nope", ID, M1, M2, M3); }), 30396);

  // A name that is not one: a table not found may be the one it names.
  Other->List.AddTable(4, "Bad\x01Name", Fourth[0], Fourth[1], Fourth[2]);
  Commit(*Other);
  auto Later = Open();
  EXPECT_EQ(MessageOf([&] { Later->List.OpenSoundTable("Nope", ID, M1, M2, M3); }),
            "Table list file is damaged (the name in entry 4 cannot be read; table 'Nope' is not found). The "
            "database file needs repair - Native error: 30398");
  Later->List.OpenSoundTable("Good", ID, M1, M2, M3);
  EXPECT_EQ(ID, 1);
}

// A read of the list that fails for the file's sake is raised as it is: the
// list is not taken for damaged, and reads once the file reads again.
TEST_F(TableListTest, AFailedReadOfTheListIsRaisedAsItIsAndIsNoDamage) {
  {
    auto H = Open();
    for (int i = 0; i < 40; ++i) H->List.AddTable(i, "T" + std::to_string(i), 1, 1, 1);
    Commit(*H);
  }
  platform::test::FaultyFileSystem Files;
  TQXLDiskPageManager M(Files);
  OpenShared(M, Name);
  std::int32_t Second = -1;
  M.ReadPageRegion(&Second, Structure.TableListPageNo, 10, sizeof Second);
  ASSERT_GT(Second, 0);
  TQXLTableListFile List(M);
  List.OpenFile(Structure.TableListPageNo);
  Files.FailReadsOf(M.GetPageOffset(Second), M.GetPageOffset(Second) + M.PageSize(), EIO);
  const std::int32_t Code = NativeCodeOf([&] { List.Load(); });
  EXPECT_NE(Code, 0);
  EXPECT_NE(Code, TQXLTableListFile::DamagedCode);
  Files.FailReadsOf(0, 0, 0);
  std::vector<std::string> Seen;
  List.GetTablesList(Seen);
  EXPECT_EQ(Seen.size(), 40u);
  EXPECT_FALSE(List.Salvaged());
}

// The list's start page links on to pages that no list can hold: a page a
// later commit released (the start page put back as it was before a change,
// as a crash that lost its last write leaves it), a page of the space map,
// the directory (also while the cache holds it). Each is the list's damage,
// at the load and at a change, and the change writes nothing. A cached page
// whose state cannot be read again is taken as it is.
TEST_F(TableListTest, AChainIntoAPageNoListHoldsIsTheListsDamage) {
  {
    auto H = Open();
    for (int i = 0; i < 20; ++i) H->List.AddTable(i, "T" + std::to_string(i), 1, 1, 1);
    Commit(*H);
  }
  const std::vector<std::uint8_t> Made = ReadWholeFile(Name);
  const auto LinkStartTo = [&](std::int32_t PageNo) {
    TQXLDiskPageManager M;
    OpenShared(M, Name);
    M.WritePageRegion(&PageNo, Structure.TableListPageNo, offsetof(TQXLDiskPageHeader, NextPageNo), sizeof PageNo);
  };
  struct TCase {
    const char* What;
    std::function<void()> Damage;
  };
  const std::vector<TCase> Cases{
      {"the start page as before a change",
       [&] {
         TQXLDiskPageManager M;
         OpenShared(M, Name);
         std::vector<std::uint8_t> Before(M.PageSize());
         M.ReadPageRegion(Before.data(), Structure.TableListPageNo, 0, static_cast<std::uint16_t>(M.PageSize()));
         auto H = Open();
         H->List.RemoveTable("T3");
         Commit(*H);
         M.WritePageRegion(Before.data(), Structure.TableListPageNo, 0, static_cast<std::uint16_t>(M.PageSize()));
       }},
      {"a link to the first space-map page", [&] { LinkStartTo(0); }},
      {"a link to the second space-map page", [&] { LinkStartTo(1); }},
      {"a link to the directory", [&] { LinkStartTo(TQXLSystemDirectory::DirectoryPageNo); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    WriteWholeFile(Name, Made);
    Case.Damage();
    const std::vector<std::uint8_t> Damaged = ReadWholeFile(Name);
    TQXLDiskPageManager M;
    OpenShared(M, Name);
    // As the open does: the directory first, so that the cache holds it.
    TQXLSystemDirectory Directory(M);
    Directory.LoadDirectory();
    TQXLTableListFile List(M);
    List.OpenFile(Directory.GetFileFirstPageNo(dbftTablesList));
    EXPECT_EQ(NativeCodeOf([&] { List.Load(); }), TQXLTableListFile::DamagedCode);
    EXPECT_EQ(NativeCodeOf([&] { List.AddTable(99, "New", 1, 1, 1); }), TQXLTableListFile::DamagedCode);
    M.ApplyChanges(QXLSystemSessionID);
    M.CloseDatabase();
    EXPECT_TRUE(ReadWholeFile(Name) == Damaged);
  }

  WriteWholeFile(Name, Made);
  platform::test::FaultyFileSystem Files;
  TQXLDiskPageManager M(Files);
  OpenShared(M, Name);
  TQXLTableListFile List(M);
  List.OpenFile(Structure.TableListPageNo);
  List.Load();
  std::int32_t Second = -1;
  M.ReadPageRegion(&Second, Structure.TableListPageNo, offsetof(TQXLDiskPageHeader, NextPageNo), sizeof Second);
  Files.FailReadsOf(M.GetPageOffset(Second), M.GetPageOffset(Second) + M.PageSize(), EIO);
  std::vector<std::string> Seen;
  List.GetTablesList(Seen);
  EXPECT_EQ(Seen.size(), 20u);
}

// A torn entry can name another table's files: the open of either table says
// that the file needs repair, since a page starts one file only; the other
// tables open.
TEST_F(TableListTest, ItemsThatShareAStartPageAreDamageAtTheOpenOfEither) {
  auto H = Open();
  std::vector<std::int32_t> Pages;
  for (const std::uint16_t Type : {ptTableMetaData, ptTableMostUpdated, ptTableLocks, ptTableMetaData,
                                   ptTableMostUpdated, ptTableLocks}) {
    TQXLPage* Page = H->M.AddPage(QXLSystemSessionID, Type);
    Pages.push_back(Page->PageNo());
    H->M.PutPage(Page);
  }
  H->M.ApplyChanges(QXLSystemSessionID);
  H->List.AddTable(1, "F1", Pages[0], Pages[1], Pages[2]);
  H->List.AddTable(2, "F2", Pages[3], Pages[4], Pages[5]);
  H->List.AddTable(3, "F3", Pages[0], Pages[4], Pages[5]);
  Commit(*H);

  auto Other = Open();
  std::int32_t ID, M1, M2, M3;
  for (const char* Table : {"F1", "F2", "F3"}) {
    const std::string Message = MessageOf([&] { Other->List.OpenSoundTable(Table, ID, M1, M2, M3); });
    EXPECT_NE(Message.find(std::string("table '") + Table + "'"), std::string::npos) << Message;
    EXPECT_NE(Message.find("Native error: 30398"), std::string::npos) << Message;
  }
  Other->List.RemoveTable("F3");
  Commit(*Other);
  for (const char* Table : {"F1", "F2"}) {
    Other->List.OpenSoundTable(Table, ID, M1, M2, M3);
    EXPECT_EQ(ID, Table[1] - '0');
  }
}

}  // namespace
