// A disk that fails in areas loses the file's own bookkeeping (the
// page-usage and extent maps, the system directory, the sessions file) and a
// table's small files (its locks file, its definition) as readily as rows.
// None of them holds a row: the repair reads every page by its own header,
// makes the bookkeeping anew, and gives back every row that lies on a whole
// record page, or names the rows it could not give back. Each case is one
// page zeroed or garbled in a file of several table shapes, plain and
// encrypted, repaired in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/abstract/QXLTableData.h"
#include "engine/datasets/QXLLocalSession.h"
#include "engine/storage/disk/QXLDiskDatabaseData.h"
#include "engine/storage/files/QXLTableListItem.h"
#include "platform/CaseMap.h"
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

using namespace qxl;
using namespace tablelistrepair;

namespace {

// Each table's rows, each row its fields' values joined, in the order read.
using TRowSet = std::multiset<std::string>;
using TFileRows = std::map<std::string, TRowSet>;

struct TShapeField {
  const char* Name;
  TQXLAdvancedFieldType Type;
  std::int32_t Size;
};

// The shapes a task file holds: an auto-increment key with a second index,
// no key at all, memo values on BLOB pages, and the narrow and unsigned
// auto-increment keys.
struct TTableShape {
  const char* Name;
  std::vector<TShapeField> Fields;
  bool Keyed;
  std::int32_t Rows;
};

const std::vector<TTableShape>& Shapes() {
  static const std::vector<TTableShape> List = {
      {"Keyed", {{"Id", aftAutoInc, 0}, {"Text", aftString, 40}}, true, 400},
      {"Heap", {{"Id", aftInteger, 0}, {"Text", aftString, 40}}, false, 300},
      {"Memos", {{"Id", aftAutoInc, 0}, {"Title", aftString, 40}, {"Note", aftMemo, 0}}, true, 20},
      {"Small", {{"Id", aftAutoIncSmallint, 0}, {"Text", aftString, 40}}, true, 150},
      {"Wide", {{"Id", aftAutoIncCardinal, 0}, {"Text", aftString, 40}}, true, 150},
  };
  return List;
}

std::string ValueOf(const std::string& Table, const TShapeField& Field, std::int32_t Row) {
  const std::string Text = Table + "-" + Field.Name + "-" + std::to_string(Row);
  // A memo's text long enough to need a page of its own now and then.
  return Field.Type == aftMemo || Field.Type == aftBlob ? Text + std::string(static_cast<std::size_t>(Row * 97), 'm')
                                                        : Text;
}

// A table of a layout of its own: its fields and indexes.
using TLayoutField = TShapeField;
struct TLayoutIndex {
  const char* Name;
  const char* Fields;
  TIndexOptions Options;
};
using TLayoutFields = std::vector<TLayoutField>;
using TLayoutIndexes = std::vector<TLayoutIndex>;

void MakeLayout(TQXLDatabase& Db, const std::string& Name, const TLayoutFields& Fields, const TLayoutIndexes& Indexes) {
  TQXLTable T;
  T.SetDatabaseName(Db.DatabaseName());
  T.SetTableName(Name);
  for (const TLayoutField& Field : Fields) T.AdvFieldDefs().Add(Field.Name, Field.Type, Field.Size, false);
  for (const TLayoutIndex& Index : Indexes) T.AdvIndexDefs().Add(Index.Name, Index.Fields, Index.Options);
  T.CreateTable();
}

// The layout of table T below, and layouts of its record size that are not
// its own: its strings split otherwise, a unique index its rows break.
const TLayoutFields OwnFields = {{"K", aftInteger, 0}, {"A", aftInteger, 0}, {"B", aftString, 10}, {"C", aftString, 10}};
const TLayoutIndexes OwnIndexes = {{"ByKey", "K", TIndexOptions{ixPrimary}}, {"ByA", "A", {}}};
const TLayoutFields SplitFields = {{"K", aftInteger, 0}, {"A", aftInteger, 0}, {"B", aftString, 5}, {"C", aftString, 15}};
const TLayoutIndexes UniqueIndexes = {{"ByKey", "K", TIndexOptions{ixPrimary}}, {"ByA", "A", TIndexOptions{ixUnique}}};
constexpr std::int32_t TRows = 300;

class BookkeepingPagesRepair : public TableListRepairTest {
protected:
  // The shapes in File, under the programs' password or none; made once for
  // each and copied for every case.
  void MakeShapes(bool Encrypted) {
    Password = Encrypted ? TaskPassword : "";
    static std::map<bool, std::vector<std::uint8_t>> Made;
    if (!Made.count(Encrypted)) {
      CreateEmptyFile(File, Password, TaskCipher);
      const std::unique_ptr<TQXLDatabase> Db = Component();
      Db->Open();
      for (const TTableShape& Shape : Shapes()) AddShape(*Db, Shape);
      Db->Close();
      Made[Encrypted] = BytesOf(File);
    }
    Store(File, Made[Encrypted]);
  }

  static void AddShape(TQXLDatabase& Db, const TTableShape& Shape) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName(Shape.Name);
    for (const TShapeField& Field : Shape.Fields) T.AdvFieldDefs().Add(Field.Name, Field.Type, Field.Size, false);
    if (Shape.Keyed) {
      T.AdvIndexDefs().Add("ByKey", "Id", TIndexOptions{ixPrimary});
      T.AdvIndexDefs().Add("BySecond", Shape.Fields[1].Name, TIndexOptions{});
    }
    T.CreateTable();
    Db.StartTransaction();
    T.Open();
    for (std::int32_t Row = 1; Row <= Shape.Rows; ++Row) {
      T.Append();
      for (const TShapeField& Field : Shape.Fields) {
        if (Field.Type == aftInteger) T.FieldByName(Field.Name).SetAsInteger(Row);
        if (Field.Type == aftString || Field.Type == aftMemo || Field.Type == aftBlob)
          T.FieldByName(Field.Name).SetAsString(ValueOf(Shape.Name, Field, Row));
      }
      T.Post();
    }
    T.Close();
    Db.Commit(false);
  }

  // Every table's rows as read through the components, and whether a key
  // came twice.
  TFileRows RowsOf(const std::string& Path, bool& KeyTwice) {
    KeyTwice = false;
    const std::unique_ptr<TQXLDatabase> Reader = Component(Path);
    Reader->Open();
    std::vector<std::string> Names;
    Reader->Handle()->GetTablesList(Names);
    TFileRows Found;
    for (const std::string& Name : Names) {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      TRowSet& Rows = Found[Name];
      std::set<std::string> Keys;
      for (T.First(); !T.Eof(); T.Next()) {
        std::string Row;
        for (std::int32_t i = 0; i < T.FieldCount(); ++i) Row += T.Fields(i).AsString() + "|";
        Rows.insert(Row);
        KeyTwice = !Keys.insert(T.Fields(0).AsString()).second || KeyTwice;
      }
      T.Close();
    }
    Reader->Close();
    return Found;
  }

  // Which rows of which tables Got lacks or has beyond Expected; empty
  // where they are the same. A table whose definition keeps no name (no
  // key names it) comes back from that definition under a name that says
  // where its files start, with a line: its rows under that name count.
  static std::string Difference(const TFileRows& Expected, const TFileRows& Got) {
    std::string Said;
    std::set<std::string> Renamed;
    for (const auto& [Name, Rows] : Expected) {
      auto Found = Got.find(Name);
      if (Found == Got.end())
        for (auto Other = Got.begin(); Other != Got.end(); ++Other)
          if (!Expected.count(Other->first) && Other->second == Rows && Renamed.insert(Other->first).second) {
            Found = Other;
            break;
          }
      if (Found == Got.end()) {
        Said += " " + Name + " missing;";
        continue;
      }
      std::size_t Missing = 0, Extra = 0;
      for (const std::string& Row : Rows) Missing += Found->second.count(Row) < Rows.count(Row) ? 1 : 0;
      for (const std::string& Row : Found->second) Extra += Rows.count(Row) < Found->second.count(Row) ? 1 : 0;
      if (Missing + Extra > 0)
        Said += " " + Name + " lacks " + std::to_string(Missing) + " rows and has " + std::to_string(Extra) + " more;";
    }
    for (const auto& [Name, Rows] : Got)
      if (!Expected.count(Name) && !Renamed.count(Name)) Said += " " + Name + " given back beside them;";
    return Said;
  }

