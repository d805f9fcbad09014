// Building a record index from entries sorted in memory: the order against
// one-by-one inserts and against a plain stable sort of the rows, the pages
// against inserting the sorted entries one by one (also after later inserts,
// deletes and seeks), the keys whose order would depend on the insert order,
// and a table's index built over its records against one kept while the
// records were added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/btree/QXLSortedEntries.h"
#include "platform/Collation.h"
#include "tests/engine/storage/btree/BTreeTestUtil.h"
#include "tests/engine/storage/btree/RecordIndexFixture.h"

using namespace qxl;

namespace qxl::test {
namespace sorted_build {

// Records: a NULL bitmap byte, an 8-bit text "Name" of 24 bytes, an integer
// "Grp" and a UTF-16 text "Wide" of 8 characters.
constexpr std::int32_t NameOffset = 1, NameSize = 24, GrpOffset = 25, WideOffset = 29, WideSize = 16;
constexpr std::int32_t RecordSize = 45;
enum TColumn { cName, cGrp, cWide };

struct TValues {
  std::optional<std::string> Name;
  std::optional<std::int32_t> Grp;
  std::optional<std::string> Wide;  // ASCII, stored as UTF-16
};

TBytes RecordOf(const TValues& Row) {
  TBytes R(RecordSize, 0);
  if (Row.Name)
    std::memcpy(R.data() + NameOffset, Row.Name->data(), std::min<std::size_t>(Row.Name->size(), NameSize - 1));
  else
    R[0] |= 1 << cName;
  if (Row.Grp)
    std::memcpy(R.data() + GrpOffset, &*Row.Grp, 4);
  else
    R[0] |= 1 << cGrp;
  if (Row.Wide) {
    for (std::size_t i = 0; i < Row.Wide->size() && i < WideSize / 2 - 1; ++i) R[WideOffset + 2 * i] = (*Row.Wide)[i];
  } else {
    R[0] |= 1 << cWide;
  }
  return R;
}

struct TPartSpec {
  TColumn Column;
  bool Descending = false;
  bool CaseInsensitive = false;
  std::int32_t Kept = -1;  // bytes a short key keeps; -1 the whole value
};

TQXLKeyPartDef DefOf(const TPartSpec& Spec) {
  TQXLKeyPartDef Def;
  Def.FieldNo = Spec.Column;
  Def.DataType = Spec.Column == cName ? bftVarchar : Spec.Column == cGrp ? bftSignedInt32 : bftWideVarchar;
  Def.OffsetInRecordBuffer = Spec.Column == cName ? NameOffset : Spec.Column == cGrp ? GrpOffset : WideOffset;
  Def.DataSize = Spec.Column == cName ? NameSize : Spec.Column == cGrp ? 4 : WideSize;
  Def.MaxIndexedSize = Spec.Kept;
  Def.Descending = Spec.Descending;
  Def.CaseInsensitive = Spec.CaseInsensitive;
  return Def;
}

using TEntry = std::pair<TBytes, TBytes>;

// A key over Specs, its records by identity, and trees built from them.
struct TKeyedRows {
  explicit TKeyedRows(const std::vector<TPartSpec>& Specs) : Source(RecordSize) {
    std::vector<TQXLKeyPartDef> Defs;
    for (const TPartSpec& Spec : Specs) Defs.push_back(DefOf(Spec));
    KeyRef.AssignParts(Defs, &Source);
    KeyRef.ReferenceSize = 6;
  }
  TQXLPageItemID Add(const TValues& Row) {
    const TQXLPageItemID ID{static_cast<std::int32_t>(Rows.size() * 7 % 1009 + 1),
                            static_cast<std::uint16_t>(Rows.size())};
    Source.Records[TFakeRecordSource::Id(ID)] = RecordOf(Row);
    Rows.emplace_back(ID, Row);
    return ID;
  }
  TBytes KeyOf(const TQXLPageItemID& ID) {
    TBytes Key(static_cast<std::size_t>(KeyRef.ShortKeySize));
    KeyRef.MakeShortKeyFromRecordBuffer(Source.Records.at(TFakeRecordSource::Id(ID)).data(), Key.data());
    return Key;
  }
  // One by one as a table's changes insert, the key made from the record.
  void Insert(TTestTree& Tree, const TQXLPageItemID& ID) {
    const TBytes Key = KeyOf(ID);
    Tree.Insert(Key.data(), &ID);
  }
  bool Delete(TTestTree& Tree, const TQXLPageItemID& ID) {
    const TBytes Key = KeyOf(ID);
    return Tree.Delete(Key.data(), &ID);
  }
  TQXLSortedEntries Sorted() {
    TQXLSortedEntries Entries(KeyRef, std::size_t{1} << 26);
    for (const auto& [ID, Row] : Rows)
      EXPECT_TRUE(Entries.Add(Source.Records.at(TFakeRecordSource::Id(ID)).data(), ID));
    return Entries;
  }

