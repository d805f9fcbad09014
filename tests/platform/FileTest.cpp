/*
 * Tests the File class and the file helpers on POSIX: positioned reads and writes, sizes, EOSError
 * codes taken from errno, and Windows-style share modes between handles in one process and across
 * processes. Other tests cover refusing to delete, rename or replace a file in use,
 * ReplaceFileKeeping, temporary names, and files that are not regular. ScratchPath gives each test
 * an existing, empty file in the temporary folder. RunInChild runs a lambda in another process and
 * returns its int result, so the same rules are checked across processes.
 */
#include <sys/mman.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "FileTestSupport.h"

using namespace platform;
using platform::test::OpenShared;
using platform::test::RunInChild;
using platform::test::ScratchPath;

namespace {

// The handle lives only inside this call. The result is 0 when the open succeeds and otherwise the
// EOSError code, such as ErrorSharingViolation.
int OpenError(const std::string& path, AccessMode access, ShareMode share) {
  try {
    File f;
    f.Open(path, access, share);
    return 0;
  } catch (const EOSError& e) {
    return e.ErrorCode;
  }
}

// This reads through std::ifstream rather than File, so share modes do not bind it. The in-use
// test reads with it while an exclusive handle is open.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(File, ReadsAndWritesAtPositions) {
  ScratchPath path;
  File f;
  f.Create(path);
  EXPECT_EQ(f.Size(), 0);
  f.WriteAt("hello", 5, 0);
  // Writing at offset 100 extends the file past a hole, giving a size of 100 + 5 = 105.
  f.WriteAt("world", 5, 100);
  EXPECT_EQ(f.Size(), 105);
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  // Only 5 bytes remain from offset 100, and the rest of the buffer keeps its '#' fill.
  EXPECT_EQ(f.ReadAt(buf, 8, 100), 5u);  // short only at the end of the file
  EXPECT_EQ(std::string(buf, 8), "world###");
  // A read past the end returns 0 rather than throwing.
  EXPECT_EQ(f.ReadAt(buf, 8, 4096), 0u);
  EXPECT_EQ(f.ReadAt(buf, 3, 5), 3u);
  EXPECT_EQ(std::string(buf, 3), std::string(3, '\0'));  // the hole reads as zeros
  f.SetSize(3);
  EXPECT_EQ(f.Size(), 3);
  f.Flush();
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(Contents(path), "hel");
  // A closed File has no size to report and throws.
  EXPECT_THROW(f.Size(), EOSError);
}

TEST(File, ErrorsCarryTheirCode) {
  ScratchPath path;
  File f;
  try {
    f.Open(path.str() + ".missing", AccessMode::ReadWrite, ShareMode::DenyNone);
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, ENOENT);
    // The message names the path that failed.
    EXPECT_NE(e.Message.find(".missing"), std::string::npos);
  }
  f.Open(path, AccessMode::ReadOnly, ShareMode::DenyNone);
  try {
    f.WriteAt("x", 1, 0);
    FAIL();
  } catch (const EOSError& e) {
    // The write fails with EBADF on a read-only handle.
    EXPECT_EQ(e.ErrorCode, EBADF);
  }
  EXPECT_THROW(f.SetSize(0), EOSError);
  char c;
  // A negative offset is refused with an exception.
  EXPECT_THROW(f.ReadAt(&c, 1, -1), EOSError);
  EXPECT_THROW(f.Open(path, AccessMode::ReadOnly, ShareMode::DenyNone), EOSError);  // already open
}

TEST(File, ShortWriteIsRepeatedOrReported) {
  ScratchPath path;
  // The file size limit makes the kernel write part of the buffer, then refuse.
  int code = RunInChild([&] {
    // With SIGXFSZ ignored, the over-limit write returns an error instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    // The limit is changed only inside the child, so the test process keeps its own limit.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    File f;
    f.Create(path);
    char buf[4096];
    std::memset(buf, 'a', sizeof buf);
    try {
      f.WriteAt(buf, sizeof buf, 0);
      return 2;  // a write that did not happen reported as done
    } catch (const EOSError& e) {
      // The 4096-byte write stores 1000 bytes, and the repeated write of the rest hits EFBIG.
      // Success means that error was thrown and the first 1000 bytes stayed.
      return e.ErrorCode == EFBIG && f.Size() == 1000 ? 0 : 3;
    }
  });
  EXPECT_EQ(code, 0);
}

