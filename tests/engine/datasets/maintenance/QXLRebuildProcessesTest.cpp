// A rebuild in place beside another process that uses the file as the
// programs do (qxl_store_worker's db-insert and db-insert-loop: connect,
// insert one row, disconnect): a row that process was told it saved is in
// the database file afterwards, whether the rebuild replaced the file or
// refused to (10462). The process inserts from the rebuild's last progress
// event, after the copy let go of the file and before the swap, for each of
// the four operations; and then runs free beside a run of compactions. A
// process that holds a connection shows that the copy holds the file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/QXLException.h"
#include "tests/engine/datasets/maintenance/MaintenanceFixture.h"
#include "tests/engine/storage/WorkerProcess.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;
using namespace qxl::testsupport;

namespace {

constexpr std::int32_t FileInUseCode = 10462;

class RebuildBesideProcesses : public MaintenanceFixture {
protected:
  struct TOperation {
    const char* Name;
    std::function<void(TQXLDatabase&)> Run;
    TQXLMaintenanceProgressEvent TQXLDatabase::*Progress;
    // The password the file answers to after a success.
    std::string NewPassword;
  };

  static std::vector<TOperation> Operations() {
    return {
        {"compact", [](TQXLDatabase& D) { D.CompactDatabase(); }, &TQXLDatabase::OnCompactProgress, "Rk#4w%"},
        {"repair", [](TQXLDatabase& D) { D.RepairDatabase(); }, &TQXLDatabase::OnRepairProgress, "Rk#4w%"},
        {"change password", [](TQXLDatabase& D) { D.ChangePassword("n3w", craTwofish_128); },
         &TQXLDatabase::OnChangePasswordProgress, "n3w"},
        {"change settings",
         [](TQXLDatabase& D) {
           std::string Log;
           D.ChangeDatabaseSettings(Log, false, "s3t", craRijndael_128, 2048, 4, 20);
         },
         &TQXLDatabase::OnChangeDatabaseSettingsProgress, "s3t"},
    };
  }

  std::vector<std::string> InsertArgs(const std::string& Command, const std::string& FilePassword) const {
    return {Command, File, FilePassword, "Items"};
  }

