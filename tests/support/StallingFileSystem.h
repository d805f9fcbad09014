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
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/FileSystem.h"
#include "tests/support/FaultyFileSystem.h"

namespace qxl::testsupport {

class TStallingFileSystem : public platform::test::FaultyFileSystem {
public:
  void StallWriteAt(std::int64_t Offset, std::string ReadyFile, std::string StopFile) {
    FOffset = Offset;
    FReadyFile = std::move(ReadyFile);
    FStopFile = std::move(StopFile);
  }

  std::unique_ptr<platform::FileHandle> Open(const std::string& fileName, platform::AccessMode access,
                                             platform::ShareMode share) override {
    return std::make_unique<THandle>(*this, FaultyFileSystem::Open(fileName, access, share));
  }
  std::unique_ptr<platform::FileHandle> Create(const std::string& fileName, platform::ShareMode share) override {
    return std::make_unique<THandle>(*this, FaultyFileSystem::Create(fileName, share));
  }

private:
  class THandle : public platform::FileHandle {
  public:
    THandle(TStallingFileSystem& Owner, std::unique_ptr<platform::FileHandle> Inner)
        : FOwner(Owner), FInner(std::move(Inner)) {}
    const std::string& Name() const override { return FInner->Name(); }
    std::int64_t ReadSome(void* buffer, std::size_t count, std::int64_t offset) override {
      return FInner->ReadSome(buffer, count, offset);
    }
    std::int64_t WriteSome(const void* buffer, std::size_t count, std::int64_t offset) override {
      const std::int64_t At = FOwner.FOffset;
      if (At >= 0 && offset < At && offset + static_cast<std::int64_t>(count) > At) {
        // A short write: the caller comes back with the rest, which starts at the byte.
        count = static_cast<std::size_t>(At - offset);
      } else if (At >= 0 && offset == At) {
        FOwner.FOffset = -1;
        FOwner.Stall();
      }
      return FInner->WriteSome(buffer, count, offset);
    }
    std::int64_t Size() const override { return FInner->Size(); }
    void SetSize(std::int64_t size) override { FInner->SetSize(size); }
    void Reserve(std::int64_t offset, std::int64_t count) override { FInner->Reserve(offset, count); }
    void Flush() override { FInner->Flush(); }
    bool IsHealthy() const override { return FInner->IsHealthy(); }
    void Close() override { FInner->Close(); }
    bool Lock(std::int64_t offset, std::int64_t count) override { return FInner->Lock(offset, count); }
    bool Unlock(std::int64_t offset, std::int64_t count) override { return FInner->Unlock(offset, count); }
    bool IsRegionLocked(std::int64_t offset, std::int64_t count) const override {
      return FInner->IsRegionLocked(offset, count);
    }

  private:
    TStallingFileSystem& FOwner;
    std::unique_ptr<platform::FileHandle> FInner;
  };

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
