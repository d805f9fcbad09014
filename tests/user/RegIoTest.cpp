// The user program's registry values over QSettings, in a configuration
// folder of the test's own ($XDG_CONFIG_HOME and $XDG_CONFIG_DIRS point into
// a temporary folder before the first settings object is made), and the
// failure paths over the in-memory store.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "gui/settings/MemorySettingsStore.h"
#include "gui/settings/QtSettingsStore.h"
#include "platform/TempFile.h"
#include "tests/Common/MsgTestSupport.h"
#include "tests/gui/GuiTestApp.h"
#include "user/settings/RegIo.h"

using namespace kemu;

namespace {

namespace fs = std::filesystem;

// Set up before any test makes a settings object: QSettings reads the
// folders once per process.
class TConfigFolders : public ::testing::Environment {
public:
  // mkdtemp replaces the trailing XXXXXX inside Pattern's own buffer, so Pattern holds the
  // folder's name afterwards. Both XDG variables are set with overwrite on, so values already in
  // the environment do not win.
  void SetUp() override {
    std::string Pattern = platform::TempDirectory() + "/QXLregioXXXXXX";
    if (!::mkdtemp(Pattern.data())) throw std::runtime_error("mkdtemp failed");
    Root = Pattern;
    ::setenv("XDG_CONFIG_HOME", (Root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (Root + "/system").c_str(), 1);
  }
  // Errors while removing the folder are ignored.
  void TearDown() override {
    std::error_code Ignored;
    fs::remove_all(Root, Ignored);
  }
  // This is shared by the fixture's SetUp and by UserFile.
  static inline std::string Root;
};
// Google Test takes ownership of the environment. The variable exists only so that the
// registration runs during static initialisation, before any test.
[[maybe_unused]] ::testing::Environment* const ConfigFolders = ::testing::AddGlobalTestEnvironment(new TConfigFolders);

// This is where QSettings keeps user-scope values for this organisation and application, under
// XDG_CONFIG_HOME.
std::string UserFile() { return TConfigFolders::Root + "/home/Tessik Works/KEMU1.conf"; }

// Each value becomes four bytes, low byte first. For example, 300 becomes 2C 01 00 00, and {10,
// 20, 300, 400} gives 16 bytes.
std::vector<std::uint8_t> Int32s(std::initializer_list<std::int32_t> Values) {
  std::vector<std::uint8_t> Out;
  for (std::int32_t V : Values)
    for (int Shift = 0; Shift < 32; Shift += 8)
      Out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(V) >> Shift));
  return Out;
}

class RegIo : public ::testing::Test {
protected:
  // Both scope folders are emptied, so each test starts as a first start. The window-state test
  // calls this again for each of its cases.
  void SetUp() override {
    std::error_code Ignored;
    fs::remove_all(TConfigFolders::Root + "/home", Ignored);
    fs::remove_all(TConfigFolders::Root + "/system", Ignored);
  }
  // A new program start: a new object over the same files.
  static TRegIo Started() {
    // The user-scope store goes first and the system-scope store, which holds the defaults, goes
    // second.
    return TRegIo(std::make_unique<gui::TQtSettingsStore>(QSettings::UserScope, "Tessik Works", "KEMU1"),
                  std::make_unique<gui::TQtSettingsStore>(QSettings::SystemScope, "Tessik Works", "KEMU1"));
  }
  // This is a second view of the user file. Tests use it to write raw values, or to read what
  // TRegIo stored, without going through TRegIo.
  gui::TQtSettingsStore Store{QSettings::UserScope, "Tessik Works", "KEMU1"};
  test::RecordingSink Sink;
};

