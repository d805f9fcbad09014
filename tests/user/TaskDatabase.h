#pragma once
// A fresh task database for the user program's logic tests: the file a user
// gets from MakeTaskDatabase, its lookups and users replaced by a few of the
// tests' own (a client and a subject with quotes, a
// private category, a category with a template, one with a NULL and one
// with a 0 template, an open and a closing state), opened as the program
// opens it: the component "Db", multi-user, with the file's password.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/datasets/QXLMain.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "tests/engine/storage/StorageTestUtil.h"

namespace kemu::testing {

class TTaskDatabase {
public:
  TTaskDatabase();
  // The same, its component "Db" on Files (a fault-injecting file system).
  explicit TTaskDatabase(platform::FileSystem& Files);
  ~TTaskDatabase();

  const std::string& File() const { return FFile; }
  qxl::TQXLDatabase& Database() { return *FDb; }
  // Runs Sql through a query of its own; the rows it affected.
  std::int32_t Exec(const std::string& Sql);
  // The first column of each row Sql selects, as text ("NULL" for NULL).
  std::vector<std::string> Column(const std::string& Sql);
  std::string Value(const std::string& Sql);
  // The plain text of a Memos row as the memo editor shows it.
  std::string MemoText(const std::string& MemoId);

  // Lookup ids of the seed.
  static constexpr std::int32_t Anna = 1, Ben = 2, Acme = 1, OBrien = 2, Bug = 1, Feature = 2, Secret = 3, Plain = 4,
                                High = 1, Low = 2, Open = 1, Done = 2, TemplateMemo = 1;

private:
  void ReplaceLookups();
  qxl::TQXLEngineScope FEngine;
  TScratchDir FDir;
  std::string FFile;
  std::unique_ptr<qxl::TQXLDatabase> FDb;
};

}  // namespace kemu::testing
