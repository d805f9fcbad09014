// The lookup combo frame over a task database: rows outside the list shown
// in red, unknown ids as "?", the editable frame's exit matching, the filter
// frame's "*", user changes against resets, failing reads that keep what
// was read, and the values of an empty frame.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <functional>

#include "Common/MsgClasses.h"
#include "tests/Common/MsgTestSupport.h"
#include "tests/Common/TaskDatabaseUser.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/sql/VariantUtils.h"

using namespace kemu;

namespace {

// Each test gets a fresh task database with three added clients, a sink that records delivered
// messages, and the ids of two of the clients. The ids are read back because the database assigns
// them.
class ComboBoxFrame : public ::testing::Test {
protected:
  ComboBoxFrame() {
    Db.Exec("INSERT INTO Clients(Client, Extension) VALUES('Acme', 1)");
    Db.Exec("INSERT INTO Clients(Client, Extension) VALUES('Zeta', 1)");
    // Extension 0 keeps Old Ltd out of the list that Setup loads, so it is the row that exists but
    // lies outside the list.
    Db.Exec("INSERT INTO Clients(Client, Extension) VALUES('Old Ltd', 0)");
    // The fresh database's own client "-" leads the list: "-", "Acme", "Zeta".
    OldId = std::stoi(Db.Value("SELECT Id FROM Clients WHERE Client = 'Old Ltd'"));
    // std::stoi throws if the query's text is not a number, so a missing row ends the fixture's
    // construction.
    AcmeId = std::stoi(Db.Value("SELECT Id FROM Clients WHERE Client = 'Acme'"));
  }

  // A client frame as the task editor sets it up; Filter adds the leading "*".
  void Setup(TfmComboBox& Frame, bool Filter = false, bool Editable = false) {
    Frame.DbFieldText = "Client";
    // The query for one row by id; %d takes the id. The inactive-client case expects "Old Ltd" as
    // the shown text, though that row is not in the loaded list.
    Frame.DbItemQuery = "SELECT * FROM Clients WHERE Id = %d";
    Frame.SetEditable(Editable);
    Frame.Init("Db");
    // The star is added before the load, so it takes index 0 and the clients follow. This is why
    // "number text" expects Acme at index 2 ("*", "-", "Acme", "Zeta") and the plain list has it
    // at 1.
    if (Filter) Frame.AddItem(-1, "*", -1);
    ASSERT_TRUE(Frame.LoadActiveItems("SELECT * FROM Clients WHERE Extension = 1 ORDER BY Client ASC"));
  }
  // The texts of the delivered messages in delivery order, for tests that check their wording.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const test::Delivered& m : Msgs.Messages) texts.push_back(m.Text);
    return texts;
  }

  TTaskDatabaseUser Db{TTaskDatabaseKind::Fresh};
  test::RecordingSink Msgs;
  std::int32_t OldId = 0, AcmeId = 0;
};

