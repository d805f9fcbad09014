#pragma once
// Rows a statement stores into a table before anything reads it (a query's
// result table): each row is prepared in a record buffer of the cursor's and
// inserted through the cursor as Post inserts it (autoinc values, the
// table's constraints and indexes, the cursor's errors), without the
// dataset's insert state, its events and its ring of record buffers, which
// cost more than the insert itself for a narrow row. Finish leaves the
// dataset as the last Post would: on the last row stored.
//
// Only for a dataset Suits accepts: open in browse mode, writable, without
// BLOB columns (their values live in the dataset's streams), required
// fields, events, data sources or master link, none of which such a table
// has.
//
// Threads: the dataset's (the statement's thread).
#include <cstdint>

namespace qxl {

class TQXLDataSet;

class TQXLDirectAppend {
public:
  static bool Suits(const TQXLDataSet& Dataset);

  explicit TQXLDirectAppend(TQXLDataSet& Dataset);
  // Frees the record buffer. Raises nothing.
  ~TQXLDirectAppend();
  TQXLDirectAppend(const TQXLDirectAppend&) = delete;
  TQXLDirectAppend& operator=(const TQXLDirectAppend&) = delete;

  // The record of the next row, initialised as Append initialises it; its
  // values are written into it through the cursor.
  std::uint8_t* NewRecord();
  // Stores the record; raises what Post raises for it.
  void Post();
  // The row prepared is not stored.
  void Cancel();
  // The dataset shows the last row stored, or none, as after its last Post
  // or Cancel; nothing when no row was prepared.
  void Finish();

private:
  TQXLDataSet& FDataset;
  std::uint8_t* FRecord = nullptr;
  bool FPrepared = false;
};

}  // namespace qxl
