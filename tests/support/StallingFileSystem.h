#pragma once
// A file system for a worker process that stops one write half-way, so that
// another process meets the file as it lies in the middle of that write: the
// first write after StallWriteAt that reaches the byte Offset of a file
// writes the bytes before it, creates ReadyFile, waits for StopFile (two
// minutes at most) and then writes the rest. Everything else goes to the real
// files.
//
// Threads: one worker process, one thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/WriteHookFileSystem.h"

namespace qxl::testsupport {

class TStallingFileSystem : public TWriteHookFileSystem {
public:
  void StallWriteAt(std::int64_t Offset, std::string ReadyFile, std::string StopFile) {
    FOffset = Offset;
    FReadyFile = std::move(ReadyFile);
    FStopFile = std::move(StopFile);
  }

protected:
  std::size_t BeforeWrite(TWrite Kind, std::int64_t Offset, std::size_t Count) override {
    const std::int64_t At = FOffset;
    if (Kind != TWrite::Bytes || At < 0) return Count;
    // A short write: the caller comes back with the rest, which starts at the byte.
    if (Offset < At && Offset + static_cast<std::int64_t>(Count) > At) return static_cast<std::size_t>(At - Offset);
    if (Offset == At) {
      FOffset = -1;
      Stall();
    }
    return Count;
  }

private:
  void Stall() const {
    std::ofstream(FReadyFile) << "stalled\n";
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(FStopFile)) {
      if (std::chrono::steady_clock::now() > Deadline) throw std::runtime_error(FStopFile + " never came");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  std::int64_t FOffset = -1;
  std::string FReadyFile, FStopFile;
};

}  // namespace qxl::testsupport
