// Auto-increment keys at the end of their field's range, added through
// INSERT one row at a time on the database file and in memory: past the
// largest value the field stores the next row is refused with 20160, or
// with CYCLED takes the declared minimum; no key, drawn (with a primary key
// or without one) or supplied, is stored cut to the field's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/datasets/base/Field.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

namespace {

class SqlAutoincRange : public qxl::testsupport::SqlRunFixture {
protected:
  // The Id column's values, in ascending order. The dataset layer shows
  // every 32-bit auto-increment field as a signed integer: a CARDINAL's
  // four stored bytes are read back as the unsigned value they hold.
  std::vector<std::int64_t> Ids(const std::string& Database, const std::string& Table, bool Cardinal = false) {
    TQXLTable T;
    T.SetDatabaseName(Database);
    T.SetTableName(Table);
    T.Open();
    std::vector<std::int64_t> Values;
    for (T.First(); !T.Eof(); T.Next()) {
      const std::int64_t Id = T.FieldByName("Id").AsLargeInt();
      Values.push_back(Cardinal ? static_cast<std::uint32_t>(Id) : Id);
    }
    std::sort(Values.begin(), Values.end());
    return Values;
  }
  // Whether Sql fails because the Id counter passed its maximum; the message otherwise.
  ::testing::AssertionResult PastTheMaximum(const std::string& Sql) {
    const std::string Message = Failure(Sql).second;
    if (Message.find("Autoinc max value exceeded for field 'Id' - Native error: 20160") != std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << Message << "\"";
  }
};

struct TypeEnd {
  const char* Type;
  std::int64_t Max;
};

const TypeEnd Types[] = {
    {"SHORTINT", 127},
    {"BYTE", 255},
    {"SMALLINT", 32767},
    {"WORD", 65535},
    {"INTEGER", 2147483647},
    {"CARDINAL", 4294967295},
    {"LARGEINT", std::numeric_limits<std::int64_t>::max()},
};

TEST_F(SqlAutoincRange, EachTypeAtItsEndIsRefusedOrCycles) {
  struct Engine {
    const char* Prefix;  // before the table's name in SQL
    const char* Database;
  };
  const Engine Engines[] = {{"", "Db"}, {"MEMORY ", "MEMORY"}};
  std::int32_t n = 0;
  for (const Engine& E : Engines)
    for (const TypeEnd& T : Types)
      for (const bool Cycled : {false, true})
        for (const bool Keyed : {false, true}) {
          const std::string Name = "T" + std::to_string(++n);
          SCOPED_TRACE(std::string(E.Database) + " " + T.Type + (Cycled ? " cycled" : "") +
                       (Keyed ? " with a primary key" : ""));
          // A minimum other than 0 tells a cycle from a value cut to the field's width.
          Run("CREATE TABLE " + std::string(E.Prefix) + Name + " (Id AUTOINC(" + T.Type + ", INITIALVALUE " +
              std::to_string(T.Max - 2) + (Cycled ? ", MINVALUE 5, CYCLED" : "") + "), V INTEGER" +
              (Keyed ? ", PRIMARY KEY (Id)" : "") + ")");
          const std::string Insert = "INSERT INTO " + std::string(E.Prefix) + Name + " (V) VALUES ";
          Run(Insert + "(1)");
          Run(Insert + "(2)");
          std::vector<std::int64_t> Expected = {T.Max - 1, T.Max};
          if (Cycled) {
            EXPECT_EQ(Run(Insert + "(3)"), 1);
            Expected.insert(Expected.begin(), 5);
          } else {
            EXPECT_TRUE(PastTheMaximum(Insert + "(3)"));
            // Refused again, not given a value later.
            EXPECT_TRUE(PastTheMaximum(Insert + "(4)"));
          }
          EXPECT_EQ(Ids(E.Database, Name, std::string(T.Type) == "CARDINAL"), Expected);
        }
}

TEST_F(SqlAutoincRange, AByteCounterOfRowsAddedOneByOneStopsAt255) {
  Run("CREATE TABLE B (Id AUTOINC(BYTE), V INTEGER)");
  for (std::int32_t i = 1; i <= 300; ++i) {
    const std::string Insert = "INSERT INTO B (V) VALUES (" + std::to_string(i) + ")";
    if (i <= 255)
      EXPECT_EQ(Run(Insert), 1) << "row " << i;
    else
      EXPECT_TRUE(PastTheMaximum(Insert)) << "row " << i;
  }
  std::vector<std::int64_t> Expected;
  for (std::int64_t Id = 1; Id <= 255; ++Id) Expected.push_back(Id);
  EXPECT_EQ(Ids("Db", "B"), Expected);
}

TEST_F(SqlAutoincRange, SuppliedKeysMoveTheCounterAsTheFieldStoresThem) {
  Run("CREATE TABLE S (Id AUTOINC(SHORTINT), V INTEGER, PRIMARY KEY (Id))");
  Run("CREATE TABLE W (Id AUTOINC(WORD), V INTEGER)");
  // A negative key is below the counter, not a value past the field's maximum.
  Run("INSERT INTO S (Id, V) VALUES (-1, 1)");
  Run("INSERT INTO S (V) VALUES (2)");
  EXPECT_EQ(Ids("Db", "S"), (std::vector<std::int64_t>{-1, 1}));
  // A key at the field's end leaves nothing to give.
  Run("INSERT INTO W (Id, V) VALUES (65535, 1)");
  EXPECT_TRUE(PastTheMaximum("INSERT INTO W (V) VALUES (2)"));
  EXPECT_EQ(Ids("Db", "W"), (std::vector<std::int64_t>{65535}));
}

TEST_F(SqlAutoincRange, AKeyItsFieldCannotHoldIsRefusedNotCut) {
  Run("CREATE TABLE B (Id AUTOINC(BYTE), V INTEGER)");
  Run("CREATE TABLE MEMORY S (Id AUTOINC(SHORTINT), V INTEGER, PRIMARY KEY (Id))");
  Run("CREATE TABLE C (Id AUTOINC(CARDINAL), V INTEGER)");
  struct Case {
    const char* Sql;
    const char* Message;
  };
  const Case Cases[] = {
      {"INSERT INTO B (Id, V) VALUES (300, 1)", "Value 300 does not fit field 'Id'"},
      {"INSERT INTO B (Id, V) VALUES (-1, 1)", "Value -1 does not fit field 'Id'"},
      {"INSERT INTO MEMORY S (Id, V) VALUES (200, 1)", "Value 200 does not fit field 'Id'"},
      {"INSERT INTO MEMORY S (Id, V) VALUES (-129, 1)", "Value -129 does not fit field 'Id'"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    const auto [Code, Message] = Failure(C.Sql);
    EXPECT_NE(Code, 0);
    EXPECT_NE(Message.find(C.Message), std::string::npos) << Message;
  }
  // Nothing was stored and no counter moved.
  EXPECT_TRUE(Ids("Db", "B").empty());
  EXPECT_TRUE(Ids("MEMORY", "S").empty());
  Run("INSERT INTO B (V) VALUES (1)");
  Run("INSERT INTO MEMORY S (V) VALUES (1)");
  EXPECT_EQ(Ids("Db", "B"), std::vector<std::int64_t>{1});
  EXPECT_EQ(Ids("MEMORY", "S"), std::vector<std::int64_t>{1});
  // An update is refused alike.
  EXPECT_NE(Failure("UPDATE B SET Id = 256").second.find("Value 256 does not fit field 'Id'"), std::string::npos);
  EXPECT_EQ(Ids("Db", "B"), std::vector<std::int64_t>{1});
  // A CARDINAL key above the signed 32-bit range is stored whole.
  Run("INSERT INTO C (Id, V) VALUES (4000000000, 1)");
  Run("INSERT INTO C (V) VALUES (2)");
  EXPECT_EQ(Ids("Db", "C", true), (std::vector<std::int64_t>{4000000000, 4000000001}));
}

}  // namespace
