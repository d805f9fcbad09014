/*
 * Maps a worker's argument vector onto one of three routines. Each routine runs inside its own
 * engine scope and reports on standard output one line at a time. Inserts go through InsertOnce,
 * which builds fresh database and table components for every record, so each insert is a
 * connection of its own; its failures come back as error codes. The insert loop retries refused
 * connections and can pause halfway on a gate file. The table cycle keeps one connection and times
 * each create-and-delete or rename pair through the gate's period.
 */
#include "tests/support/DatabaseWorkerCommands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/QXLException.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "tests/support/ItemText.h"
#include "tools/WorkerGate.h"

namespace qxl::testsupport {

namespace {

struct TInsert {
  std::string File, Password, Table, Marker;
  std::size_t Size = 0;
};

// Flushing after each line lets a reading parent see the line at once rather than when the buffer
// fills.
void Say(const std::string& Line) {
  std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
}

// Connects, inserts Id and disconnects; the error's code when that failed.
std::optional<std::int32_t> InsertOnce(const TInsert& In, std::int32_t Id) {
  // Db is declared before the table block, so the table is closed and destroyed before the
  // database closes.
  try {
    TQXLDatabase Db;
    Db.SetDatabaseName("Worker");
    Db.SetDatabaseFileName(In.File);
    if (In.Password != "-") Db.Password = In.Password;
    Db.MultiUser = true;
    Db.SilentMode = true;
    {
      TQXLTable T;
      T.SetDatabaseName("Worker");
      T.SetTableName(In.Table);
      T.Open();
      T.Append();
      T.FieldByName("ID").SetAsInteger(Id);
      T.FieldByName("Text").SetAsString(ItemText(Id, In.Marker, In.Size));
      T.Post();
      T.Close();
    }
    Db.Close();
    return std::nullopt;
  } catch (const EQXLException& E) {
    // Engine errors give their native code and platform errors give -1; any other exception
    // propagates to the caller.
    return E.NativeError;
  } catch (const platform::Exception&) {
    return -1;
  }
}

int InsertWhenTold(const TInsert& In, std::int32_t Id, const std::string& Trigger) {
  TQXLEngineScope Engine;
  worker::AnnounceAndAwait("ready", Trigger);
  const auto Error = InsertOnce(In, Id);
  // The exit code is 0 either way, so the caller reads the outcome from the printed line.
  Say(Error ? "error " + std::to_string(*Error) : std::to_string(Id));
  return 0;
}

int InsertInLoop(const TInsert& In, std::int32_t First, std::int32_t Count, const std::string& Gate) {
  TQXLEngineScope Engine;
  constexpr int MostTries = 100000;
  for (std::int32_t Id = First; Id < First + Count; ++Id) {
    // With FIRST 100 and COUNT 10, the pause comes before ID 105 while no connection is open.
    if (!Gate.empty() && Id == First + Count / 2) {
      std::ofstream(Gate + ".half") << "half\n";
      worker::AwaitTrue(Gate + " opened", [&Gate] { return std::filesystem::exists(Gate); });
    }
    int Tries = 0;
    // A rebuild holds the file exclusively while it copies it.
    while (InsertOnce(In, Id)) {
      // 100000 tries with 200-microsecond pauses wait at least 20 seconds in all.
      if (++Tries == MostTries) throw std::runtime_error("the file never let a connection in");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Say(std::to_string(Id));
  }
  return 0;
}

// One step of a table cycle through a table component of the open "Worker".
void CycleStep(const std::string& Table, const std::string& Renamed, bool Back) {
  TQXLTable T;
  T.SetDatabaseName("Worker");
  // Going forward renames TABLE to RENAMED, and going back restores it. Without RENAMED, going
  // forward creates the table and going back deletes it.
  if (!Renamed.empty()) {
    T.SetTableName(Back ? Renamed : Table);
    T.RenameTable(Back ? Table : Renamed);
    return;
  }
  T.SetTableName(Table);
  if (Back) {
    T.DeleteTable();
    return;
  }
  T.AdvFieldDefs().Add("ID", aftInteger, 0, true);
  T.CreateTable();
}

int CycleTable(const std::string& File, const std::string& Password, const std::string& Gate, std::int32_t Times,
               const std::string& Table, const std::string& Renamed) {
  TQXLEngineScope Engine;
  TQXLDatabase Db;
  Db.SetDatabaseName("Worker");
  Db.SetDatabaseFileName(File);
  if (Password != "-") Db.Password = Password;
  Db.MultiUser = true;
  Db.SilentMode = true;
  Db.Open();
  worker::PassGate(Gate);
  worker::TPeriod Period(Gate);
  for (std::int32_t Cycle = 0; Cycle < Times; ++Cycle) {
    Period.Begin();
    try {
      CycleStep(Table, Renamed, false);
      CycleStep(Table, Renamed, true);
    } catch (const EQXLException& E) {
      Say("error " + std::to_string(E.NativeError));
      // The first refused step ends the run with exit code 1 before Period.Print, so no timing is
      // printed.
      return 1;
    }
    Say(std::to_string(Cycle));
    Period.Finish();
  }
  Period.Print();
  Db.Close();
  return 0;
}

}  // namespace

std::optional<int> RunDatabaseWorkerCommand(const std::vector<std::string>& Args) {
  // Argument counts must match exactly. std::stoi and std::stoul throw on non-numeric fields, and
  // that exception escapes to the caller.
  if (Args.size() == 8 && Args[0] == "db-insert")
    return InsertWhenTold({Args[1], Args[2], Args[3], Args[5], std::stoul(Args[6])}, std::stoi(Args[4]), Args[7]);
  if ((Args.size() == 8 || Args.size() == 9) && Args[0] == "db-insert-loop")
    return InsertInLoop({Args[1], Args[2], Args[3], Args[6], std::stoul(Args[7])}, std::stoi(Args[4]),
                        std::stoi(Args[5]), Args.size() == 9 ? Args[8] : std::string());
  if ((Args.size() == 6 || Args.size() == 7) && Args[0] == "db-table-cycle")
    return CycleTable(Args[1], Args[2], Args[3], std::stoi(Args[4]), Args[5], Args.size() == 7 ? Args[6] : "");
  return std::nullopt;
}

}  // namespace qxl::testsupport