  // The start pages of a table's files as File's list holds them.
  TQXLTableListItem EntryOf(const std::string& Table) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    TQXLTableListItem Item{};
    std::int32_t Id = -1, Metadata = -1, MostUpdated = -1, Locks = -1;
    if (auto* Data = dynamic_cast<TQXLDiskDatabaseData*>(Db->LocalHandle()->DatabaseData()))
      Data->FindTableListItem(Table, Id, Metadata, MostUpdated, Locks);
    Db->Close();
    Item.TableID = Id;
    Item.MetaDataFilePageNo = Metadata;
    Item.MostUpdatedFilePageNo = MostUpdated;
    Item.LocksFilePageNo = Locks;
    return Item;
  }

  // The page the header of PageNo links to (headers are not encrypted).
  std::int32_t NextOf(std::int32_t PageNo) {
    return Int32At(BytesOf(File), PageAt(PageNo) + offsetof(TQXLDiskPageHeader, NextPageNo));
  }

  // Every table's definition as the whole file holds it, by upper-cased
  // name, as a program that made the tables knows them.
  TQXLGivenDefinitions DefinitionsOf(const std::string& Path) {
    const std::unique_ptr<TQXLDatabase> Reader = Component(Path);
    Reader->Open();
    TQXLGivenDefinitions Given;
    for (const TTableShape& Shape : Shapes()) {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName(Shape.Name);
      T.Open();
      TQXLTableData* Data = T.Handle()->TableData();
      auto Fields = std::make_shared<TQXLFieldDefs>();
      Fields->Assign(Data->FieldManager()->FieldDefs());
      auto Indexes = std::make_shared<TQXLIndexDefs>();
      Indexes->Assign(Data->IndexManager()->IndexDefs());
      Given[platform::UpperCaseAscii(Shape.Name)] = {Fields, Indexes};
      T.Close();
    }
    Reader->Close();
    return Given;
  }

  // The record pages in use that carry the table ID, in page order (headers
  // are not encrypted).
  std::vector<std::int32_t> RecordPagesOf(std::int32_t TableID) {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::vector<std::int32_t> Pages;
    for (std::int32_t PageNo = 0; PageAt(PageNo) + PageSize <= static_cast<std::int64_t>(Bytes.size()); ++PageNo) {
      const std::int64_t At = PageAt(PageNo);
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + At + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      if (Type == ptTableRecord && Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, ObjectID)) == TableID &&
          Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, State)) != QXLRemovedPageState)
        Pages.push_back(PageNo);
    }
    return Pages;
  }

  // The BLOB pages of File, in page order (headers are not encrypted).
  std::vector<std::int32_t> BlobPages() {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::vector<std::int32_t> Pages;
    for (std::int32_t PageNo = 0; PageAt(PageNo) + PageSize <= static_cast<std::int64_t>(Bytes.size()); ++PageNo) {
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + PageAt(PageNo) + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      if (Type == ptTableBlob) Pages.push_back(PageNo);
    }
    return Pages;
  }

  // Every byte of the page changed, its header with it.
  void GarblePage(std::int32_t PageNo) {
    std::vector<std::uint8_t> Bytes = BytesOf(File);
    for (std::int64_t At = PageAt(PageNo); At < PageAt(PageNo) + PageSize; ++At)
      Bytes[static_cast<std::size_t>(At)] ^= 0x5A;
    Store(File, Bytes);
  }

  // Repairs the damaged File and checks what every case must hold: every
  // row of every table back where Expected says, no key twice, the damaged
  // file kept byte for byte where the log is not empty, and a second repair
  // with nothing to say. The first repair's log.
  std::string RepairAndCheck(const TFileRows& Expected, const TQXLGivenDefinitions* Given = nullptr) {
    const std::vector<std::uint8_t> Damaged = BytesOf(File);
    // An open of the damaged file either works or says that it needs repair.
    try {
      bool KeyTwice = false;
      RowsOf(File, KeyTwice);
    } catch (const EQXLException& E) {
      EXPECT_EQ(E.NativeError, 30398) << E.Message;
    }
    EXPECT_TRUE(Holds(File, Damaged)) << "the open changed the damaged file: " << DifferenceOf(File, Damaged);
    std::string Log;
    try {
      Log = Given ? Component()->RepairDatabase(*Given) : Repair();
    } catch (const EQXLException& E) {
      ADD_FAILURE() << "the repair raised " << E.NativeError << ": " << E.Message;
      return {};
    }
    bool KeyTwice = false;
    EXPECT_EQ(Difference(Expected, RowsOf(File, KeyTwice)), "") << Log;
    EXPECT_FALSE(KeyTwice) << Log;
    const TLines Lines = LinesOf(Log);
    if (!Lines.empty()) {
      EXPECT_EQ(Lines.back(), KeptLine()) << Log;
      EXPECT_TRUE(Holds(File + ".damaged", Damaged)) << DifferenceOf(File + ".damaged", Damaged);
      platform::RealFileSystem().Delete(File + ".damaged");
    }
    for (const std::string& Line : Lines)
      EXPECT_TRUE(Line.find("': record page ") == std::string::npos ||
                  Line.find("could not be read") == std::string::npos)
          << "a whole record page said lost: " << Log;
    EXPECT_EQ(Repair(), "") << "the second repair";
    return Log;
  }

  // The definition of the table Name in the file at Path, as a program that
  // made it knows it.
  TQXLGivenDefinition DefinitionOf(const std::string& Path, const std::string& Name) {
    const std::unique_ptr<TQXLDatabase> Reader = Component(Path);
    Reader->Open();
    TQXLTable T;
    T.SetDatabaseName(Reader->DatabaseName());
    T.SetTableName(Name);
    T.Open();
    TQXLTableData* Data = T.Handle()->TableData();
    auto Fields = std::make_shared<TQXLFieldDefs>();
    Fields->Assign(Data->FieldManager()->FieldDefs());
    auto Indexes = std::make_shared<TQXLIndexDefs>();
    Indexes->Assign(Data->IndexManager()->IndexDefs());
    T.Close();
    Reader->Close();
    return {Fields, Indexes};
  }

  // File made anew with table T of the layout above and its rows, and the
  // first of the shapes beside it.
  void MakeLayoutFile() {
    Password = "";
    CreateEmptyFile(File, Password, TaskCipher);
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    MakeLayout(*Db, "T", OwnFields, OwnIndexes);
    AddShape(*Db, Shapes().front());
    Db->StartTransaction();
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName("T");
    T.Open();
    for (std::int32_t Row = 1; Row <= TRows; ++Row) {
      T.Append();
      T.FieldByName("K").SetAsInteger(Row);
      T.FieldByName("A").SetAsInteger(Row % 7);
      T.FieldByName("B").SetAsString("bee-" + std::to_string(Row));
      T.FieldByName("C").SetAsString("c" + std::to_string(Row));
      T.Post();
    }
    T.Close();
    Db->Commit(false);
    Db->Close();
  }

  // The definitions of tables of the layouts given, each made in a file of
  // its own, as a program that made them knows them.
  TQXLGivenDefinitions LayoutDefinitions(const std::vector<std::pair<TLayoutFields, TLayoutIndexes>>& Layouts,
                                         const std::vector<std::string>& Names) {
    const std::string Path = Dir.File("layouts.qxl");
    std::filesystem::remove(Path);
    CreateEmptyFile(Path, "", TaskCipher);
    {
      const std::unique_ptr<TQXLDatabase> Db = Component(Path);
      Db->Open();
      for (std::size_t i = 0; i < Layouts.size(); ++i) MakeLayout(*Db, Names[i], Layouts[i].first, Layouts[i].second);
      Db->Close();
    }
    TQXLGivenDefinitions Given;
    for (const std::string& Name : Names) Given[platform::UpperCaseAscii(Name)] = DefinitionOf(Path, Name);
    return Given;
  }

  struct TDamage {
    const char* What;
    std::function<void(BookkeepingPagesRepair&, std::int32_t)> Do;
  };
  static std::vector<TDamage> Damages() {
    return {{"zeroed", [](BookkeepingPagesRepair& T, std::int32_t PageNo) { T.ZeroPage(PageNo); }},
            {"garbled", [](BookkeepingPagesRepair& T, std::int32_t PageNo) { T.GarblePage(PageNo); }}};
  }
};

