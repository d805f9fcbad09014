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
// Thread rule: plain functions over a page the caller holds.
#include <cstdint>

namespace qxl {

class TQXLPage;

inline constexpr std::uint64_t NoWriteStamp = 0;

std::uint64_t PageWriteStamp(const TQXLPage& Page);
void SetPageWriteStamp(TQXLPage& Page, std::uint64_t Stamp);
// The stamp of a page as its header's bytes hold it.
std::uint64_t StoredWriteStamp(const std::uint8_t* Header);

}  // namespace qxl
