#pragma once
// The check value a page of the table list carries over its data, so that a
// page written in part (a write cut short by a power loss) is told from one
// written whole: computed by the page writer, checked by the page reader and
// by a repair's straight reader of headers.
//
// Thread rule: plain functions over the bytes given.
#include <cstddef>
#include <cstdint>

namespace qxl {

// Whether pages of this kind carry the CRC32 of their data when written.
bool CarriesPageCheckValue(std::uint16_t PageType);

// The CRC32 of the data of a whole page as it lies in the file (the bytes
// after the header). PageSize is larger than the header.
std::uint32_t PageDataCheckValue(const std::uint8_t* Page, std::size_t PageSize);

// Whether a plain page read whole is one its check value fails: its header
// says it carries one that does not match its data. An encrypted page's
// check value is over its plain data and is checked when decrypted (its
// header's cipher byte does not tell: 0 is an algorithm).
bool FailsPageCheckValue(const std::uint8_t* Page, std::size_t PageSize);

}  // namespace qxl
