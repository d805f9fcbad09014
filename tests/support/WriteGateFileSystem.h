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
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/FileSystem.h"
#include "tests/support/FaultyFileSystem.h"

namespace qxl::testsupport {

class TWriteGateFileSystem : public platform::test::FaultyFileSystem {
public:
  void Arm(int k, std::string ReadyFile) {
    FGateAt = k;
    FCounted = 0;
    FArmed = true;
    FReadyFile = std::move(ReadyFile);
  }
  // Writes since Arm.
  int Counted() const { return FCounted; }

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
    THandle(TWriteGateFileSystem& Owner, std::unique_ptr<platform::FileHandle> Inner)
        : FOwner(Owner), FInner(std::move(Inner)) {}
    const std::string& Name() const override { return FInner->Name(); }
    std::int64_t ReadSome(void* buffer, std::size_t count, std::int64_t offset) override {
      return FInner->ReadSome(buffer, count, offset);
    }
    std::int64_t WriteSome(const void* buffer, std::size_t count, std::int64_t offset) override {
      FOwner.BeforeWrite();
      return FInner->WriteSome(buffer, count, offset);
    }
    std::int64_t Size() const override { return FInner->Size(); }
    void SetSize(std::int64_t size) override {
      FOwner.BeforeWrite();
      FInner->SetSize(size);
    }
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
    TWriteGateFileSystem& FOwner;
    std::unique_ptr<platform::FileHandle> FInner;
  };

  void BeforeWrite() {
    if (!FArmed || ++FCounted != FGateAt) return;
    std::ofstream(FReadyFile) << "gated\n";
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    throw std::runtime_error("never killed at write " + std::to_string(FGateAt));
  }

  bool FArmed = false;
  int FGateAt = 0, FCounted = 0;
  std::string FReadyFile;
};

}  // namespace qxl::testsupport
