#pragma once
// The headless driver (tools/kemu_driver) as a child process of a test: its
// commands written to its stdin as the test goes, its output collected in a
// file, and the process killed and reaped on every way out of its scope.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace kemu::testing {

class TDriverProcess {
public:
  TDriverProcess(const std::vector<std::string>& Args, std::string OutFile) : FOutFile(std::move(OutFile)) {
    std::vector<std::string> All{DriverPath()};
    All.insert(All.end(), Args.begin(), Args.end());
    if (!std::filesystem::exists(All[0])) throw std::runtime_error(All[0] + " is not built");
    std::vector<char*> Argv;
    for (auto& A : All) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    // A driver that died must fail the test, not kill it at the next write.
    ::signal(SIGPIPE, SIG_IGN);
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int Out = ::open(FOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int Err = ::open((FOutFile + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t Parent = ::getpid();
    FPid = ::fork();
    if (FPid == 0) {
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != Parent) ::_exit(126);
      ::dup2(Pipe[0], 0);
      ::dup2(Out, 1);
      ::dup2(Err, 2);
      ::execve(Argv[0], Argv.data(), environ);
      ::_exit(127);
    }
    ::close(Pipe[0]);
    ::close(Out);
    ::close(Err);
    FIn = Pipe[1];
    if (FPid < 0) throw std::runtime_error("cannot start " + All[0]);
  }
  ~TDriverProcess() {
    CloseInput();
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      Reap(0);
    }
  }
  TDriverProcess(const TDriverProcess&) = delete;
  TDriverProcess& operator=(const TDriverProcess&) = delete;

  void Send(const std::string& Line) {
    const std::string Text = Line + "\n";
    if (::write(FIn, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
      throw std::runtime_error("the driver does not read");
  }
  // Sends Line and waits for the driver to answer it ("ok", "error" or
  // "fatal" after what it printed); the lines it printed for it.
  std::vector<std::string> Do(const std::string& Line) {
    const std::size_t From = Lines().size();
    Send(Line);
    const std::string Command = Line.substr(0, Line.find(' '));
    if (!AwaitLine(
            [&](const std::string& L) {
              return L == "ok " + Command || L.rfind("error ", 0) == 0 || L.rfind("fatal ", 0) == 0;
            },
            From))
      throw std::runtime_error("no answer to " + Line + "; " + Errors());
    std::vector<std::string> All = Lines();
    return {All.begin() + static_cast<std::ptrdiff_t>(From), All.end()};
  }
  // Waits (two minutes at most, or until the driver ends) for a line from
  // index From on that Match accepts.
  template <class TMatch>
  bool AwaitLine(TMatch Match, std::size_t From = 0) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      // Asked before the read, so that the lines a driver wrote just before
      // it ended are read once more after its end is seen.
      const bool WasEnded = Ended();
      const std::vector<std::string> All = Lines();
      for (std::size_t i = From; i < All.size(); ++i)
        if (Match(All[i])) return true;
      if (WasEnded || std::chrono::steady_clock::now() > Deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  bool Printed(const std::string& Wanted) {
    return AwaitLine([&](const std::string& L) { return L == Wanted; });
  }
  std::vector<std::string> Lines() const {
    std::ifstream In(FOutFile);
    std::vector<std::string> All;
    // Only whole lines: the driver may be writing the last one.
    std::string Text((std::istreambuf_iterator<char>(In)), {});
    std::size_t Start = 0;
    for (std::size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
      All.push_back(Text.substr(Start, End - Start));
    return All;
  }
  // Ends the input; success when the driver then ends with exit code 0.
  ::testing::AssertionResult Finishes() {
    CloseInput();
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Ended()) {
      if (std::chrono::steady_clock::now() > Deadline) return ::testing::AssertionFailure() << "driver timed out";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(FStatus) && WEXITSTATUS(FStatus) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "driver status " << FStatus << "; " << Errors();
  }
  std::string Errors() const {
    std::ifstream In(FOutFile + ".err");
    return "stderr: " + std::string(std::istreambuf_iterator<char>(In), {});
  }

private:
  static std::string DriverPath() {
    if (const char* Dir = std::getenv("QXL_TOOLS_DIR")) return std::string(Dir) + "/kemu_driver";
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "kemu_driver")
        .string();
  }
  void CloseInput() {
    if (FIn >= 0) ::close(FIn);
    FIn = -1;
  }
  bool Ended() {
    if (FPid <= 0) return true;
    return Reap(WNOHANG);
  }
  bool Reap(int Options) {
    pid_t Done;
    do Done = ::waitpid(FPid, &FStatus, Options);
    while (Done < 0 && errno == EINTR);
    if (Done == 0) return false;
    FPid = -1;
    return true;
  }
  std::string FOutFile;
  pid_t FPid = -1;
  int FIn = -1;
  int FStatus = 0;
};

}  // namespace kemu::testing
