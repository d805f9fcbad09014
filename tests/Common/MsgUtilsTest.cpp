/*
 * Checks the message system: how log levels and level names turn into filter levels, and the
 * filter applied to each message form. It also covers the message-box fallback when no singleton
 * exists, hex dumps of streams and sender tags in texts. The rest concerns the singleton's
 * lifetime and its notice handler. RecordingSink creates the singleton, records each delivered id
 * and text, and releases it at scope end, so each test starts and ends with no singleton.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Common/MsgClasses.h"
#include "Common/MsgUtils.h"
#include "engine/core/streams/QXLMemoryStream.h"
#include "tests/Common/MsgTestSupport.h"
#include "tests/support/RecordingMsgBox.h"

namespace kemu {
namespace {

using test::Delivered;
using test::RecordingMsgBox;
using test::RecordingSink;

// One plain-form call per level, eNone standing for an Event without level.
void PlainAt(TMsgTypeId aType, const std::string& aText) {
  switch (aType) {
    case eDebug: TMsg::Debug(aText, 0x030314); break;
    case eTrace: TMsg::Trace(aText, 0x030314); break;
    case eInfo: TMsg::Info(aText, 0x030314); break;
    case eHint: TMsg::Hint(aText, 0x030314); break;
    case eWarning: TMsg::Warning(aText, 0x030314); break;
    case eError: TMsg::Error(aText, 0x030314); break;
    case eFatal: TMsg::Fatal(aText, 0x030314); break;
    default: TMsg::Event(nullptr, aType, aText, nullptr, 0x030314); break;
  }
}

// Sends "n=%d" with 1 at each numbered level; other levels send nothing.
void FormatAt(TMsgTypeId aType) {
  switch (aType) {
    case eDebug: TMsg::Debug("n=%d", {1}, 0x030314); break;
    case eTrace: TMsg::Trace("n=%d", {1}, 0x030314); break;
    case eInfo: TMsg::Info("n=%d", {1}, 0x030314); break;
    case eHint: TMsg::Hint("n=%d", {1}, 0x030314); break;
    case eWarning: TMsg::Warning("n=%d", {1}, 0x030314); break;
    case eError: TMsg::Error("n=%d", {1}, 0x030314); break;
    case eFatal: TMsg::Fatal("n=%d", {1}, 0x030314); break;
    default: break;
  }
}

// The byte form puts 1, 2 and 3 into the low three id bytes (0x010203), with the level in the top
// byte of the delivered id.
void BytesAt(TMsgTypeId aType, const std::string& aText) {
  switch (aType) {
    case eDebug: TMsg::Debug(aText, 1, 2, 3); break;
    case eTrace: TMsg::Trace(aText, 1, 2, 3); break;
    case eInfo: TMsg::Info(aText, 1, 2, 3); break;
    case eHint: TMsg::Hint(aText, 1, 2, 3); break;
    case eWarning: TMsg::Warning(aText, 1, 2, 3); break;
    case eError: TMsg::Error(aText, 1, 2, 3); break;
    case eFatal: TMsg::Fatal(aText, 1, 2, 3); break;
    default: break;
  }
}

void FormatBytesAt(TMsgTypeId aType) {
  switch (aType) {
    case eDebug: TMsg::Debug("n=%d", {2}, 1, 2, 3); break;
    case eTrace: TMsg::Trace("n=%d", {2}, 1, 2, 3); break;
    case eInfo: TMsg::Info("n=%d", {2}, 1, 2, 3); break;
    case eHint: TMsg::Hint("n=%d", {2}, 1, 2, 3); break;
    case eWarning: TMsg::Warning("n=%d", {2}, 1, 2, 3); break;
    case eError: TMsg::Error("n=%d", {2}, 1, 2, 3); break;
    case eFatal: TMsg::Fatal("n=%d", {2}, 1, 2, 3); break;
    default: break;
  }
}

// Levels 1 to 7 in order; each becomes the top byte of a delivered id.
constexpr TMsgTypeId Levels[] = {eDebug, eTrace, eInfo, eHint, eWarning, eError, eFatal};

// The filter level is 7 minus the log level, kept within 0 to 255: -1 gives 8, -248 gives 255, and
// 8 gives 0.
TEST(MsgLevelTest, LogLevelToFilterLevel) {
  const struct {
    std::int32_t LogLevel;
    int Level;
  } cases[] = {{0, 7}, {1, 6}, {3, 4}, {6, 1}, {7, 0}, {8, 0}, {1000, 0}, {-1, 8}, {-248, 255}, {-100000, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LogLevel);
    EXPECT_EQ(static_cast<int>(TMsgBase::IntToMsgTypeId(c.LogLevel)), c.Level);
  }
}

// Every log level against every message level and form: the plain and
// format forms obey the filter, the byte forms always pass.
TEST(MsgLevelTest, FilterByLogLevelForEveryLevelAndForm) {
  for (std::int32_t logLevel = -1; logLevel <= 8; ++logLevel) {
    for (TMsgTypeId type : Levels) {
      SCOPED_TRACE(testing::Message() << "log level " << logLevel << ", message level " << int(type));
      // For example log level 3 passes Hint (4) to Fatal (7), while log level -1 gives filter 8,
      // which no level reaches.
      const bool passes = logLevel >= 0 && int(type) >= 7 - logLevel;
      RecordingSink sink(TMsgBase::IntToMsgTypeId(logLevel));
      PlainAt(type, "plain");
      FormatAt(type);
      BytesAt(type, "bytes");
      FormatBytesAt(type);
      std::vector<Delivered> expected;
      if (passes) {
        expected.push_back({0x00030314u | (std::uint32_t(type) << 24), "plain"});
        expected.push_back({0x00030314u | (std::uint32_t(type) << 24), "n=1"});
      }
      // Byte forms are delivered whatever the filter.
      expected.push_back({0x00010203u | (std::uint32_t(type) << 24), "bytes"});
      expected.push_back({0x00010203u | (std::uint32_t(type) << 24), "n=2"});
      EXPECT_EQ(sink.Messages, expected);
    }
  }
}

TEST(MsgLevelTest, LevelZeroMessagesPassOnlyFromLogLevelSeven) {
  for (std::int32_t logLevel : {6, 7, 1000}) {
    SCOPED_TRACE(logLevel);
    RecordingSink sink(TMsgBase::IntToMsgTypeId(logLevel));
    TMsg::Event(nullptr, eNone, "e", nullptr, 0);
    // A level-0 message passes only at filter 0, which needs log level 7 or more.
    EXPECT_EQ(sink.Messages.size(), logLevel >= 7 ? 1u : 0u);
  }
}

// The match ignores case but needs the whole word; abbreviations, the empty text and a trailing
// space all give the default that was passed in.
TEST(MsgLevelTest, TextToMsgTypeId) {
  const struct {
    const char* Text;
    TMsgTypeId Expected;
  } cases[] = {{"Fatal", eFatal}, {"error", eError}, {"WARNING", eWarning}, {"Hint", eHint},
               {"info", eInfo},   {"Trace", eTrace}, {"dEbUg", eDebug},     {"Err", eInfo},
               {"", eInfo},       {"Warn", eInfo},   {"Info ", eInfo}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(TMsgBase::TextToMsgTypeId(c.Text, eInfo), c.Expected);
  }
}

// With no singleton every message becomes a box: Debug and Trace have their name put in front,
// Warning uses the Warning box, Error and Fatal use the Error box, and byte forms behave like
// plain ones.
TEST(MsgBoxFallbackTest, WithoutSingletonEachLevelShowsItsBox) {
  ASSERT_EQ(TMsgClass::Singleton(), nullptr);
  const struct {
    TMsgTypeId Type;
    TMsgBoxType Box;
    const char* Text;
  } cases[] = {{eDebug, TMsgBoxType::Information, "Debug: x"},
               {eTrace, TMsgBoxType::Information, "Trace: x"},
               {eInfo, TMsgBoxType::Information, "x"},
               {eHint, TMsgBoxType::Information, "x"},
               {eWarning, TMsgBoxType::Warning, "x"},
               {eError, TMsgBoxType::Error, "x"},
               {eFatal, TMsgBoxType::Error, "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Type));
    RecordingMsgBox box;
    PlainAt(c.Type, "x");
    BytesAt(c.Type, "x");
    const RecordingMsgBox::Shown shown{c.Box, c.Text};
    EXPECT_EQ(box.Boxes, (std::vector<RecordingMsgBox::Shown>{shown, shown}));
  }
}

// Without a singleton an Event uses the Custom box and starts its text with the sender as 16 hex
// digits in brackets, all zero for a null sender.
TEST(MsgBoxFallbackTest, EventShowsABoxWithoutIcon) {
  RecordingMsgBox box;
  TMsg::Event(nullptr, eError, "x", nullptr, 0);
  EXPECT_EQ(box.Boxes, (std::vector<RecordingMsgBox::Shown>{{TMsgBoxType::Custom, "[0000000000000000] x"}}));
}

TEST(MsgBoxFallbackTest, AfterTheSingletonIsReleasedBoxesReturn) {
  RecordingMsgBox box;
  {
    RecordingSink sink;
    TMsg::Warning("to the sink", 0);
    EXPECT_EQ(sink.Messages.size(), 1u);
  }
  TMsg::Warning("to a box", 0);
  EXPECT_EQ(box.Boxes, (std::vector<RecordingMsgBox::Shown>{{TMsgBoxType::Warning, "to a box"}}));
}

// Bytes appear as upper-case two-digit hex separated by single spaces, and an empty stream gives
// an empty text.
TEST(MsgStreamTest, HexOfAStream) {
  qxl::TQXLMemoryStream stream;
  EXPECT_EQ(TMsg::StreamToHex(stream), "");
  const std::uint8_t bytes[] = {1, 171, 0, 0x7F};
  stream.Write(bytes, 2);
  EXPECT_EQ(TMsg::StreamToHex(stream), "01 AB");
  stream.Write(bytes + 2, 2);
  // Read from the start wherever the stream stands.
  stream.SetPosition(3);
  EXPECT_EQ(TMsg::StreamToHex(stream), "01 AB 00 7F");
}

TEST(MsgStreamTest, DebugAndEventTextsWithAndWithoutStream) {
  RecordingSink sink;
  qxl::TQXLMemoryStream stream;
  qxl::TQXLMemoryStream empty;
  const std::uint8_t bytes[] = {1, 171};
  stream.Write(bytes, 2);
  const int sender = 0;
  // The sender tag expected in Event texts: the address as 16 zero-padded lower-case hex digits.
  const std::string address = platform::Format("%.16x", reinterpret_cast<std::uintptr_t>(&sender));

  // A stream adds a space and its hex in quotes, even when it is empty; a null stream adds
  // nothing.
  TMsg::Debug("d", &stream, 0x000100);
  TMsg::Debug("d", &empty, 0x000100);
  TMsg::Debug("d", static_cast<qxl::TQXLStream*>(nullptr), 0x000100);
  TMsg::Debug("b", &stream, 1, 2, 3);
  // An Event puts the bracketed sender before the text, and its level becomes the top byte of the
  // id.
  TMsg::Event(&sender, eWarning, "ev", nullptr, 0x000200);
  TMsg::Event(&sender, eInfo, "ev", &stream, 0x000200);

  const std::vector<Delivered> expected = {
      {0x01000100, "d \"01 AB\""},
      {0x01000100, "d \"\""},
      {0x01000100, "d"},
      {0x01010203, "b \"01 AB\""},
      {0x05000200, "[" + address + "] ev"},
      {0x03000200, "[" + address + "] ev \"01 AB\""},
  };
  EXPECT_EQ(sink.Messages, expected);
  EXPECT_EQ(address.size(), 16u);
}

// The text is formatted before delivery, so a bad template throws and nothing is recorded, for the
// byte form as well.
TEST(MsgFormatTest, BadTemplateRaisesBeforeAnythingIsDelivered) {
  RecordingSink sink;
  EXPECT_THROW(TMsg::Error("%d", {"text"}, 0), platform::EFormatError);
  EXPECT_THROW(TMsg::Info("%s %s", {"one"}, 1, 2, 3), platform::EFormatError);
  EXPECT_TRUE(sink.Messages.empty());
}

// CreateSingleton returns the existing instance while it lives; after release a new one starts at
// Level eNone.
TEST(MsgSingletonTest, CreatedOnceAndReleasedOnce) {
  EXPECT_EQ(TMsgClass::Singleton(), nullptr);
  TMsgClass::ReleaseSingleton();  // nothing to release
  TMsgClass& first = TMsgClass::CreateSingleton();
  first.Level = eError;
  TMsgClass& second = TMsgClass::CreateSingleton();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.Level, eError);
  TMsgClass::ReleaseSingleton();
  EXPECT_EQ(TMsgClass::Singleton(), nullptr);
  EXPECT_EQ(TMsgClass::CreateSingleton().Level, eNone);
  TMsgClass::ReleaseSingleton();
}

// With OnMsgNotice set, a passing message is stored in the singleton's Id and Text and the handler
// gets the singleton as sender; OnNewMsg is not called, and Clear resets Id and Text.
TEST(MsgSingletonTest, NoticeHandlerTakesTheMessageInsteadOfTheSink) {
  RecordingSink sink;
  TMsgClass& msg = *TMsgClass::Singleton();
  int notices = 0;
  const void* noticed = nullptr;
  msg.OnMsgNotice = [&](const void* aSender) {
    ++notices;
    noticed = aSender;
  };
  msg.Level = eHint;
  TMsg::Info("dropped", 0x030314);
  TMsg::Warning("noticed", 0x030314);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(noticed, &msg);
  EXPECT_EQ(msg.Id.Value, 0x05030314u);
  EXPECT_EQ(msg.Text, "noticed");
  EXPECT_TRUE(sink.Messages.empty());
  msg.Clear();
  EXPECT_EQ(msg.Id.Value, 0u);
  EXPECT_EQ(msg.Text, "");
}

// Error puts 6 in the top byte of the id and Fatal puts 7; the handler set afterwards also records
// each sender.
TEST(MsgSingletonTest, FormatFormsOfTheSingletonAndBaseIdBuilding) {
  RecordingSink sink;
  TMsgClass& msg = *TMsgClass::Singleton();
  msg.Error("Invalid %s %d", {"id", 9}, 0x7F030314);  // the caller's level byte is replaced
  msg.Fatal("f", 0);
  const int other = 0;
  std::vector<const void*> senders;
  msg.OnNewMsg = [&](const void* aSender, TMsgId aId, const std::string& aText) {
    senders.push_back(aSender);
    sink.Messages.push_back({aId, aText});
  };
  // NewMsg puts the level in the top byte and the three given bytes below it: eHint, 0x11, 0x02
  // and 0x0A make 0x0411020A, delivered with &other as sender.
  msg.NewMsg(&other, eHint, 0x11, 0x02, 0x0A, "from other");
  EXPECT_EQ(senders, (std::vector<const void*>{&other}));
  EXPECT_EQ(sink.Messages,
            (std::vector<Delivered>{{0x06030314, "Invalid id 9"}, {0x07000000, "f"}, {0x0411020A, "from other"}}));
}

}  // namespace
}  // namespace kemu
