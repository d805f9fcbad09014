#pragma once
// The base of the file systems that stop a worker process at a chosen write:
// its handles pass every call to those of the fault-injecting file system
// beneath (the real files by default), and each write, a WriteSome or a
// SetSize, first runs the hook BeforeWrite, which may stall, throw or cut
// the write short.
//
// Threads: one worker process, one thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileSystem.h"
#include "tests/support/FaultyFileSystem.h"

namespace qxl::testsupport {

class TWriteHookFileSystem : public platform::test::FaultyFileSystem {
public:
  enum class TWrite { Bytes, Size };

  std::unique_ptr<platform::FileHandle> Open(const std::string& fileName, platform::AccessMode access,
                                             platform::ShareMode share) override {
    return std::make_unique<THandle>(*this, FaultyFileSystem::Open(fileName, access, share));
  }
  std::unique_ptr<platform::FileHandle> Create(const std::string& fileName, platform::ShareMode share) override {
    return std::make_unique<THandle>(*this, FaultyFileSystem::Create(fileName, share));
  }

protected:
  // Runs before a write of Count bytes at Offset (Bytes), or before the file
  // is given the size Offset (Size, Count 0); answers how many of the bytes
  // go to the file now (fewer: a short write, whose caller comes back with
  // the rest).
  virtual std::size_t BeforeWrite(TWrite Kind, std::int64_t Offset, std::size_t Count) = 0;

private:
  class THandle : public platform::FileHandle {
  public:
    THandle(TWriteHookFileSystem& Owner, std::unique_ptr<platform::FileHandle> Inner)
        : FOwner(Owner), FInner(std::move(Inner)) {}
    const std::string& Name() const override { return FInner->Name(); }
    std::int64_t ReadSome(void* buffer, std::size_t count, std::int64_t offset) override {
      return FInner->ReadSome(buffer, count, offset);
    }
    std::int64_t WriteSome(const void* buffer, std::size_t count, std::int64_t offset) override {
      return FInner->WriteSome(buffer, FOwner.BeforeWrite(TWrite::Bytes, offset, count), offset);
    }
    std::int64_t Size() const override { return FInner->Size(); }
    void SetSize(std::int64_t size) override {
      FOwner.BeforeWrite(TWrite::Size, size, 0);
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
    TWriteHookFileSystem& FOwner;
    std::unique_ptr<platform::FileHandle> FInner;
  };
};

}  // namespace qxl::testsupport