TEST_F(BookkeepingPagesRepair, APageOfTheFilesOwnBookkeepingOrALocksFileLostCostsNoRow) {
  for (const bool Encrypted : {false, true}) {
    SCOPED_TRACE(Encrypted ? "encrypted" : "plain");
    MakeShapes(Encrypted);
    bool KeyTwice = false;
    const TFileRows Whole = RowsOf(File, KeyTwice);
    ASSERT_EQ(Whole.size(), Shapes().size());
    const TQXLTableListItem Keyed = EntryOf("Keyed");
    const std::int32_t LocksStart = Keyed.LocksFilePageNo;
    const std::int32_t LocksSecond = NextOf(LocksStart);
    ASSERT_GT(LocksSecond, 0) << "a locks file of two pages";
    const std::vector<std::uint8_t> Made = BytesOf(File);
    const std::string Locks = "Table 'Keyed': its entry in the table list was read whole, but its locks file";
    const struct {
      const char* What;
      std::int32_t PageNo;
      // How the log begins to say what it read around.
      std::string Said;
    } Pages[] = {{"the page-usage map", 0, "The file's page-usage map on page 0 could not be read ("},
                 {"the extent map", 1, "The file's extent map on page 1 could not be read ("},
                 {"the system directory", 2, "The file's system directory on page 2 could not be read ("},
                 {"the sessions file", 3, "The file's sessions file on page 3 could not be read ("},
                 {"the first page of a locks file", LocksStart, Locks + "'s start page "},
                 {"the second page of a locks file", LocksSecond, Locks + "'s page " + std::to_string(LocksSecond)}};
    for (const auto& Page : Pages)
      for (const TDamage& Damage : Damages()) {
        SCOPED_TRACE(std::string(Page.What) + " " + Damage.What);
        Store(File, Made);
        Damage.Do(*this, Page.PageNo);
        const std::string Log = RepairAndCheck(Whole);
        EXPECT_NE(Log.find(Page.Said), std::string::npos) << Log;
      }
  }
}

// The first page-usage and extent maps are read by the first save that
// needs a page: a file that lost either says at its open that it needs
// repair, as one that lost its directory does, and the open writes nothing.
TEST_F(BookkeepingPagesRepair, AFileWhoseFirstMapsFailSaysAtItsOpenThatItNeedsRepair) {
  for (const bool Encrypted : {false, true}) {
    SCOPED_TRACE(Encrypted ? "encrypted" : "plain");
    MakeShapes(Encrypted);
    const std::vector<std::uint8_t> Made = BytesOf(File);
    for (const std::int32_t PageNo : {0, 1})
      for (const TDamage& Damage : Damages()) {
        SCOPED_TRACE("page " + std::to_string(PageNo) + " " + Damage.What);
        Store(File, Made);
        Damage.Do(*this, PageNo);
        const std::vector<std::uint8_t> Damaged = BytesOf(File);
        const std::unique_ptr<TQXLDatabase> Db = Component();
        try {
          Db->Open();
          ADD_FAILURE() << "the open took the file for whole";
          Db->Close();
        } catch (const EQXLException& E) {
          EXPECT_EQ(E.NativeError, 30398) << E.Message;
          EXPECT_NE(E.Message.find(PageNo == 0 ? "page-usage map" : "extent map"), std::string::npos) << E.Message;
        }
        EXPECT_TRUE(Holds(File, Damaged)) << DifferenceOf(File, Damaged);
      }
  }
}

// The directory and the sessions file lost together: the sessions file is
// found by its pages' kind or not at all, and no line names a page it is
// not on.
TEST_F(BookkeepingPagesRepair, TheDirectoryAndTheSessionsFileLostTogetherCostNoRowAndNameNoPageTheyAreNotOn) {
  MakeShapes(false);
  bool KeyTwice = false;
  const TFileRows Whole = RowsOf(File, KeyTwice);
  ZeroPage(2);
  ZeroPage(3);
  const std::string Log = RepairAndCheck(Whole);
  EXPECT_NE(Log.find("The file's system directory on page 2 could not be read ("), std::string::npos) << Log;
  EXPECT_NE(Log.find("The file's sessions file "), std::string::npos) << Log;
  EXPECT_EQ(Log.find("page -"), std::string::npos) << Log;
}

// A table whose definition is lost, alone or with its list entry, leaves
// rows on whole record pages that no table given back holds: they stay in
// the damaged file, and a line says which pages, by the table's name where
// its entry still reads. Every other table comes back whole.
TEST_F(BookkeepingPagesRepair, RecordPagesNoTableGivenBackTookAreSaid) {
  for (const bool Encrypted : {false, true}) {
    SCOPED_TRACE(Encrypted ? "encrypted" : "plain");
    MakeShapes(Encrypted);
    bool KeyTwice = false;
    const TFileRows Whole = RowsOf(File, KeyTwice);
    const TQXLTableListItem Keyed = EntryOf("Keyed"), Heap = EntryOf("Heap");
    const std::vector<std::int32_t> List = ListPages();
    ASSERT_EQ(List.size(), 1u);
    // The list's page and the first table's small files lie side by side.
    ASSERT_LT(Keyed.MetaDataFilePageNo - List.front(), 4) << "the first table's definition after the list";
    ASSERT_GT(Keyed.MetaDataFilePageNo, List.front());
    const std::vector<std::uint8_t> Made = BytesOf(File);
    const struct {
      const char* What;
      std::vector<std::int32_t> Zeroed;
      const char* Lost;
      std::string Said;
    } Cases[] = {
        {"a run of four pages over the list page and a definition",
         {List.front(), List.front() + 1, List.front() + 2, List.front() + 3},
         "Keyed",
         "Table ID " + std::to_string(Keyed.TableID) + ": its record pages "},
        {"a definition page alone",
         {Heap.MetaDataFilePageNo},
         "Heap",
         "Table 'Heap' (table ID " + std::to_string(Heap.TableID) + "): its record pages "},
    };
    for (const auto& Case : Cases) {
      SCOPED_TRACE(Case.What);
      Store(File, Made);
      const std::int32_t LostID = std::string(Case.Lost) == "Keyed" ? Keyed.TableID : Heap.TableID;
      const std::vector<std::int32_t> LostPages = RecordPagesOf(LostID);
      ASSERT_FALSE(LostPages.empty());
      for (const std::int32_t PageNo : Case.Zeroed) {
        ASSERT_TRUE(std::find(LostPages.begin(), LostPages.end(), PageNo) == LostPages.end())
            << "no record page zeroed";
        ZeroPage(PageNo);
      }
      TFileRows Expected = Whole;
      Expected.erase(Case.Lost);
      const std::string Log = RepairAndCheck(Expected);
      const std::size_t At = Log.find(Case.Said);
      ASSERT_NE(At, std::string::npos) << Log;
      const std::string Line = Log.substr(At, Log.find("\r\n", At) - At);
      EXPECT_NE(Line.find(std::to_string(LostPages.front())), std::string::npos) << Line;
      EXPECT_NE(Line.find(std::to_string(LostPages.back())), std::string::npos) << Line;
      EXPECT_NE(Line.find("came back under no table; the "), std::string::npos) << Line;
      EXPECT_NE(Line.find(" were left out and stay in the damaged file."), std::string::npos) << Line;
    }
  }
}

