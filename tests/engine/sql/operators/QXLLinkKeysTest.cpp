// The operators' name keys and the index of their links: name comparison
// agrees with the Unicode upper-casing for every name, ASCII or not, and the
// index answers as a scan of the links in link order would while links are
// appended, renamed with and without notice, and replaced.
#include <random>

#include "engine/sql/nodes/QXLSemicolonList.h"
#include "engine/sql/operators/QXLAONames.h"
#include "engine/sql/operators/QXLLinkKeys.h"
#include "tests/engine/sql/operators/OperatorFixture.h"

namespace qxl::optest {
namespace {

TEST(NameKeys, CompareAsTheUnicodeUpperCaseDoes) {
  const struct {
    const char* A;
    const char* B;
    bool Same;
  } Cases[] = {
      {"Id", "ID", true},
      {"team_id", "TEAM_ID", true},
      {"Id", "Id_", false},
      {"Name", "Nam", false},
      {"a[", "A{", false},  // '[' and '{' differ by the case bit, but are no letters
      {"@x", "@X", true},
      {"Größe", "GRÖßE", true},
      {"größe", "GROSSE", false},
      {"ıd", "ID", true},  // a dotless i upper-cases to I, one byte shorter
      {"Ärger", "ärger", true},
      {"Ärger", "Arger", false},
      {"", "", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.A) + " / " + C.B);
    EXPECT_EQ(SameName(C.A, C.B), C.Same);
    EXPECT_EQ(SameName(C.B, C.A), C.Same);
    EXPECT_EQ(NameKey(C.A), UpperCaseName(C.A));
    EXPECT_EQ(NameKey(C.B), UpperCaseName(C.B));
    EXPECT_EQ(NameKey(C.A) == NameKey(C.B), C.Same);
  }
}

// Links over two inputs with names from a small pool of case variants,
// changed at random; after each change the index is compared with a scan.
class LinkKeysModel : public OperatorTest {
protected:
  void SetUp() override {
    for (const char* Name : {"A", "B"}) MakeTable(Name, {{"X", aftInteger}}, {});
    for (const char* Name : {"A", "B"}) Inputs.push_back(Scan(Name));
  }

  TQXLFieldLink RandomLink() {
    static const char* const Names[] = {"Id", "ID", "id", "Id_1", "Name", "NAME", "Größe", "GRÖßE", "ıd", "X"};
    TQXLFieldLink L;
    L.FieldName = Pick(Names);
    L.DisplayName = Draw(3) == 0 ? std::string() : std::string(Pick(Names));
    L.AO = Draw(4) == 0 ? nullptr : Inputs[Draw(2)].get();
    L.FieldNo = static_cast<std::int32_t>(Draw(3));
    L.IsExpression = Draw(5) == 0;
    return L;
  }
  template <std::size_t N>
  const char* Pick(const char* const (&Names)[N]) {
    return Names[Draw(N)];
  }
  std::size_t Draw(std::size_t Below) { return std::uniform_int_distribution<std::size_t>(0, Below - 1)(Random); }

  // What a scan in link order finds.
  std::vector<std::int32_t> NamedByScan(const std::string& Name) const {
    std::vector<std::int32_t> Found;
    for (std::size_t i = 0; i < Links.size(); ++i)
      if (UpperCaseName(Links[i].FieldName) == UpperCaseName(Name) ||
          UpperCaseName(Links[i].DisplayName) == UpperCaseName(Name))
        Found.push_back(static_cast<std::int32_t>(i));
    return Found;
  }
  std::vector<std::int32_t> PassingByScan(const TQXLAO* Child, std::int32_t FieldNo) const {
    std::vector<std::int32_t> Found;
    for (std::size_t i = 0; i < Links.size(); ++i)
      if (Links[i].AO == Child && Links[i].FieldNo == FieldNo && !Links[i].IsExpression)
        Found.push_back(static_cast<std::int32_t>(i));
    return Found;
  }

  void ChangeOne(std::size_t Step) {
    const std::size_t Kind = Draw(10);
    if (Kind < 5 || Links.empty()) {
      Links.push_back(RandomLink());
    } else if (Kind < 8) {
      // Renamed in place and announced, as a select list's alias is.
      const std::size_t No = Draw(Links.size());
      Links[No] = RandomLink();
      Keys.Changed(Links, static_cast<std::int32_t>(No));
    } else if (Kind < 9) {
      // Pointed elsewhere without notice, as a link is at the result table
      // (under a name nobody asks for): the index must notice by itself
      // that its keys are stale.
      TQXLFieldLink& L = Links[Draw(Links.size())];
      L.FieldName = L.DisplayName = "Moved" + std::to_string(Step);
      L.AO = nullptr;
    } else {
      Links.resize(Draw(Links.size()));
    }
    SCOPED_TRACE("step " + std::to_string(Step));
    for (const char* Name : {"id", "ID_1", "name", "größe", "X", "Z", ""}) {
      std::vector<std::int32_t> Got;
      for (const TQXLLinkKeys::TNamed& E : Keys.Named(Links, Name)) Got.push_back(E.No);
      EXPECT_EQ(Got, NamedByScan(Name)) << Name;
      if (Got.size() > 1) ++SeveralFound;
    }
    for (const auto& Input : Inputs)
      for (std::int32_t FieldNo = 0; FieldNo < 3; ++FieldNo) {
        std::vector<std::int32_t> Got;
        for (const TQXLLinkKeys::TPassing& E : Keys.Passing(Links, Input.get(), FieldNo)) Got.push_back(E.No);
        EXPECT_EQ(Got, PassingByScan(Input.get(), FieldNo)) << FieldNo;
      }
  }

  std::mt19937 Random{20261213};
  std::vector<std::unique_ptr<TQXLAOTable>> Inputs;
  std::vector<TQXLFieldLink> Links;
  TQXLLinkKeys Keys;
  std::size_t SeveralFound = 0;
};

TEST_F(LinkKeysModel, AnswersAsAScanInLinkOrder) {
  for (std::size_t Step = 0; Step < 400 && !HasFailure(); ++Step) ChangeOne(Step);
  // Most answers held several links, whose order is what a wrong merge of
  // appended or renamed links gets wrong.
  EXPECT_GT(SeveralFound, 400u);
}

}  // namespace
}  // namespace qxl::optest
