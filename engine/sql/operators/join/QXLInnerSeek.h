#pragma once
// The inner table of an index join as its seeks read it: the key made from
// the outer row's values, the rows of that key found through the index's
// key search on the table's cursor (engine/core/search/QXLKeySeek.h), each
// read into the table component's current record, where the inner side's
// columns read it, with the component's range and key state left alone.
//
// Outer rows often repeat keys (many tasks of one client). On a unique key
// of a table without BLOB columns (a lookup table) every key sought is
// remembered with its row, or the lack of one, while the rows fit a budget:
// each key is then sought once per run. When that key is one integer column
// (a lookup's Id), an integer value is answered from the values themselves
// (an array for small ones, else a hash), without making a key: the join of a
// small lookup then costs a probe and the copy of the row per outer row.
// Otherwise a key equal to the last seek's is not sought again when that
// seek's rows are all still known:
// none, or the one row the current record still holds (a unique key, or a
// key whose walk ended after one row). Nothing else writes that record while
// the join runs: the seeks own it. The statement's hold on the table keeps
// what was found true for the run.
//
// Threads: part of one join operator (the statement's thread).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/containers/QXLPageItemID.h"

namespace qxl {

class TQXLKeySeek;
class TQXLTable;
class TQXLVariant;

class TQXLInnerSeek {
public:
  TQXLInnerSeek();
  ~TQXLInnerSeek();
  TQXLInnerSeek(const TQXLInnerSeek&) = delete;
  TQXLInnerSeek& operator=(const TQXLInnerSeek&) = delete;

  // Table: open on the index sought, which is not changed afterwards.
  // FieldNos: the table's field numbers of the index's leading columns
  // that make the key, in index order. UniqueKey: the key has one row at most.
  void Open(TQXLTable& Table, std::vector<std::int32_t> FieldNos, bool UniqueKey);
  // A new run: nothing is known from earlier seeks.
  void Forget();
  // Lets go of the table before it goes; the records read so far stay counted.
  void Close();
  // Key column Column (in index order) of the next seek takes Value (not
  // NULL). A value its column cannot hold makes a key no row holds.
  void SetKey(std::int32_t Column, TQXLVariant& Value);
  // The first row of the key set; the next row of that key; false when none.
  bool First();
  // SetKey(0, Value) and First, for a key of one column and Value not NULL.
  bool FirstOfValue(TQXLVariant& Value);
  // FirstOfValue of an integer value answered from the remembered rows
  // alone: false (Found left alone) when the key is not known yet.
  bool FirstOfKnownInteger(std::int64_t Value, bool& Found);
  bool Next();
  // Records the seeks read, for tests that count the work.
  std::int64_t RecordsRead() const;

  // The most bytes of rows remembered per run.
  static constexpr std::size_t RememberedBytes = 1 << 20;

private:
  // A key's row as the seek found it (none when Found is false).
  struct TKnownRow {
    bool Found = false;
    TQXLPageItemID ID{};
    std::vector<std::uint8_t> Record;
  };
  struct TKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view Key) const { return std::hash<std::string_view>()(Key); }
  };

  bool Read(bool Restart);
  // The key set, as its columns' null flags and bytes only.
  void TakeKey();
  // The remembered answer for the key set, when there is one.
  bool FirstRemembered(std::string_view Key, bool& Found);
  // The row found, or none, as remembered (nothing when over the budget).
  bool RememberRow(std::size_t KeyBytes, bool Found, TKnownRow& Row);
  void Remember(std::string_view Key, bool Found);
  void Show(const TKnownRow& Row);
  // Buffer shows record ID as the current row.
  void MarkShown(std::uint8_t* Buffer, const TQXLPageItemID& ID) const;

  TQXLTable* LTable = nullptr;
  std::unique_ptr<TQXLKeySeek> FSeek;
  std::int64_t FClosedReads = 0;
  std::vector<std::int32_t> FFieldNos;
  // Where each key column's value lies in a record: offset and bytes.
  std::vector<std::pair<std::int32_t, std::int32_t>> FKeyBytes;
  bool FUniqueKey = false;
  // A value of the key set lies outside its column's values.
  bool FKeyOutside = false;
  std::string FKey;
  // The last seek's key, and the rows of it given so far; whether its walk
  // ended; whether the current key is answered from it.
  std::string FLastKey;
  bool FHaveLast = false;
  std::int32_t FLastRows = 0;
  bool FLastWalkEnded = false;
  bool FRepeat = false;
  bool FRemembers = false;
  std::unordered_map<std::string, TKnownRow, TKeyHash, std::equal_to<>> FKnown;
  bool FIntegerKey = false;
  // The known rows of integer keys: small non-negative keys (a lookup's Ids)
  // index FKnownSmall, holding 1 + the row's place in FKnownIntegerRows or 0
  // when unknown; other keys go through the hash.
  static constexpr std::int64_t SmallKeys = 1 << 16;
  std::vector<std::uint32_t> FKnownSmall;
  std::vector<TKnownRow> FKnownIntegerRows;
  std::unordered_map<std::int64_t, TKnownRow> FKnownIntegers;
  const TKnownRow* FindKnownInteger(std::int64_t Value) const;
  void RememberInteger(std::int64_t Value, TKnownRow&& Row);
  std::size_t FKnownBytes = 0;
};

}  // namespace qxl
