#pragma once
// The number that tells which write of an internal file a page of it belongs
// to. A file that is stamped gives every page of each write of it one number,
// larger than that of any write before, kept in the page header's 8 bytes
// that the format leaves to writers (offset 32, zero in a page written from
// a zero-filled buffer). The start page's number is the write's: a page of
// the chain with another number was put back, or taken again by a later
// write, and holds bytes of another version of the file. 0 is no number (a
// file written before files were stamped, or by a writer that leaves the
// bytes as they were).
//
// The table list's is also recorded in the database header: a commit that
// writes pages of the list raises the header's record to their number, in
// the header's write that ends the commit, after every page. A list whose
// start page carries a smaller number lost the start page's last write while
// the header's reached the disk. 0 in the header is no record (a file
// written before, or by a writer that zeroes the header's reserved bytes).
//
// Thread rule: plain functions over a page or header the caller holds.
#include <cstdint>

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

}  // namespace qxl
