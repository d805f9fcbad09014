// The manager's registry value in a settings folder of the test's own.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "gui/settings/MemorySettingsStore.h"
#include "manager/RegIo.h"

namespace manager {
namespace {

TEST(ManagerRegIo, WordWrapWrittenAsZeroOrOneAndReadBack)
{
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
  TRegIo& Reg = TRegIo::Instance();
  EXPECT_FALSE(Reg.CurrentUserLoad());  // nothing stored yet
  EXPECT_FALSE(Reg.WordWrap());
  Reg.SetWordWrap(true);
  ASSERT_TRUE(Reg.CurrentUserSave());
  {
    QSettings Raw("Tessik Works", "KEMU Manager1");
    EXPECT_EQ(Raw.value("EWW").toString(), "1");
  }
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
TEST(ManagerRegIo, FailuresGoToLastError)
{
  for (bool Damaged : {false, true}) {
    auto Store = std::make_unique<kemu::TMemorySettingsStore>();
    kemu::TMemorySettingsStore& Raw = *Store;
    Raw.WriteInteger("", "EWW", 1);
    TRegIo Reg(std::move(Store));
    Raw.ReadOnly = !Damaged;
    Raw.Damaged = Damaged;
    Reg.SetWordWrap(false);
    EXPECT_FALSE(Reg.CurrentUserSave()) << Damaged;
    EXPECT_FALSE(Reg.LastError().empty()) << Damaged;
    EXPECT_EQ(Reg.CurrentUserLoad(), !Damaged) << Damaged;
    EXPECT_EQ(Reg.WordWrap(), !Damaged) << Damaged;
  }
}

}  // namespace
}  // namespace manager