// A table whose definition alone is lost, its list entry, counters and
// record pages whole, comes back whole with the definition the program
// gives under its name, where it fits the record pages; one that does not
// fit (another table's) gives nothing back, and the rows are said.
TEST_F(BookkeepingPagesRepair, ATableWhoseDefinitionIsLostComesBackWithTheOneGivenThatFits) {
  for (const bool Encrypted : {false, true}) {
    SCOPED_TRACE(Encrypted ? "encrypted" : "plain");
    MakeShapes(Encrypted);
    bool KeyTwice = false;
    const TFileRows Whole = RowsOf(File, KeyTwice);
    const TQXLGivenDefinitions Given = DefinitionsOf(File);
    const std::vector<std::uint8_t> Made = BytesOf(File);
    for (const TTableShape& Shape : Shapes()) {
      SCOPED_TRACE(Shape.Name);
      Store(File, Made);
      const TQXLTableListItem Entry = EntryOf(Shape.Name);
      for (const TDamage& Damage : Damages()) {
        SCOPED_TRACE(Damage.What);
        Store(File, Made);
        Damage.Do(*this, Entry.MetaDataFilePageNo);
        const std::string Log = RepairAndCheck(Whole, &Given);
        EXPECT_NE(Log.find("Table '" + std::string(Shape.Name) +
                           "': its entry in the table list was read whole, but "
                           "its metadata file's start page " +
                           std::to_string(Entry.MetaDataFilePageNo) +
                           " is not one; the definition the program gave for it was tried under its name and table "
                           "ID"),
                  std::string::npos)
            << Log;
        EXPECT_NE(Log.find("Table '" + std::string(Shape.Name) +
                           "': the definition the program gave for it held: each of the " + std::to_string(Shape.Rows) +
                           " rows of its record pages copied whole under it"),
                  std::string::npos)
            << Log;
        // Its record page index went with its definition: it was not read, so nothing says it did not hold.
        EXPECT_EQ(Log.find("record page index or record count did not hold"), std::string::npos) << Log;
      }
    }
    // Keyed's definition under Wide's name: its records are wider.
    SCOPED_TRACE("a definition that does not fit");
    Store(File, Made);
    const TQXLTableListItem Wide = EntryOf("Wide");
    TQXLGivenDefinitions Wrong = Given;
    Wrong["WIDE"] = Given.at("MEMOS");
    ZeroPage(Wide.MetaDataFilePageNo);
    TFileRows Expected = Whole;
    Expected.erase("Wide");
    const std::string Log = RepairAndCheck(Expected, &Wrong);
    // The entry was read whole: the definition tried is what did not hold.
    EXPECT_NE(Log.find("Table 'Wide': its entry in the table list was read whole, but its metadata file's start page " +
                       std::to_string(Wide.MetaDataFilePageNo) +
                       " is not one, and the definition the program gave for it was tried and did not hold ("),
              std::string::npos)
        << Log;
    EXPECT_EQ(Log.find("is damaged"), std::string::npos) << Log;
    EXPECT_NE(Log.find("Table 'Wide' (table ID " + std::to_string(Wide.TableID) + "): its record pages "),
              std::string::npos)
        << Log;
  }
}

// A definition the program gives for a table whose own is lost is taken
// only where everything the file still holds of the table meets it: layouts
// of the table's record size that are not its own (another table's, its
// strings split otherwise, an index its rows break, keys of another width,
// two fields swapped under the key) are refused with a line that counts the
// rows left in the damaged file, never taken with rows dropped or emptied.
// The table's own definition, and one that makes its INTEGER key an
// auto-increment one, give every row back.
TEST_F(BookkeepingPagesRepair, AGivenDefinitionIsTakenOnlyWhereEverythingTheFileHoldsOfTheTableMeetsIt) {
  MakeLayoutFile();
  bool KeyTwice = false;
  const TFileRows Whole = RowsOf(File, KeyTwice);
  const TQXLTableListItem Entry = EntryOf("T");
  const TQXLGivenDefinition OwnDefinition = DefinitionOf(File, "T");
  const std::vector<std::uint8_t> Made = BytesOf(File);

  const struct {
    const char* What;
    std::vector<TLayoutField> Fields;
    std::vector<TLayoutIndex> Indexes;
    bool Held;
  } Cases[] = {
      {"its own definition", OwnFields, OwnIndexes, true},
      {"an auto-increment key for its INTEGER key",
       {{"K", aftAutoInc, 0}, {"A", aftInteger, 0}, {"B", aftString, 10}, {"C", aftString, 10}},
       OwnIndexes,
       true},
      {"another table of the same record size",
       {{"Id", aftInteger, 0}, {"N", aftInteger, 0}, {"S", aftString, 4}, {"T", aftString, 16}},
       {{"ById", "Id", TIndexOptions{ixPrimary}}},
       false},
      {"its strings split otherwise",
       {{"K", aftInteger, 0}, {"A", aftInteger, 0}, {"B", aftString, 5}, {"C", aftString, 15}},
       OwnIndexes,
       false},
      {"a unique index its rows break",
       OwnFields,
       {{"ByKey", "K", TIndexOptions{ixPrimary}}, {"ByA", "A", TIndexOptions{ixUnique}}},
       false},
      {"keys of another width",
       {{"K", aftByte, 0},
        {"K2", aftByte, 0},
        {"K3", aftSmallint, 0},
        {"A", aftInteger, 0},
        {"B", aftString, 10},
        {"C", aftString, 10}},
       {{"ByKey", "K", TIndexOptions{ixPrimary}}},
       false},
      {"two integer fields swapped under the key",
       {{"A", aftInteger, 0}, {"K", aftInteger, 0}, {"B", aftString, 10}, {"C", aftString, 10}},
       OwnIndexes,
       false},
      // Every value fits its field under it: only the counters its
      // most-updated file keeps, one for each of the table's four fields, tell.
      {"its last string read as two that its values fit",
       {{"K", aftInteger, 0}, {"A", aftInteger, 0}, {"B", aftString, 10}, {"C", aftString, 4}, {"D", aftString, 5}},
       OwnIndexes,
       false},
      // Every row copies whole under it: only the index pages tell.
      {"its second index on another field of the same width",
       OwnFields,
       {{"ByKey", "K", TIndexOptions{ixPrimary}}, {"ByA", "K", {}}},
       false},
  };
  const std::string Layouts = Dir.File("layouts.qxl");
  CreateEmptyFile(Layouts, "", TaskCipher);
  std::vector<TQXLGivenDefinition> Given;
  {
    const std::unique_ptr<TQXLDatabase> Db = Component(Layouts);
    Db->Open();
    for (std::size_t i = 0; i < std::size(Cases); ++i)
      MakeLayout(*Db, "L" + std::to_string(i), Cases[i].Fields, Cases[i].Indexes);
    Db->Close();
  }
  for (std::size_t i = 0; i < std::size(Cases); ++i) Given.push_back(DefinitionOf(Layouts, "L" + std::to_string(i)));
  for (std::size_t i = 0; i < std::size(Cases); ++i) {
    const auto& Case = Cases[i];
    SCOPED_TRACE(Case.What);
    ASSERT_EQ(Given[i].Fields->GetDiskRecordBufferSize(), OwnDefinition.Fields->GetDiskRecordBufferSize())
        << "a layout of the table's record size";
    Store(File, Made);
    ZeroPage(Entry.MetaDataFilePageNo);
    TQXLGivenDefinitions Definitions;
    Definitions["T"] = Given[i];
    TFileRows Expected = Whole;
    if (!Case.Held) Expected.erase("T");
    const std::string Log = RepairAndCheck(Expected, &Definitions);
    if (Case.Held) {
      EXPECT_NE(Log.find("Table 'T': the definition the program gave for it held: each of the 300 rows"),
                std::string::npos)
          << Log;
      // Its key index and the one on A, a leaf each.
      EXPECT_NE(Log.find("each of the 2 index pages of the table found holds the keys its rows give under it"),
                std::string::npos)
          << Log;
      continue;
    }
    // Refused where its layout does not read the record pages, or where the
    // rows, keys or counters do not meet it: either way named, with the rows.
    const TLines Lines = LinesOf(Log);
    const auto Refused = std::find_if(Lines.begin(), Lines.end(), [](const std::string& Line) {
      return Line.find("the definition the program gave for it") != std::string::npos &&
             Line.find("did not hold (") != std::string::npos;
    });
    ASSERT_NE(Refused, Lines.end()) << Log;
    EXPECT_EQ(Refused->rfind("Table 'T': ", 0), 0u) << *Refused;
    // No row of it dropped or emptied by a copy under a definition not its own.
    for (const std::string& Line : Lines) EXPECT_NE(Line.rfind("Error copying table", 0), 0u) << Log;
    EXPECT_NE(Log.find("300 rows"), std::string::npos) << Log;
  }
}

