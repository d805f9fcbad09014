// A repair of an encrypted file (the programs' password and cipher) whose
// list has renamed tables and then 8 bytes overwritten at a later entry of
// the same page, as a bad sector or a stray write leaves it. A page's data
// is chained, so the overwrite garbles that page from the damage on and
// leaves every entry before it whole: the renamed tables' entries, read
// whole, keep their names, and the tables whose entries were garbled come
// back from their definitions under the names they were made under, which
// no table renamed since may take from them. Every table comes back under
// its own name with its own rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/coding/QXLPassword.h"
#include "tests/engine/datasets/maintenance/TableListRepairFixture.h"

using namespace qxl;
using namespace tablelistrepair;

namespace encryptedlistrenames {
namespace {

// Each byte of the 8 overwritten changed.
constexpr std::array<std::uint8_t, 8> Garble{0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96, 0x0F, 0xF0};

// One step of a history: a table made with its count of rows (which carry
// the name it is made under), or a table renamed.
struct TStep {
  const char* Name;
  const char* NewName;  // a rename where not null
  std::int32_t Rows;
};

struct THistory {
  const char* What;
  std::vector<TStep> Steps;
  // The entries the renames touched, from the list's first: the damage
  // falls on each entry after them.
  std::int32_t Renamed;
  TTables Expected;
  // Tables made before the history's, F1 on, whose entries put the renamed
  // ones where the list's first page ends.
  std::int32_t Before = 0;
  // The entry the damage falls on where it falls on one the renames touched
  // and on no other; -1 for each entry after them.
  std::int32_t Damaged = -1;
  // The table whose name the damage loses, and the name it comes back
  // under, which a line of the log gives.
  const char* Lost = nullptr;
  const char* GivenAs = nullptr;
  // Each cipher the file is made under.
  std::vector<TQXLCryptoAlgorithm> Ciphers = {TaskCipher};
};

// The tables made after the renamed ones, whose entries the damage hits.
const char* const Later[] = {"E1", "E2", "E3", "E4"};

class EncryptedListRenamesRepair : public TableListRepairTest {
protected:
  // The file after the history's steps, the later tables made once the
  // tables whose entries the renames touch are made.
  void MakeHistory(const THistory& History, TQXLCryptoAlgorithm Cipher) {
    Password = TaskPassword;
    FCipher = Cipher;
    CreateEmptyFile(File, Password, FCipher);
    const std::unique_ptr<TQXLDatabase> Db = Component();
    Db->Open();
    for (std::int32_t i = 1; i <= History.Before; ++i) AddTable(*Db, "F" + std::to_string(i), 3);
    std::int32_t Created = History.Before;
    bool LaterMade = false;
    for (const TStep& Step : History.Steps) {
      if (Created == History.Renamed && !LaterMade) {
        for (const char* Name : Later) AddTable(*Db, Name, 3);
        LaterMade = true;
      }
      if (!Step.NewName) {
        AddTable(*Db, Step.Name, Step.Rows);
        ++Created;
        continue;
      }
      TQXLTable T;
      T.SetDatabaseName(Db->DatabaseName());
      T.SetTableName(Step.Name);
      T.RenameTable(Step.NewName);
    }
    Db->Close();
  }

  // The byte of the file where the list's entry Entry (from 0) starts.
  std::int64_t EntryAt(std::int32_t Entry) {
    const std::vector<std::int32_t> Pages = ListPages();
    const std::int64_t At = ListHeader + Entry * ItemSize;
    return PageAt(Pages.at(static_cast<std::size_t>(At / DataSize))) + PageHeader + At % DataSize;
  }

