#pragma once
// What each write of a sweep's log wrote, told from its first bytes: the
// database file's header, its size, a page of each kind (the table list's
// start page, rewritten in place by every save, apart from its other pages,
// which every save makes new; each save of the list a kind of its own) or a
// part of a page; each named with its file's name, so that a spread of the
// sweep's steps (SweepSpread.h) can meet every kind the sweep writes.
// Compiled apart (qxl_write_kinds): the disk format's page types would meet
// other names of a test executable's unity batch.
// Thread rule: none; the functions keep no state.
#include <string>
#include <vector>

#include "tests/support/FaultyFileSystem.h"

namespace qxl::testsupport {

std::string WriteKindOf(const platform::test::FaultyFileSystem::LoggedWrite& Write);
std::vector<std::string> WriteKinds(const std::vector<platform::test::FaultyFileSystem::LoggedWrite>& Log);

}  // namespace qxl::testsupport