// The list's page and a table's definition lost together: the record pages
// of its table ID, which no entry gives, may read as records of several
// definitions given for tables found nowhere else (layouts of one record
// size and field count). Each is tried under its name with those rows, by
// the checks of a definition given for a table, and the rows come back
// under the one alone that holds, whichever of them it is; where none
// holds, or several do (nothing in the file tells which is the table's),
// no table is given back for them, and the rows are said to stay in the
// damaged file. No other table of the file is touched.
TEST_F(BookkeepingPagesRepair, RowsSeveralGivenDefinitionsReadComeBackUnderTheOneAloneThatHolds) {
  MakeLayoutFile();
  bool KeyTwice = false;
  const TFileRows Whole = RowsOf(File, KeyTwice);
  const TQXLTableListItem Entry = EntryOf("T");
  const std::vector<std::int32_t> List = ListPages();
  ASSERT_EQ(List.size(), 1u);
  const std::vector<std::uint8_t> Made = BytesOf(File);
  const std::string ID = std::to_string(Entry.TableID);
  const std::pair<TLayoutFields, TLayoutIndexes> Own{OwnFields, OwnIndexes}, Split{SplitFields, OwnIndexes},
      Unique{OwnFields, UniqueIndexes};

  const struct {
    const char* What;
    std::vector<std::pair<TLayoutFields, TLayoutIndexes>> Layouts;
    std::vector<std::string> Names;
    // The name the rows come back under; empty: none.
    std::string Kept;
    // The lines said after the one of the salvage, in order, each by how it starts.
    std::vector<std::string> Said;
  } Cases[] = {
      {"the table's own beside a unique index its rows break",
       {Own, Unique},
       {"T", "U"},
       "T",
       {"Table 'U': the definition the program gave for it was tried with the rows of table ID " + ID +
            ", which no entry gives, and did not hold (its copy said: ",
        "Table 'T': the definition the program gave for it held: each of the 300 rows of its record pages copied "
        "whole under it, with no key given twice, and each of the 2 index pages of the table found holds the keys "
        "its rows give under it; the table was given back with them.",
        "Table 'T': no most-updated file left over is certainly its own; its counters were made anew"}},
      {"the table's own after strings split otherwise",
       {Split, Own},
       {"A", "T"},
       "T",
       {"Table 'A': the definition the program gave for it was tried with the rows of table ID " + ID +
            ", which no entry gives, and did not hold (",
        "Table 'T': the definition the program gave for it held: each of the 300 rows",
        "Table 'T': no most-updated file left over is certainly its own"}},
      {"two identical layouts",
       {Own, Own},
       {"T", "U"},
       "",
       {"Table ID " + ID +
        ": the definitions of 'T' and 'U' each held for every row of its record pages, and nothing left in the "
        "file tells which is the table's; none was taken, and the 300 rows of its record pages stay in the damaged "
        "file."}},
      {"neither the table's own",
       {Unique, Split},
       {"U", "V"},
       "",
       {"Table 'U': the definition the program gave for it was tried with the rows of table ID " + ID +
            ", which no entry gives, and did not hold (",
        "Table 'V': the definition the program gave for it was tried with the rows of table ID " + ID +
            ", which no entry gives, and did not hold (",
        "Table ID " + ID +
            ": none of the definitions tried for its rows (those of 'U' and 'V') held; no table was given back for "
            "it, and the 300 rows of its record pages stay in the damaged file."}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TQXLGivenDefinitions Given = LayoutDefinitions(Case.Layouts, Case.Names);
    Store(File, Made);
    ZeroPage(List.front());
    ZeroPage(Entry.MetaDataFilePageNo);
    TFileRows Expected = Whole;
    Expected.erase("T");
    if (!Case.Kept.empty()) Expected[Case.Kept] = Whole.at("T");
    const std::string Log = RepairAndCheck(Expected, &Given);
    // By name: a table of the same rows under another name passes for T above.
    std::set<std::string> Names;
    for (const auto& [Name, Rows] : RowsOf(File, KeyTwice)) Names.insert(Name);
    for (const std::string& Name : Case.Names) EXPECT_EQ(Names.count(Name), Name == Case.Kept ? 1u : 0u) << Name;
    const TLines Lines = LinesOf(Log);
    const std::string Tried = "Table ID " + ID +
                              ": no entry that could be read gives it, and of the definitions the program gave for "
                              "tables the repair found nowhere else, those of '" +
                              Case.Names[0] + "' and '" + Case.Names[1] +
                              "' read its record pages as records of their layouts; each was tried under its name "
                              "with their rows, and the rows are given back under the one alone that holds for every "
                              "row (the next lines say which).";
    auto At = std::find(Lines.begin(), Lines.end(), Tried);
    if (At == Lines.end()) {
      ADD_FAILURE() << "the definitions tried not said: " << Log;
      continue;
    }
    for (const std::string& Said : Case.Said) {
      At = std::find_if(At, Lines.end(), [&](const std::string& Line) { return Line.rfind(Said, 0) == 0; });
      EXPECT_NE(At, Lines.end()) << "not said, or not in order: " << Said << "\n" << Log;
    }
    // Every row is said: none is counted lost by a line of the copy, and
    // the pages come back under no table only as the group's line says.
    for (const std::string& Line : Lines) {
      EXPECT_NE(Line.rfind("Error copying table", 0), 0u) << Log;
      EXPECT_EQ(Line.find("came back under no table"), std::string::npos) << Log;
    }
    EXPECT_EQ(Log.find("the table was left out, and the 300 rows"), std::string::npos)
        << "a tried definition refused as a table's own: " << Log;
    // A definition not kept is a table that never came back: no line but
    // its refusal speaks of it (its open's counters, for one).
    for (const std::string& Name : Case.Names) {
      if (Name == Case.Kept) continue;
      for (const std::string& Line : Lines) {
        if (Line.rfind("Table '" + Name + "': ", 0) != 0) continue;
        EXPECT_EQ(Line.rfind("Table '" + Name + "': the definition the program gave for it was tried with", 0), 0u)
            << Line;
      }
    }
  }
}

// A table's own definition is never refused for a state the engine itself
// makes: an UPDATE of an auto-increment key leaves the counter its
// most-updated file keeps below the key. The counter is raised above every
// key, the line says so, and the next row's key comes after the raised one.
TEST_F(BookkeepingPagesRepair, AKeyAnUpdateRaisedAboveItsCounterComesBackWithTheTablesOwnDefinition) {
  Password = "";
  CreateEmptyFile(File, Password, TaskCipher);
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    MakeLayout(*Db, "AV", {{"Id", aftAutoInc, 0}, {"A", aftInteger, 0}}, {{"ByKey", "Id", TIndexOptions{ixPrimary}}});
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName("AV");
    T.Open();
    for (std::int32_t Row = 1; Row <= 50; ++Row) {
      T.Append();
      T.FieldByName("A").SetAsInteger(Row);
      T.Post();
    }
    T.First();
    ASSERT_EQ(T.FieldByName("Id").AsInteger(), 1);
    T.Edit();
    T.FieldByName("Id").SetAsInteger(9999);
    T.Post();
    T.Close();
    Db->Close();
  }
  bool KeyTwice = false;
  const TFileRows Whole = RowsOf(File, KeyTwice);
  ASSERT_EQ(Whole.at("AV").count("9999|1|"), 1u);
  TQXLGivenDefinitions Given;
  Given["AV"] = DefinitionOf(File, "AV");
  ZeroPage(EntryOf("AV").MetaDataFilePageNo);
  const std::string Log = RepairAndCheck(Whole, &Given);
  EXPECT_NE(Log.find("Table 'AV': the definition the program gave for it held: each of the 50 rows of its record "
                     "pages copied whole under it, with no key given twice, its counters raised above every key "
                     "(its most-updated file kept one below a key of its rows, as an update of the key leaves it)"),
            std::string::npos)
      << Log;
  const std::unique_ptr<TQXLDatabase> Db = Component();
  Db->Open();
  TQXLTable T;
  T.SetDatabaseName(Db->DatabaseName());
  T.SetTableName("AV");
  T.Open();
  T.Append();
  T.FieldByName("A").SetAsInteger(51);
  T.Post();
  EXPECT_GT(T.FieldByName("Id").AsInteger(), 9999);
  T.Close();
  Db->Close();
}

