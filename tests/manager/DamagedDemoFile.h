#pragma once
// A task database with one page zeroed whole, as a disk that lost a block
// leaves it: the root of a table's record page index, or the one page that
// holds every description. The file's open does not meet such damage; the
// first read of that table or of a description does.
#include <cstdint>
#include <string>
#include <vector>

namespace manager::testing {

// The page that the root of Table's record page index lies on, in File
// (closed, and closed again after).
std::int32_t RecordPageIndexRoot(const std::string& File, const std::string& Table);
// The record pages of Table in File (closed, and closed again after).
std::vector<std::int32_t> RecordPagesOf(const std::string& File, const std::string& Table);
// The first page of Table's definition (its metadata file) in File, as the
// table list names it (closed, and closed again after).
std::int32_t DefinitionPageOf(const std::string& File, const std::string& Table);
// The first page of Table's counters (its most-updated file, which keeps its
// record count) in File, as the table list names it (closed, and closed
// again after).
std::int32_t CountersPageOf(const std::string& File, const std::string& Table);
// File's only page of descriptions' text; -1 (and a failure) when it has
// none or several.
std::int32_t OnlyBlobPage(const std::string& File);
// Page PageNo of the closed File zeroed whole; the file's bytes after.
std::vector<char> ZeroPage(const std::string& File, std::int32_t PageNo);

}  // namespace manager::testing