  // The name of entry Entry, decrypted as the engine reads its page.
  std::string EntryName(std::int32_t Entry) {
    const std::int64_t At = EntryAt(Entry);
    const std::int64_t Page = (At - FirstPageAt) / PageSize * PageSize + FirstPageAt;
    const std::vector<std::uint8_t> Bytes = BytesOf(File);
    std::vector<std::uint8_t> Data(Bytes.begin() + Page + PageHeader, Bytes.begin() + Page + PageSize);
    QXLDecryptBuffer(FCipher, Data.data(), static_cast<std::int32_t>(Data.size()), Password);
    const std::size_t Start = static_cast<std::size_t>(At - Page - PageHeader);
    return std::string(reinterpret_cast<const char*>(Data.data() + Start + 1), Data[Start]);
  }

private:
  TQXLCryptoAlgorithm FCipher = TaskCipher;
};

TEST_F(EncryptedListRenamesRepair, EntriesBeforeTheDamageKeepTheirNamesAndEveryTableComesBackAsItIs) {
  const THistory Histories[] = {
      // C's entry now says A and A's says B; the definitions keep C and A.
      {"C and A made, A renamed B, then C renamed A",
       {{"C", nullptr, 7}, {"A", nullptr, 9}, {"A", "B", 0}, {"C", "A", 0}},
       2,
       {{"A", "C x7"}, {"B", "A x9"}, {"E1", "E1 x3"}, {"E2", "E2 x3"}, {"E3", "E3 x3"}, {"E4", "E4 x3"}}},
      // The renamed table's definition keeps A, as the new A's does.
      {"A made, renamed B, and a new A made",
       {{"A", nullptr, 9}, {"A", "B", 0}, {"A", nullptr, 11}},
       1,
       {{"B", "A x9"}, {"A", "A x11"}, {"E1", "E1 x3"}, {"E2", "E2 x3"}, {"E3", "E3 x3"}, {"E4", "E4 x3"}}},
      // C's entry ends the first page, A's lies across the first and the
      // second, and the damage falls on the second page, whose cipher
      // blocks start elsewhere in an entry.
      {"after thirteen tables, C and A made, A renamed B, then C renamed A",
       {{"C", nullptr, 7}, {"A", nullptr, 9}, {"A", "B", 0}, {"C", "A", 0}},
       15,
       {{"A", "C x7"}, {"B", "A x9"}, {"E1", "E1 x3"}, {"E2", "E2 x3"}, {"E3", "E3 x3"}, {"E4", "E4 x3"}},
       13},
      // The damage at the start of B's entry, the one across the pages,
      // garbles the cipher block that holds the end of the live A's entry
      // too, under a cipher of 16-byte blocks and one of 8: that entry is
      // left out with its name read whole, and B's name is lost. The name A
      // is the live A's, though B's definition keeps it too.
      {"after thirteen tables, C and A made, A renamed B, then C renamed A; B's entry overwritten",
       {{"C", nullptr, 7}, {"A", nullptr, 9}, {"A", "B", 0}, {"C", "A", 0}},
       15,
       {{"A", "C x7"}, {"B", "A x9"}, {"E1", "E1 x3"}, {"E2", "E2 x3"}, {"E3", "E3 x3"}, {"E4", "E4 x3"}},
       13,
       14,
       "B",
       "Unreadable_Name_15",
       {TaskCipher, craBlowfish}},
  };
  for (const THistory& History : Histories)
    for (const TQXLCryptoAlgorithm Cipher : History.Ciphers) {
      SCOPED_TRACE(std::string(History.What) + ", cipher " + std::to_string(Cipher));
      MakeHistory(History, Cipher);
      TTables Expected = History.Expected;
      for (std::int32_t i = 1; i <= History.Before; ++i)
        Expected["F" + std::to_string(i)] = "F" + std::to_string(i) + " x3";
      ASSERT_EQ(TablesOf(File), Expected);
      const std::vector<std::uint8_t> Made = BytesOf(File);
      const std::int32_t Entries = static_cast<std::int32_t>(Expected.size());
      if (History.Lost) {
        Expected[History.GivenAs] = Expected.at(History.Lost);
        Expected.erase(History.Lost);
      }
      // The entries the damage falls on are on the list's last page, or
      // start on the page before it.
      ASSERT_EQ(ListPages().size(), History.Before == 0 ? 1u : 2u);
      const std::int32_t First = History.Damaged < 0 ? History.Renamed : History.Damaged;
      const std::int32_t End = History.Damaged < 0 ? Entries : History.Damaged + 1;
      for (std::int32_t Entry = First; Entry < End; ++Entry) {
        SCOPED_TRACE("8 bytes overwritten at the start of entry " + std::to_string(Entry + 1) + " ('" +
                     EntryName(Entry) + "')");
        Store(File, Made);
        std::vector<std::uint8_t> Bytes = Made;
        const std::int64_t At = EntryAt(Entry);
        for (std::size_t k = 0; k < Garble.size(); ++k) Bytes.at(static_cast<std::size_t>(At) + k) ^= Garble[k];
        Store(File, Bytes);
        const std::string Log = Repair();
        EXPECT_EQ(TablesOf(File), Expected) << Log;
        const TLines Lines = LinesOf(Log);
        if (History.Lost) {
          EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [&](const std::string& Line) {
            return Line.find("given back as '" + std::string(History.GivenAs) + "'") != std::string::npos;
          })) << Log;
        }
        // A name given from a definition is said to be the one the table was
        // made under, which a renamed table no longer has.
        for (const std::string& Line : Lines) {
          if (Line.find("the name its definition keeps") == std::string::npos) continue;
          EXPECT_NE(Line.find("the one the table was made under (a table renamed since had another)"),
                    std::string::npos)
              << Line;
        }
        if (platform::RealFileSystem().Exists(File + ".damaged")) platform::RealFileSystem().Delete(File + ".damaged");
      }
    }
}

}  // namespace
}  // namespace encryptedlistrenames
