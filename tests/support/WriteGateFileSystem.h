#pragma once
// A file system for a worker process that is to be killed at a chosen write:
// once armed with k, the k-th write (WriteSome or SetSize of any handle)
// from then on is not made; the worker creates ReadyFile and waits there for
// the test to kill it (two minutes at most). Armed with 0 it only counts.
// Everything else goes to the real files.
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

class TWriteGateFileSystem : public TWriteHookFileSystem {
public:
  void Arm(int k, std::string ReadyFile) {
    FGateAt = k;
    FCounted = 0;
    FArmed = true;
    FReadyFile = std::move(ReadyFile);
  }
  // Writes since Arm.
  int Counted() const { return FCounted; }

protected:
  std::size_t BeforeWrite(TWrite, std::int64_t, std::size_t Count) override {
    if (!FArmed || ++FCounted != FGateAt) return Count;
    std::ofstream(FReadyFile) << "gated\n";
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    throw std::runtime_error("never killed at write " + std::to_string(FGateAt));
  }

private:
  bool FArmed = false;
  int FGateAt = 0, FCounted = 0;
  std::string FReadyFile;
};

}  // namespace qxl::testsupport
