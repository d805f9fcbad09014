#pragma once
// The files the table-list repair tests damage: tables F0 to F<n-1> whose
// rows carry their table's name, the list's pages found in the file by their
// headers, and the writes that damage them; the repair in place and what the
// repaired file holds, read through the components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/QXLSession.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/datasets/table/QXLTable.h"
#include "engine/storage/pager/QXLDiskFormat.h"
#include "tests/engine/storage/StorageTestUtil.h"
#include "tests/support/EngineErrors.h"

namespace tablelistrepair {

using namespace qxl;

// The password and cipher of the programs' files: the files a person's
// repair meets are encrypted, and a page's data is chained, each block
// decrypted against every block before it on the page.
inline constexpr const char* TaskPassword = "Rk#4w%";
inline constexpr TQXLCryptoAlgorithm TaskCipher = craRijndael_128;

// An empty database file at Path under FilePassword and Algorithm.
inline void CreateEmptyFile(const std::string& Path, const std::string& FilePassword,
                            TQXLCryptoAlgorithm Algorithm) {
  TQXLDatabase Maker;
  Maker.SetDatabaseName("Maker");
  Maker.SetDatabaseFileName(Path);
  Maker.Password = FilePassword;
  Maker.CryptoAlgorithm = Algorithm;
  Maker.CreateDatabase();
}

// Whether the line holds Number as a whole number (a page number, say).
inline bool HoldsNumber(const std::string& Line, std::int32_t Number) {
  const std::string Text = std::to_string(Number);
  for (std::size_t At = Line.find(Text); At != std::string::npos; At = Line.find(Text, At + 1)) {
    const bool Before = At > 0 && std::isdigit(static_cast<unsigned char>(Line[At - 1]));
    const std::size_t End = At + Text.size();
    const bool After = End < Line.size() && std::isdigit(static_cast<unsigned char>(Line[End]));
    if (!Before && !After) return true;
  }
  return false;
}

using TTables = std::map<std::string, std::string>;
using TLines = std::vector<std::string>;

inline constexpr std::int32_t Rows = 30;
inline constexpr std::int32_t TextSize = 40;
// The file as a new database lays it out: pages of 4096 bytes from byte 380
// on (after the headers), each with its 40-byte header; the list's content
// starts after its 10-byte data header, in items of 272 bytes.
inline constexpr std::int64_t FirstPageAt = 380, PageSize = 4096, PageHeader = 40, DataSize = PageSize - PageHeader;
inline constexpr std::int64_t ListHeader = 10, ItemSize = 272;

inline std::string RowText(const std::string& Table, std::int32_t Id) { return Table + "-" + std::to_string(Id); }

// A file's bytes in one read, and written back in one write.
inline std::vector<std::uint8_t> BytesOf(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(std::max<std::streamoff>(In.tellg(), 0)));
  In.seekg(0);
  In.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  return Bytes;
}

// Whether the file holds Bytes, read a piece at a time: a sweep compares
// files of a megabyte thousands of times.
inline bool Holds(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  std::ifstream In(Path, std::ios::binary | std::ios::ate);
  if (!In || static_cast<std::size_t>(std::max<std::streamoff>(In.tellg(), 0)) != Bytes.size()) return false;
  In.seekg(0);
  static char Piece[1 << 16];
  for (std::size_t At = 0; At < Bytes.size();) {
    const std::size_t Length = std::min(sizeof Piece, Bytes.size() - At);
    if (!In.read(Piece, static_cast<std::streamsize>(Length)) || std::memcmp(Piece, Bytes.data() + At, Length) != 0)
      return false;
    At += Length;
  }
  return true;
}

