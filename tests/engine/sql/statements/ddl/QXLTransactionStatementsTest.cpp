// START TRANSACTION, COMMIT and ROLLBACK in SQL text: the changes between
// them kept or dropped, the FLUSH option, a second START and a ROLLBACK
// without a transaction refused by the database component, and the parse
// errors.
#include <gtest/gtest.h>

#include "engine/sql/statements/ddl/QXLTransactionStatements.h"
#include "tests/engine/sql/statements/ddl/SqlRunFixture.h"

using namespace qxl;

namespace {

class TransactionStatements : public qxl::testsupport::SqlRunFixture {
protected:
  // Opens People afresh on each call, so every check sees what the statements before it left, not
  // a cursor's older view.
  std::vector<std::int32_t> PeopleIds() {
    std::unique_ptr<TQXLTable> T = Opened("People");
    return Forward(*T);
  }
};

TEST_F(TransactionStatements, CommittedChangesStayAndRolledBackOnesGo) {
  CreatePeople();
  // Three statements in one text: the ROLLBACK drops both rows the INSERT before it added.
  Run("START TRANSACTION; INSERT INTO People (ID, Name) VALUES (1, 'a'), (2, 'b'); ROLLBACK");
  EXPECT_TRUE(PeopleIds().empty());
  EXPECT_FALSE(Db->InTransaction());

  Run("START TRANSACTION; INSERT INTO People (ID, Name) VALUES (3, 'c'); COMMIT WORK");
  EXPECT_EQ(PeopleIds(), (std::vector<std::int32_t>{3}));

  // Statements of separate texts share the database's transaction.
  Run("START TRANSACTION WORK");
  EXPECT_TRUE(Db->InTransaction());
  // Row 4 is inserted by its own text and dropped by the ROLLBACK WORK of the next, so only rows 3
  // and 5 remain.
  Run("INSERT INTO People (ID) VALUES (4)");
  Run("ROLLBACK WORK");
  Run("START TRANSACTION");
  Run("INSERT INTO People (ID) VALUES (5)");
  Run("COMMIT FLUSH");
  EXPECT_EQ(PeopleIds(), (std::vector<std::int32_t>{3, 5}));
  Run("START TRANSACTION; ROLLBACK TRANSACTION");
  EXPECT_FALSE(Db->InTransaction());
}

TEST_F(TransactionStatements, TheDatabaseComponentRefusesWhatItCannotDo) {
  CreatePeople();
  // A ROLLBACK with no transaction open is refused with 20229, and a COMMIT with the same code.
  const auto [Code, Message] = Failure("ROLLBACK");
  EXPECT_EQ(Code, 20229);
  EXPECT_NE(Message.find("Database is not within a transaction"), std::string::npos) << Message;
  EXPECT_EQ(Failure("COMMIT").first, 20229);

  // The second START fails; the first one's transaction is still there to roll back.
  const auto [SecondCode, SecondMessage] =
      Failure("START TRANSACTION; INSERT INTO People (ID) VALUES (1); START TRANSACTION");
  EXPECT_EQ(SecondCode, 30522);
  EXPECT_NE(SecondMessage.find("Database is already within a transaction"), std::string::npos) << SecondMessage;
  EXPECT_TRUE(Db->InTransaction());
  // Row 1, inserted before the failing START, is still pending, so this ROLLBACK leaves People
  // empty.
  Run("ROLLBACK");
  EXPECT_TRUE(PeopleIds().empty());
}

TEST_F(TransactionStatements, CommitFlushesWhenFlushStandsAnywhereAfterIt) {
  struct Case {
    const char* Sql;
    bool Flush;
  } Cases[] = {
      {"COMMIT", false},
      {"COMMIT WORK", false},
      {"COMMIT FLUSH", true},
      {"COMMIT WORK FLUSH", true},
      {"COMMIT TRANSACTION anything FLUSH", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    // The lexer is moved to the text's first command and back to its first token, so Make parses
    // the COMMIT from its start; the FFlush it sets is then read directly.
    TQXLLexer L(C.Sql, nullptr, false);
    L.GetNextCommand();
    L.SetCurrentTokenNo(0);
    EXPECT_EQ(TQXLSQLCommand::Make<TQXLSQLCommit>(L, nullptr)->FFlush, C.Flush);
  }
}

TEST_F(TransactionStatements, ParseErrors) {
  struct Case {
    const char* Sql;
    std::int32_t Code;
    const char* Message;
  } Cases[] = {
      {"START", 30459, "Unexpected end of SQL command found at line 1, column 1"},
      {"START WORK", 30460, "Token 'TRANSACTION' expected, but 'WORK' found at line 1, column 7"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sql);
    const auto [Code, Message] = Failure(C.Sql);
    EXPECT_EQ(Code, C.Code);
    // rfind at position 0 returns 0 only when the message starts with the expected text, so
    // anything after it is allowed.
    EXPECT_EQ(Message.rfind(C.Message, 0), 0u) << Message;
  }
  // A statement that fails to parse leaves no transaction open.
  EXPECT_FALSE(Db->InTransaction());
}

}  // namespace
