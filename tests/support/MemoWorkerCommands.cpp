/*
 * Carries out the memo commands, each as one process's user of a table through TDiskTableUser.
 * RunMemoWorkerCommand picks the command by its name and argument count. Write, read and append
 * pass the gate first, time each round with a TPeriod and print the periods at the end. Writers
 * and appenders hold RW from reloading the table's newest state through the post, while the reader
 * takes S one record at a time.
 */
#include "tests/support/MemoWorkerCommands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "engine/storage/files/QXLInternalDBTransactedAccessFile.h"
#include "engine/storage/pager/QXLDiskPageManager.h"
#include "tests/support/DiskTableUser.h"
#include "tests/support/StallingFileSystem.h"
#include "tools/WorkerGate.h"

namespace qxl::testsupport {

namespace {

using worker::PassGate;
using worker::TPeriod;

constexpr std::int32_t IdField = 0, MemoField = 1;

TQXLPassword PasswordOf(const std::string& Text) {
  TQXLPassword Password;
  if (Text != "-") Password.Password = Text;
  return Password;
}

// As the table commands rest between two steps.
void Rest() { std::this_thread::sleep_for(std::chrono::microseconds(500)); }

int Write(TDiskTableUser& U, const std::string& Gate, const std::string& Table, int Rows, int Rounds) {
  U.Open(Table);
  PassGate(Gate);
  TPeriod Period(Gate);
  for (std::int32_t Round = 1; Round <= Rounds; ++Round) {
    // Record IDs run from 1 to Rows: with 3 rows, round 1 writes record 2, round 2 record 3 and
    // round 3 record 1.
    const std::int32_t Id = Round % Rows + 1;
    Period.Begin();
    U.Lock(ltRW);
    // The reload comes only once RW is held, so the move and the update work on what the other
    // processes last committed.
    U.Table().LoadMostUpdated(U.SessionID());
    U.MoveTo(IdField, Id);
    U.WriteMemo(MemoField, MemoText(Id, Round));
    U.Update();
    U.Unlock(ltRW);
    Period.Finish();
    Rest();
  }
  Period.Print();
  return 0;
}

// The version the memo of record Id says it is, when every byte of it is that version's.
std::int32_t CheckedVersion(std::int32_t Id, const std::string& Memo) {
  const std::string Prefix = std::to_string(Id) + ".";
  // rfind at 0 tests for the prefix; it keeps "12." from passing as record 1's "1.".
  if (Memo.rfind(Prefix, 0) != 0) throw std::runtime_error("record " + std::to_string(Id) + " holds another's memo");
  // stoi stops at the ':' after the version, so "7.12:..." gives 12; the whole memo is then
  // rebuilt and compared byte for byte.
  const std::int32_t Version = std::stoi(Memo.substr(Prefix.size()));
  if (Memo != MemoText(Id, Version))
    throw std::runtime_error("the memo of record " + std::to_string(Id) + ", version " + std::to_string(Version) +
                             ", is damaged (" + std::to_string(Memo.size()) + " bytes)");
  return Version;
}

int Read(TDiskTableUser& U, const std::string& Gate, const std::string& Table, int Rows,
         const std::string& StopFile) {
  U.Open(Table);
  PassGate(Gate);
  TPeriod Period(Gate);
  long long Reads = 0;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // At least two passes run even when StopFile exists before the first.
  while (Reads < 2 || !std::filesystem::exists(StopFile)) {
    if (std::chrono::steady_clock::now() > Deadline) throw std::runtime_error("the stop file never came");
    Period.Begin();
    int Seen = 0;
    U.Rewind();
    // One record at a time under S, so that the writer finds the table free
    // between two of them.
    for (bool More = true; More;) {
      U.Lock(ltS);
      More = U.Next();
      if (More) CheckedVersion(U.Get(IdField), U.ReadMemo(MemoField));
      U.Unlock(ltS);
      if (More) {
        ++Seen;
        Rest();
      }
    }
    Period.Finish();
    // Reads is the number of passes already finished, so the message names the failed pass from 0.
    if (Seen != Rows) throw std::runtime_error("read " + std::to_string(Reads) + " saw " + std::to_string(Seen) + " records");
    ++Reads;
    Rest();
  }
  std::printf("seen %lld\n", Reads);
  Period.Print();
  return 0;
}

// Each insert finds the table closed, so that its open reads the table's
// definitions and counters while the other workers commit theirs.
int Append(TDiskTableUser& U, const std::string& Gate, const std::string& Table, std::int32_t Worker, int Count) {
  // The appended table's fields follow the auto-increment ID.
  constexpr std::int32_t WorkerField = 1, SeqField = 2, AppendedMemoField = 3;
  PassGate(Gate);
  TPeriod Period(Gate);
  for (std::int32_t Seq = 0; Seq < Count; ++Seq) {
    Period.Begin();
    U.Open(Table);
    U.Lock(ltRW);
    U.Table().LoadMostUpdated(U.SessionID());
    U.BeginInsert();
    U.Set(WorkerField, Worker);
    U.Set(SeqField, Seq);
    U.WriteMemo(AppendedMemoField, MemoText(Seq, Worker));
    U.Insert();
    U.Unlock(ltRW);
    U.Close();
    Period.Finish();
  }
  Period.Print();
  return 0;
}

int StallInCommit(const std::vector<std::string>& Args) {
  constexpr std::int32_t WorkerField = 1, SeqField = 2, AppendedMemoField = 3;
  TStallingFileSystem Files;
  TDiskTableUser U(Args[1], PasswordOf(Args[2]), Files);
  U.Open(Args[3]);
  U.Lock(ltRW);
  U.Table().LoadMostUpdated(U.SessionID());
  U.BeginInsert();
  U.Set(WorkerField, 1);
  U.Set(SeqField, 0);
  U.WriteMemo(AppendedMemoField, MemoText(0, 1));
  const TQXLDiskPageManager& Pages = *U.Database().DiskPageManager();
  // The write that covers the byte half a page into the start page of the table's counters file is
  // the one that stalls; Args[4] is READYFILE and Args[5] STOPFILE.
  Files.StallWriteAt(Pages.GetPageOffset(U.Table().TableMostUpdatedFile()->StartPageNo()) + Pages.PageSize() / 2,
                     Args[4], Args[5]);
  U.Insert();
  U.Unlock(ltRW);
  std::printf("inserted\n");
  return 0;
}

}  // namespace

std::optional<int> RunMemoWorkerCommand(const std::vector<std::string>& Args) {
  // Args[1] to Args[3] are read below, so fewer than four arguments never name a command.
  if (Args.size() < 4 || Args[0].rfind("table-memo-", 0) != 0) return std::nullopt;
  const std::string& Command = Args[0];
  // The stall command builds its own user over the stalling file system, so it is checked before
  // the plain user is made.
  if (Command == "table-memo-stall" && Args.size() == 6) return StallInCommit(Args);
  const std::size_t N = Args.size();
  TDiskTableUser U(Args[1], PasswordOf(Args[2]));
  // Seven is the command and its six arguments; any other count falls through to nullopt.
  if (Command == "table-memo-write" && N == 7) return Write(U, Args[3], Args[4], std::stoi(Args[5]), std::stoi(Args[6]));
  if (Command == "table-memo-read" && N == 7) return Read(U, Args[3], Args[4], std::stoi(Args[5]), Args[6]);
  if (Command == "table-memo-append" && N == 7)
    return Append(U, Args[3], Args[4], std::stoi(Args[5]), std::stoi(Args[6]));
  return std::nullopt;
}

}  // namespace qxl::testsupport
