/*
 * Reads a BLOB field into a string and writes a string as a BLOB's whole content. Reading sizes
 * the string to the stream's size, then reads until the string is full or the stream returns
 * nothing more.
 */
#include "user/sql/BlobText.h"

#include "engine/core/streams/QXLStream.h"
#include "engine/datasets/base/DataSet.h"
#include "engine/datasets/base/Field.h"

namespace kemu {

std::string ReadBlobText(qxl::TDataSet& DataSet, qxl::TField& Field) {
  // A NULL field gives the empty string without opening a stream.
  if (Field.IsNull()) return {};
  std::unique_ptr<qxl::TQXLStream> Stream = DataSet.CreateBlobStream(Field, qxl::bmRead);
  std::string Text(static_cast<std::size_t>(Stream->Size()), '\0');
  std::size_t Done = 0;
  while (Done < Text.size()) {
    const std::int32_t Got = Stream->Read(Text.data() + Done, static_cast<std::int32_t>(Text.size() - Done));
    if (Got <= 0) break;
    Done += static_cast<std::size_t>(Got);
  }
  // A short read ends the loop, and the resize drops the unfilled tail, so no zero bytes are
  // returned.
  Text.resize(Done);
  return Text;
}

void WriteBlobText(qxl::TDataSet& DataSet, qxl::TField& Field, const std::string& Text) {
  std::unique_ptr<qxl::TQXLStream> Stream = DataSet.CreateBlobStream(Field, qxl::bmWrite);
  if (!Text.empty()) Stream->Write(Text.data(), static_cast<std::int32_t>(Text.size()));
}

}  // namespace kemu