  // Whether another handle could open the file now: not while the rebuild's
  // copy holds it exclusively.
  bool FileFree() const {
    try {
      platform::RealFileSystem().Open(File, platform::AccessMode::ReadOnly, platform::ShareMode::DenyNone)->Close();
      return true;
    } catch (const platform::Exception&) {
      return false;
    }
  }
};

TEST_F(RebuildBesideProcesses, ARowInsertedFromTheLastProgressEventIsNeverLost) {
  FillTable("Items", Range(1, 200));
  std::int32_t NextId = 1000;
  for (const TOperation& Op : Operations()) {
    SCOPED_TRACE(Op.Name);
    const std::string OldPassword = Db().Password;
    const std::int32_t Id = ++NextId;
    const std::string Trigger = Dir.File("trigger" + std::to_string(Id));
    TWorker Worker({"db-insert", File, OldPassword, "Items", std::to_string(Id), "item",
                    std::to_string(TextSize), Trigger},
                   Dir.File("insert" + std::to_string(Id) + ".out"));
    bool Inserted = false;
    Db().*Op.Progress = [&](TQXLDatabase&, std::int32_t Percent, bool&) {
      // The per-table 100 comes while the copy still holds the file.
      if (Percent != 100 || Inserted || !FileFree()) return;
      std::ofstream(Trigger) << "go\n";
      ASSERT_TRUE(Worker.Succeeds());
      Inserted = Worker.Printed(std::to_string(Id));
    };
    const std::int32_t Code = NativeCodeOf([&] { Op.Run(Db()); });
    Db().*Op.Progress = nullptr;
    ASSERT_TRUE(Inserted) << Worker.Errors();
    EXPECT_TRUE(Code == 0 || Code == FileInUseCode) << Code;
    std::vector<std::int32_t> Want = Range(1, 200);
    for (std::int32_t Earlier = 1001; Earlier <= Id; ++Earlier) Want.push_back(Earlier);
    const std::string Now = Code == 0 ? Op.NewPassword : OldPassword;
    EXPECT_EQ(Ids("Items", File, &Now), Want) << "refused: " << (Code != 0);
    Db().Password = Now;
    EXPECT_FALSE(Exists(Temp));
  }
}

// A single-user component that opened the file while another process was
// connected comes back read-only, and used to copy its file through a shared
// read-only open: another process could then commit rows into the file after
// the copy had passed them, and the swap that followed took them away. Every
// rebuild refuses while that process is connected, and once it has gone
// holds the file alone from the first table to the last; only the final
// progress event, after the copy, finds the file free. The component's
// setting is as it was afterwards.
TEST_F(RebuildBesideProcesses, TheCopyHoldsTheFileAloneWhateverTheComponentCameBackAs) {
  FillTable("Items", Range(1, 50));
  FillTable("ItemsMore", Range(1, 20));
  {
    const std::string Ready = Dir.File("connected");
    TWorker Holder({"cursor-hold-lock", File, Password, std::to_string(ltIS), Ready}, Dir.File("holder.out"));
    ASSERT_TRUE(Holder.AwaitFile(Ready)) << Holder.Errors();
    Db().Open();
    Db().Close();
    ASSERT_TRUE(Db().ReadOnly) << "the open met the other connection";
    for (const TOperation& Op : Operations()) {
      SCOPED_TRACE(Op.Name);
      EXPECT_EQ(NativeCodeOf([&] { Op.Run(Db()); }), FileInUseCode);
      EXPECT_TRUE(Db().ReadOnly);
      EXPECT_FALSE(Exists(Temp));
    }
  }
  for (const TOperation& Op : Operations()) {
    SCOPED_TRACE(Op.Name);
    std::vector<bool> Free;
    Db().*Op.Progress = [&](TQXLDatabase&, std::int32_t, bool&) { Free.push_back(FileFree()); };
    const std::int32_t Code = NativeCodeOf([&] { Op.Run(Db()); });
    Db().*Op.Progress = nullptr;
    ASSERT_EQ(Code, 0);
    ASSERT_GT(Free.size(), 2u);
    EXPECT_EQ(std::count(Free.begin(), Free.end() - 1, true), 0) << "free during the copy";
    EXPECT_TRUE(Free.back()) << "the last event comes after the copy let go";
    EXPECT_TRUE(Db().ReadOnly) << "the component's setting is put back";
    Db().Password = Op.NewPassword;
    EXPECT_EQ(Ids("Items", File, &Op.NewPassword), Range(1, 50));
  }
  // Into another file, the source left where it is.
  const std::string Other = Dir.File("other.qxl");
  for (const bool Repair : {false, true}) {
    SCOPED_TRACE(Repair ? "repair into another file" : "compact into another file");
    std::vector<bool> Free;
    auto Note = [&](TQXLDatabase&, std::int32_t, bool&) { Free.push_back(FileFree()); };
    (Repair ? Db().OnRepairProgress : Db().OnCompactProgress) = Note;
    std::string Log;
    EXPECT_EQ(NativeCodeOf([&] { Repair ? (void)Db().RepairDatabase(Other, Log) : (void)Db().CompactDatabase(Other); }),
              0);
    Db().OnRepairProgress = Db().OnCompactProgress = nullptr;
    ASSERT_GT(Free.size(), 2u);
    EXPECT_EQ(std::count(Free.begin(), Free.end() - 1, true), 0) << "free during the copy";
    EXPECT_TRUE(Db().ReadOnly);
    EXPECT_EQ(Ids("Items", Other, &Db().Password), Range(1, 50));
    std::filesystem::remove(Other);
  }
}

// Compactions one after another beside a process that connects, inserts a
// row and disconnects, over and over: every row it was told it saved is in
// the file at the end, whether each compaction replaced the file or was
// refused. Halfway the process waits, disconnected, until a compaction has
// replaced the file, so that one does whatever the machine's timing; the
// others fall where they fall. Bounded by the worker's rows, not by time.
TEST_F(RebuildBesideProcesses, CompactionsBesideAnInsertingProcessLoseNothing) {
  FillTable("Items", Range(1, 100));
  constexpr std::int32_t First = 5000, Count = 60;
  constexpr int MostCompactions = 400;
  const std::string Gate = Dir.File("halfway");
  TWorker Worker({"db-insert-loop", File, Password, "Items", std::to_string(First), std::to_string(Count), "item",
                  std::to_string(TextSize), Gate},
                 Dir.File("loop.out"));
  int Compactions = 0, Refused = 0;
  bool GateOpened = false;
  while (!Worker.Ended() && (Compactions < MostCompactions || !GateOpened)) {
    const bool AtGate = !GateOpened && Exists(Gate + ".half");
    ++Compactions;
    const std::int32_t Code = NativeCodeOf([&] { Db().CompactDatabase(); });
    if (AtGate) {
      ASSERT_EQ(Code, 0) << "the process waits disconnected";
      std::ofstream(Gate) << "go\n";
      GateOpened = true;
    } else if (Code == FileInUseCode) {
      ++Refused;
    } else {
      ASSERT_EQ(Code, 0);
    }
  }
  EXPECT_TRUE(GateOpened) << Worker.Errors();
  ASSERT_TRUE(Worker.Succeeds()) << Compactions << " compactions";
  const std::vector<std::int32_t> Saved = Worker.Output().Numbers;
  ASSERT_EQ(Saved.size(), static_cast<std::size_t>(Count));
  std::vector<std::int32_t> Want = Range(1, 100);
  Want.insert(Want.end(), Saved.begin(), Saved.end());
  EXPECT_EQ(Ids("Items"), Want) << Compactions << " compactions, " << Refused << " refused";
  EXPECT_GT(Compactions - Refused, 0) << "some compactions replaced the file";
}

}  // namespace
