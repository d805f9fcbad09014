#pragma once
// Where the pages of a database file as a new database lays it out lie, and
// the writes that damage them as a bad sector does, for the user program's
// tests of damaged task databases. Apart from the tests that use it: the
// disk format's names meet the query parameters'.
#include <cstdint>
#include <string>
#include <vector>

namespace kemu::testing {

// The table list's pages of File in chain order.
std::vector<std::int32_t> TableListPages(const std::string& File);
// The page overwritten with zeros, as a sector that cannot be read is read.
void ZeroPage(const std::string& File, std::int32_t PageNo);
// 8 bytes changed at the start of the first 512-byte sector that starts in the page.
void GarbleFirstSector(const std::string& File, std::int32_t PageNo);
// The table's most-updated page zeroed, and with it the index pages that
// follow it as far as Bytes bytes from its start reach (its record page
// index's and its keys' roots, written with it when it was made): the area
// a failing disk loses at once. The pages zeroed.
std::vector<std::int32_t> ZeroCountersArea(const std::string& File, std::int32_t MostUpdatedPage, std::int64_t Bytes);
// The first page of Table's most-updated file (its counters and record
// count), as File's list names it; File is opened under Password and closed.
std::int32_t MostUpdatedPage(const std::string& File, const std::string& Password, const std::string& Table);

}  // namespace kemu::testing
