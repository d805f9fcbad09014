#pragma once
// The rows of Memos that the memo editor reads and writes, through the one
// query it keeps on the database "Db" for its life: the stored bytes of a
// row's Text, their replacement, and a new empty row.
// Thread rule: the GUI thread, like the database it uses.
#include <cstdint>
#include <string>

#include "engine/sql/query/QXLQuery.h"
#include "platform/Exception.h"

namespace gui {

// The row the editor was asked for is not there (another process deleted it).
class EMemoNotFound : public platform::Exception {
public:
  using Exception::Exception;
};

class TMemoStore {
public:
  TMemoStore();
  TMemoStore(const TMemoStore&) = delete;
  TMemoStore& operator=(const TMemoStore&) = delete;

  // The bytes of row Id's Text; empty for NULL. Raises EMemoNotFound.
  std::string Read(std::uint32_t Id);
  // Replaces row Id's Text. Raises EMemoNotFound; an engine error cancels
  // the edit and passes on.
  void Write(std::uint32_t Id, const std::string& Bytes);
  // A new row with a NULL Text; its Id.
  std::uint32_t InsertRecord();

private:
  // Opens the live query on row Id; raises EMemoNotFound without the row.
  void OpenRow(std::uint32_t Id);

  qxl::TQXLQuery FQuery;  // QxlTextQuery
};

}  // namespace gui
