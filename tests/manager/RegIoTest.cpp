// The manager's registry value in a settings folder of the test's own.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <QWidget>

#include "gui/settings/MemorySettingsStore.h"
#include "manager/RegIo.h"
#include "tests/manager/ManagerRecorders.h"

namespace manager {
namespace {

TEST(ManagerRegIo, WordWrapWrittenAsZeroOrOneAndReadBack) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // Native-format user settings are pointed into the temporary folder, so the test writes no real
  // settings; the existence check at the end confirms the file landed there.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
  TRegIo& Reg = TRegIo::Instance();
  EXPECT_FALSE(Reg.CurrentUserLoad());  // nothing stored yet
  EXPECT_FALSE(Reg.WordWrap());
  Reg.SetWordWrap(true);
  ASSERT_TRUE(Reg.CurrentUserSave());
  {
    // The value is read back with QSettings directly; toString giving "1" shows it is stored as a
    // number, not as true.
    QSettings Raw("Tessik Works", "KEMU Manager1");
    EXPECT_EQ(Raw.value("EWW").toString(), "1");
  }
  // Releasing the instance makes the next Instance read from storage instead of returning the
  // value held in memory.
  TRegIo::InstanceRelease();
  EXPECT_TRUE(TRegIo::Instance().CurrentUserLoad());
  EXPECT_TRUE(TRegIo::Instance().WordWrap());
  TRegIo::Instance().SetWordWrap(false);
  ASSERT_TRUE(TRegIo::Instance().CurrentUserSave());
  TRegIo::InstanceRelease();
  EXPECT_TRUE(TRegIo::Instance().CurrentUserLoad());
  EXPECT_FALSE(TRegIo::Instance().WordWrap());
  EXPECT_TRUE(QFile::exists(Dir.path() + "/Tessik Works/KEMU Manager1.conf"));
  TRegIo::InstanceRelease();
}

// A store that refuses or cannot be read never raises out: false, the
// reason in LastError, the value as it was.
TEST(ManagerRegIo, FailuresGoToLastError) {
  // With Damaged false the store is read-only, so the save fails but the load still returns the
  // stored 1 and WordWrap becomes true; with Damaged true the load fails too and WordWrap stays at
  // the false set below.
  for (bool Damaged : {false, true}) {
    auto Store = std::make_unique<gui::TMemorySettingsStore>();
    // The reference is taken before the store moves into Reg, so the test can still change the
    // store Reg owns.
    gui::TMemorySettingsStore& Raw = *Store;
    // The value is written before the failure flags are set, so this write succeeds.
    Raw.WriteInteger("", "EWW", 1);
    TRegIo Reg(std::move(Store), std::make_unique<gui::TMemorySettingsStore>());
    Raw.ReadOnly = !Damaged;
    Raw.Damaged = Damaged;
    Reg.SetWordWrap(false);
    EXPECT_FALSE(Reg.CurrentUserSave()) << Damaged;
    EXPECT_FALSE(Reg.LastError().empty()) << Damaged;
    EXPECT_EQ(Reg.CurrentUserLoad(), !Damaged) << Damaged;
    EXPECT_EQ(Reg.WordWrap(), !Damaged) << Damaged;
  }
}

struct TStores {
  TStores() {
    auto UserStore = std::make_unique<gui::TMemorySettingsStore>();
    auto DefaultStore = std::make_unique<gui::TMemorySettingsStore>();
    // The raw pointers are taken before ownership moves to Reg, and they stay valid only as long
    // as Reg lives.
    User = UserStore.get();
    Default = DefaultStore.get();
    Reg = std::make_unique<TRegIo>(std::move(UserStore), std::move(DefaultStore));
  }
  gui::TMemorySettingsStore* User;
  gui::TMemorySettingsStore* Default;
  std::unique_ptr<TRegIo> Reg;
};

// The window routines nothing calls: the place is written only in the
// normal state, read only at its full 16 bytes, and a missing state is
// reported at Error after the place was taken.
TEST(ManagerRegIo, WindowPlaceAndState) {
  testing::TRecordingLog Log;
  TStores S;
  TWindowPlacement Form{1, 2, 3, 4, TWindowState::Normal};
  EXPECT_FALSE(S.Reg->WindowSizeLoad(Form));  // nothing stored yet
  EXPECT_EQ(Form, (TWindowPlacement{1, 2, 3, 4, TWindowState::Normal}));

  ASSERT_TRUE(S.Reg->WindowSizeSave(TWindowPlacement{10, -20, 300, 400, TWindowState::Normal}));
  // MF holds four little-endian 32-bit integers: 10; -20 as EC FF FF FF; 300 as 0x12C, stored 2C
  // 01; 400 as 0x190, stored 90 01.
  EXPECT_EQ(S.User->ReadBytes("", "MF"),
            (gui::TSettingsStore::TBytes{10, 0, 0, 0, 0xEC, 0xFF, 0xFF, 0xFF, 0x2C, 1, 0, 0, 0x90, 1, 0, 0}));
  // A maximized save writes only WS = 2; the place saved in the normal state is kept, and the load
  // below returns it.
  ASSERT_TRUE(S.Reg->WindowSizeSave(TWindowPlacement{0, 0, 1920, 1080, TWindowState::Maximized}));
  EXPECT_EQ(S.User->ReadInteger("", "WS"), 2);
  EXPECT_TRUE(S.Reg->WindowSizeLoad(Form));
  EXPECT_EQ(Form, (TWindowPlacement{10, -20, 300, 400, TWindowState::Maximized}));
  // Minimised comes back in the normal state.
  ASSERT_TRUE(S.Reg->WindowSizeSave(TWindowPlacement{0, 0, 0, 0, TWindowState::Minimized}));
  EXPECT_TRUE(S.Reg->WindowSizeLoad(Form));
  EXPECT_EQ(Form, (TWindowPlacement{10, -20, 300, 400, TWindowState::Normal}));
  EXPECT_TRUE(Log.Lines.empty());

  // Sizes on either side of 16 are rejected without logging and leave the placement untouched.
  for (std::size_t Size : {0u, 15u, 17u}) {
    S.User->WriteBytes("", "MF", gui::TSettingsStore::TBytes(Size, 7));
    TWindowPlacement Kept{1, 2, 3, 4, TWindowState::Normal};
    EXPECT_FALSE(S.Reg->WindowSizeLoad(Kept)) << Size;
    EXPECT_EQ(Kept, (TWindowPlacement{1, 2, 3, 4, TWindowState::Normal})) << Size;
  }

  TStores Partial;
  // The 16 zero bytes make MF valid but no WS is stored, so the load succeeds with a zero place in
  // the normal state and logs exactly one error.
  Partial.User->WriteBytes("", "MF", gui::TSettingsStore::TBytes(16, 0));
  EXPECT_TRUE(Partial.Reg->WindowSizeLoad(Form));
  EXPECT_EQ(Form, (TWindowPlacement{0, 0, 0, 0, TWindowState::Normal}));
  ASSERT_EQ(Log.Lines.size(), 1u);
  EXPECT_EQ(Log.Lines[0].rfind("error Window position and size load failed: ", 0), 0u) << Log.Lines[0];

  // A store that refuses or cannot be read: false, reported, nothing raised.
  Partial.User->ReadOnly = true;
  EXPECT_FALSE(Partial.Reg->WindowSizeSave(Form));
  Partial.User->ReadOnly = false;
  Partial.User->Damaged = true;
  EXPECT_FALSE(Partial.Reg->WindowSizeSave(Form));
  EXPECT_FALSE(Partial.Reg->WindowSizeLoad(Form));
  // Of the three failing calls above, exactly one adds a log line.
  EXPECT_EQ(Log.Lines.size(), 2u);
}

TEST(ManagerRegIo, WindowPlaceOfAWidgetComesBack) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
  {
    QWidget Window;
    Window.move(40, 50);
    Window.resize(320, 240);
    // The widget is saved and destroyed, and the instance is released, so the new widget gets its
    // place only from storage.
    ASSERT_TRUE(TRegIo::Instance().WindowSizeSave(Window));
  }
  TRegIo::InstanceRelease();
  QWidget Window;
  EXPECT_TRUE(TRegIo::Instance().WindowSizeLoad(Window));
  EXPECT_EQ(Window.pos(), QPoint(40, 50));
  EXPECT_EQ(Window.size(), QSize(320, 240));
  EXPECT_FALSE(Window.isMaximized());
  QSettings Raw("Tessik Works", "KEMU Manager1");
  // A normal window stores WS as 0 and MF as 16 bytes.
  EXPECT_EQ(Raw.value("WS").toInt(), 0);
  EXPECT_EQ(Raw.value("MF").toByteArray().size(), 16);
  TRegIo::InstanceRelease();
}

