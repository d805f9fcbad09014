// The manager's pure rules: captions, statements, the version rule, the
// import file's decoding and lines, the restructure steps and the pages.
#include <gtest/gtest.h>

#include "Common/MsgExceptions.h"
#include "manager/ImportText.h"
#include "manager/ManagerPages.h"
#include "manager/ManagerTexts.h"
#include "manager/RestructureSteps.h"
#include "manager/StoredTextRules.h"

namespace manager {
namespace {

TEST(ManagerTexts, CaptionsAndStatements) {
  EXPECT_EQ(MainCaption(), " KEMU Manager V1.10.09 ");
  EXPECT_EQ(StartedText(), "Application KEMU Manager V1.10.09 ");
  EXPECT_EQ(RecordHint(3, 12), "Record 3 / 12");
  // The single quote is doubled for the SQL literal, while the ampersand passes through unchanged.
  EXPECT_EQ(InsertClientSql("O'Brien & Co"),
            (std::vector<std::string>{"INSERT INTO Clients(Client)", "VALUES ('O''Brien & Co')"}));
  EXPECT_EQ(SetDatabaseVersionSql("V1.03.11"), "UPDATE AppInternals SET Data = 'V1.03.11' WHERE Id = 101;");
  EXPECT_EQ(ClearSettingMemoSql(17), "SELECT * FROM Memos WHERE Id = 17");
  EXPECT_EQ(ImportCaption("clients.txt"), "Import client records from \"clients.txt\"");
  EXPECT_EQ(ImportProgressText(4, "Gamma"), "4: Gamma");
  EXPECT_EQ(ClearPasswordQuestion("demo"), "Clear password and settings for: \"demo\"");
}

// The comparison ignores letter case but nothing else, so a trailing space, a shorter or longer
// version, an empty text or "-" each offer the update.
TEST(ManagerTexts, UpdateIsOfferedExactlyForAnotherVersion) {
  struct {
    const char* Stored;
    bool Offered;
  } Cases[] = {{"V1.03.11", false}, {"v1.03.11", false}, {"V1.03.10", true}, {"V1.03.11 ", true},
               {"", true},          {"-", true},         {"V1.03", true},    {"V1.03.111", true}};
  for (const auto& Case : Cases) EXPECT_EQ(NeedsStructureUpdate(Case.Stored), Case.Offered) << Case.Stored;
}

// A byte order mark chooses UTF-8, UTF-16 LE or UTF-16 BE and is itself dropped; bytes without a
// mark are read as Windows-1252, and every result comes out as UTF-8.
TEST(ImportText, DecodesByTheByteOrderMarkElseWindows1252) {
  struct {
    std::string Bytes;
    std::string Text;
  } Cases[] = {
      {"M\xFCller", "M\xC3\xBCller"},                      // Windows-1252 ü
      {"\x80uro", "\xE2\x82\xACuro"},                      // the euro sign of the code page
      {"\xEF\xBB\xBFM\xC3\xBCller", "M\xC3\xBCller"},      // UTF-8 with its mark
      {std::string("\xFF\xFEM\0\xFC\0", 6), "M\xC3\xBC"},  // UTF-16 LE
      {std::string("\xFE\xFF\0M\0\xFC", 6), "M\xC3\xBC"},  // UTF-16 BE
      {"", ""},
  };
  for (const auto& Case : Cases) EXPECT_EQ(DecodeImportBytes(Case.Bytes), Case.Text) << Case.Bytes;
}

TEST(ImportText, LinesEndAtCrLfLfOrCr) {
  using L = std::vector<std::string>;
  // A CR LF pair ends one line, not two. A final line ending adds no empty line, so "a\r\n" gives
  // only "a", yet "\r\r" gives two empty lines, and empty input gives no lines at all.
  EXPECT_EQ(SplitImportLines("a\r\nb\nc\rd"), (L{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitImportLines("a\r\n"), (L{"a"}));
  EXPECT_EQ(SplitImportLines("a\n\n\r\nb"), (L{"a", "", "", "b"}));
  EXPECT_EQ(SplitImportLines("\r\r"), (L{"", ""}));
  EXPECT_EQ(SplitImportLines(""), L{});
}

TEST(ImportText, BlankLinesAreCountedButNotImported) {
  const std::vector<TImportLine> Lines = ImportLines("  Alpha \r\n\r\n \t \r\n\tO'Neil\x01\nGamma");
  EXPECT_EQ(Lines, (std::vector<TImportLine>{{0, "Alpha"}, {3, "O'Neil"}, {4, "Gamma"}}));
  // This input is a single line made only of NUL, control bytes and a space, which counts as
  // blank.
  EXPECT_TRUE(ImportLines(std::string("\0\x01\x02 \r\n", 6)).empty());
  EXPECT_EQ(TrimBlanksAndControls(" \x1F a b \x7F"), "a b");
}

// A file of many such lines (one saved in another code page) gives a box of
// readable size: the first lines named, the rest counted.
TEST(ImportText, ALongListOfUnstorableLinesNamesTheFirstAndCountsTheRest) {
  // The loop runs once with exactly the limit and once with five lines over it; each unstorable
  // line sits at index 2*I.
  for (const std::size_t Count : {MaxNamedImportLines, MaxNamedImportLines + 5}) {
    std::vector<TImportLine> Lines;
    for (std::size_t I = 0; I < Count; ++I)
      Lines.push_back({static_cast<std::int64_t>(2 * I),
                       "\xCE\xBA"
                       "appa"});
    Lines.push_back({99, "Plain"});
    const std::vector<TUnstorableLine> Found = UnstorableLines(Lines);
    ASSERT_EQ(Found.size(), Count);
    // Only the bytes that cannot be stored are reported, not the plain rest of the line, together
    // with the line's index.
    EXPECT_EQ(Found.back(), (TUnstorableLine{static_cast<std::int64_t>(2 * Count - 2), "\xCE\xBA"}));
    const std::string Text = UnstorableImportText(Found);
    EXPECT_NE(Text.find("Line 39 holds characters that cannot be stored: \xCE\xBA\r\n"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("Line 41 "), std::string::npos) << Text;
    EXPECT_EQ(Text.find("and 5 more lines\r\n") != std::string::npos, Count > MaxNamedImportLines) << Text;
  }
}

TEST(RestructureSteps, ExtensionGetsADefaultOnlyWhenItHasNone) {
  // The flag says whether Extension already has a default. With false the last step adds DEFAULT
  // 1; with true it keeps the column as it is.
  const std::vector<TRestructureStep> Bare = RestructureSteps(false);
  const std::vector<TRestructureStep> Kept = RestructureSteps(true);
  ASSERT_EQ(Bare.size(), 4u);
  ASSERT_EQ(Kept.size(), 4u);
  EXPECT_EQ(Bare[3].Sql, "ALTER TABLE Clients MODIFY (Extension BYTE NOT NULL DEFAULT 1);");
  EXPECT_EQ(Kept[3].Sql, "ALTER TABLE Clients MODIFY (Extension BYTE NOT NULL);");
  const char* Titles[] = {"Update empty client rows", "Update client structure", "Update empty extension rows",
                          "Update extension structure"};
  const char* Sql[] = {"UPDATE Clients SET Client='-/-' WHERE Client IS NULL",
                       "ALTER TABLE Clients MODIFY (Client VARCHAR(80) NOT NULL);",
                       "UPDATE Clients SET Extension=0 WHERE Extension IS NULL;"};
  const char* Progress[] = {"Update step: 1", "Update step: 2", "Update step: 3", "Tessik Works"};
  // Only Bare's titles, progress texts and first three statements are compared; the fourth
  // statement is checked separately above.
  for (std::size_t I = 0; I < 4; ++I) {
    EXPECT_EQ(Bare[I].Title, Titles[I]);
    EXPECT_EQ(Bare[I].Progress, Progress[I]);
    if (I < 3) {
      EXPECT_EQ(Bare[I].Sql, Sql[I]);
    }
  }
}

TEST(ManagerPages, TabsInOrderAndAnUnknownIndexRaises) {
  EXPECT_EQ(PageCaptions(),
            (std::vector<std::string>{"About", "Clients", "Users", "Categories", "Priorities", "States", "Labels"}));
  // Valid page indexes run from 0 to 6; anything outside that range must raise an EMsg that
  // carries this id and the value 0.
  for (std::int32_t Bad : {-1, 7, 100}) {
    try {
      PageDef(Bad);
      // This line is reached only if PageDef returned instead of raising.
      ADD_FAILURE() << Bad;
    } catch (const kemu::EMsg& Error) {
      EXPECT_EQ(Error.Id().Value, 0x010200u);
      EXPECT_EQ(Error.Value(), 0);
    }
  }
  EXPECT_EQ(PageDef(piLabels).Navigator, TNavigatorSet::B);
  for (std::int32_t I : {piClients, piUsers, piCategories, piPriorities, piStates})
    EXPECT_EQ(PageDef(I).Navigator, TNavigatorSet::A) << I;
}

TEST(ManagerPages, EveryPageShowsItsNameColumn) {
  struct {
    std::int32_t Page;
    std::vector<std::string> Fields;
    std::string FirstVisible;
    std::vector<std::string> Hidden;
  } Cases[] = {
      {piClients, {"Client", "Extension"}, "Client", {}},
      {piUsers, {"Id", "Setting_Id", "Name", "Extension"}, "Name", {"Id", "Setting_Id"}},
      {piCategories, {"Id", "Category", "Private", "Extension", "Template_Id"}, "Category", {"Id", "Template_Id"}},
      {piPriorities, {"Id", "Priority", "Extension"}, "Priority", {"Id"}},
      {piStates, {"Id", "State", "Extension"}, "State", {"Id"}},
      {piLabels, {"Id", "Text"}, "Id", {}},
  };
  for (const auto& Case : Cases) {
    const TPageDef& Page = PageDef(Case.Page);
    // Hidden fields are skipped, so Users shows Name first even though Id and Setting_Id come
    // before it. Labels hides nothing and starts at Id, which is read-only.
    EXPECT_EQ(FirstVisibleField(Page, Case.Fields), Case.FirstVisible) << Page.Caption;
    std::vector<std::string> Hidden;
    for (const std::string& Field : Case.Fields)
      if (IsHiddenField(Page, Field)) Hidden.push_back(Field);
    EXPECT_EQ(Hidden, Case.Hidden) << Page.Caption;
  }
  EXPECT_TRUE(IsReadOnlyField(PageDef(piLabels), "Id"));
  EXPECT_FALSE(IsReadOnlyField(PageDef(piLabels), "Text"));
}

}  // namespace
}  // namespace manager
