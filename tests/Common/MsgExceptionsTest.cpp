/*
 * Checks how each EMsg constructor builds its numeric id, its text and its full message, and that
 * EMsg is caught as platform::Exception. A message with text has the form text, CRLF, "ID: ", the
 * hex id and the value.
 */
#include <gtest/gtest.h>

#include "Common/MsgExceptions.h"

namespace kemu {
namespace {

struct ExceptionCase {
  const char* Name;
  EMsg Made;
  std::uint32_t Id;
  const char* Text;
  const char* Message;
};

// With empty text the message is only id and value; the id prints with at least six hex digits, so
// 0 shows as 000000 and 0x7F030314 keeps all eight.
TEST(EMsgTest, EachConstructorGivesItsIdTextAndMessage) {
  const ExceptionCase cases[] = {
      {"id, value", EMsg(0x030314, 5), 0x030314, "", "030314:5"},
      {"id, param, value", EMsg(0x020200, 0x0A, 0), 0x02020A, "", "02020A:0"},
      {"text, id, value", EMsg("Save record failed!", 0x030314, 5), 0x030314, "Save record failed!",
       "Save record failed!\r\nID: 030314:5"},
      {"text, id, param, value", EMsg("Bad view", 0x010300, 3, -2), 0x010303, "Bad view", "Bad view\r\nID: 010303:-2"},
      {"format, id, param, value", EMsg("Page %d of %s", {4, "x"}, 0x010200, 4, 0), 0x010204, "Page 4 of x",
       "Page 4 of x\r\nID: 010204:0"},
      {"format, id, value", EMsg("Page %d!", {7}, 0x010200, 1), 0x010200, "Page 7!", "Page 7!\r\nID: 010200:1"},
      {"a full id keeps all its digits", EMsg(0x7F030314, 0), 0x7F030314, "", "7F030314:0"},
      {"id 0", EMsg(0, 0), 0, "", "000000:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Made.Id().Value, c.Id);
    EXPECT_EQ(c.Made.Text(), c.Text);
    EXPECT_EQ(c.Made.Message, c.Message);
    EXPECT_STREQ(c.Made.what(), c.Message);
  }
}

// The parameter is capped at 255 and added to the id, and any negative parameter adds nothing; for
// example 300 gives 0x0202FF.
TEST(EMsgTest, ParameterIsAddedUpTo255AndANegativeOneAddsNothing) {
  const struct {
    std::int32_t Param;
    std::uint32_t Id;
  } cases[] = {{-1, 0x020200},  {-1000, 0x020200}, {0, 0x020200},  {0x0A, 0x02020A},
               {255, 0x0202FF}, {256, 0x0202FF},   {300, 0x0202FF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Param);
    EXPECT_EQ(EMsg(0x020200, c.Param, 0).Id().Value, c.Id);
    EXPECT_EQ(EMsg("t", 0x020200, c.Param, 0).Id().Value, c.Id);
    EXPECT_EQ(EMsg("t%d", {1}, 0x020200, c.Param, 0).Id().Value, c.Id);
  }
  // The addition is on the whole id: a parameter byte already set carries.
  EXPECT_EQ(EMsg(0x0202F0, 0x20, 0).Id().Value, 0x020310u);
}

TEST(EMsgTest, MsgNoIsTheIdAndValue) {
  EXPECT_EQ(EMsg("Save record failed!", 0x030314, 5).MsgNo(), "030314:5");
  EXPECT_EQ(EMsg(0xABCDEF, -7).MsgNo(), "ABCDEF:-7");
}

TEST(EMsgTest, IsCaughtAsTheCodeBasesExceptionBase) {
  try {
    throw EMsg("Load record failed!", 0x030200, 0);
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message, "Load record failed!\r\nID: 030200:0");
  }
}

// A template that does not match its arguments throws EFormatError from the constructor, so no
// EMsg is made.
TEST(EMsgTest, TemplateThatDoesNotFitItsArgumentsRaisesTheFormatError) {
  EXPECT_THROW(EMsg("%d", {"text"}, 0x010200, 0), platform::EFormatError);
  EXPECT_THROW(EMsg("%s and %s", {"one"}, 0x010200, 0, 0), platform::EFormatError);
}

}  // namespace
}  // namespace kemu
