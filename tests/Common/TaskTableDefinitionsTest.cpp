// The task tables' definitions that the manager gives its repair: the nine
// are kept whatever becomes of the scratch file they were read from, which
// goes where it can; where they cannot be made at all, why is said.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "Common/TaskSchema.h"
#include "Common/TaskTableDefinitions.h"
#include "platform/CaseMap.h"
#include "tests/support/FaultyFileSystem.h"

namespace {

using platform::test::FaultyFileSystem;

// The file system that records the first file each made opens: the scratch file.
struct ScratchWatch {
  explicit ScratchWatch(FaultyFileSystem& Files) {
    Files.OnOpen([this](const std::string& Name) {
      if (Scratch.empty()) Scratch = Name;
    });
  }
  std::string Scratch;
};

std::set<std::string> NineTablesUpper() {
  std::set<std::string> Names;
  for (const std::string& Name : kemu::TaskTableNames()) Names.insert(platform::UpperCaseAscii(Name));
  return Names;
}

// The names given, each with fields and indexes read.
std::set<std::string> NamesGiven(const qxl::TQXLGivenDefinitions& Given) {
  std::set<std::string> Names;
  for (const auto& [Name, Definition] : Given) {
    EXPECT_TRUE(Definition.Fields && Definition.Fields->Count() > 0) << Name;
    EXPECT_TRUE(Definition.Indexes && Definition.Indexes->Count() > 0) << Name;
    Names.insert(Name);
  }
  return Names;
}

TEST(TaskTableDefinitions, TheNineAreKeptWhetherOrNotTheScratchFileCanBeDeleted) {
  for (const bool DeleteFails : {false, true}) {
    SCOPED_TRACE(DeleteFails ? "the scratch file cannot be deleted" : "it can");
    FaultyFileSystem Files;
    ScratchWatch Watch(Files);
    // Every delete, rename and replace from now on fails as a held file's would.
    if (DeleteFails) Files.FailNextNameChange(EBUSY, 1000);
    EXPECT_EQ(NamesGiven(kemu::TaskTableDefinitions(Files)), NineTablesUpper());
    ASSERT_FALSE(Watch.Scratch.empty());
    // Deleted where it could be; left to the temporary folder where not.
    EXPECT_EQ(platform::RealFileSystem().Exists(Watch.Scratch), DeleteFails);
    if (DeleteFails) platform::RealFileSystem().Delete(Watch.Scratch);
  }
}

TEST(TaskTableDefinitions, DefinitionsThatCannotBeMadeSayWhyAndLeaveNoScratchFile) {
  FaultyFileSystem Files;
  ScratchWatch Watch(Files);
  // A full disk: every write fails.
  Files.FailWrite(1, ENOSPC, -1);
  const kemu::TTaskTableDefinitions Made = kemu::MakeTaskTableDefinitions(Files);
  EXPECT_TRUE(Made.Given.empty());
  EXPECT_NE(Made.Failure, "");
  ASSERT_FALSE(Watch.Scratch.empty());
  EXPECT_FALSE(platform::RealFileSystem().Exists(Watch.Scratch));
}

}  // namespace
