/*
 * Tests SetUserPassword against a real database file. SetUp creates the file through one
 * component, opens it again through a component named "Db", creates Users and gives three users
 * the key 'OLD'. Each test changes one user, reads every key back through KeyOf and checks that
 * the others stay untouched. The last test opens no database and expects the engine's failure to
 * reach the caller.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/PasswordKeys.h"
#include "engine/datasets/QXLMain.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressionServices.h"
#include "engine/sql/query/QXLQuery.h"
#include "tests/Common/ScratchFolder.h"

namespace kemu {
namespace {

// A file database "Db" with a minimal Users table of three users, each with
// a key to start with.
class SetUserPasswordTest : public testing::Test {
protected:
  void SetUp() override {
    qxl::RegisterSQLExpressions();
    // This component only creates the file; the tests' queries find the open database by the name
    // "Db".
    qxl::TQXLDatabase maker;
    maker.SetDatabaseName("Maker");
    maker.SetDatabaseFileName(FDir.File("users.qxl"));
    maker.CreateDatabase();
    FDb = std::make_unique<qxl::TQXLDatabase>();
    FDb->SetDatabaseName("Db");
    FDb->SetDatabaseFileName(FDir.File("users.qxl"));
    FDb->Open();
    Run("CREATE TABLE Users (Id INTEGER NOT NULL, Name VARCHAR(40), PwdKey VARCHAR(32), PRIMARY KEY (Id))");
    for (int id : {0, 1, 2})
      Run("INSERT INTO Users (Id, Name, PwdKey) VALUES (" + std::to_string(id) + ", 'u', 'OLD')");
  }
  void TearDown() override {
    // The database is closed before the SQL expressions it may use are unregistered.
    FDb.reset();
    qxl::UnregisterSQLExpressions();
  }

  void Run(const std::string& sql) {
    qxl::TQXLQuery query;
    query.SetDatabaseName("Db");
    query.SetSQL({sql});
    query.ExecSQL();
  }

  // The stored key, "<NULL>" for NULL.
  std::string KeyOf(int id) {
    qxl::TQXLQuery query;
    query.SetDatabaseName("Db");
    query.SetSQL({"SELECT PwdKey FROM Users WHERE Id = " + std::to_string(id)});
    query.Open();
    EXPECT_FALSE(query.Eof());
    // IsNull is checked first so that NULL and empty text stay distinct.
    return query.FieldByName("PwdKey").IsNull() ? "<NULL>" : query.FieldByName("PwdKey").AsString();
  }

  // Declared first, so it is destroyed last, after the database and the folder.
  qxl::TQXLEngineScope FEngine;
  test::ScratchFolder FDir;
  std::unique_ptr<qxl::TQXLDatabase> FDb;
};

TEST_F(SetUserPasswordTest, WritesTheKeyOfTheOneUser) {
  // Every case rewrites user 1, so each one overwrites the previous key; quotes and multi-byte
  // UTF-8 must reach the column unchanged.
  const struct {
    const char* Password;
    std::string Key;
  } cases[] = {
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"it's \"quoted\"", PasswordToPwdKey("it's \"quoted\"")},
      {"M\xC3\xBCller", PasswordToPwdKey("M\xC3\xBCller")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Password);
    SetUserPassword(1, c.Password);
    EXPECT_EQ(KeyOf(1), c.Key);
    EXPECT_EQ(KeyOf(0), "OLD");
    EXPECT_EQ(KeyOf(2), "OLD");
  }
}

TEST_F(SetUserPasswordTest, EmptyPasswordClearsTheKey) {
  SetUserPassword(2, "");
  // The engine stores an empty literal as NULL; either means no password.
  const std::string key = KeyOf(2);
  EXPECT_TRUE(key == "<NULL>" || key.empty()) << key;
  EXPECT_EQ(KeyOf(1), "OLD");
}

TEST_F(SetUserPasswordTest, AnUnknownUserChangesNothing) {
  // No row has Id 99, so nothing is updated and nothing is thrown.
  SetUserPassword(99, "abc");
  for (int id : {0, 1, 2}) EXPECT_EQ(KeyOf(id), "OLD");
}

TEST(SetUserPasswordWithoutDatabaseTest, TheEngineErrorPassesToTheCaller) {
  // No database named "Db" is open, so the call fails inside the engine.
  qxl::TQXLEngineScope engine;
  EXPECT_THROW(SetUserPassword(1, "abc"), platform::Exception);
}

}  // namespace
}  // namespace kemu
