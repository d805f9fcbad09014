/*
 * Wraps an engine dataset's stream for one BLOB field. The constructor opens the stream through
 * the dataset's cursor and links it back to this object, and write mode empties the content. Every
 * read, write, seek and size call goes through Open, which raises once the stream has been let go.
 * The destructor unlinks the stream, closes the BLOB and reports a change unless silenced.
 */
#include "engine/datasets/dataset/QXLBLOBStream.h"

#include "engine/core/QXLException.h"
#include "engine/core/abstract/QXLCursor.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/datasets/QXLEngineError.h"
#include "engine/datasets/base/DatabaseError.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/dataset/QXLDataSet.h"

namespace qxl {

namespace {

TQXLDataSet& EngineDataSetOf(TField& Field) {
  // A field may belong to any dataset; only the engine's own opens BLOB streams.
  auto* dataSet = dynamic_cast<TQXLDataSet*>(Field.DataSet());
  if (!dataSet) DatabaseErrorFmt(&Field, "Field '%s' has no BLOB stream", Field.DisplayName());
  return *dataSet;
}

}  // namespace

TQXLBLOBStream::TQXLBLOBStream(TField& Field, TBlobStreamMode Mode) : FField(Field), FDataSet(EngineDataSetOf(Field)) {
  // Any mode other than bmRead is refused on a read-only dataset.
  if (Mode != bmRead && FDataSet.ReadOnly()) throw EQXLException(10106, "Dataset is in read only mode");
  TQXLStream* made = FDataSet.OpenCursorBlobStream(Field, Mode);
  if (!made) {
    // Without its stream a content would be lost on writing and read as
    // NULL: the caller hears why and may try again.
    const TQXLCursor* cursor = FDataSet.Handle();
    // The cursor's own error, when it has one, is raised in place of the generic one.
    if (cursor && cursor->ErrorCode() != 0) RaiseEngineError(cursor->ErrorCode(), cursor->ErrorMessage());
    throw EQXLException(10026, "Cannot retrieve record");
  }
  // The dataset slot answers a plain stream; a stream of another kind is refused.
  FBLOBStream = dynamic_cast<TQXLLocalBLOBStream*>(made);
  if (!FBLOBStream) throw EQXLException(10121, "Nil pointer occured");
  FBLOBStream->SetUserBLOBStream(this);
  SetBlockSize(FBLOBStream->BlockSize());
  // Only bmWrite clears the content; other modes keep it.
  if (Mode != bmWrite) return;
  // If emptying fails, the stream is unlinked and the BLOB closed, so nothing stays tied to a
  // half-built object.
  TQXLScopeExit LetGoOnFailure([this] {
    FBLOBStream->SetUserBLOBStream(nullptr);
    FBLOBStream = nullptr;
    FDataSet.CloseBlob(FField);
  });
  FBLOBStream->Seek(0, soBeginning);
  // Position is 0 after the seek, so the content is cut to zero bytes.
  Truncate();
  LetGoOnFailure.Dismiss();
}

TQXLBLOBStream::~TQXLBLOBStream() {
  if (!FBLOBStream) return;
  // The flag is read before the stream is unlinked and closed.
  const bool modified = FBLOBStream->Modified();
  FBLOBStream->SetUserBLOBStream(nullptr);
  FBLOBStream = nullptr;
  try {
    FDataSet.CloseBlob(FField);
    if (modified && !FSilent) FDataSet.BlobFieldChanged(FField);
  } catch (const std::exception& e) {
    // Failures go to the dataset's handler instead of leaving the destructor.
    FDataSet.HandleException(e);
  }
}

TQXLLocalBLOBStream& TQXLBLOBStream::Open() const {
  if (!FBLOBStream) throw EQXLException(10121, "Nil pointer occured");
  return *FBLOBStream;
}

std::int32_t TQXLBLOBStream::Read(void* Buffer, std::int32_t Count) { return Open().Read(Buffer, Count); }

std::int32_t TQXLBLOBStream::Write(const void* Buffer, std::int32_t Count) {
  TQXLLocalBLOBStream& stream = Open();
  const std::int32_t written = stream.Write(Buffer, Count);
  // A write of zero bytes leaves the flag as it was.
  if (written > 0) stream.SetModified(true);
  return written;
}

std::int64_t TQXLBLOBStream::Seek(std::int64_t Offset, TSeekOrigin Origin) { return Open().Seek(Offset, Origin); }

void TQXLBLOBStream::SetSize(std::int64_t NewSize) {
  TQXLLocalBLOBStream& stream = Open();
  stream.SetSize(NewSize);
  // The stream counts as modified only when the new size took effect.
  if (stream.GetSize() == NewSize) stream.SetModified(true);
}

std::int64_t TQXLBLOBStream::GetSize() { return Open().GetSize(); }

void TQXLBLOBStream::Truncate() { SetSize(Position()); }

std::int64_t TQXLBLOBStream::CompressedSize() {
  // Returns 0 once the stream has been let go, instead of raising.
  return FBLOBStream ? FBLOBStream->TemporaryStream().CompressedSize() : 0;
}

}  // namespace qxl