// Three tables of one record size, P and G of one layout and H with an
// index on another field; the list's page and the definitions of two lost
// together. Every definition given for a table not found otherwise is
// tried on the record pages of every table ID no entry gives: an ID comes
// back under a definition only where that one alone holds for its rows and
// it holds for no other ID's; no table's rows ever come back under another
// table's name, and the rows left in the damaged file are counted.
TEST_F(BookkeepingPagesRepair, UnclaimedRowsComeBackOnlyUnderTheOneDefinitionThatHoldsForThemAlone) {
  constexpr std::int32_t Rows = 40;
  const TLayoutIndexes ByA = OwnIndexes;
  const TLayoutIndexes ByB = {{"ByKey", "K", TIndexOptions{ixPrimary}}, {"ByB", "B", {}}};
  const std::vector<std::pair<std::string, const TLayoutIndexes*>> Tables = {{"P", &ByA}, {"H", &ByB}, {"G", &ByA}};
  Password = "";
  CreateEmptyFile(File, Password, TaskCipher);
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::int32_t Key = 0;
    for (const auto& [Name, Indexes] : Tables) {
      MakeLayout(*Db, Name, OwnFields, *Indexes);
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      for (std::int32_t Row = 1; Row <= Rows; ++Row) {
        T.Append();
        T.FieldByName("K").SetAsInteger(++Key);
        T.FieldByName("A").SetAsInteger(Row % 7);
        T.FieldByName("B").SetAsString(Name + "-" + std::to_string(Row));
        T.FieldByName("C").SetAsString("c" + std::to_string(Row));
        T.Post();
      }
      T.Close();
    }
    Db->Close();
  }
  bool KeyTwice = false;
  const TFileRows Whole = RowsOf(File, KeyTwice);
  std::map<std::string, TQXLTableListItem> Entries;
  TQXLGivenDefinitions Own;
  for (const auto& [Name, Indexes] : Tables) {
    Entries[Name] = EntryOf(Name);
    Own[Name] = DefinitionOf(File, Name);
  }
  const std::vector<std::int32_t> List = ListPages();
  ASSERT_EQ(List.size(), 1u);
  const std::vector<std::uint8_t> Made = BytesOf(File);

  const struct {
    std::vector<std::string> Lost, Given, Back;
  } Cases[] = {
      {{"P", "H"}, {"H"}, {"H", "G"}},
      {{"P", "H"}, {"P", "H"}, {"P", "H", "G"}},
      {{"P", "H"}, {"P"}, {"P", "G"}},
      // G comes back from its own definition: its given one is tried on nothing.
      {{"P", "H"}, {"H", "G"}, {"H", "G"}},
      {{"H", "G"}, {"H", "P"}, {"P", "H"}},
      // P's and G's layouts hold for each other's rows.
      {{"P", "G"}, {"P", "G"}, {"H"}},
      {{"P", "G"}, {"P"}, {"H"}},
      {{"P", "G"}, {"G"}, {"H"}},
  };
  for (const auto& Case : Cases) {
    std::string What = "lost";
    for (const std::string& Name : Case.Lost) What += " " + Name;
    What += ", given";
    for (const std::string& Name : Case.Given) What += " " + Name;
    SCOPED_TRACE(What);
    Store(File, Made);
    ZeroPage(List.front());
    for (const std::string& Name : Case.Lost) ZeroPage(Entries.at(Name).MetaDataFilePageNo);
    TQXLGivenDefinitions Given;
    for (const std::string& Name : Case.Given) Given[Name] = Own.at(Name);
    TFileRows Expected;
    for (const std::string& Name : Case.Back) Expected[Name] = Whole.at(Name);
    const std::string Log = RepairAndCheck(Expected, &Given);
    // By name and rows: none under another's name, none beside them.
    EXPECT_EQ(RowsOf(File, KeyTwice), Expected) << Log;
    // A definition tried on several IDs is kept, and said, under its own name.
    EXPECT_EQ(Log.find("_2"), std::string::npos) << Log;
    // Each table not back has its rows counted, by its table ID.
    for (const std::string& Name : Case.Lost) {
      if (std::find(Case.Back.begin(), Case.Back.end(), Name) != Case.Back.end()) continue;
      const std::string ID = "Table ID " + std::to_string(Entries.at(Name).TableID) + ": ";
      const TLines Lines = LinesOf(Log);
      EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [&](const std::string& Line) {
        return Line.rfind(ID, 0) == 0 && Line.find("the " + std::to_string(Rows) + " rows") != std::string::npos &&
               Line.find("stay in the damaged file.") != std::string::npos;
      })) << Name << ": " << Log;
    }
  }
}

// A definition whose fields differ from the table's only where no index
// covers them reads the same bytes as another type: the file cannot tell
// it from the table's own. It is taken, and its line says that the types
// and names of those fields are the program's; one whose bytes do not
// decode under it (a LARGEINT as a TIMESTAMP) is refused, never taken with
// rows that no read of the repaired file gets past.
TEST_F(BookkeepingPagesRepair, ADefinitionTheFileCannotCheckIsTakenWithALineThatSaysSo) {
  Password = "";
  CreateEmptyFile(File, Password, TaskCipher);
  const TLayoutIndexes ByKey = {{"ByKey", "K", TIndexOptions{ixPrimary}}};
  const TLayoutFields Fields = {
      {"K", aftInteger, 0}, {"A", aftInteger, 0}, {"L", aftLargeint, 0}, {"B", aftString, 10}};
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    MakeLayout(*Db, "D", Fields, ByKey);
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName("D");
    T.Open();
    for (std::int32_t Row = 1; Row <= 30; ++Row) {
      T.Append();
      T.FieldByName("K").SetAsInteger(Row);
      T.FieldByName("A").SetAsInteger(730000 + Row);
      T.FieldByName("L").SetAsLargeInt(std::int64_t{7000000000000} * Row + 1);
      T.FieldByName("B").SetAsString("b" + std::to_string(Row));
      T.Post();
    }
    T.Close();
    Db->Close();
  }
  const std::int32_t DefinitionPage = EntryOf("D").MetaDataFilePageNo;
  const std::vector<std::uint8_t> Made = BytesOf(File);
  const struct {
    const char* What;
    TQXLAdvancedFieldType A, L;
    bool Taken;
  } Cases[] = {{"an INTEGER read as a DATE", aftDate, aftLargeint, true},
               {"a LARGEINT read as a TIMESTAMP", aftInteger, aftTimeStamp, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    Store(File, Made);
    ZeroPage(DefinitionPage);
    const TQXLGivenDefinitions Given = LayoutDefinitions(
        {{{{"K", aftInteger, 0}, {"A", Case.A, 0}, {"L", Case.L, 0}, {"B", aftString, 10}}, ByKey}}, {"D"});
    const std::string Log = Component()->RepairDatabase(Given);
    platform::RealFileSystem().Delete(File + ".damaged");
    if (Case.Taken) {
      EXPECT_NE(Log.find("Table 'D': the definition the program gave for it held: each of the 30 rows"),
                std::string::npos)
          << Log;
      EXPECT_NE(Log.find("Table 'D': nothing left in the file tells the types and names of its fields 'A', 'L' and "
                         "'B', which no index of its definition covers"),
                std::string::npos)
          << Log;
    } else {
      EXPECT_NE(Log.find("Table 'D': the definition the program gave for it did not hold ("), std::string::npos)
          << Log;
      EXPECT_NE(Log.find("the 30 rows of the record pages that carry its table ID stay in the damaged file."),
                std::string::npos)
          << Log;
    }
    // Whatever was taken reads: every row, every value, under the program's types.
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    std::vector<std::string> Names;
    Db->Handle()->GetTablesList(Names);
    std::int32_t Read = 0;
    if (std::find(Names.begin(), Names.end(), "D") != Names.end()) {
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName("D");
      T.Open();
      try {
        for (T.First(); !T.Eof(); T.Next()) {
          for (std::int32_t i = 0; i < T.FieldCount(); ++i) static_cast<void>(T.Fields(i).AsString());
          EXPECT_EQ(T.FieldByName("B").AsString(), "b" + std::to_string(T.FieldByName("K").AsInteger()));
          ++Read;
        }
      } catch (const platform::Exception& E) {
        ADD_FAILURE() << "a row of the repaired table does not read: " << E.Message << "\n" << Log;
      }
      T.Close();
    }
    Db->Close();
    EXPECT_EQ(Read, Case.Taken ? 30 : 0) << Log;
  }
}

