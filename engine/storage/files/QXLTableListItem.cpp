/*
 * Checks and writes single stored table-list entries. The name checks read the length-prefixed
 * name bytes directly. The file checks look up each of the entry's three start pages in the
 * caller's page headers, always in the order metadata, most-updated, locks, and follow the locks
 * file's chain too. TableFilesFault stops at the first fault, putting files past the end of a cut
 * file first, while TableFileFaults judges all three files apart. Each fault is a phrase beginning
 * "its ... file", which RaiseTableListDamaged can wrap into error 30398.
 */
#include "engine/storage/files/QXLTableListItem.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/storage/files/QXLStoredPageHeaders.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "platform/Format.h"

namespace qxl {

bool IsSoundTableName(const TQXLTableListItem& Item) {
  // A length of 0 is no name; any length up to 255 keeps the scan inside the 256-byte array.
  const std::uint8_t Length = Item.TableName[0];
  if (Length == 0) return false;
  return std::none_of(Item.TableName + 1, Item.TableName + 1 + Length,
                      [](std::uint8_t C) { return C < 0x20 || C == 0x7F; });
}

void SetItemName(TQXLTableListItem& Item, const std::string& AnsiName) {
  // Zeroing first leaves no bytes of an earlier, longer name after the new one.
  std::fill(std::begin(Item.TableName), std::end(Item.TableName), std::uint8_t{0});
  // The caller keeps AnsiName to at most 255 bytes, so its size fits the length byte and the copy
  // stays inside the array.
  Item.TableName[0] = static_cast<std::uint8_t>(AnsiName.size());
  std::copy(AnsiName.begin(), AnsiName.end(), Item.TableName + 1);
}

namespace {

struct TTableFile {
  const char* Name;
  std::int32_t PageNo;
  std::uint16_t Type;
};

// TableFileFaults takes these by position, so the order metadata, most-updated, locks must hold.
std::array<TTableFile, 3> TableFiles(const TQXLTableListItem& Item) {
  return {{{"metadata", Item.MetaDataFilePageNo, ptTableMetaData},
           {"most-updated", Item.MostUpdatedFilePageNo, ptTableMostUpdated},
           {"locks", Item.LocksFilePageNo, ptTableLocks}}};
}

}  // namespace

std::string TableFilesPastCutEnd(const TQXLStoredHeaders& Headers, const TQXLTableListItem& Item) {
  std::vector<std::string> Parts;
  for (const TTableFile& File : TableFiles(Item))
    if (Headers.PastCutEnd(File.PageNo))
      Parts.push_back(platform::Format(Parts.empty() ? "its %s file starts on page %d" : "its %s file on page %d",
                                       std::string(File.Name), File.PageNo));
  std::string Said;
  // Joins the parts as "a, b and c"; only the first says "starts", so two parts read "its metadata
  // file starts on page 17 and its locks file on page 19".
  for (std::size_t i = 0; i < Parts.size(); ++i)
    Said += (i == 0 ? "" : i + 1 == Parts.size() ? " and " : ", ") + Parts[i];
  return Said;
}

namespace {

bool IsPageOf(TQXLStoredHeaders& Headers, std::int32_t PageNo, std::uint16_t Type) {
  const TQXLStoredPageHeader& H = Headers.Header(PageNo);
  // A chain page counts only when it is inside the file, readable, of the file's kind and not
  // released.
  return H.InFile && !H.Unreadable && H.PageType == Type && H.State != QXLRemovedPageState;
}

// The pages after a file's start, as their links lead: a locks file of
// several pages fails at any of them.
std::string ChainFault(TQXLStoredHeaders& Headers, const TTableFile& File) {
  std::int32_t PageNo = File.PageNo;
  // A chain longer than the file's page count must revisit a page, so running out of steps is
  // reported as a loop.
  for (std::int32_t Steps = 0; Steps < Headers.PageCount(); ++Steps) {
    const std::int32_t Next = Headers.Header(PageNo).NextPageNo;
    // A negative link or a page linking to itself ends the chain without fault.
    if (Next < 0 || Next == PageNo) return {};
    if (Headers.PastCutEnd(Next) || !IsPageOf(Headers, Next, File.Type))
      return platform::Format("its %s file's page %d is not one", std::string(File.Name), Next);
    PageNo = Next;
  }
  return platform::Format("its %s file's pages link in a loop", std::string(File.Name));
}

std::string FileFault(TQXLStoredHeaders& Headers, const TTableFile& File) {
  if (Headers.PastCutEnd(File.PageNo))
    return platform::Format("its %s file starts on page %d, past the end of the file cut short", std::string(File.Name),
                            File.PageNo);
  const TQXLStoredPageHeader& H = Headers.Header(File.PageNo);
  if (H.Unreadable)
    return platform::Format("its %s file's start page %d cannot be read", std::string(File.Name), File.PageNo);
  if (!H.InFile)
    return platform::Format("its %s file starts outside the file (page %d)", std::string(File.Name), File.PageNo);
  if (H.PageType != File.Type || H.State == QXLRemovedPageState)
    return platform::Format("its %s file's start page %d is not one", std::string(File.Name), File.PageNo);
  // Only the locks file is followed past its start page.
  return File.Type == ptTableLocks ? ChainFault(Headers, File) : std::string();
}

}  // namespace

std::string TableFilesFault(TQXLStoredHeaders& Headers, const TQXLTableListItem& Item) {
  const std::string PastEnd = TableFilesPastCutEnd(Headers, Item);
  // Every file past the cut end is named together before any other fault is looked for; the suffix
  // finishes the phrase.
  if (!PastEnd.empty()) return PastEnd + ", past the end of the file cut short";
  for (const TTableFile& File : TableFiles(Item))
    if (std::string Fault = FileFault(Headers, File); !Fault.empty()) return Fault;
  return {};
}

TQXLTableFileFaults TableFileFaults(TQXLStoredHeaders& Headers, const TQXLTableListItem& Item) {
  const std::array<TTableFile, 3> Files = TableFiles(Item);
  // Each file is judged even when another fails, and each reports its own past-the-end start.
  return {FileFault(Headers, Files[0]), FileFault(Headers, Files[1]), FileFault(Headers, Files[2])};
}

void RaiseTableListDamaged(const std::string& What) {
  throw EQXLException(30398, "Table list file is damaged (%s). The database file needs repair", {What});
}

}  // namespace qxl