  TFakeRecordSource Source;
  TQXLRecordKeyRef KeyRef;
  std::vector<std::pair<TQXLPageItemID, TValues>> Rows;
};

std::vector<TEntry> EntriesOf(const TQXLSortedEntries& Entries, const TQXLBTreeKeyRef& KeyRef) {
  std::vector<TEntry> Out;
  for (std::size_t i = 0; i < Entries.Count(); ++i)
    Out.emplace_back(TBytes(Entries.Key(i), Entries.Key(i) + KeyRef.ShortKeySize),
                     TBytes(Entries.Reference(i), Entries.Reference(i) + KeyRef.ReferenceSize));
  return Out;
}

// Every page from the root down, with its header and entries.
void DumpPages(TTestTree& Tree, std::int32_t PageNo, std::vector<TBytes>& Out) {
  TQXLBTreePage Page = Tree.Page(PageNo);
  TBytes Header = {Page.IsRoot(), Page.IsLeaf()};
  for (std::int32_t v : {Page.PageNo(), Page.LeftPageNo(), Page.RightPageNo(), Page.EntryCount()}) {
    const TBytes b = BytesOf(v);
    Header.insert(Header.end(), b.begin(), b.end());
  }
  Out.push_back(Header);
  for (std::int32_t i = 0; i < Page.EntryCount(); ++i)
    Out.emplace_back(Page.GetPKey(i), Page.GetPKey(i) + Page.EntrySize());
  if (Page.IsLeaf()) return;
  for (std::int32_t i = 0; i < Page.EntryCount(); ++i) DumpPages(Tree, Page.ChildPageNo(i), Out);
}

std::vector<TBytes> Pages(TTestTree& Tree) {
  std::vector<TBytes> Out;
  DumpPages(Tree, Tree.RootNo, Out);
  return Out;
}

// Names that tie on short prefixes, differ in case, accents and punctuation,
// and run past the bytes a cut key keeps.
std::optional<std::string> RandomText(std::mt19937& Random) {
  static const std::vector<std::string> Pieces = {"ab", "Ab", "abc", "b", "B", "-", "a b", "\xE4", "z", "10", "9"};
  if (Random() % 11 == 0) return std::nullopt;
  std::string Text = Random() % 3 == 0 ? "prefixpref" : "";
  for (int n = static_cast<int>(Random() % 5); n > 0; --n) Text += Pieces[Random() % Pieces.size()];
  return Text;
}

TValues RandomRow(std::mt19937& Random) {
  TValues Row;
  Row.Name = RandomText(Random);
  if (Random() % 7 != 0) Row.Grp = static_cast<std::int32_t>(Random() % 5) - 2;
  Row.Wide = RandomText(Random);
  return Row;
}

struct TCase {
  const char* Name;
  std::vector<TPartSpec> Parts;
  // Whether the key keeps every value whole, so that a plain sort models it.
  bool Whole;
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> All = {
      {"text", {{cName}}, true},
      {"text descending without case, cut", {{cName, true, true, 6}}, false},
      {"cut text then integer descending", {{cName, false, false, 6}, {cGrp, true}}, false},
      {"integer then text without case", {{cGrp}, {cName, false, true}}, true},
      {"integer descending then text descending", {{cGrp, true}, {cName, true}}, true},
      {"cut wide text then text", {{cWide, false, false, 6}, {cName}}, false},
      {"wide text without case then integer", {{cWide, false, true}, {cGrp}}, true},
      {"integer alone", {{cGrp}}, true},
  };
  return All;
}

// The order a key gives rows, written plainly: column by column, NULL first,
// text by the platform's comparison; equal keys keep the identity order.
std::vector<TQXLPageItemID> ModelOrder(const TCase& Case, std::vector<std::pair<TQXLPageItemID, TValues>> Rows) {
  const auto ByID = [](const auto& a, const auto& b) {
    return TQXLBTreeKeyRef::CompareReferences(reinterpret_cast<const std::uint8_t*>(&a.first),
                                              reinterpret_cast<const std::uint8_t*>(&b.first), 6) < 0;
  };
  std::sort(Rows.begin(), Rows.end(), ByID);
  const auto Compare = [&](const TValues& a, const TValues& b) {
    for (const TPartSpec& Part : Case.Parts) {
      int m = 0;
      const auto Nulls = [&](bool NullA, bool NullB) { return NullA == NullB ? 0 : NullA ? -1 : 1; };
      if (Part.Column == cGrp) {
        m = (!a.Grp || !b.Grp) ? Nulls(!a.Grp, !b.Grp) : *a.Grp < *b.Grp ? -1 : *a.Grp > *b.Grp ? 1 : 0;
      } else {
        const std::optional<std::string>& A = Part.Column == cName ? a.Name : a.Wide;
        const std::optional<std::string>& B = Part.Column == cName ? b.Name : b.Wide;
        const std::uint32_t Flags = platform::SORT_STRINGSORT | (Part.CaseInsensitive ? platform::NORM_IGNORECASE : 0);
        const std::size_t Max = Part.Column == cName ? NameSize - 1 : WideSize / 2 - 1;
        m = (!A || !B) ? Nulls(!A, !B) : platform::CompareStringAnsi(Flags, A->substr(0, Max), B->substr(0, Max));
        m = m < 0 ? -1 : m > 0 ? 1 : 0;
      }
      if (m != 0) return Part.Descending ? -m : m;
    }
    return 0;
  };
  std::stable_sort(Rows.begin(), Rows.end(),
                   [&](const auto& a, const auto& b) { return Compare(a.second, b.second) < 0; });
  std::vector<TQXLPageItemID> IDs;
  for (const auto& Row : Rows) IDs.push_back(Row.first);
  return IDs;
}

TEST(SortedIndexBuild, OrdersAsOneByOneInsertsAndAsAPlainSortForEveryKind) {
  for (const TCase& Case : Cases()) {
    SCOPED_TRACE(Case.Name);
    std::mt19937 Random(20261213);
    TKeyedRows Rows(Case.Parts);
    for (int i = 0; i < 1500; ++i) Rows.Add(RandomRow(Random));
    TDiskGeometryPageManager PM;
    TTestTree OneByOne(PM, Rows.KeyRef);
    for (const auto& Row : Rows.Rows) Rows.Insert(OneByOne, Row.first);

    TQXLSortedEntries Entries = Rows.Sorted();
    ASSERT_TRUE(Entries.Sort());
    const std::vector<TEntry> Sorted = EntriesOf(Entries, Rows.KeyRef);
    ASSERT_EQ(Sorted.size(), Rows.Rows.size());
    EXPECT_TRUE(Sorted == OneByOne.Walk());
    if (!Case.Whole) continue;
    std::vector<TQXLPageItemID> IDs;
    for (const TEntry& E : Sorted) IDs.push_back(*reinterpret_cast<const TQXLPageItemID*>(E.second.data()));
    EXPECT_TRUE(IDs == ModelOrder(Case, Rows.Rows));
  }
}

TEST(SortedIndexBuild, AppendedTreesMatchSortedInsertsAlsoAfterLaterChanges) {
  for (const TCase& Case : Cases()) {
    SCOPED_TRACE(Case.Name);
    std::mt19937 Random(77);
    TKeyedRows Rows(Case.Parts);
    for (int i = 0; i < 3000; ++i) Rows.Add(RandomRow(Random));
    TQXLSortedEntries Entries = Rows.Sorted();
    ASSERT_TRUE(Entries.Sort());
    TDiskGeometryPageManager PMA, PMB;
    TTestTree Appended(PMA, Rows.KeyRef), Inserted(PMB, Rows.KeyRef);
    for (std::size_t i = 0; i < Entries.Count(); ++i) {
      TQXLKeyPath Path;
      Appended.Root().AppendLeafEntry(0, Entries.Key(i), Entries.Reference(i), Path);
      TQXLPageItemID ID;
      std::memcpy(&ID, Entries.Reference(i), 6);
      Rows.Insert(Inserted, ID);
    }
    ASSERT_GE(Appended.Depth(), 2);
    Appended.Check();
    ASSERT_TRUE(Pages(Appended) == Pages(Inserted));

    // The same changes and seeks on both trees keep them alike.
    std::vector<TQXLPageItemID> Live;
    for (const auto& Row : Rows.Rows) Live.push_back(Row.first);
    for (int Step = 0; Step < 1500; ++Step) {
      if (Random() % 2 == 0) {
        const TQXLPageItemID ID = Rows.Add(RandomRow(Random));
        Rows.Insert(Appended, ID);
        Rows.Insert(Inserted, ID);
        Live.push_back(ID);
      } else {
        const std::size_t At = Random() % Live.size();
        ASSERT_TRUE(Rows.Delete(Appended, Live[At]));
        ASSERT_TRUE(Rows.Delete(Inserted, Live[At]));
        Live.erase(Live.begin() + static_cast<std::ptrdiff_t>(At));
      }
      if (Step % 100 != 0) continue;
      const TQXLPageItemID Sought = Live[Random() % Live.size()];
      const TBytes Key = Rows.KeyOf(Sought);
      TQXLKeyPath PathA, PathB;
      ASSERT_TRUE(Appended.Root().FindEntry(0, Key.data(), reinterpret_cast<const std::uint8_t*>(&Sought), PathA));
      ASSERT_TRUE(Inserted.Root().FindEntry(0, Key.data(), reinterpret_cast<const std::uint8_t*>(&Sought), PathB));
      EXPECT_EQ(Appended.EntryAt(PathA), Inserted.EntryAt(PathB));
    }
    Appended.Check();
    EXPECT_TRUE(Pages(Appended) == Pages(Inserted));
  }
}

// Prefixes that collate equal while one fills the bytes kept and the other
// does not: their order against a third key depends on which came first.
TEST(SortedIndexBuild, RefusesPrefixesThatTieWithoutBothFillingTheKeptBytes) {
  struct THazard {
    const char* Name;
    TPartSpec Part;
    std::string Filling, Short;
  };
  const std::vector<THazard> Hazards = {
      {"an ignorable control byte", {cName, false, false, 4}, std::string("abc\x01zz"), "abc"},
      {"a soft hyphen without case",
       {cName, false, true, 4},
       std::string("AB\xAD"
                   "Czz"),
       "abc"},
  };
  for (const THazard& Hazard : Hazards) {
    SCOPED_TRACE(Hazard.Name);
    ASSERT_EQ(platform::CompareStringAnsi(platform::SORT_STRINGSORT | (Hazard.Part.CaseInsensitive ? 1u : 0u),
                                          Hazard.Filling.substr(0, 4), Hazard.Short),
              0);
    TKeyedRows Rows({Hazard.Part});
    Rows.Add({"abd", 1, "x"});
    Rows.Add({Hazard.Filling, 1, "x"});
    Rows.Add({"aaa", 1, "x"});
    {
      TQXLSortedEntries Entries = Rows.Sorted();
      EXPECT_TRUE(Entries.Sort());
    }
    Rows.Add({Hazard.Short, 1, "x"});
    TQXLSortedEntries Entries = Rows.Sorted();
    EXPECT_FALSE(Entries.Sort());
  }
}

TEST(SortedIndexBuild, RefusesNotANumberAndMoreThanItMayHold) {
  TQXLKeyPartDef Def;
  Def.DataType = bftDouble;
  Def.OffsetInRecordBuffer = 1;
  Def.DataSize = 8;
  TQXLRecordKeyRef KeyRef;
  KeyRef.AssignParts({&Def, 1}, nullptr);
  KeyRef.ReferenceSize = 6;
  ASSERT_TRUE(TQXLSortedEntries::Suits(KeyRef));
  TQXLSortedEntries Entries(KeyRef, 200);
  const auto Record = [](double Value) {
    TBytes R(9, 0);
    std::memcpy(R.data() + 1, &Value, 8);
    return R;
  };
  EXPECT_TRUE(Entries.Add(Record(2.5).data(), {1, 0}));
  EXPECT_FALSE(Entries.Add(Record(std::numeric_limits<double>::quiet_NaN()).data(), {2, 0}));
  EXPECT_EQ(Entries.Count(), 1u);
  std::int32_t Taken = 1;
  while (Entries.Add(Record(-Taken).data(), {Taken + 2, 0})) ++Taken;
  EXPECT_LT(Taken, 20);
  ASSERT_TRUE(Entries.Sort());
  double First;
  std::memcpy(&First, Entries.Key(0) + 1, 8);
  EXPECT_EQ(First, -(Taken - 1));

  Def.DataType = bftVarBytes;
  KeyRef.AssignParts({&Def, 1}, nullptr);
  EXPECT_FALSE(TQXLSortedEntries::Suits(KeyRef));
}

class SortedTableIndexTest : public RecordIndexFixture {
protected:
  // Every page from the root down: kind, entries and their keys, and the
  // records of the leaf entries (child page numbers differ between trees).
  std::vector<TBytes> Shape(std::int32_t IndexID) {
    std::vector<TBytes> Out;
    TQXLBTreeRecordIndex& I = Index(IndexID);
    AddShape(TQXLBTreePage::Fetch(&Pages(), I.KeyRef(), 0, I.IndexDef()->RootPageNo), Out);
    return Out;
  }
  void AddShape(TQXLBTreePage Page, std::vector<TBytes>& Out) {
    Out.push_back({Page.IsRoot(), Page.IsLeaf()});
    Out.push_back(BytesOf(Page.EntryCount()));
    for (std::int32_t i = 0; i < Page.EntryCount(); ++i)
      Out.emplace_back(Page.GetPKey(i), Page.GetPKey(i) + (Page.IsLeaf() ? Page.EntrySize() : Page.KeyPrefixSize()));
    if (Page.IsLeaf()) return;
    for (std::int32_t i = 0; i < Page.EntryCount(); ++i) AddShape(Page.GetIndexPage(0, Page.ChildPageNo(i)), Out);
  }
};

// Records added in key order give the index kept meanwhile the pages of
// inserting in key order one by one; a build over them makes the same pages.
TEST_F(SortedTableIndexTest, ABuildMakesThePagesOfInsertsInKeyOrder) {
  for (const bool LongNames : {false, true}) {
    SCOPED_TRACE(LongNames);
    const std::string Suffix = LongNames ? "Long" : "Short";
    const std::int32_t Kept = AddIndex("Kept" + Suffix, {"Grp", "Name"});
    for (int i = 0; i < 1500; ++i) {
      char Name[16];
      std::snprintf(Name, sizeof Name, "n%05d", i);
      std::optional<std::int32_t> Grp;
      if (i >= 40) Grp = i / 300;
      Insert({i, LongNames ? LongName(Name) : Name, Grp});
    }
    const std::int32_t Built = AddIndex("Built" + Suffix, {"Grp", "Name"});
    ASSERT_GE(Depth(Built), 2);
    EXPECT_TRUE(Shape(Built) == Shape(Kept));
    EXPECT_TRUE(Leaves(Built) == Leaves(Kept));
    for (const TQXLPageItemID& ID : Leaves(Kept)) Delete(ID);
  }
}

// An index built over stored records holds what an index kept up while the
// same records were added holds, in the same order: sorted where it can be,
// one by one where cut names would make the order depend on the insert order.
TEST_F(SortedTableIndexTest, ABuildOverRecordsMatchesAnIndexKeptWhileTheyWereAdded) {
  struct TIndexCase {
    std::vector<std::string> Columns, Directions;
    bool Hazard;
  };
  const std::vector<TIndexCase> IndexCases = {
      {{"Name", "Grp"}, {"ASC", "DESC"}, false},
      {{"Grp", "Name"}, {"DESC", "ASC"}, false},
      {{"Name", "Grp"}, {"ASC", "ASC"}, true},
  };
  std::int32_t Case = 0;
  for (const TIndexCase& IndexCase : IndexCases) {
    SCOPED_TRACE(Case);
    const std::string Suffix = std::to_string(Case++);
    const std::int32_t Kept = AddIndex("Kept" + Suffix, IndexCase.Columns, false, 12, IndexCase.Directions);
    std::mt19937 Random(5 + Case);
    for (int i = 0; i < 700; ++i) {
      std::string Name = Random() % 2 ? LongName(std::to_string(Random() % 40)) : std::to_string(Random() % 90);
      if (IndexCase.Hazard && i % 50 == 0) Name = i % 100 ? std::string(11, 'p') : std::string(11, 'p') + "\x01x";
      std::optional<std::int32_t> Grp;
      if (Random() % 6) Grp = static_cast<std::int32_t>(Random() % 4);
      Insert({i, Name, Grp});
    }
    const std::int32_t Built = AddIndex("Built" + Suffix, IndexCase.Columns, false, 12, IndexCase.Directions);
    CheckTree(Built);
    const std::vector<TQXLPageItemID> Expected = Leaves(Kept);
    ASSERT_EQ(Expected.size(), 700u);
    EXPECT_TRUE(Leaves(Built) == Expected);
    EXPECT_EQ(Walk(grmNext).size(), 700u);
    // Both serve the same changes afterwards.
    const std::vector<TQXLPageItemID> All = Expected;
    for (int i = 0; i < 200; ++i) Delete(All[(static_cast<std::size_t>(i) * 37) % All.size()]);
    for (int i = 0; i < 100; ++i) Insert({1000 + i, LongName(std::to_string(i % 7)), i % 3});
    CheckTree(Built);
    EXPECT_TRUE(Leaves(Built) == Leaves(Kept));
    for (const TQXLPageItemID& ID : Leaves(Kept)) Delete(ID);
  }
}

}  // namespace sorted_build
}  // namespace qxl::test
