#pragma once
// The table list: every table of the database by name, with its object ID and
// the start pages of its metadata, most-updated and locks files, in the order
// the tables were added.
// Thread rule: no lock of its own; used under the database's lock. Between
// processes its changes are made while the database's tables byte is held,
// and committed before it is released: AddTable, RemoveTable and RenameTable
// each reload the list, change it and save it in one step, so that a save
// never writes back a list that misses another process's change. A load
// needs no tables byte: see Load.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/QXLRepairText.h"
#include "engine/core/schema/QXLGivenDefinitions.h"
#include "engine/storage/blobs/QXLBlobPageOwners.h"
#include "engine/storage/files/QXLLeftOverCounters.h"
#include "engine/storage/files/QXLTableListItem.h"

namespace qxl {

class TQXLDiskPageManager;
class TQXLInternalDBTransactedAccessFile;

class TQXLTableListFile {
public:
  // The list cannot be read; the database file needs repair.
  static constexpr std::int32_t DamagedCode = 30398;

  explicit TQXLTableListFile(TQXLDiskPageManager& PageManager);
  ~TQXLTableListFile();
  TQXLTableListFile(const TQXLTableListFile&) = delete;
  TQXLTableListFile& operator=(const TQXLTableListFile&) = delete;

  // -1 while the list file is closed.
  std::int32_t StartPageNo() const;
  const std::vector<TQXLTableListItem>& Items() const { return FTableList; }

  // Creates an empty list file for the system session; its start page.
  std::int32_t CreateFile();
  void OpenFile(std::int32_t aStartPageNo);
  void CloseFile();
  // A list whose own bytes are damaged (its chain, its size, its items'
  // length; a page that tells another save than the pages before it, a page
  // without a number but with a check value after a numbered one among
  // them; in a list whose pages carry their save's number, a chain that goes
  // on past its size) raises 30398, saying that the database file needs
  // repair, here and at every later use until a load succeeds. Any other failure of the
  // read (of the file, of a lock) is raised as it is. A salvaged list is
  // not read again.
  // In multi-user mode a load that does not hold the tables byte looks once
  // more at the state of a list's start page after reading a list longer
  // than that page, and reads it again when the page was written meanwhile
  // (another process committed a change of the list): it never takes the
  // pages that commit released for damage, nor pairs two versions. After 8
  // such reads it reads under the tables byte, waiting for it as a change
  // does (20210 when it is kept all that time). A read whose start page
  // stayed as it was is what the file holds: its damage is the list's.
  void Load();
  // Refused (30398) for a salvaged list, which is never written.
  void Save();
  // For a repair of a file held alone: the list becomes what its pages still
  // hold (TQXLTableListSalvage), whole or not, for every use until the file
  // is closed, and is neither read nor written again. The lines name what
  // was left out or given back under another name; none for a whole list.
  // Given: definitions by table name (SalvageTableList), which must outlive
  // the list.
  TQXLRepairTexts Salvage(const TQXLGivenDefinitions* Given = nullptr);
  bool Salvaged() const { return FSalvaged; }
  // For a salvaged list: the table IDs given back under several given
  // definitions, one item each (SalvageTableList).
  const std::vector<TQXLGivenAlternatives>& GivenAlternatives() const { return FGivenAlternatives; }
  // For a salvaged list: the counters of the most-updated files that no
  // item names (QXLLeftOverCounters), read from the file at the first ask;
  // none for a list that was not salvaged.
  const std::vector<TQXLStoredCounters>& LeftOverCounters();
  // For a salvaged list: the shared BLOB pages its items' BLOB page indexes
  // list (QXLStoredBlobPageOwners), read from the file at the first ask;
  // none for a list that was not salvaged.
  std::shared_ptr<const TQXLBlobPageOwners> BlobPageOwners();

  // Names are UTF-8; they are stored in Windows-1252, cut to 255 bytes.
  void AddTable(std::int32_t TableID, const std::string& TableName, std::int32_t MetadataFilePageNo,
                std::int32_t MostUpdatedFilePageNo, std::int32_t LocksFilePageNo);
  void OpenTable(const std::string& TableName, std::int32_t& TableID, std::int32_t& MetadataFilePageNo,
                 std::int32_t& MostUpdatedFilePageNo, std::int32_t& LocksFilePageNo) const;
  // OpenTable for a table's open: an item whose name is not a name, whose
  // files do not start inside the file on pages in use of their kinds, or
  // one of whose files starts where a file of another item does (a torn
  // entry naming another table's files), raises 30398, as does a name not
  // found in a list that holds a name that cannot be read. The files' pages
  // are read once for each item; the items are compared at every open. A
  // salvaged list's items are those the salvage judged, a table given back
  // from its definition alone perhaps without a most-updated or locks file
  // (-1): they are not judged again.
  void OpenSoundTable(const std::string& TableName, std::int32_t& TableID, std::int32_t& MetadataFilePageNo,
                      std::int32_t& MostUpdatedFilePageNo, std::int32_t& LocksFilePageNo);
  void RemoveTable(const std::string& TableName);
  void RenameTable(const std::string& TableName, const std::string& NewTableName);
  bool TableExists(const std::string& TableName) const;
  // Raises 30398 unless the items as last loaded are those Salvaged holds,
  // the tables a repair's salvage of the list gives back: the same names,
  // IDs and files, none fewer or more.
  void CheckSalvageAgrees(const std::vector<TQXLTableListItem>& Salvaged) const;
  // Reloads the list; the names in list order. A list holding an entry whose
  // name is not a name raises 30398.
  void GetTablesList(std::vector<std::string>& List);

private:
  TQXLInternalDBTransactedAccessFile& Handle(const char* Operation) const;
  // The position of the first item of that name, or -1.
  std::int32_t Find(const std::string& TableName) const;
  // What shows that the item at At names another item's files, or empty: a
  // page can start one file only.
  std::string SharedFileFault(std::size_t At) const;
  // What shows that the item at At, lying across two pages of the list,
  // joins the name of one version of the list to the files of another, or
  // empty: the salvage, that accounts for every table's pages, does not give
  // its files back under its name. Asked of a list written before its pages
  // carried their save's number only: a stamped list's load refused pages
  // of two saves.
  std::string JoinedVersionsFault(std::size_t At) const;
  // Raises the damage that the last load met, if any.
  void CheckSound() const;
  [[noreturn]] static void RaiseDamaged(const std::string& What);

  TQXLDiskPageManager& LPageManager;
  std::unique_ptr<TQXLInternalDBTransactedAccessFile> FHandle;
  std::vector<TQXLTableListItem> FTableList;
  std::string FDamage;
  bool FSalvaged = false;
  std::vector<TQXLGivenAlternatives> FGivenAlternatives;
  std::optional<std::vector<TQXLStoredCounters>> FLeftOverCounters;
  std::shared_ptr<const TQXLBlobPageOwners> FBlobPageOwners;
  // The list last loaded carries its save's number on every page.
  bool FStamped = false;
  // The items OpenSoundTable found sound: their ID and three start pages.
  std::set<std::array<std::int32_t, 4>> FSoundItems;
};

}  // namespace qxl