// How the file differs from Bytes, for a failure's message: its length and
// the pages whose bytes differ.
inline std::string DifferenceOf(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  const std::vector<std::uint8_t> Now = BytesOf(Path);
  std::string Text = "its length " + std::to_string(Bytes.size()) + " is " + std::to_string(Now.size()) + "; pages";
  const auto PageOf = [](std::size_t At) {
    return At < 380 ? std::string("header") : std::to_string((At - 380) / 4096);
  };
  std::string Last;
  int Listed = 0;
  for (std::size_t At = 0; At < std::min(Now.size(), Bytes.size()); ++At)
    if (Now[At] != Bytes[At] && PageOf(At) != Last && Listed++ < 12) {
      Last = PageOf(At);
      Text += " " + Last + " (from byte " + std::to_string(At) + ")";
    }
  return Listed == 0 ? Text + " none differ" : Text + (Listed > 12 ? " and more differ" : " differ");
}

inline void Store(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

class TableListRepairTest : public ::testing::Test {
protected:
  // Tables F0 to F<Count - 1> of Rows rows each in File, made once for each
  // count and cipher and copied for every test.
  void MakeFile(std::int32_t Count, const std::string& FilePassword = "",
                TQXLCryptoAlgorithm Algorithm = craRijndael_128) {
    Password = FilePassword;
    const std::string Key = std::to_string(Count) + "/" + FilePassword + "/" + std::to_string(Algorithm);
    static std::map<std::string, std::vector<std::uint8_t>> Made;
    if (!Made.count(Key)) {
      const std::string Path = Dir.File("made.qxl");
      CreateEmptyFile(Path, FilePassword, Algorithm);
      const std::unique_ptr<TQXLDatabase> Filler = Component(Path);
      for (std::int32_t i = 0; i < Count; ++i) AddTable(*Filler, "F" + std::to_string(i));
      Filler->Close();
      Made[Key] = BytesOf(Path);
    }
    Store(File, Made[Key]);
  }

  // File made empty under the programs' password and cipher, which the
  // tests' opens then use.
  void CreateTaskCipherFile() {
    Password = TaskPassword;
    CreateEmptyFile(File, Password, TaskCipher);
  }

  // Table Name of Count rows that carry its name, made in Db.
  static void AddTable(TQXLDatabase& Db, const std::string& Name, std::int32_t Count = Rows) {
    TQXLTable T;
    T.SetDatabaseName(Db.DatabaseName());
    T.SetTableName(Name);
    T.AdvFieldDefs().Add("ID", aftInteger, 0, true);
    T.AdvFieldDefs().Add("Text", aftString, TextSize, false);
    T.AdvIndexDefs().Add("ByID", "ID", TIndexOptions{ixPrimary});
    T.CreateTable();
    // The rows in one commit.
    Db.StartTransaction();
    T.Open();
    for (std::int32_t Id = 1; Id <= Count; ++Id) {
      T.Append();
      T.FieldByName("ID").SetAsInteger(Id);
      T.FieldByName("Text").SetAsString(RowText(Name, Id));
      T.Post();
    }
    T.Close();
    Db.Commit(false);
  }

  static TTables Whole(std::int32_t Count) {
    TTables Tables;
    for (std::int32_t i = 0; i < Count; ++i) Tables["F" + std::to_string(i)] = "F" + std::to_string(i) + " x30";
    return Tables;
  }

  // The rows of an open table as one text: the table whose texts they carry
  // and their count ("F3 x30"), followed by their IDs where these do not run
  // from 1 to the count ("E3 x4 (1 3 4 5)", a table some rows were deleted
  // from); a count of -1000 where a row is not whole or the IDs do not rise.
  static std::string RowsOf(TQXLTable& T) {
    std::string Origin, Ids;
    std::int32_t Count = 0, Last = 0;
    bool Whole = true, Gaps = false;
    for (T.First(); !T.Eof(); T.Next()) {
      const std::string Text = T.FieldByName("Text").AsString();
      const std::int32_t Id = T.FieldByName("ID").AsInteger();
      if (Count == 0) Origin = Text.substr(0, Text.find('-'));
      Whole = Whole && Id > Last && Text == RowText(Origin, Id);
      Gaps = Gaps || Id != Last + 1;
      Ids += (Count == 0 ? "" : " ") + std::to_string(Id);
      Last = Id;
      ++Count;
    }
    if (!Whole) return Origin + " x-1000";
    return Origin + " x" + std::to_string(Count) + (Gaps ? " (" + Ids + ")" : "");
  }

  // Every table of the file as RowsOf shows its rows.
  TTables TablesOf(const std::string& Path) {
    const std::unique_ptr<TQXLDatabase> Reader = Component(Path);
    Reader->Open();
    std::vector<std::string> Names;
    Reader->Handle()->GetTablesList(Names);
    TTables Found;
    for (const std::string& Name : Names) {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName(Name);
      T.Open();
      Found[Name] = RowsOf(T);
      T.Close();
    }
    Reader->Close();
    return Found;
  }

  // The native code that opening the table of File raises; 0 when it opens.
  std::int32_t OpenCode(const std::string& Table, std::string* Message = nullptr) {
    const std::unique_ptr<TQXLDatabase> Reader = Component(File);
    std::int32_t Code = 0;
    try {
      TQXLTable T;
      T.SetDatabaseName(Reader->DatabaseName());
      T.SetTableName(Table);
      T.Open();
      T.Close();
    } catch (const EQXLException& E) {
      Code = E.NativeError;
      if (Message) *Message = E.Message;
    }
    Reader->Close();
    return Code;
  }

  // A component of its own on Path (File by default), closed.
  std::unique_ptr<TQXLDatabase> Component(const std::string& Path = {}) {
    auto Db = std::make_unique<TQXLDatabase>();
    Db->SetDatabaseName("Db" + std::to_string(++Components));
    Db->SetDatabaseFileName(Path.empty() ? File : Path);
    Db->Password = Password;
    Db->SilentMode = true;
    if (Files) Db->SetFileSystem(*Files);
    return Db;
  }

  static TLines LinesOf(const std::string& Log) {
    TLines Lines;
    std::size_t Start = 0;
    for (std::size_t End = Log.find("\r\n"); End != std::string::npos; End = Log.find("\r\n", Start)) {
      Lines.push_back(Log.substr(Start, End - Start));
      Start = End + 2;
    }
    if (Start < Log.size()) Lines.push_back(Log.substr(Start));
    return Lines;
  }

  // ---- The list's pages in the file, found by their headers -------------

  static std::int32_t Int32At(const std::vector<std::uint8_t>& Bytes, std::int64_t At) {
    std::int32_t Value = 0;
    std::memcpy(&Value, Bytes.data() + At, sizeof Value);
    return Value;
  }
  static std::int64_t PageAt(std::int32_t PageNo) { return FirstPageAt + PageNo * PageSize; }

  // The start page of each table's metadata file, as File's list holds it.
  std::map<std::string, std::int32_t> MetadataStarts() {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::vector<std::uint8_t> Content;
    for (const std::int32_t PageNo : ListPages())
      Content.insert(Content.end(), Bytes.begin() + PageAt(PageNo) + PageHeader,
                     Bytes.begin() + PageAt(PageNo) + PageSize);
    std::map<std::string, std::int32_t> Starts;
    for (std::int64_t At = ListHeader; At + ItemSize <= ListHeader + Int32At(Content, 1); At += ItemSize)
      Starts[std::string(reinterpret_cast<const char*>(Content.data() + At + 1), Content[At])] =
          Int32At(Content, At + 260);
    return Starts;
  }

  // The list's pages in chain order: the pages of its kind in use, from the
  // one that no other links to.
  std::vector<std::int32_t> ListPages() {
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::map<std::int32_t, std::int32_t> Next;
    for (std::int32_t PageNo = 0; PageAt(PageNo) + PageSize <= static_cast<std::int64_t>(Bytes.size()); ++PageNo) {
      const std::int64_t At = PageAt(PageNo);
      std::uint16_t Type = 0;
      std::memcpy(&Type, Bytes.data() + At + offsetof(TQXLDiskPageHeader, PageType), sizeof Type);
      if (std::memcmp(Bytes.data() + At, "QXLP", 4) != 0 || Type != ptTableList ||
          Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, State)) == QXLRemovedPageState)
        continue;
      Next[PageNo] = Int32At(Bytes, At + offsetof(TQXLDiskPageHeader, NextPageNo));
    }
    std::vector<std::int32_t> Chain;
    for (const auto& [PageNo, Unused] : Next) {
      bool Linked = false;
      for (const auto& [Other, To] : Next) Linked = Linked || To == PageNo;
      if (!Linked) Chain.push_back(PageNo);
    }
    EXPECT_EQ(Chain.size(), 1u) << "one list";
    while (!Chain.empty() && Next[Chain.back()] >= 0) Chain.push_back(Next[Chain.back()]);
    return Chain;
  }

  void Overwrite(std::int64_t At, const std::vector<std::uint8_t>& Part) {
    std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::copy(Part.begin(), Part.end(), Bytes.begin() + At);
    Store(File, Bytes);
  }
  void ZeroHeader(std::int32_t PageNo) { Overwrite(PageAt(PageNo), std::vector<std::uint8_t>(PageHeader, 0)); }
  void ZeroPage(std::int32_t PageNo) { Overwrite(PageAt(PageNo), std::vector<std::uint8_t>(PageSize, 0)); }
  // Bytes of the list's content from byte At of its data (after the data
  // header), in an unencrypted file.
  void OverwriteList(std::int64_t At, const std::vector<std::uint8_t>& Part) {
    const std::vector<std::int32_t> Pages = ListPages();
    std::vector<std::uint8_t> Bytes = BytesOf(File);
    for (std::size_t i = 0; i < Part.size(); ++i) {
      const std::int64_t Position = ListHeader + At + static_cast<std::int64_t>(i);
      Bytes.at(static_cast<std::size_t>(PageAt(Pages.at(static_cast<std::size_t>(Position / DataSize))) + PageHeader +
                                        Position % DataSize)) = Part[i];
    }
    Store(File, Bytes);
  }
  // The check value of the data of the page at At: the reflected CRC-32
  // register from 0, without a final inversion, as the file format has it.
  static std::uint32_t PageCheckValue(const std::vector<std::uint8_t>& Bytes, std::int64_t At) {
    std::uint32_t Crc = 0;
    for (std::int64_t i = At + PageHeader; i < At + PageSize; ++i) {
      Crc ^= Bytes[static_cast<std::size_t>(i)];
      for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
    return Crc;
  }
  // The list's pages given the check value of the bytes they hold now, as a
  // write of those bytes whole leaves them, in an unencrypted file.
  void SealListPages() {
    std::vector<std::uint8_t> Bytes = BytesOf(File);
    for (const std::int32_t PageNo : ListPages()) {
      const std::uint32_t Crc = PageCheckValue(Bytes, PageAt(PageNo));
      std::memcpy(Bytes.data() + PageAt(PageNo) + offsetof(TQXLDiskPageHeader, CRC32), &Crc, sizeof Crc);
    }
    Store(File, Bytes);
  }
  // The stored and uncompressed sizes of the list's data header, written
  // whole (the page's check value holds).
  void SetListSize(std::int32_t Size) {
    std::vector<std::uint8_t> Sizes(8);
    std::memcpy(Sizes.data(), &Size, 4);
    std::memcpy(Sizes.data() + 4, &Size, 4);
    Overwrite(PageAt(ListPages().front()) + PageHeader + 1, Sizes);
    SealListPages();
  }

  // Repairs File in place: the log, with the damaged file kept as the log's
  // last line says when it is not empty.
  std::string Repair() { return Component()->RepairDatabase(); }

  void ExpectDamagedListReported() {
    try {
      TablesOf(File);
      ADD_FAILURE() << "the list was read";
    } catch (const EQXLException& E) {
      EXPECT_EQ(E.NativeError, 30398) << E.Message;
      EXPECT_NE(E.Message.find("needs repair"), std::string::npos) << E.Message;
    }
  }

  std::string KeptLine() const { return "The damaged database file was kept as '" + File + ".damaged'."; }

  TQXLEngineScope Engine;
  TScratchDir Dir;
  std::string File = Dir.File("list.qxl");
  std::string Password;
  int Components = 0;
  // The file system of the components, when not the real one.
  platform::FileSystem* Files = nullptr;
};

}  // namespace tablelistrepair
