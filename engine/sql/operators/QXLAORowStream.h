#pragma once
// The row stream of a relational operator: the rows it gives its reader.
// Once materialised they come from its result table; until then (and always
// for an operator its parent reads only as a stream, SetStreamed) they come
// straight from the descendant's own walk, which it gives through
// InternalFirst, InternalNext, InternalEof and InternalRecordCount.
//
// Threads: as every operator (the statement's thread).
#include <cstdint>
#include <memory>

namespace qxl {

class TQXLTable;

class TQXLAORowStream {
public:
  // The result dataset starts as an empty table component.
  TQXLAORowStream();
  virtual ~TQXLAORowStream();
  TQXLAORowStream(const TQXLAORowStream&) = delete;
  TQXLAORowStream& operator=(const TQXLAORowStream&) = delete;

  // Row stream of the descendant (slots 0 to 3).
  virtual void InternalFirst() {}
  virtual void InternalNext() {}
  virtual bool InternalEof() { return false; }
  virtual std::int64_t InternalRecordCount();
  // Reading: through the result table once materialised, else the stream.
  virtual void First();
  virtual void Next();
  virtual bool GetEof();
  virtual std::int64_t GetRecordCount();
  bool Eof() { return GetEof(); }
  std::int64_t RecordCount() { return GetRecordCount(); }

  // The parent reads the operator only as a row stream (set before Execute).
  void SetStreamed(bool Value) { FStreamed = Value; }
  bool Streamed() const { return FStreamed; }
  bool IsMaterialized() const { return FIsMaterialized; }
  TQXLTable* ResultDataset() const { return FResultDataset.get(); }

protected:
  bool FIsMaterialized = true;
  bool FStreamed = false;
  std::unique_ptr<TQXLTable> FResultDataset;
};

}  // namespace qxl
