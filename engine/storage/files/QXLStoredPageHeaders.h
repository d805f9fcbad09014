#pragma once
// Page headers read straight from the file, for a repair that cannot trust
// the page cache's checks: what each page says it is, and which pages could
// not be read at all.
//
// Thread rule: none of its own; used under the database's lock, on a file
// the repair holds alone.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

namespace qxl {

class TQXLDiskPageManager;

// The fields of a page header that tell what a page is, read straight from
// the file.
struct TQXLStoredPageHeader {
  bool InFile = false;
  // The header's bytes could not be read (the file's read error); the page
  // is of no kind.
  bool Unreadable = false;
  std::int32_t State = 0;
  std::uint16_t PageType = 0;
  std::int32_t NextPageNo = -1;
  std::uint8_t CRCType = 0;
  std::uint8_t CipherType = 0;
  std::int32_t ObjectID = -1;
  // The number of the write of its file the page belongs to (0: none).
  std::uint64_t WriteStamp = 0;
};

// What a page's check value says of its last write.
enum class TQXLPageWriteCheck {
  WrittenWhole,
  NotWrittenWhole,
  // A page that carries none (its header's CRCType is 0) or one that cannot
  // be read.
  NoCheckValue
};

// Reads page headers straight from the file, each once. Never reads the
// first byte of a page (the file lock of a direct file's start page). A read
// error is not raised: the page is marked Unreadable, with its message kept.
class TQXLStoredHeaders {
public:
  explicit TQXLStoredHeaders(TQXLDiskPageManager& PageManager);
  // Not InFile for a page number outside the file or one of the space map's.
  const TQXLStoredPageHeader& Header(std::int32_t PageNo);
  // Reads the header of every page of the file, in runs of pages; once.
  void ReadAll();
  std::int32_t PageCount() const { return FPageCount; }
  // Whether the page is one the header counts that a file cut short lacks
  // (read as a page of no kind).
  bool PastCutEnd(std::int32_t PageNo) const { return PageNo >= FCutEnd && PageNo < FPageCount; }
  // A page in use (not released) of that kind.
  bool IsInUse(std::int32_t PageNo, std::uint16_t PageType);
  // The read error met at an Unreadable page.
  std::string ReadError(std::int32_t PageNo) const;
  // Whether the page was written whole, by its check value: reads the whole
  // page once when its header says it carries one.
  TQXLPageWriteCheck WriteCheck(std::int32_t PageNo);

private:
  TQXLStoredPageHeader Parse(const std::uint8_t* Page) const;
  bool IsSystemPage(std::int32_t PageNo) const;

  TQXLDiskPageManager& LPageManager;
  std::int32_t FPageCount;
  // The first page a file cut short lacks; the page count for a whole file.
  std::int32_t FCutEnd;
  std::unordered_map<std::int32_t, TQXLStoredPageHeader> FHeaders;
  std::unordered_map<std::int32_t, std::string> FReadErrors;
  std::unordered_map<std::int32_t, TQXLPageWriteCheck> FWriteChecks;
  bool FAllRead = false;
};

// The first pages of the files of that kind: the pages in use of it that no
// other page in use of it links to. Asks every header (ReadAll first reads
// them in runs).
std::set<std::int32_t> FileStartPages(TQXLStoredHeaders& Headers, std::uint16_t PageType);

}  // namespace qxl
