// Makes a task database the programs accept:
//   kemu_newdb FILE [--demo] [--old-structure] [--connections N] [--force]
// Exit codes: 0 made; 1 failed (the message says why; no file is left);
// 2 wrong arguments; 3 the file exists (give --force); 4 the file is in use.
#include <cstdio>
#include <string>
#include <string_view>

#include "Common/TaskSchema.h"
#include "platform/NumberText.h"

namespace {

constexpr int ExitFailed = 1, ExitUsage = 2, ExitExists = 3, ExitInUse = 4;

const char* const Usage = "usage: kemu_newdb FILE [--demo] [--old-structure] [--connections N] [--force]\n";

// Filled in by ParseArguments: FileName stays empty until a bare argument is seen, and Options
// gets the force flag, the connection count and the kind.
struct TArguments {
  std::string FileName;
  kemu::TTaskDatabaseOptions Options;
};

// False with a message on stderr when the arguments make no sense.
bool ParseArguments(int argc, char** argv, TArguments& Out) {
  // The two kind flags are held apart until every argument is read, so that their clash is caught
  // whatever order they come in.
  bool Demo = false, Old = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view Arg = argv[i];
    if (Arg == "--demo") {
      Demo = true;
    } else if (Arg == "--old-structure") {
      Old = true;
    } else if (Arg == "--force") {
      Out.Options.Force = true;
    } else if (Arg == "--connections") {
      // ++i takes the next argument as the count. A missing one, a non-number or a value outside 1
      // to MaxTaskDatabaseConnections fails, so "--connections 0" and a trailing "--connections"
      // are both refused.
      if (++i == argc || !platform::TryStrToInt(argv[i], Out.Options.Connections) || Out.Options.Connections < 1 ||
          Out.Options.Connections > kemu::MaxTaskDatabaseConnections) {
        std::fprintf(stderr, "kemu_newdb: --connections needs a number from 1 to %d\n",
                     static_cast<int>(kemu::MaxTaskDatabaseConnections));
        return false;
      }
    } else if (Arg.starts_with("--") || !Out.FileName.empty()) {
      std::fprintf(stderr, "kemu_newdb: unexpected argument '%s'\n", argv[i]);
      return false;
    } else {
      Out.FileName = Arg;
    }
  }
  if (Out.FileName.empty()) {
    std::fprintf(stderr, "kemu_newdb: no file given\n");
    return false;
  }
  if (Demo && Old) {
    std::fprintf(stderr, "kemu_newdb: --demo and --old-structure exclude each other\n");
    return false;
  }
  // With neither flag given, the database is made Fresh.
  Out.Options.Kind = Demo  ? kemu::TTaskDatabaseKind::Demo
                     : Old ? kemu::TTaskDatabaseKind::OldStructure
                           : kemu::TTaskDatabaseKind::Fresh;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TArguments Args;
  // Each parse failure has already printed its own reason, so the usage line follows it.
  if (!ParseArguments(argc, argv, Args)) {
    std::fputs(Usage, stderr);
    return ExitUsage;
  }
  try {
    kemu::MakeTaskDatabase(Args.FileName, Args.Options);
  } catch (const kemu::ETaskDatabaseExists& E) {
    std::fprintf(stderr, "kemu_newdb: %s; give --force to replace it\n", E.what());
    return ExitExists;
  } catch (const kemu::ETaskDatabaseInUse& E) {
    std::fprintf(stderr, "kemu_newdb: %s; close the programs that use it first\n", E.what());
    return ExitInUse;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "kemu_newdb: %s: %s\n", Args.FileName.c_str(), E.what());
    return ExitFailed;
  }
  std::printf("%s made\n", Args.FileName.c_str());
  return 0;
}
