#pragma once
// An empty temporary table of the TEMP database kept between the runs of a
// query component, so that a run whose result has the same columns fills
// it again instead of creating a table (and dropping it after). The table
// is known by its session, name and a layout key its maker computes; the
// holder drops it when it keeps another, when told to and when it goes.
// A table may be kept open, with its cursor and fields, so that the next
// run fills it without opening it again.
//
// Threads: the thread of the component that holds it.
#include <memory>
#include <optional>
#include <string>

namespace qxl {

class TQXLTable;

class TQXLKeptTemporaryTable {
public:
  // Out of line, with the destructor: the table kept is incomplete here.
  TQXLKeptTemporaryTable();
  // Drops the table kept. Raises nothing.
  ~TQXLKeptTemporaryTable();
  TQXLKeptTemporaryTable(const TQXLKeptTemporaryTable&) = delete;
  TQXLKeptTemporaryTable& operator=(const TQXLKeptTemporaryTable&) = delete;

  // The name of the table kept for this session and layout, given up by
  // the holder (the taker owns it from then on); none when there is none,
  // and none when its layout or session differs (that table is dropped).
  std::optional<std::string> Take(const std::string& SessionName, const std::string& LayoutKey);
  // The table kept open for this session and layout, given up by the
  // holder; none when the table kept is not open (it stays), and none when
  // its layout or session differs or it was closed meanwhile (it is dropped).
  std::unique_ptr<TQXLTable> TakeOpen(const std::string& SessionName, const std::string& LayoutKey);
  // Takes over an emptied table; the one kept before is dropped. Raises nothing.
  void Keep(const std::string& SessionName, const std::string& TableName, const std::string& LayoutKey) noexcept;
  // Takes over an emptied table that stays open; the one kept before is dropped. Raises nothing.
  void KeepOpen(std::unique_ptr<TQXLTable> Table, const std::string& LayoutKey) noexcept;
  // Drops the table kept, if any; a failure leaves it to the temporary
  // database, which forgets it with the session. Raises nothing.
  void Drop() noexcept;
  bool Holds() const { return !FTableName.empty(); }

private:
  std::string FSessionName;
  std::string FTableName;
  std::string FLayoutKey;
  // The table kept open; FTableName names it.
  std::unique_ptr<TQXLTable> FOpenTable;
};

}  // namespace qxl
