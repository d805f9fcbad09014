/*
 * Checks where LogDirectory puts logs: KEMU_LOG_DIR first, then XDG_STATE_HOME plus KEMU, then
 * HOME/.local/state/KEMU. The result ends in a slash and the folder is made if missing, and
 * LogFileName puts KEMU and the extension after it.
 */
#include <gtest/gtest.h>

#include "Common/LogLocation.h"
#include "platform/Exception.h"
#include "tests/Common/ScratchFolder.h"

namespace kemu {
namespace {

using test::ScopedEnv;
using test::ScratchFolder;

TEST(LogLocationTest, FolderFromTheEnvironmentMadeWhenMissing) {
  ScratchFolder dir;
  const struct {
    const char* Name;
    std::string LogDir;
    std::string State;
    std::string Expected;
  } cases[] = {
      {"KEMU_LOG_DIR wins", dir.File("own/logs"), dir.File("state"), dir.File("own/logs/")},
      {"KEMU_LOG_DIR with a slash", dir.File("own2/"), "", dir.File("own2/")},
      {"XDG_STATE_HOME", "", dir.File("state"), dir.File("state/KEMU/")},
      {"home", "", "", dir.File("home/.local/state/KEMU/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A null value unsets the variable for this case.
    ScopedEnv logDir("KEMU_LOG_DIR", c.LogDir.empty() ? nullptr : c.LogDir.c_str());
    ScopedEnv state("XDG_STATE_HOME", c.State.empty() ? nullptr : c.State.c_str());
    ScopedEnv home("HOME", dir.File("home").c_str());
    EXPECT_EQ(LogDirectory(), c.Expected);
    EXPECT_TRUE(std::filesystem::is_directory(c.Expected));
    EXPECT_EQ(LogFileName(".log"), c.Expected + "KEMU.log");
  }
}

// A regular file on the path makes folder creation throw instead of returning a path.
TEST(LogLocationTest, AFileInTheWayIsAnError) {
  ScratchFolder dir;
  test::WriteFileBytes(dir.File("file"), "x");
  ScopedEnv logDir("KEMU_LOG_DIR", dir.File("file/logs").c_str());
  EXPECT_THROW(LogDirectory(), platform::Exception);
}

}  // namespace
}  // namespace kemu
