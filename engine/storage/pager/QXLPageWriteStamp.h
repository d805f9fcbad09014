#pragma once
// The number that tells which write of an internal file a page of it belongs
// to. A file that is stamped gives every page of each write of it one number,
// larger than that of any write before, kept in the page header's 8 bytes
// that the format leaves to writers (offset 32, zero in a page written from
// a zero-filled buffer). The start page's number is the write's: a page of
// the chain of another write was put back, or taken again by a later write,
// and holds bytes of another version of the file. 0 is no number (a file
// written before files were stamped, or by a writer that leaves the bytes as
// they were); whether such a page still tells its write is TQXLPageWrite's.
//
// The table list's is also recorded in the database header: a commit that
// writes pages of the list raises the header's record to their number, in
// the header's write that ends the commit, after every page. A list whose
// start page carries a smaller number lost the start page's last write while
// the header's reached the disk. 0 in the header is no record (a file
// written before, or by a writer that zeroes the header's reserved bytes).
//
// What a page tells of its write is judged in one place (TQXLWriteJudge) for
// the straight read of a file and for a repair's salvage alike.
//
// Thread rule: plain functions over a page or header the caller holds; a
// judge belongs to the one read that feeds it.
#include <cstdint>
#include <optional>

namespace qxl {

class TQXLPage;
struct TQXLDBHeader;

inline constexpr std::uint64_t NoWriteStamp = 0;

std::uint64_t PageWriteStamp(const TQXLPage& Page);
void SetPageWriteStamp(TQXLPage& Page, std::uint64_t Stamp);
// The stamp of a page as its header's bytes hold it.
std::uint64_t StoredWriteStamp(const std::uint8_t* Header);

// The number of the table list's last save the header records, in the first
// 8 of its reserved bytes.
std::uint64_t RecordedListStamp(const TQXLDBHeader& Header);
void SetRecordedListStamp(TQXLDBHeader& Header, std::uint64_t Stamp);
// Whether the list's start page, carrying StartStamp, is of an earlier save
// than the header records: its last write was lost, the header's was not.
bool ListStartBehindHeader(std::uint64_t StartStamp, const TQXLDBHeader& Header);

// What a page of a stamped file tells of the write it belongs to. This engine
// numbers every page of every write, and every page of the table list, the
// one stamped file, carries its check value (CRCType). So a page without a
// number that carries a check value was written before pages were numbered:
// it tells that write (0), which no numbered page is of. A page that carries
// neither tells nothing: another writer took it from a zero-filled buffer,
// or a version that wrote no check values wrote it.
struct TQXLPageWrite {
  bool Tells = false;
  std::uint64_t Stamp = NoWriteStamp;
};

TQXLPageWrite PageWriteOf(std::uint64_t Stamp, std::uint8_t CRCType);
TQXLPageWrite PageWriteOf(const TQXLPage& Page);
// Both pages tell their write, and the writes differ.
bool OfTwoWrites(const TQXLPageWrite& A, const TQXLPageWrite& B);

// Judges the pages of one file, given in the file's order: the file's write
// is the one the first page that tells one tells (the start page, in a file
// this engine wrote); a later page that tells another holds bytes of another
// version of the file (a page put back as an earlier write left it, or one a
// later write took again).
class TQXLWriteJudge {
public:
  // Whether the page agrees with the pages given before it.
  bool Agrees(const TQXLPageWrite& Page);
  // The file's write, once a page told one.
  const std::optional<std::uint64_t>& FileWrite() const { return FFileWrite; }

private:
  std::optional<std::uint64_t> FFileWrite;
};

}  // namespace qxl