// A table with a memo (a BLOB) field, whose values A and D lie where another
// layout of its record size puts a BLOB reference.
const TLayoutFields BlobFields = {{"K", aftInteger, 0}, {"A", aftInteger, 0}, {"D", aftInteger, 0}, {"M", aftMemo, 0}};
const TLayoutFields OtherBlobFields = {
    {"Id", aftInteger, 0}, {"Text", aftMemo, 0}, {"Owner", aftInteger, 0}, {"Kind", aftInteger, 0}};
const TLayoutIndexes BlobKey = {{"ByKey", "K", TIndexOptions{ixPrimary}}};
const TLayoutIndexes OtherBlobKey = {{"ById", "Id", TIndexOptions{ixPrimary}}};
constexpr std::int32_t BlobRows = 60;

// The table BZ whose A and D a wrong layout reads as a BLOB reference, and
// that layout (MEMOS2's) given for it.
class BlobLayoutRepair : public BookkeepingPagesRepair {
protected:
  // BZ made in File with BlobRows rows, A and D of row K as given.
  void MakeBZ(const std::function<std::int32_t(std::int32_t)>& A, const std::function<std::int32_t(std::int32_t)>& D) {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    MakeLayout(*Db, "BZ", BlobFields, BlobKey);
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName("BZ");
    T.Open();
    for (std::int32_t Row = 1; Row <= BlobRows; ++Row) {
      T.Append();
      T.FieldByName("K").SetAsInteger(Row);
      T.FieldByName("A").SetAsInteger(A(Row));
      T.FieldByName("D").SetAsInteger(D(Row));
      T.FieldByName("M").SetAsString("memo-" + std::to_string(Row) + std::string(300, 'm'));
      T.Post();
    }
    T.Close();
    Db->Close();
  }

  TQXLGivenDefinitions Layouts() {
    return LayoutDefinitions({{OtherBlobFields, OtherBlobKey}, {BlobFields, BlobKey}}, {"MEMOS2", "BZ"});
  }

  // File as Made, BZ's definition page zeroed, the MEMOS2 layout given for
  // BZ, then, with the list's page lost too, under the name MEMOS2: each
  // repair refuses it (its log holding Also besides), gives back the other
  // tables (Others) and no row of BZ under any name, and counts BZ's rows
  // where they stay.
  void ExpectTheWrongLayoutRefused(const std::vector<std::uint8_t>& Made, const TFileRows& Others,
                                   const std::string& Also) {
    Store(File, Made);
    const TQXLTableListItem Entry = EntryOf("BZ");
    const std::int32_t ListPage = ListPages().front();
    const struct {
      const char* What;
      bool ListLost;
      // The name the wrong definition is given under.
      const char* GivenAs;
    } Wrong[] = {{"given for the table", false, "BZ"},
                 {"given for a table found nowhere, the list lost", true, "MEMOS2"}};
    for (const auto& Case : Wrong) {
      SCOPED_TRACE(Case.What);
      Store(File, Made);
      ZeroPage(Entry.MetaDataFilePageNo);
      if (Case.ListLost) ZeroPage(ListPage);
      TQXLGivenDefinitions Given;
      Given[Case.GivenAs] = Layouts().at("MEMOS2");
      const std::string Log = RepairAndCheck(Others, &Given);
      const std::string Name = std::string("Table '") + Case.GivenAs + "': ";
      EXPECT_NE(Log.find(Name + "the definition the program gave for it did not hold (its copy said: "),
                std::string::npos)
          << Log;
      EXPECT_NE(Log.find(Also), std::string::npos) << Log;
      EXPECT_NE(Log.find("the " + std::to_string(BlobRows) +
                         " rows of the record pages that carry its table ID stay in the damaged file."),
                std::string::npos)
          << Log;
      EXPECT_EQ(Log.find("held: each of"), std::string::npos) << Log;
      EXPECT_EQ(Log.find("were lost with pages outside their records"), std::string::npos) << Log;
    }
    Store(File, Made);
  }
};

// A BLOB reference that names a page of another kind or one past the file's
// end is what a wrong layout reads, not a value the damage took: such a
// definition is refused, with the list's page or without it, and no row
// comes back under any name; the rows are counted where they stay. The
// table's own definition, where one of its BLOB pages is lost, holds, and
// the values lost with it are said and counted.
TEST_F(BlobLayoutRepair, ABlobAWrongLayoutReadsIsToldFromABlobTheFileLost) {
  Password = "";
  CreateEmptyFile(File, Password, TaskCipher);
  // A names the sessions file's page, a metadata page, or pages past the
  // file's end.
  const std::int32_t Named[] = {3, 40, 123456, 99999999};
  MakeBZ([&](std::int32_t Row) { return Named[Row % 4]; }, [](std::int32_t Row) { return Row * 5; });
  bool KeyTwice = false;
  const TFileRows Whole = RowsOf(File, KeyTwice);
  ASSERT_EQ(Whole.at("BZ").size(), static_cast<std::size_t>(BlobRows));
  ASSERT_EQ(Layouts().at("MEMOS2").Fields->GetDiskRecordBufferSize(),
            Layouts().at("BZ").Fields->GetDiskRecordBufferSize());
  const TQXLTableListItem Entry = EntryOf("BZ");
  const std::vector<std::uint8_t> Made = BytesOf(File);
  TFileRows WithoutBZ = Whole;
  WithoutBZ.erase("BZ");
  ExpectTheWrongLayoutRefused(Made, WithoutBZ, "Invalid BLOB data. PageNo=40, page outside the file");

  // Its own definition, one of its BLOB pages zeroed: the values on it are
  // the damage's, every row comes back.
  const std::vector<std::int32_t> OwnBlobPages = BlobPages();
  ASSERT_GT(OwnBlobPages.size(), 1u);
  ZeroPage(Entry.MetaDataFilePageNo);
  ZeroPage(OwnBlobPages.front());
  TQXLGivenDefinitions Own;
  Own["BZ"] = Layouts().at("BZ");
  const std::string Log = Component()->RepairDatabase(Own);
  platform::RealFileSystem().Delete(File + ".damaged");
  EXPECT_NE(Log.find("Table 'BZ': the definition the program gave for it held: each of the " +
                     std::to_string(BlobRows) + " rows"),
            std::string::npos)
      << Log;
  const TLines Lines = LinesOf(Log);
  const auto LostLines = std::count_if(Lines.begin(), Lines.end(), [](const std::string& Line) {
    return Line.rfind("Error copying table \"BZ\". Record #", 0) == 0;
  });
  ASSERT_GT(LostLines, 0) << Log;
  EXPECT_NE(Log.find("but for the " + std::to_string(LostLines) +
                     " values the lines before say were lost with pages outside their records"),
            std::string::npos)
      << Log;
  EXPECT_EQ(RowsOf(File, KeyTwice).at("BZ").size(), static_cast<std::size_t>(BlobRows)) << Log;
}