TEST_F(ComboBoxFrame, ShowsRowsOutsideTheListAndUnknownIds) {
  // Overlay says whether the red label covers the box, Shown is the text the frame shows, and
  // Index is the combo box's index afterwards.
  struct TCase {
    const char* Name;
    bool Filter;
    std::function<void(TfmComboBox&)> Show;
    bool Overlay;
    std::string Shown;
    std::int32_t Index;
  };
  // A listed id selects its item. A row outside the list or an unknown id shows its text, or "?",
  // over the box. In a filter frame, text that is not a number falls back to "*" with no overlay,
  // while a number given as text finds its row as the id would.
  const std::vector<TCase> cases = {
      {"listed id", false, [&](TfmComboBox& F) { F.ItemShow(AcmeId); }, false, "Acme", 1},
      {"inactive client", false, [&](TfmComboBox& F) { F.ItemShow(OldId); }, true, "Old Ltd", 0},
      {"id nowhere", false, [](TfmComboBox& F) { F.ItemShow(999); }, true, "?", 0},
      {"text in a filter frame", true, [](TfmComboBox& F) { F.ItemShow(std::string("abc")); }, false, "*", 0},
      {"text elsewhere", false, [](TfmComboBox& F) { F.ItemShow(std::string("abc")); }, true, "?", 0},
      {"number text", true, [&](TfmComboBox& F) { F.ItemShow(std::to_string(AcmeId)); }, false, "Acme", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TfmComboBox frame;
    // A new frame for each case, so that no case sees another's selection or overlay.
    Setup(frame, c.Filter);
    c.Show(frame);
    EXPECT_EQ(frame.OverlayShown(), c.Overlay);
    EXPECT_EQ(frame.ShownText(), c.Shown);
    EXPECT_EQ(frame.ItemIndex(), c.Index);
    // Showing an item from code never marks the frame as changed by the user.
    EXPECT_FALSE(frame.Modified());
    if (c.Overlay) {
      // The colour the label writes in.
      EXPECT_EQ(frame.StaticText()->palette().color(frame.StaticText()->foregroundRole()), QColor(0xFF, 0, 0));
      // Under the overlay the combo box stays on its first item.
      EXPECT_EQ(frame.ItemText(), c.Filter ? "*" : "-");
      // It covers the text, never the drop-down button, through which another item is chosen.
      frame.resize(240, frame.minimumHeight());
      // The frame is sized and shown so that layout gives the label and the combo box real
      // geometry to compare.
      frame.show();
      QStyleOptionComboBox Option;
      Option.initFrom(frame.ComboBox());
      Option.editable = frame.ComboBox()->isEditable();
      // The style computes the arrow's rectangle in the combo box's own coordinates. Translating
      // it by the box's position puts it in the coordinates of the box's parent, where the label's
      // geometry is compared.
      const QRect Arrow = frame.ComboBox()->style()->subControlRect(QStyle::CC_ComboBox, &Option,
                                                                    QStyle::SC_ComboBoxArrow, frame.ComboBox());
      EXPECT_FALSE(frame.StaticText()->geometry().intersects(Arrow.translated(frame.ComboBox()->pos())));
      // Wider than 150 of the 240 pixels, so the label covers the text area and is not a sliver.
      EXPECT_GT(frame.StaticText()->width(), 150);
    }
  }
  // No case sends a message: an id outside the list is shown, not reported.
  EXPECT_TRUE(Msgs.Messages.empty());
}

TEST_F(ComboBoxFrame, OnlyUserChangesRaiseOnChanged) {
  TfmComboBox frame;
  Setup(frame);
  int changes = 0;
  frame.OnChanged = [&](TfmComboBox& Sender) {
    EXPECT_EQ(&Sender, &frame);
    ++changes;
  };
  // ItemShow and ItemReset, including reset to -1 and to an id outside the list, never raise
  // OnChanged.
  frame.ItemShow(OldId);
  frame.ItemReset(AcmeId);
  frame.ItemReset(-1);
  EXPECT_EQ(changes, 0);
  // The overlay is shown again so that the user's pick can be seen to remove it.
  frame.ItemShow(OldId);
  // From index 0 ("-"), Down selects index 1, "Acme".
  QTest::keyClick(frame.ComboBox(), Qt::Key_Down);  // the user picks the next item
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(frame.Modified());
  EXPECT_FALSE(frame.OverlayShown());
  EXPECT_EQ(frame.ItemText(), "Acme");
  // A reset clears Modified without raising OnChanged.
  frame.ItemReset(AcmeId);
  EXPECT_FALSE(frame.Modified());
  EXPECT_EQ(changes, 1);
}

TEST_F(ComboBoxFrame, EditableFrameMatchesTheExactTextOnLeaving) {
  struct TCase {
    const char* Typed;
    std::string Selected;
  };
  // Matching is exact and case-sensitive: "Zeta" selects Zeta, while "zeta" and the prefix "Ze"
  // leave the first item, "-".
  for (const TCase& c : {TCase{"Zeta", "Zeta"}, TCase{"zeta", "-"}, TCase{"Ze", "-"}}) {
    SCOPED_TRACE(c.Typed);
    TfmComboBox frame;
    Setup(frame, false, true);
    int changes = 0;
    frame.OnChanged = [&](TfmComboBox&) { ++changes; };
    frame.ItemReset(-1);
    // Clearing raises no OnChanged, since the count below equals the number of typed characters
    // alone.
    frame.ComboBox()->lineEdit()->clear();
    QTest::keyClicks(frame.ComboBox()->lineEdit(), c.Typed);
    // Each keystroke raises OnChanged once, so four characters give four calls.
    EXPECT_EQ(changes, static_cast<int>(std::string(c.Typed).size()));
    // The focus-out event is sent directly, which needs no shown window, and it triggers the
    // matching.
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(frame.ComboBox()->lineEdit(), &leave);
    EXPECT_EQ(frame.ItemText(), c.Selected);
  }
}

// Row b has a NULL Id; sorting by Name puts it second, between a and c.
TEST_F(ComboBoxFrame, AFailingLoadKeepsTheRowsReadBefore) {
  Db.Exec("CREATE TABLE Lookup (Id INTEGER, Name VARCHAR(20), Extension INTEGER)");
  Db.Exec("INSERT INTO Lookup(Id, Name, Extension) VALUES(1, 'a', 1)");
  Db.Exec("INSERT INTO Lookup(Name, Extension) VALUES('b', 2)");
  Db.Exec("INSERT INTO Lookup(Id, Name, Extension) VALUES(3, 'c', 3)");
  TfmComboBox frame;
  frame.DbFieldText = "Name";
  // Before Init the frame has no query, so the load fails with the first message, "Db query not
  // initialised!".
  EXPECT_FALSE(frame.LoadActiveItems("SELECT * FROM Lookup"));
  frame.Init("Db");
  // The load fails at b, keeping a, which was read before it; c is never reached.
  EXPECT_FALSE(frame.LoadActiveItems("SELECT * FROM Lookup ORDER BY Name ASC"));
  ASSERT_EQ(frame.Count(), 1);  // never an item of id 0 for the NULL id
  EXPECT_EQ(frame.ItemText(), "a");
  // A missing table also fails and leaves the one item already read.
  EXPECT_FALSE(frame.LoadActiveItems("SELECT * FROM Missing"));
  EXPECT_EQ(frame.Count(), 1);
  frame.DbItemQuery = "SELECT * FROM Missing WHERE Id = %d";
  // The per-id query fails too, and the frame shows "?".
  frame.ItemShow(7);
  EXPECT_EQ(frame.ShownText(), "?");
  const std::vector<std::string> texts = Texts();
  // One message for the missing Init, then one for each of the three failed queries.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], "Db query not initialised!");
  for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_EQ(texts[i].rfind("Db query failed: ", 0), 0u) << texts[i];
  // Every message carries id 0 with the error type.
  for (const test::Delivered& m : Msgs.Messages) EXPECT_EQ(m.Id, TMsgId(0).WithType(eError));
}

TEST_F(ComboBoxFrame, AnEmptyFrameAnswersDefinedValues) {
  TfmComboBox frame;
  frame.DbFieldText = "Client";
  frame.Init("Db");
  // No client has Extension 7, so the load succeeds and gives no items.
  ASSERT_TRUE(frame.LoadActiveItems("SELECT * FROM Clients WHERE Extension = 7"));
  // Resetting to an id that an empty list lacks leaves no item, and the accessors answer -1 and
  // "".
  frame.ItemReset(AcmeId);
  EXPECT_EQ(frame.ItemId(), -1);
  EXPECT_EQ(frame.ItemExtension(), -1);
  EXPECT_EQ(frame.ItemIndex(), -1);
  EXPECT_EQ(frame.ItemText(), "");
  // Id 4, text "x" and extension 2, as the tuple check below reads them back, at index 0.
  frame.AddItem(4, "x", 2);
  frame.ItemReset(4);
  EXPECT_EQ(std::make_tuple(frame.ItemId(), frame.ItemExtension(), frame.ItemIndex()), std::make_tuple(4, 2, 0));
  frame.Release();
  EXPECT_EQ(frame.Count(), 0);
}

TEST_F(ComboBoxFrame, AListNotReadIsNotAnEmptyListAndIsReadAgainWhole) {
  TfmComboBox frame;
  frame.DbFieldText = "Client";
  frame.Init("Db");
  // SetList only stores the query; ReadList throws because the table Later does not exist yet.
  frame.SetList("SELECT * FROM Later WHERE Extension = 1 ORDER BY Client ASC");
  EXPECT_ANY_THROW(frame.ReadList());
  // Not read is kept distinct from read and empty.
  EXPECT_FALSE(frame.ListRead());
  EXPECT_EQ(frame.ItemId(), -1);
  Db.Exec("CREATE TABLE Later (Id INTEGER, Client VARCHAR(20), Extension INTEGER)");
  // Once the table exists, an empty result counts as read.
  frame.ReadList();
  EXPECT_TRUE(frame.ListRead()) << "an empty table is read";
  EXPECT_EQ(frame.ItemId(), -1);
  // A failed load marks the list as not read again.
  EXPECT_FALSE(frame.LoadActiveItems("SELECT * FROM Missing"));
  EXPECT_FALSE(frame.ListRead());
}

TEST_F(ComboBoxFrame, AListReadAgainKeepsTheChoiceAndThePersonsTyping) {
  struct TCase {
    const char* Name;
    bool Filter, Editable;
    std::function<void(TfmComboBox&)> Before;
    std::string Chosen;
    bool Modified;
  } Cases[] = {
      {"the filter's star", true, false, [](TfmComboBox& F) { F.ItemReset(-1); }, "*", false},
      {"a row chosen", false, false, [this](TfmComboBox& F) { F.ItemReset(AcmeId); }, "Acme", false},
      {"typed into an empty box", false, true,
       [](TfmComboBox& F) {
         // The editable box is emptied and text is typed into it. Modified is raised by hand, as
         // the user's typing would raise it.
         F.Clear();
         F.ComboBox()->setEditText("Zeta");
         F.SetModified(true);
       },
       "Zeta", true},
  };
  for (const TCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    TfmComboBox frame;
    Setup(frame, c.Filter, c.Editable);
    // With Filter passed, the reread list keeps the star: 4 items, against 3 without it.
    frame.SetList("SELECT * FROM Clients WHERE Extension = 1 ORDER BY Client ASC", c.Filter);
    c.Before(frame);
    frame.ReadList();
    EXPECT_TRUE(frame.ListRead());
    EXPECT_EQ(frame.Count(), c.Filter ? 4 : 3);
    EXPECT_EQ(frame.ItemText(), c.Chosen);
    EXPECT_EQ(frame.Modified(), c.Modified);
  }
}

// Integer kinds that fit in 32 bits give their value, true gives -1 and false gives 0. Empty,
// null, text and floating values give the default 9, as do 1<<40 and 4000000000, which exceed
// 2147483647.
TEST(VarToIntDef, OrdinalsGiveTheirValueOthersTheDefault) {
  const std::vector<std::pair<Variant, std::int32_t>> cases = {
      {Variant(std::int32_t{42}), 42},
      {Variant(std::uint8_t{200}), 200},
      {Variant(std::int16_t{-3}), -3},
      {Variant(std::int64_t{7}), 7},
      {Variant(true), -1},
      {Variant(false), 0},
      {Variant(), 9},
      {Variant::Null(), 9},
      {Variant("12"), 9},
      {Variant(2.0), 9},
      {Variant(std::int64_t{1} << 40), 9},
      {Variant(std::uint32_t{4000000000u}), 9},
  };
  // VType names the value's kind when a case fails.
  for (const auto& [value, expected] : cases) EXPECT_EQ(VarToIntDef(value, 9), expected) << value.VType();
}

}  // namespace