// The default user's settings are the machine's scope of the manager's key.
TEST(ManagerRegIo, DefaultUserSettingsInTheMachineScope) {
  QTemporaryDir User, Machine;
  ASSERT_TRUE(User.isValid() && Machine.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, User.path());
  QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, Machine.path());
  TRegIo& Reg = TRegIo::Instance();
  // Nothing is stored in the machine scope yet, so the load fails, while the writable folder lets
  // the save succeed.
  EXPECT_FALSE(Reg.DefaultLoad());
  EXPECT_TRUE(Reg.DefaultAvailable());
  EXPECT_TRUE(Reg.DefaultSave());
  {
    QSettings Raw(QSettings::SystemScope, "Tessik Works", "KEMU Manager1");
    // The value is written straight into the machine scope, where DefaultLoad must then find it.
    Raw.setValue("EWW", 1);
  }
  EXPECT_TRUE(Reg.DefaultLoad());
  EXPECT_TRUE(QFile::exists(Machine.path() + "/Tessik Works/KEMU Manager1.conf"));
  TRegIo::InstanceRelease();

  TStores S;
  // A read-only default store is reported as unavailable, and the save fails with the permission
  // message.
  S.Default->ReadOnly = true;
  EXPECT_FALSE(S.Reg->DefaultAvailable());
  EXPECT_FALSE(S.Reg->DefaultSave());
  EXPECT_EQ(S.Reg->LastError(), "No permission to write in the default registry file!");
  S.Default->Damaged = true;
  EXPECT_FALSE(S.Reg->DefaultLoad());
  // A damaged store makes the load fail and replaces the permission message with another reason.
  EXPECT_NE(S.Reg->LastError(), "No permission to write in the default registry file!");
}

}  // namespace
}  // namespace manager