// A table whose memos share BLOB pages, several to a page.
const TLayoutFields NoteFields = {{"N", aftInteger, 0}, {"Note", aftMemo, 0}};
const TLayoutIndexes NoteKey = {{"ByN", "N", TIndexOptions{ixPrimary}}};
constexpr std::int32_t NoteRows = 60;

// A BLOB reference that names a shared BLOB page another table's page index
// lists is what a wrong layout reads, whether the entry it names reads (it
// is the other table's value) or not: BZ's integers A name the pages of
// NOTES's memos, so the layout that reads a BLOB over A and D is refused,
// with the list's page or without it, and NOTES comes back whole beside it.
// BZ's own definition, its own BLOBs on pages no index read lists, holds.
TEST_F(BlobLayoutRepair, ABlobReferenceToAnotherTablesPageRefusesTheLayoutThatReadsIt) {
  Password = "";
  CreateEmptyFile(File, Password, TaskCipher);
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    MakeLayout(*Db, "NOTES", NoteFields, NoteKey);
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName("NOTES");
    T.Open();
    for (std::int32_t Row = 1; Row <= NoteRows; ++Row) {
      T.Append();
      T.FieldByName("N").SetAsInteger(Row);
      T.FieldByName("Note").SetAsString("note-" + std::to_string(Row) + std::string(200, 'n'));
      T.Post();
    }
    T.Close();
    Db->Close();
  }
  const std::vector<std::int32_t> NotePages = BlobPages();
  ASSERT_GT(NotePages.size(), 1u);
  // The entry number the wrong layout reads: some name NOTES's memos, which
  // read whole, the others no entry of the page.
  MakeBZ([&](std::int32_t Row) { return NotePages[static_cast<std::size_t>(Row) % NotePages.size()]; },
         [](std::int32_t Row) { return Row % 40; });
  bool KeyTwice = false;
  const TFileRows Whole = RowsOf(File, KeyTwice);
  ASSERT_EQ(Whole.at("BZ").size(), static_cast<std::size_t>(BlobRows));
  ASSERT_EQ(Whole.at("NOTES").size(), static_cast<std::size_t>(NoteRows));
  const TQXLTableListItem Entry = EntryOf("BZ");
  const std::vector<std::uint8_t> Made = BytesOf(File);
  TFileRows WithoutBZ = Whole;
  WithoutBZ.erase("BZ");
  ExpectTheWrongLayoutRefused(Made, WithoutBZ, "page of another table");

  ZeroPage(Entry.MetaDataFilePageNo);
  TQXLGivenDefinitions Own;
  Own["BZ"] = Layouts().at("BZ");
  const std::string Log = RepairAndCheck(Whole, &Own);
  EXPECT_NE(Log.find("Table 'BZ': the definition the program gave for it held: each of the " +
                     std::to_string(BlobRows) + " rows"),
            std::string::npos)
      << Log;
  EXPECT_EQ(Log.find("Error copying table"), std::string::npos) << Log;
}

// A layout of 8 integers, one byte wider than table T's records: no null
// bits past its last field to check, so only the page's slot bitmap, which
// marks slots past the last one such a layout has, tells it is not T's.
const TLayoutFields WiderFields = {{"F1", aftInteger, 0}, {"F2", aftInteger, 0}, {"F3", aftInteger, 0},
                                   {"F4", aftInteger, 0}, {"F5", aftInteger, 0}, {"F6", aftInteger, 0},
                                   {"F7", aftInteger, 0}, {"F8", aftInteger, 0}};
const TLayoutIndexes WiderKey = {{"ByKey", "F1", TIndexOptions{ixPrimary}}};

// The two halves of the check that a table's record pages read as records
// of a given layout, each alone telling a layout that is not the table's:
// the slot bitmap (a layout with fewer slots a page) and the null bits past
// the last field (a layout of the same record size with fewer fields). The
// rows such a layout leaves out are counted as the file holds them, never
// by that layout: here no definition left in the file says how they lie.
TEST_F(BookkeepingPagesRepair, ALayoutTheRecordPagesDoNotReadIsRefusedByEachHalfOfTheFitCheck) {
  MakeLayoutFile();
  bool KeyTwice = false;
  TFileRows Expected = RowsOf(File, KeyTwice);
  Expected.erase("T");
  const TQXLTableListItem Entry = EntryOf("T");
  const std::vector<std::uint8_t> Made = BytesOf(File);
  const std::int32_t OwnSize = DefinitionOf(File, "T").Fields->GetDiskRecordBufferSize();
  const TLayoutFields Narrow = {{"K", aftInteger, 0}, {"A", aftInteger, 0}, {"B", aftString, 21}};
  const struct {
    const char* What;
    TLayoutFields Fields;
    TLayoutIndexes Indexes;
    bool Wider;
  } Cases[] = {{"fewer slots a page, no null bits to check", WiderFields, WiderKey, true},
               {"the same slots, fewer fields", Narrow, OwnIndexes, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TQXLGivenDefinitions Layout = LayoutDefinitions({{Case.Fields, Case.Indexes}}, {"T"});
    const std::int32_t Size = Layout.at("T").Fields->GetDiskRecordBufferSize();
    if (Case.Wider)
      ASSERT_GT(Size, OwnSize);
    else
      ASSERT_EQ(Size, OwnSize);
    Store(File, Made);
    ZeroPage(Entry.MetaDataFilePageNo);
    const std::string Log = RepairAndCheck(Expected, &Layout);
    EXPECT_NE(Log.find(" of the table does not read as records of its layout)"), std::string::npos) << Log;
    EXPECT_NE(Log.find("came back under no table; the rows (the definition the program gave for the table does "
                       "not read its record pages, so they could not be counted) they hold were left out"),
              std::string::npos)
        << Log;
  }
}

// An index page checks a key's bytes and order, never its name: a
// definition that gives the stored keys another field's name holds, and
// the line of what the file cannot check names that field too.
TEST_F(BookkeepingPagesRepair, TheLineOfWhatTheFileCannotCheckNamesAKeyGivenAnotherName) {
  Password = "";
  CreateEmptyFile(File, Password, TaskCipher);
  const TLayoutIndexes ByK = {{"ByKey", "K", TIndexOptions{ixPrimary}}};
  {
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    MakeLayout(*Db, "P", OwnFields, ByK);
    TQXLTable T;
    T.SetDatabaseName(Db->DatabaseName());
    T.SetTableName("P");
    T.Open();
    for (std::int32_t Row = 1; Row <= 30; ++Row) {
      T.Append();
      T.FieldByName("K").SetAsInteger(Row);
      T.FieldByName("A").SetAsInteger(1000 - Row);
      T.FieldByName("B").SetAsString("b" + std::to_string(Row));
      T.FieldByName("C").SetAsString("c" + std::to_string(Row));
      T.Post();
    }
    T.Close();
    Db->Close();
  }
  ZeroPage(EntryOf("P").MetaDataFilePageNo);
  const TQXLGivenDefinitions Given = LayoutDefinitions(
      {{{{"A", aftInteger, 0}, {"K", aftInteger, 0}, {"B", aftString, 10}, {"C", aftString, 10}},
        {{"ByKey", "A", TIndexOptions{ixPrimary}}}}},
      {"P"});
  const std::string Log = Component()->RepairDatabase(Given);
  platform::RealFileSystem().Delete(File + ".damaged");
  EXPECT_NE(Log.find("Table 'P': the definition the program gave for it held: each of the 30 rows"), std::string::npos)
      << Log;
  EXPECT_NE(Log.find("Table 'P': nothing left in the file tells the types and names of its fields 'K', 'B' and 'C', "
                     "which no index of its definition covers, nor the name of its field 'A', whose index pages "
                     "check its bytes and order, never a name: another layout of the same bytes would read them as "
                     "well, so they are the program's, as it gave them."),
            std::string::npos)
      << Log;
}

}  // namespace
