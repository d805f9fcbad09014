#include "tests/support/WriteKinds.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "engine/storage/files/QXLInternalFileLayout.h"
#include "engine/storage/pager/QXLDiskFormat.h"

namespace qxl::testsupport {

namespace {

// Whether a page's data opens with an internal file's header, as only the
// start page of the file's chain does.
bool OpensInternalFile(const std::vector<std::uint8_t>& Head) {
  TQXLInternalFileHeader Header;
  if (Head.size() < QXLDiskPageHeaderSize + sizeof Header) return false;
  std::memcpy(&Header, Head.data() + QXLDiskPageHeaderSize, sizeof Header);
  return Header.HeaderSize == InternalFileHeaderSize && Header.StoredSize >= 0 && Header.UncompressedSize >= 0 &&
         Header.Algorithm < 16;
}

std::string PageKind(const std::vector<std::uint8_t>& Head) {
  TQXLDiskPageHeader Header;
  std::memcpy(&Header, Head.data(), sizeof Header);
  if (Header.PageType > ptLastKnown) return "page of type " + std::to_string(Header.PageType);
  if (Header.PageType == ptTableList && OpensInternalFile(Head)) return "TableList start page";
  return GetPageTypeName(Header.PageType);
}

}  // namespace

std::string WriteKindOf(const platform::test::FaultyFileSystem::LoggedWrite& Write) {
  const std::string File = std::filesystem::path(Write.File).filename().string() + ": ";
  if (Write.SetSize) return File + "size";
  const std::vector<std::uint8_t>& Head = Write.Head;
  if (Head.size() >= QXLDatabaseSignatureSize &&
      std::memcmp(Head.data(), QXLDatabaseSignature, QXLDatabaseSignatureSize) == 0)
    return File + "header";
  if (Head.size() >= QXLDiskPageHeaderSize && std::memcmp(Head.data(), "QXL", 3) == 0) return File + PageKind(Head);
  return File + "part of a page";
}

std::vector<std::string> WriteKinds(const std::vector<platform::test::FaultyFileSystem::LoggedWrite>& Log) {
  std::vector<std::string> Kinds;
  Kinds.reserve(Log.size());
  // A statement may save the list more than once: each save's pages are
  // kinds of their own, told apart by the start page writes before them.
  std::map<std::string, int> Saves;
  for (const auto& Write : Log) {
    std::string Kind = WriteKindOf(Write);
    const std::size_t List = Kind.find(": TableList ");
    if (List != std::string::npos) {
      int& Saved = Saves[Kind.substr(0, List)];
      Kind += " of save " + std::to_string(Saved + 1);
      if (Kind.find("start page") != std::string::npos) ++Saved;
    }
    Kinds.push_back(std::move(Kind));
  }
  return Kinds;
}

}  // namespace qxl::testsupport
