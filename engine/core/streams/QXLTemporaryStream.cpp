/*
 * Keeps the stream's data in memory until a write would take it past FMemoryLimit, then copies it
 * to a new temporary file and serves every later call from that file. Inner() picks the active
 * stream from FInMemory, and each read, seek and size call goes through it. With DisableTempFiles
 * the data never leaves memory.
 */
#include "engine/core/streams/QXLTemporaryStream.h"

#include "engine/core/containers/QXLScopeExit.h"

namespace qxl {

namespace {

// Delete errors are swallowed so that the error from creating the file is the one raised.
void DropReservedName(platform::FileSystem& files, const std::string& name) {
  try {
    files.Delete(name);
  } catch (const platform::Exception&) {
    // Already gone.
  }
}

}  // namespace

TQXLTemporaryStream::TQXLTemporaryStream(bool DisableTempFiles, platform::FileSystem& FileSystem)
    : FFileSystem(FileSystem),
      FMemoryStream(std::make_unique<TQXLMemoryStream>()),
      FDisableTempFiles(DisableTempFiles) {}

TQXLStream& TQXLTemporaryStream::Inner() {
  if (FInMemory) return *FMemoryStream;
  return *FFileStream;
}

void TQXLTemporaryStream::MoveToFile() {
  std::string name = FFileSystem.TempFileName();
  std::unique_ptr<TQXLFileStream> file;
  {
    TQXLScopeExit dropNameOnFailure([this, &name] { DropReservedName(FFileSystem, name); });
    file = std::make_unique<TQXLFileStream>(name, TQXLFileStream::fmCreate, true, FFileSystem);
    dropNameOnFailure.Dismiss();
  }
  file->LoadFromStream(*FMemoryStream);
  // Keeps the caller's place across the switch: a memory position of 100 stays 100 in the file.
  file->SetPosition(FMemoryStream->Position());
  // Only a complete copy replaces the memory stream; a failure above leaves
  // the stream in memory and the file is deleted with its stream.
  FFileStream = std::move(file);
  FFileName = std::move(name);
  FMemoryStream.reset();
  FInMemory = false;
}

std::int32_t TQXLTemporaryStream::Write(const void* Buffer, std::int32_t Count) {
  // The limit is checked before each write: size 900 plus Count 200 exceeds a limit of 1000, so
  // the data moves first.
  if (FInMemory && !FDisableTempFiles && FMemoryStream->GetSize() + Count > FMemoryLimit) MoveToFile();
  return Inner().Write(Buffer, Count);
}

std::int32_t TQXLTemporaryStream::Read(void* Buffer, std::int32_t Count) { return Inner().Read(Buffer, Count); }

std::int64_t TQXLTemporaryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  return Inner().Seek(Offset, Origin);
}

void TQXLTemporaryStream::SetSize(std::int64_t NewSize) { Inner().SetSize(NewSize); }

std::int64_t TQXLTemporaryStream::GetSize() { return Inner().GetSize(); }

}  // namespace qxl