// Each row: the first handle's modes, the second's, and whether the second
// open is admitted (the Windows rules: every handle reads; a handle is admitted
// when it admits the others' access and they admit its own).
TEST(File, ShareModes) {
  using A = AccessMode;
  using S = ShareMode;
  struct Case {
    A firstAccess;
    S firstShare;
    A secondAccess;
    S secondShare;
    bool admitted;
  } cases[] = {
      {A::ReadWrite, S::DenyNone, A::ReadWrite, S::DenyNone, true},
      {A::ReadOnly, S::DenyNone, A::ReadOnly, S::Exclusive, false},
      {A::ReadWrite, S::Exclusive, A::ReadOnly, S::DenyNone, false},
      {A::ReadOnly, S::Exclusive, A::ReadOnly, S::DenyNone, false},
      {A::ReadOnly, S::DenyWrite, A::ReadOnly, S::DenyNone, true},
      {A::ReadOnly, S::DenyWrite, A::ReadWrite, S::DenyNone, false},
      {A::ReadOnly, S::DenyWrite, A::ReadOnly, S::DenyWrite, true},
      {A::ReadWrite, S::DenyNone, A::ReadOnly, S::DenyWrite, false},
      {A::ReadOnly, S::DenyNone, A::ReadOnly, S::DenyWrite, true},
      {A::ReadWrite, S::DenyWrite, A::ReadOnly, S::DenyNone, true},
      {A::ReadWrite, S::DenyWrite, A::ReadOnly, S::DenyWrite, false},
  };
  ScratchPath path;
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    File first;
    first.Open(path, c.firstAccess, c.firstShare);
    // In the same process, a refused open reports ErrorSharingViolation.
    EXPECT_EQ(OpenError(path, c.secondAccess, c.secondShare), c.admitted ? 0 : ErrorSharingViolation);
    // Another process sees the same.
    int child = RunInChild([&] { return OpenError(path, c.secondAccess, c.secondShare) ? 1 : 0; });
    EXPECT_EQ(child, c.admitted ? 0 : 1);
  }
  // Once the others are closed, an exclusive open is admitted.
  EXPECT_EQ(OpenError(path, A::ReadWrite, S::Exclusive), 0);
}

// Every pair of modes against the Windows rule itself: a share mode admits
// the access of others (Exclusive none, DenyWrite reading, DenyNone all).
TEST(File, ShareModesFollowTheRuleForEveryPair) {
  // DenyNone admits any access, DenyWrite only ReadOnly, and Exclusive nothing.
  const auto admits = [](ShareMode share, AccessMode access) {
    return share == ShareMode::DenyNone || (share == ShareMode::DenyWrite && access == AccessMode::ReadOnly);
  };
  ScratchPath path;
  for (AccessMode a1 : {AccessMode::ReadOnly, AccessMode::ReadWrite})
    for (ShareMode s1 : {ShareMode::Exclusive, ShareMode::DenyWrite, ShareMode::DenyNone})
      for (AccessMode a2 : {AccessMode::ReadOnly, AccessMode::ReadWrite})
        for (ShareMode s2 : {ShareMode::Exclusive, ShareMode::DenyWrite, ShareMode::DenyNone}) {
          SCOPED_TRACE(testing::Message() << int(a1) << int(s1) << " then " << int(a2) << int(s2));
          // The first handle lasts one iteration, so each pair starts with no other handle open.
          File first;
          first.Open(path, a1, s1);
          // Both handles must admit each other. For example, ReadOnly/DenyWrite followed by
          // ReadWrite/DenyNone fails because DenyWrite refuses the writer.
          const bool admitted = admits(s1, a2) && admits(s2, a1);
          EXPECT_EQ(OpenError(path, a2, s2), admitted ? 0 : ErrorSharingViolation);
        }
}

TEST(File, FileInUseIsNeverDeletedRenamedOrReplaced) {
  ScratchPath path;
  std::string renamed = path.str() + ".renamed";
  {
    File f;
    f.Create(path);
    f.WriteAt("data", 4, 0);
    f.Close();
  }
  for (ShareMode share : {ShareMode::DenyNone, ShareMode::DenyWrite, ShareMode::Exclusive}) {
    File f;
    f.Open(path, AccessMode::ReadOnly, share);
    // Even DenyNone protects the name: an in-use delete or rename returns false rather than
    // throwing.
    EXPECT_FALSE(DeleteFile(path));
    EXPECT_FALSE(RenameFile(path, renamed));
    File g;
    try {
      // Create over a file in use throws ErrorSharingViolation instead of emptying it.
      g.Create(path, ShareMode::DenyNone);
      ADD_FAILURE() << "created over a file in use";
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode, ErrorSharingViolation);
    }
    // Nor from another process.
    EXPECT_EQ(RunInChild([&] { return DeleteFile(path) || RenameFile(path, renamed) ? 1 : 0; }), 0);
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(FileExists(renamed));
    EXPECT_EQ(Contents(path), "data");
  }
  // Once the last handle has closed, rename and delete succeed.
  ASSERT_TRUE(RenameFile(path, renamed));
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(Contents(renamed), "data");
  ASSERT_TRUE(DeleteFile(renamed));
  EXPECT_FALSE(FileExists(renamed));
}