// Failed loads leave every argument and property as it was, and loading alone creates no file.
TEST_F(RegIo, FirstStartLoadsNothing) {
  TRegIo Reg = Started();
  TWindowPlacement Form{5, 6, 700, 500, TWindowState::Normal};
  std::vector<std::uint8_t> Columns{1, 2};
  EXPECT_FALSE(Reg.WindowSizeLoad(Form));
  EXPECT_FALSE(Reg.CurrentUserLoad());
  EXPECT_FALSE(Reg.GridColLoad(Columns));
  EXPECT_FALSE(Reg.DefaultLoad());
  EXPECT_EQ(Form.Left, 5);
  EXPECT_EQ(Form.Width, 700);
  EXPECT_EQ(Columns, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(Reg.LeftPanelWidth(), 0);
  EXPECT_EQ(Reg.LoginNameIdx(), 0);
  EXPECT_TRUE(Sink.Messages.empty());
  EXPECT_FALSE(fs::exists(UserFile()));
}

// The saves happen in an inner scope, so the saving object is gone before the file is checked and
// read back by a new one.
TEST_F(RegIo, ValuesComeBackAtTheNextStart) {
  {
    TRegIo Reg = Started();
    EXPECT_TRUE(Reg.WindowSizeSave(TWindowPlacement{10, 20, 300, 400, TWindowState::Normal}));
    Reg.SetLeftPanelWidth(215);
    Reg.SetLoginNameIdx(3);
    EXPECT_TRUE(Reg.CurrentUserSave());
  }
  EXPECT_TRUE(fs::exists(UserFile()));
  EXPECT_EQ(Store.ReadBytes("", "MF"), Int32s({10, 20, 300, 400}));
  EXPECT_EQ(Store.ReadInteger("", "WS"), 0);
  TRegIo Reg = Started();
  TWindowPlacement Form;
  EXPECT_TRUE(Reg.WindowSizeLoad(Form));
  EXPECT_EQ((std::vector<std::int32_t>{Form.Left, Form.Top, Form.Width, Form.Height}),
            (std::vector<std::int32_t>{10, 20, 300, 400}));
  EXPECT_EQ(Form.State, TWindowState::Normal);
  EXPECT_TRUE(Reg.CurrentUserLoad());
  EXPECT_EQ(Reg.LeftPanelWidth(), 215);
  EXPECT_EQ(Reg.LoginNameIdx(), 3);
  EXPECT_TRUE(Sink.Messages.empty());
}

// The width read before the missing LNI is kept, even though the load reports failure. The error
// text names the missing key, and the sink gets no message.
TEST_F(RegIo, PanelWidthWithoutLoginIndex) {
  Store.WriteInteger("", "LPW", 180);
  TRegIo Reg = Started();
  EXPECT_FALSE(Reg.CurrentUserLoad());
  EXPECT_EQ(Reg.LeftPanelWidth(), 180);
  EXPECT_EQ(Reg.LoginNameIdx(), 0);
  EXPECT_NE(Reg.LastError().find("LNI"), std::string::npos) << Reg.LastError();
  EXPECT_TRUE(Sink.Messages.empty());
}

// Closed maximised or minimised, the window keeps its last normal place;
// only maximised is restored.
TEST_F(RegIo, OnlyTheNormalStateWritesThePlace) {
  const struct {
    TWindowState Closed;
    std::int32_t WS;
    TWindowState Restored;
  } Cases[] = {{TWindowState::Maximized, 2, TWindowState::Maximized},
               {TWindowState::Minimized, 1, TWindowState::Normal}};
  for (const auto& Case : Cases) {
    // The files are cleared for each case, because the loop runs inside a single test.
    SetUp();
    TRegIo Reg = Started();
    ASSERT_TRUE(Reg.WindowSizeSave(TWindowPlacement{10, 20, 300, 400, TWindowState::Normal}));
    // The non-normal save changes only WS; MF keeps the normal place from the first save.
    ASSERT_TRUE(Reg.WindowSizeSave(TWindowPlacement{0, 0, 1920, 1080, Case.Closed}));
    EXPECT_EQ(Store.ReadBytes("", "MF"), Int32s({10, 20, 300, 400}));
    EXPECT_EQ(Store.ReadInteger("", "WS"), Case.WS);
    TWindowPlacement Form;
    EXPECT_TRUE(Started().WindowSizeLoad(Form));
    EXPECT_EQ(Form.Left, 10);
    EXPECT_EQ(Form.Height, 400);
    EXPECT_EQ(Form.State, Case.Restored);
  }
}

TEST_F(RegIo, APlaceOfTheWrongSizeIsNotApplied) {
  // Only the 16 bytes of four 32-bit values are accepted: 15 and 17 fail just like 0 and 32.
  for (std::size_t Size : {0u, 4u, 15u, 17u, 32u}) {
    Store.WriteBytes("", "MF", std::vector<std::uint8_t>(Size, 0x11));
    Store.WriteInteger("", "WS", 2);
    TWindowPlacement Form{1, 2, 3, 4, TWindowState::Normal};
    EXPECT_FALSE(Started().WindowSizeLoad(Form)) << Size;
    EXPECT_EQ((std::vector<std::int32_t>{Form.Left, Form.Top, Form.Width, Form.Height}),
              (std::vector<std::int32_t>{1, 2, 3, 4}))
        << Size;
    // The state from WS is still applied, even though the place is rejected.
    EXPECT_EQ(Form.State, TWindowState::Maximized) << Size;
  }
  EXPECT_TRUE(Sink.Messages.empty());
}

// MF is written but WS is not. The place is applied and the load counts as done, while the missing
// state is reported to the sink with the message's prefix.
TEST_F(RegIo, AMissingStateIsReportedAfterThePlaceWasApplied) {
  Store.WriteBytes("", "MF", Int32s({7, 8, 9, 10}));
  TWindowPlacement Form;
  EXPECT_TRUE(Started().WindowSizeLoad(Form));
  EXPECT_EQ(Form.Left, 7);
  ASSERT_EQ(Sink.Messages.size(), 1u);
  EXPECT_EQ(Sink.Messages[0].Id, TMsgId(0x06000000));
  EXPECT_EQ(Sink.Messages[0].Text.rfind("Window position and size load failed: ", 0), 0u) << Sink.Messages[0].Text;
}

TEST_F(RegIo, ATextWhereANumberBelongsFailsTheLoad) {
  // These are bytes where integers belong. The width stays 0, so nothing of a failed parse is
  // applied.
  Store.WriteBytes("", "LPW", {'w', 'i', 'd', 'e'});
  Store.WriteBytes("", "LNI", {'1'});
  TRegIo Reg = Started();
  EXPECT_FALSE(Reg.CurrentUserLoad());
  EXPECT_FALSE(Reg.LastError().empty());
  EXPECT_EQ(Reg.LeftPanelWidth(), 0);
}

TEST_F(RegIo, GridColumnsAreReadUpTo4096Bytes) {
  TRegIo Reg = Started();
  std::vector<std::uint8_t> Long(5000);
  // The values come from i * 7 cut to a byte, so cutting at 4096 shows in the content, not only in
  // the length.
  for (std::size_t i = 0; i < Long.size(); ++i) Long[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(Reg.GridColSave(Long));
  std::vector<std::uint8_t> Columns;
  EXPECT_TRUE(Reg.GridColLoad(Columns));
  EXPECT_EQ(Columns, std::vector<std::uint8_t>(Long.begin(), Long.begin() + 4096));
  // An empty column list saves, but loading it back counts as failure.
  ASSERT_TRUE(Reg.GridColSave({}));
  EXPECT_FALSE(Reg.GridColLoad(Columns));
}

TEST_F(RegIo, DefaultUserSettingsInTheMachineScope) {
  TRegIo Reg = Started();
  // The first default load fails, because the system scope is empty. It succeeds once a WS value
  // has been written there through a separate store.
  EXPECT_FALSE(Reg.DefaultLoad());
  EXPECT_TRUE(Reg.DefaultAvailable());
  EXPECT_TRUE(Reg.DefaultSave());
  gui::TQtSettingsStore System(QSettings::SystemScope, "Tessik Works", "KEMU1");
  System.WriteInteger("", "WS", 0);
  EXPECT_TRUE(Reg.DefaultLoad());
  EXPECT_TRUE(Reg.LastError().empty());
}

// A store that refuses or cannot be parsed: no routine raises, each answers
// False and reports where its routine reports.
TEST_F(RegIo, FailingStoresAreReportedNotRaised) {
  auto User = std::make_unique<gui::TMemorySettingsStore>();
  auto Default = std::make_unique<gui::TMemorySettingsStore>();
  // References are taken before ownership moves into Reg, so the test can switch ReadOnly and
  // Damaged afterwards.
  gui::TMemorySettingsStore& U = *User;
  gui::TMemorySettingsStore& D = *Default;
  TRegIo Reg(std::move(User), std::move(Default));
  U.WriteInteger("", "WS", 0);
  TWindowPlacement Form;
  std::vector<std::uint8_t> Columns;

  U.ReadOnly = D.ReadOnly = true;
  EXPECT_FALSE(Reg.WindowSizeSave(Form));
  EXPECT_FALSE(Reg.CurrentUserSave());
  EXPECT_FALSE(Reg.GridColSave({1}));
  EXPECT_FALSE(Reg.DefaultAvailable());
  EXPECT_FALSE(Reg.DefaultSave());
  // LastError holds only the last failure, the one from DefaultSave, and failed saves send nothing
  // to the sink.
  EXPECT_EQ(Reg.LastError(), "No permission to write in the default registry file!");
  EXPECT_TRUE(Sink.Messages.empty());

  U.ReadOnly = false;
  U.Damaged = true;
  EXPECT_FALSE(Reg.WindowSizeLoad(Form));
  EXPECT_FALSE(Reg.GridColLoad(Columns));
  ASSERT_EQ(Sink.Messages.size(), 2u);
  EXPECT_EQ(Sink.Messages[0].Text, "Window position and size load failed: The settings cannot be parsed");
  EXPECT_EQ(Sink.Messages[1].Text, "Grid column load failed: The settings cannot be parsed");
  // Unlike the window and grid loads, this load reports nothing to the sink; its failure shows
  // only in LastError.
  EXPECT_FALSE(Reg.CurrentUserLoad());
  EXPECT_EQ(Reg.LastError(), "The settings cannot be parsed");
}

// Qt's INI reader takes what it can of a damaged file: nothing of it is
// applied, and nothing raises.
TEST_F(RegIo, ADamagedFileAppliesNothing) {
  fs::create_directories(TConfigFolders::Root + "/home/Tessik Works");
  // The file is written as malformed INI, before the object that reads it is created.
  std::ofstream(UserFile(), std::ios::binary) << "[General\nMF=@ByteArray(\n\x01\x02\xff\n=\nLPW=wide\n";
  TRegIo Reg = Started();
  TWindowPlacement Form{1, 2, 3, 4, TWindowState::Normal};
  EXPECT_FALSE(Reg.WindowSizeLoad(Form));
  EXPECT_EQ(Form.Left, 1);
  EXPECT_FALSE(Reg.CurrentUserLoad());
  EXPECT_EQ(Reg.LeftPanelWidth(), 0);
}

TEST_F(RegIo, AQtWindowClosedMaximisedReopensMaximisedOverItsNormalPlace) {
  // A GUI application must exist before any widget is made.
  test::GuiTestApp();
  {
    QWidget Window;
    Window.setGeometry(40, 50, 320, 240);
    Window.show();
    ASSERT_TRUE(Started().WindowSizeSave(Window));
    Window.showMaximized();
    // Each save goes through its own new object, as separate program runs would.
    ASSERT_TRUE(Started().WindowSizeSave(Window));
  }
  EXPECT_EQ(Store.ReadInteger("", "WS"), 2);
  QWidget Window;
  EXPECT_TRUE(Started().WindowSizeLoad(Window));
  EXPECT_TRUE(Window.windowState() & Qt::WindowMaximized);
  // The restored normal geometry keeps the size saved while the window was normal.
  EXPECT_EQ(Window.normalGeometry().size(), QSize(320, 240));
}

}  // namespace

namespace {

using Place = std::vector<std::int32_t>;

TEST_F(RegIo, AWindowTakesAStoredPlaceOnlyAsFarAsTheScreenAllows) {
  // Room is the primary screen's usable area, not counting panels and docks.
  const QRect Room = QGuiApplication::primaryScreen()->availableGeometry();
  constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
  // The two stored places are a size as large as the type allows and a position far off any
  // screen. Each must end up inside Room.
  for (const Place& Stored : {Place{0, 0, Max, Max}, Place{-90000, 90000, 300, 200}}) {
    Store.WriteBytes("", "MF", Int32s({Stored[0], Stored[1], Stored[2], Stored[3]}));
    Store.WriteInteger("", "WS", 0);
    QWidget Window;
    EXPECT_TRUE(Started().WindowSizeLoad(Window));
    EXPECT_TRUE(Room.contains(Window.geometry())) << Stored[0];
    EXPECT_LE(Window.width(), Room.width());
  }
}

}  // namespace
