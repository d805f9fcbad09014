// The manager's registry value in a settings folder of the test's own.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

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

}  // namespace
}  // namespace manager
