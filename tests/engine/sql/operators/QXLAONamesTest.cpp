// Name resolution over an operator with two inputs: unique internal names,
// ambiguous and qualified references, hidden columns, and an order that an
// index of the table already serves.
#include <set>

#include "engine/sql/nodes/QXLSemicolonList.h"
#include "engine/sql/operators/QXLAONames.h"
#include "tests/engine/sql/operators/OperatorFixture.h"

namespace qxl::optest {
namespace {

// An operator that shows every column of both inputs (the column side of a
// join without its rows).
class PairAO : public TQXLAOFilterable {
public:
  PairAO(std::unique_ptr<TQXLAO> Left, std::unique_ptr<TQXLAO> Right)
      : TQXLAOFilterable(std::move(Left), std::move(Right)) {
    FIsMaterialized = false;
    for (TQXLAO* Child : {FLeftAO.get(), FRightAO.get()})
      for (std::int32_t i = 0; i < Child->FieldCount(); ++i) {
        TQXLFieldLink& L = FFieldLinks.emplace_back();
        L.AO = Child;
        L.FieldNo = i;
        L.IsHidden = Child->FieldLink(i).IsHidden;
        L.FieldType = Child->FieldLink(i).FieldType;
      }
    MakeUniqueFieldNames();
  }
};

class Names : public OperatorTest {
protected:
  void SetUp() override {
    for (const char* Name : {"A", "B", "C"}) MakeTable(Name, {{"X", aftInteger}, {"Y", aftInteger}}, {"1|2"});
  }
  static std::unique_ptr<PairAO> ThreeTables() {
    return std::make_unique<PairAO>(std::make_unique<PairAO>(Scan("A"), Scan("B", "BB")), Scan("C"));
  }
};

TEST_F(Names, RepeatedColumnNamesGetSuffixes) {
  auto Tree = ThreeTables();
  std::vector<std::string> Got;
  for (std::int32_t i = 0; i < Tree->FieldCount(); ++i) Got.push_back(Tree->FieldLink(i).FieldName);
  EXPECT_EQ(Got, (std::vector<std::string>{"X", "Y", "X_1", "Y_1", "X_12", "Y_12"}));
  EXPECT_EQ(Tree->GetFieldName(2, false), "X");
  EXPECT_EQ(Tree->GetFieldName(2, true), "X_1");
  EXPECT_EQ(CodeOf([&] { Tree->GetFieldName(6, false); }), 10306);
}

TEST_F(Names, UnqualifiedNamesMatchEveryInputAndQualifiersPickOne) {
  struct Case {
    const char* Name;
    const char* Qualifier;
    std::vector<std::int32_t> Numbers;
  } Cases[] = {
      {"x", "", {0, 2, 4}}, {"X", "A", {0}}, {"X", "BB", {2}}, {"X", "B", {}}, {"Y", "c", {5}},
      {"X_1", "", {2}},  // the operator's own internal name
      {"Z", "", {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " / " + C.Qualifier);
    auto Tree = ThreeTables();
    TQXLIntegerArray Numbers;
    EXPECT_EQ(Tree->FieldExists(C.Name, C.Qualifier, true, Numbers, false, false),
              static_cast<std::int32_t>(C.Numbers.size()));
    std::vector<std::int32_t> Got(Numbers.Items(), Numbers.Items() + Numbers.ItemCount());
    EXPECT_EQ(Got, C.Numbers);
    // Matched columns are shown, in this operator and down to the table.
    for (std::int32_t No : C.Numbers) EXPECT_FALSE(Tree->FieldLink(No).IsHidden);
    EXPECT_TRUE(Tree->FieldLink(1).IsHidden || std::string(C.Name) == "Y");
  }
  // "*" with a qualifier takes that input's columns only.
  auto Tree = ThreeTables();
  TQXLIntegerArray Star;
  EXPECT_EQ(Tree->FieldExists("*", "BB", true, Star, false, false), 2);
  EXPECT_EQ(Star[0], 2);
  EXPECT_EQ(Star[1], 3);
  EXPECT_EQ(Tree->FieldExists("*", "", false, Star, false, false), 6);
}

TEST_F(Names, AnAmbiguousSelectItemTakesTheFirstMatch) {
  auto Tree = ThreeTables();
  auto List = Items(Col("X"), Col("Y", "C", "Last"));
  Tree->SetResultFields(List, false);
  ASSERT_EQ(Tree->ResultFieldsOrder().ItemCount(), 2);
  EXPECT_EQ(Tree->ResultFieldsOrder()[0], 0);
  EXPECT_EQ(Tree->ResultFieldsOrder()[1], 5);
  EXPECT_EQ(Tree->GetFieldNameByVisibleNumber(1), "Last");
  EXPECT_EQ(Tree->GetFieldNameByColumnName("last"), "Y_12");
  TQXLVariant V;
  EXPECT_EQ(CodeOf([&] { Tree->GetFieldValue(V, 3, false, false); }), 10310);
}

TEST_F(Names, AnOrderThatAnIndexServesStaysWithTheTable) {
  MakeTable("I", {{"K", aftInteger}, {"V", aftString, 5}}, {"3|c", "1|a", "2|b"}, "K");
  MakeTable("N", {{"K", aftInteger}, {"V", aftString, 5}}, {"3|c", "1|a", "2|b"});
  for (const char* Table : {"I", "N"}) {
    SCOPED_TRACE(Table);
    auto T = Scan(Table);
    T->SetIndex("K", "", "");
    std::vector<std::string> Fields, AscDesc, CaseIns;
    // Asked here directly: the table keeps an order its index serves.
    const bool Handed = T->TransferIndexToParentIfNeeded(Fields, AscDesc, CaseIns);
    EXPECT_EQ(Handed, std::string(Table) == "N");
    EXPECT_EQ(T->HasResultIndex(), !Handed);
    if (Handed) T->SetIndex("K", "", "");
    auto Projection = std::make_unique<TQXLAOTableExpr>(std::move(T));
    auto List = Items(Col("V"));
    Projection->SetResultFields(List, false);
    EXPECT_EQ(Run(*Projection), (Rows{"a", "b", "c"}));
  }
}

TEST_F(Names, AColumnOfAnEmptyResultReadsNull) {
  MakeTable("E", {{"K", aftInteger}}, {});
  auto Projection = std::make_unique<TQXLAOTableExpr>(Scan("E"));
  auto List = Items(Col("K"));
  Projection->SetResultFields(List, false);
  EXPECT_EQ(Run(*Projection), Rows{});
  TQXLVariant V(bftSignedInt32);
  V.SetAsInteger(5);
  Projection->GetFieldValue(V, Projection->GetFieldNoByVisibleNumber(0), true, false);
  EXPECT_TRUE(V.IsNull());
}

}  // namespace
}  // namespace qxl::optest

namespace qxl::optest {
namespace {

TEST_F(Names, AnInnerAliasLeavesTheTableNameToTheEnclosingQuery) {
  // SELECT B, (SELECT COUNT(*) FROM T1 AS X WHERE X.B < T1.B) FROM T1
  MakeTable("T1", {{"B", aftInteger}}, {"1", "2", "3", "2"});
  auto Outer = Scan("T1");
  TQXLIntegerArray Shown;
  ASSERT_EQ(Outer->FieldExists("B", "", true, Shown, false, false), 1);
  ASSERT_TRUE(Outer->OpenTables());
  Rows Got;
  for (Outer->First(); !Outer->GetEof(); Outer->Next()) {
    auto List = Items(Expr("COUNT(*)"));
    auto Inner = std::make_unique<TQXLAOGroupBy>(Scan("T1", "X"), nullptr, List);
    Inner->SetResultFields(List, false);
    std::unique_ptr<TQXLExpression> Where = Condition("X.B < T1.B");
    Where->ApplyFilterParts(Inner.get(), Outer.get(), nullptr, true, false);
    // The whole condition went down to the inner table.
    EXPECT_TRUE(Where->IsEmpty());
    ASSERT_TRUE(Inner->OpenTables());
    Inner->Execute(true, Outer.get(), nullptr);
    TQXLVariant B;
    Outer->GetFieldValue(B, Shown[0], true, false);
    Got.push_back(B.GetAsAnsiString() + "|" + Read(*Inner->ResultDataset()).at(0));
  }
  EXPECT_EQ(Got, (Rows{"1|0", "2|1", "3|3", "2|1"}));
}

}  // namespace
}  // namespace qxl::optest

namespace qxl::optest {
namespace {

// An operator showing one input column N times: the suffix search of
// repeated names compared each candidate with every name before it (n^3
// over a wide list). The names stay X, X_1, X_12, X_123, ... and the
// lookups grow linearly.
class RepeatAO : public TQXLAOFilterable {
public:
  RepeatAO(std::unique_ptr<TQXLAO> Input, std::int32_t N) : TQXLAOFilterable(std::move(Input)) {
    FIsMaterialized = false;
    for (std::int32_t i = 0; i < N; ++i) {
      TQXLFieldLink& L = FFieldLinks.emplace_back();
      L.AO = FLeftAO.get();
      L.FieldNo = 0;
      L.FieldType = aftInteger;
      L.IsHidden = i % 3 == 2;
    }
    MakeUniqueFieldNames();
  }
};

TEST_F(Names, RepeatedNamesOfAWideListAreFoundByKey) {
  const auto Lookups = [&](std::int32_t N) {
    RepeatAO Tree(Scan("A"), N);
    std::set<std::string> Seen;
    for (std::int32_t i = 0; i < N; ++i) EXPECT_TRUE(Seen.insert(UpperCaseName(Tree.FieldLink(i).FieldName)).second) << i;
    return static_cast<double>(Tree.NameLookups());
  };
  // The hidden ones (every third) are named first, then every one in order.
  RepeatAO Small(Scan("A"), 6);
  std::vector<std::string> Got;
  for (std::int32_t i = 0; i < 6; ++i) Got.push_back(Small.FieldLink(i).FieldName);
  EXPECT_EQ(Got, (std::vector<std::string>{"X", "X_1", "X_1_1", "X_12", "X_123", "X_12_1"}));
  const double Narrow = Lookups(100);
  const double Wide = Lookups(2000);
  EXPECT_GE(Narrow, 100.0);
  EXPECT_LE(Wide / Narrow, 2000.0 / 100.0 * 1.1);
}

}  // namespace
}  // namespace qxl::optest

namespace qxl::optest {
namespace {

// A select alias may repeat another column's name, and a hidden column may
// carry the name asked for: the answer is the first link in link order that
// qualifies, before and after the aliases were given.
TEST_F(Names, ANameResolvesToTheFirstQualifyingLinkInLinkOrder) {
  auto Tree = ThreeTables();
  // Link 2 (BB.X) is shown as "Y", link 1 (A.Y) as "x_12", the internal
  // name of link 4 (C.X).
  auto List = Items(Col("X", "BB", "Y"), Col("Y", "A", "x_12"));
  Tree->SetResultFields(List, false);
  struct Case {
    const char* Name;
    const char* Qualifier;
    bool VisibleOnly;
    std::vector<std::int32_t> Numbers;
  } Cases[] = {
      {"Y", "", false, {1, 3, 5}},  // the inputs' columns; the alias "Y" of link 2 comes after link 1
      {"x_12", "", false, {1}},      // an alias before the internal name of a later link
      {"X_12", "C", false, {}},      // the internal name is the operator's own, not C's
      {"Y", "A", false, {1}},
      {"y", "bb", false, {3}},
      {"X", "", true, {2}},  // links 0 and 4 are hidden: only the shown BB.X answers
      {"x_1", "", true, {2}},
      {"Last", "", false, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " / " + C.Qualifier + (C.VisibleOnly ? " visible" : ""));
    TQXLIntegerArray Numbers;
    EXPECT_EQ(Tree->FieldExists(C.Name, C.Qualifier, false, Numbers, false, C.VisibleOnly),
              static_cast<std::int32_t>(C.Numbers.size()));
    EXPECT_EQ(std::vector<std::int32_t>(Numbers.Items(), Numbers.Items() + Numbers.ItemCount()), C.Numbers);
  }
  // The lookup an ORDER BY uses: the first link by internal or shown name.
  const struct {
    const char* Name;
    std::int32_t No;
  } Firsts[] = {{"y", 1}, {"X_12", 1}, {"x_1", 2}, {"Y_12", 5}, {"Last", -1}};
  for (const auto& F : Firsts) {
    SCOPED_TRACE(F.Name);
    std::int32_t No = -1;
    EXPECT_EQ(Tree->FindFieldInFieldLinks(F.Name, No), F.No >= 0);
    EXPECT_EQ(No, F.No);
  }
}

// A left-deep join of six tables of the same column names, the column side
// only. Resolving a select list of every column compared each name with
// every link of every operator on the way down (quadratic in the columns);
// by key it is a few lookups per item and level.
class WideJoinAO : public PairAO {
public:
  using PairAO::PairAO;
  // The lookups of this operator and every operator below it.
  std::uint64_t TreeLookups() const {
    std::uint64_t Sum = NameLookups();
    for (const TQXLAO* Child : {FLeftAO.get(), FRightAO.get()}) {
      const auto* Join = dynamic_cast<const WideJoinAO*>(Child);
      Sum += Join ? Join->TreeLookups() : Child->NameLookups();
    }
    return Sum;
  }
};

TEST_F(Names, ResolvingAWideJoinsSelectListGrowsLinearly) {
  constexpr std::int32_t Tables = 6;
  const auto Lookups = [&](std::int32_t Columns) {
    std::vector<Column> Cols;
    for (std::int32_t c = 0; c < Columns; ++c) Cols.push_back({"F" + std::to_string(c), aftInteger});
    for (std::int32_t t = 0; t < Tables; ++t) MakeTable("W" + std::to_string(Columns) + "T" + std::to_string(t), Cols, {});
    const auto Name = [&](std::int32_t t) { return "W" + std::to_string(Columns) + "T" + std::to_string(t); };
    std::unique_ptr<TQXLAO> Tree = Scan(Name(0));
    for (std::int32_t t = 1; t < Tables; ++t) Tree = std::make_unique<WideJoinAO>(std::move(Tree), Scan(Name(t)));
    auto& Root = static_cast<WideJoinAO&>(*Tree);
    std::vector<TQXLSelectListItem> List;
    for (std::int32_t t = 0; t < Tables; ++t)
      for (std::int32_t c = 0; c < Columns; ++c) List.push_back(Col("F" + std::to_string(c), Name(t)));
    Root.SetResultFields(List, false);
    // Every column found, each once, in select-list order.
    EXPECT_EQ(Root.ResultFieldsOrder().ItemCount(), Tables * Columns);
    for (std::int32_t k = 0; k < Root.ResultFieldsOrder().ItemCount(); ++k) EXPECT_EQ(Root.ResultFieldsOrder()[k], k);
    // ORDER BY on a few of them, by name and qualified.
    const struct {
      const char* Key;
      std::int32_t No;
    } Keys[] = {{"F0", 0}, {"F1_12", 2 * Columns + 1}, {"f2_1234", 4 * Columns + 2}};
    for (const auto& K : Keys) {
      std::int32_t No = -1;
      EXPECT_TRUE(Root.FindFieldInFieldLinks(K.Key, No)) << K.Key;
      EXPECT_EQ(No, K.No) << K.Key;
    }
    TQXLIntegerArray Numbers;
    EXPECT_EQ(Root.FieldExists("F3", Name(Tables - 1), false, Numbers, false, true), 1);
    EXPECT_EQ(Numbers[0], (Tables - 1) * Columns + 3);
    return static_cast<double>(Root.TreeLookups());
  };
  const double Narrow = Lookups(10);
  const double Wide = Lookups(40);
  // At least a lookup per item; four times the columns, four times the
  // work (a scan's was sixteen).
  EXPECT_GE(Narrow, 10.0 * Tables);
  EXPECT_LE(Wide / Narrow, 4.0 * 1.25);
}

}  // namespace
}  // namespace qxl::optest