// The file replaced stays under a second name, made in the same step: never
// while a handle has it open, nor when it no longer holds what was expected,
// nor over an existing name.
TEST(File, AReplacementThatKeepsTheOldFileChangesAllOrNothing) {
  ScratchPath existing, fresh, kept;
  ::unlink(kept.str().c_str());
  const auto Write = [](const std::string& path, const char* text) {
    File f;
    f.Create(path);
    f.WriteAt(text, std::strlen(text), 0);
  };
  Write(existing, "old!");
  Write(fresh, "new");
  // expected matches the first bytes of "old!", and stale does not.
  const std::vector<std::uint8_t> expected{'o', 'l'}, stale{'n', 'o'};
  {
    File open;
    open.Open(existing, AccessMode::ReadOnly, ShareMode::DenyNone);
    EXPECT_EQ(ReplaceFileKeeping(fresh, existing, kept, 0, expected), KeptReplace::InUse);
  }
  // Stale content gets the same InUse answer, and no kept file is made.
  EXPECT_EQ(ReplaceFileKeeping(fresh, existing, kept, 0, stale), KeptReplace::InUse);
  EXPECT_FALSE(FileExists(kept));
  Write(kept, "taken");
  try {
    // An existing kept name throws EEXIST, and the three files stay as they were.
    ReplaceFileKeeping(fresh, existing, kept, 0, expected);
    ADD_FAILURE() << "kept over an existing file";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, EEXIST);
  }
  EXPECT_EQ(Contents(existing), "old!");
  EXPECT_EQ(Contents(fresh), "new");
  EXPECT_EQ(Contents(kept), "taken");
  ASSERT_TRUE(DeleteFile(kept));
  // In one step existing gets the new content, kept holds the old content and fresh is gone.
  ASSERT_EQ(ReplaceFileKeeping(fresh, existing, kept, 0, expected), KeptReplace::Replaced);
  EXPECT_EQ(Contents(existing), "new");
  EXPECT_EQ(Contents(kept), "old!");
  EXPECT_FALSE(FileExists(fresh));
}

TEST(File, DeleteAndRenameReportOtherFailures) {
  ScratchPath path, other;
  try {
    // A missing file throws ENOENT, unlike a file in use, which only returns false.
    DeleteFile(path.str() + ".missing");
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, ENOENT);
  }
  try {
    // other is an existing scratch file, so the rename is refused with EEXIST.
    RenameFile(path, other);  // never replaces an existing file
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, EEXIST);
  }
  EXPECT_TRUE(FileExists(path));
  EXPECT_FALSE(FileExists(TempDirectory()));  // a directory is not a file
}

TEST(File, CreateEmptiesAFileNobodyHasOpen) {
  ScratchPath path;
  {
    std::ofstream(path.str()) << "old content";
  }
  File f;
  f.Create(path);
  EXPECT_EQ(f.Size(), 0);
  // Create's handle refuses other opens while it is held.
  EXPECT_EQ(OpenError(path, AccessMode::ReadOnly, ShareMode::DenyNone), ErrorSharingViolation);
}

TEST(TempFile, NewNamesInTheTemporaryFolder) {
  ScratchPath first, second;
  for (const std::string& name : {first.str(), second.str()}) {
    EXPECT_EQ(name.rfind(TempDirectory() + "/QXL", 0), 0u) << name;
    EXPECT_EQ(name.size(), TempDirectory().size() + 10) << name;  // "/QXL" and six characters
    EXPECT_TRUE(FileExists(name));
    EXPECT_EQ(Contents(name), "");
  }
  EXPECT_NE(first.str(), second.str());
}

TEST(TempFile, FollowsTmpdir) {
  char dir[] = "/tmp/qxltmpdirXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const char* old = getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", (std::string(dir) + "/").c_str(), 1);
  // A trailing slash in TMPDIR is dropped from the result.
  EXPECT_EQ(TempDirectory(), dir);
  std::string name = TempFileName();
  EXPECT_EQ(name.rfind(std::string(dir) + "/QXL", 0), 0u) << name;
  EXPECT_TRUE(FileExists(name));
  unlink(name.c_str());
  // TMPDIR is restored, or removed again, so that later tests see the original setting.
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  rmdir(dir);
}

TEST(File, OnlyRegularFilesOpenAndNothingWaits) {
  ScratchPath path;
  const std::string fifo = path.str() + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (AccessMode access : {AccessMode::ReadOnly, AccessMode::ReadWrite}) {
    // A FIFO is refused with EINVAL.
    EXPECT_EQ(OpenError(fifo, access, ShareMode::DenyNone), EINVAL);  // at once: no writer is awaited
  }
  File f;
  try {
    f.Create(fifo);
    ADD_FAILURE();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, EINVAL);
  }
  // A directory is refused with EISDIR.
  EXPECT_EQ(OpenError(TempDirectory(), AccessMode::ReadOnly, ShareMode::DenyNone), EISDIR);
  // DeleteFile removes the FIFO even though it could not be opened.
  EXPECT_TRUE(DeleteFile(fifo));
  EXPECT_NE(access(fifo.c_str(), F_OK), 0);
  // A regular file opened after a refused one works normally.
  f.Open(path, AccessMode::ReadWrite, ShareMode::DenyNone);
  f.WriteAt("x", 1, 0);
  EXPECT_EQ(f.Size(), 1);
}

TEST(File, UnreadableFileCanStillBeDeletedAndRenamed) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  ScratchPath path;
  const std::string renamed = path.str() + ".renamed";
  ASSERT_EQ(chmod(path.str().c_str(), 0), 0);
  // chmod 0 makes the open fail with EACCES, yet rename and delete are not refused.
  EXPECT_EQ(OpenError(path, AccessMode::ReadOnly, ShareMode::DenyNone), EACCES);
  EXPECT_TRUE(RenameFile(path, renamed));
  EXPECT_TRUE(DeleteFile(renamed));
  EXPECT_FALSE(FileExists(renamed));
}

// Two processes open the file over and over at the same time; handles whose
// modes exclude each other must never be open together.
TEST(File, RacingOpensNeverAdmitExcludedHandlesTogether) {
  struct Shared {
    std::atomic<int> writers, deniers, holders, violations, admitted[2];
  };
  // The counters live in anonymous shared memory, so both processes see the same atomics after the
  // fork.
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* shared = new (mem) Shared{};
  ScratchPath path;
  struct Modes {
    AccessMode access[2];
    ShareMode share[2];
  } rounds[] = {
      {{AccessMode::ReadWrite, AccessMode::ReadWrite}, {ShareMode::Exclusive, ShareMode::Exclusive}},
      {{AccessMode::ReadOnly, AccessMode::ReadOnly}, {ShareMode::Exclusive, ShareMode::Exclusive}},
      {{AccessMode::ReadOnly, AccessMode::ReadWrite}, {ShareMode::Exclusive, ShareMode::DenyNone}},
      {{AccessMode::ReadOnly, AccessMode::ReadWrite}, {ShareMode::DenyWrite, ShareMode::DenyNone}},
  };
  // In every round the two handles' modes exclude each other by the share rule, so any moment with
  // two holders counts as a violation.
  for (const Modes& m : rounds) {
    // The counters are reset so that each round is judged alone.
    shared->holders = shared->violations = 0;
    shared->admitted[0] = shared->admitted[1] = 0;
    auto run = [&](int who) {
      for (int i = 0; i < 3000; ++i) {
        File f;
        try {
          f.Open(path, m.access[who], m.share[who]);
        } catch (const EOSError&) {
          continue;
        }
        ++shared->admitted[who];
        if (++shared->holders > 1) ++shared->violations;
        sched_yield();
        // The count falls while the handle is still open, so a violation is recorded only when
        // both handles really were open together.
        --shared->holders;  // before the handle closes
      }
    };
    pid_t pid = fork();
    if (pid == 0) {
      run(1);
      _exit(0);
    }
    run(0);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_EQ(shared->violations.load(), 0);
    // At least one open must succeed, or the round would prove nothing.
    EXPECT_GT(shared->admitted[0] + shared->admitted[1], 0);
  }
  // The shared memory is released after all rounds have used it.
  munmap(mem, sizeof(Shared));
}
