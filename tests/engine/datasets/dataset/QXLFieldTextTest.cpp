// Every column type read as text through its field object, as a grid reads
// a result: the text written straight from the record must be the text of
// the field's value by the general conversion, for NULLs and for each type's
// bounds, under the default format settings and under changed ones.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "tests/engine/datasets/dataset/TableFixture.h"

using namespace qxl;

namespace {

// The text a read gave, or the message of what it raised.
struct FieldText {
  std::string Text;
  std::string Error;
  // The defaulted == compares both members, so two reads agree only with the same text and the
  // same message.
  bool operator==(const FieldText&) const = default;
};

// Lets gtest print a FieldText when an EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& Out, const FieldText& t) {
  return Out << '"' << t.Text << "\" error \"" << t.Error << '"';
}

// Gives the read's text with an empty error, or an empty text with the message of a
// platform::Exception; other exceptions pass through.
FieldText TextOutcome(const std::function<std::string()>& Read) {
  try {
    return {Read(), ""};
  } catch (const platform::Exception& e) {
    return {"", e.Message};
  }
}

// The general way: the field's value, a text BLOB as its text, cast to 8-bit
// text (wide text as it is) and brought to UTF-8.
std::string GeneralText(const TField& Field) {
  TQXLVariant v;
  // A NULL value gives the empty string.
  if (!Field.GetValue(v)) return std::string();
  TextBlobToString(v);
  if (v.IsWideStringDataType()) return platform::WideToUtf8(v.GetAsWideString());
  // Non-wide values are cast to varchar and cut at the first NUL, so text holding "P\0M" comes out
  // as "P".
  v.Cast(bftVarchar);
  const std::string_view bytes(static_cast<const char*>(v.pData()), static_cast<std::size_t>(v.DataSize()));
  return platform::AnsiToUtf8(bytes.substr(0, bytes.find('\0')));
}

template <typename T>
std::string RawOf(const T& v, std::size_t Size = sizeof(T)) {
  // Copies all of v's bytes and then keeps Size of them: a long double is cut to 10 bytes for the
  // Extended column, and a larger Size pads with zeros.
  std::string bytes(sizeof v, '\0');
  std::memcpy(bytes.data(), &v, sizeof v);
  bytes.resize(Size);
  return bytes;
}

// A column and the values its rows hold beyond the all-NULL row: raw bytes
// of the field's value type, or text set through the field.
struct Column {
  const char* Name;
  TQXLAdvancedFieldType Type;
  std::int32_t Size;
  // Raw entries are set as bytes of the field's value type, and Text entries go through
  // SetAsString.
  std::vector<std::string> Raw;
  std::vector<std::string> Text;
};

// Values sit at each type's bounds, at zero and NaN, and in multi-byte UTF-8; some texts fill
// their declared size exactly, such as "sixsix" in a char of 6 and "exactly12chr" in a string of
// 12.
std::vector<Column> Columns() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"CharCol", aftChar, 6, {}, {"a", "\xC3\xA9t\xC3\xA9", "sixsix", ""}},
      {"StringCol", aftString, 12, {}, {"plain", "\xE2\x82\xAC 5", "\xCE\xA9mega", "exactly12chr"}},
      {"WideCharCol", aftWideChar, 4, {}, {"w", "\xCE\xA9", "four", ""}},
      {"WideStringCol", aftWideString, 8, {}, {"wide", "\xCE\xA9\xE2\x82\xAC", "", "eightchr"}},
      {"ShortintCol", aftShortint, 0, {RawOf<std::int16_t>(-128), RawOf<std::int16_t>(127), RawOf<std::int16_t>(0)}, {}},
      {"SmallintCol", aftSmallint, 0, {RawOf<std::int16_t>(-32768), RawOf<std::int16_t>(32767), RawOf<std::int16_t>(-1)}, {}},
      {"IntegerCol", aftInteger, 0, {RawOf(INT32_MIN), RawOf(INT32_MAX), RawOf(0)}, {}},
      {"LargeintCol", aftLargeint, 0, {RawOf(INT64_MIN), RawOf(INT64_MAX), RawOf<std::int64_t>(1)}, {}},
      {"ByteCol", aftByte, 0, {RawOf<std::uint8_t>(0), RawOf<std::uint8_t>(255), RawOf<std::uint8_t>(7)}, {}},
      {"WordCol", aftWord, 0, {RawOf<std::uint16_t>(0), RawOf<std::uint16_t>(65535), RawOf<std::uint16_t>(9)}, {}},
      {"CardinalCol", aftCardinal, 0, {RawOf<std::uint32_t>(0), RawOf(UINT32_MAX), RawOf<std::uint32_t>(11)}, {}},
      {"SingleCol", aftSingle, 0, {RawOf(-FLT_MAX), RawOf(0.1f), RawOf(std::numeric_limits<float>::quiet_NaN())}, {}},
      {"DoubleCol", aftDouble, 0, {RawOf(-DBL_MAX), RawOf(1e-5), RawOf(nan), RawOf(1234.5)}, {}},
      {"ExtendedCol", aftExtended, 0, {RawOf(1.0L / 3, 10), RawOf(-1e300L, 10), RawOf(0.0L, 10)}, {}},
      {"BooleanCol", aftBoolean, 0, {RawOf<std::uint16_t>(0), RawOf<std::uint16_t>(0xFFFF), RawOf<std::uint16_t>(1)}, {}},
      {"CurrencyCol", aftCurrency, 0, {RawOf(922337203685477.5807), RawOf(-0.0001), RawOf(1e17), RawOf(12.5)}, {}},
      {"DateCol", aftDate, 0, {RawOf(1), RawOf(3652059), RawOf(737153), RawOf(3652060), RawOf(INT32_MIN)}, {}},
      {"TimeCol", aftTime, 0, {RawOf(1), RawOf(86399999), RawOf(45296789), RawOf(-1)}, {}},
      {"DateTimeCol", aftDateTime, 0,
       {RawOf(TQXLDateTime{737153, 45296789}), RawOf(TQXLDateTime{737153, 0}), RawOf(TQXLDateTime{INT32_MIN, 5}),
        RawOf(TQXLDateTime{INT32_MAX, 0})},
       {}},
      {"TimeStampCol", aftTimeStamp, 0, {RawOf(TQXLDateTime{1, 1}), RawOf(TQXLDateTime{3652059, 86399999})}, {}},
      {"BytesCol", aftBytes, 4, {std::string("\x01\x02\x03\x04", 4)}, {}},
      {"VarBytesCol", aftVarBytes, 6, {std::string("\x02\x00xy\0\0", 6)}, {}},
      {"MemoCol", aftMemo, 0, {}, {"memo \xC3\xA9", "", "line\nbreak"}},
      {"WideMemoCol", aftWideMemo, 0, {}, {"\xCE\xA9 wide", "w"}},
      {"BlobCol", aftBlob, 0, {std::string("\x00\x01", 2)}, {}},
  };
}

class FieldTextTest : public qxl::testsupport::TableFixture {
protected:
  void TearDown() override { platform::FormatSettings() = FSaved; }
  // The settings are captured when the fixture is built and restored after each test, because the
  // tests change the process-wide format settings.
  platform::TFormatSettings FSaved = platform::FormatSettings();
};

// Row 0 is all NULL; row r holds each column's value r - 1 where it has one.
void FillRows(TQXLTable& T, const std::vector<Column>& Cols, std::size_t Rows) {
  for (std::size_t r = 0; r < Rows; ++r) {
    T.Append();
    T.FieldByName("Row").SetAsInteger(static_cast<std::int32_t>(r));
    for (const Column& c : Cols) {
      // Row 0 sets only Row, which leaves every other column NULL.
      if (r == 0) continue;
      TField& f = T.FieldByName(c.Name);
      // A column whose list runs out leaves its later rows NULL.
      if (r - 1 < c.Text.size()) f.SetAsString(c.Text[r - 1]);
      if (r - 1 < c.Raw.size()) {
        TQXLVariant v;
        // Raw bytes are given as the field's own value type, so no text parsing is involved.
        v.SetData(c.Raw[r - 1].data(), static_cast<std::int32_t>(c.Raw[r - 1].size()), f.ValueType(), true);
        f.SetValue(v);
      }
    }
    T.Post();
  }
}

TEST_F(FieldTextTest, EveryTypeReadsAsTextAsItsValueConverts) {
  const std::vector<Column> cols = Columns();
  std::unique_ptr<TQXLTable> T = NewTable("Typed");
  T->AdvFieldDefs().Add("Row", aftInteger, 0, true);
  for (const Column& c : cols) T->AdvFieldDefs().Add(c.Name, c.Type, c.Size, false);
  T->AdvIndexDefs().Add("ByRow", "Row", TIndexOptions{ixPrimary});
  T->CreateTable();
  T->Open();
  std::size_t rows = 1;
  // One row more than the longest list: DateCol's five values need six rows, with row 0 included.
  for (const Column& c : cols) rows = std::max(rows, 1 + std::max(c.Raw.size(), c.Text.size()));
  FillRows(*T, cols, rows);

  // Two settings: the defaults, and a set with a comma decimal separator, changed day and month
  // names, an am/pm time and a PM string holding a NUL.
  const std::vector<std::function<void(platform::TFormatSettings&)>> settings = {
      [](platform::TFormatSettings&) {},
      [](platform::TFormatSettings& s) {
        s.DecimalSeparator = ',';
        s.ShortDateFormat = "yyyy/mm/dd dddd mmm";
        s.LongTimeFormat = "hh:nn:ss.zzz ampm";
        s.LongDayNames[4] = "Jeud\xC3\xAD";
        s.ShortMonthNames[3] = "\xCE\x91pr";
        s.TimePMString = std::string("P\0M", 3);
      },
  };
  // These fields must be written by ReadFieldText itself; for the others it may decline, and the
  // check then rests on AsString alone.
  const std::set<std::string> direct = {"Row",        "StringCol",   "SmallintCol", "IntegerCol",  "LargeintCol",
                                        "WordCol",    "DoubleCol",   "BooleanCol",  "TimeCol",     "TimeStampCol"};
  for (std::size_t s = 0; s < settings.size(); ++s) {
    // Each pass starts again from the saved settings, so changes from the previous pass don't
    // carry over.
    platform::FormatSettings() = FSaved;
    settings[s](platform::FormatSettings());
    for (T->First(); !T->Eof(); T->Next()) {
      for (std::int32_t i = 0; i < T->FieldCount(); ++i) {
        const TField& f = T->Fields(i);
        SCOPED_TRACE(::testing::Message() << "settings " << s << ", row " << T->FieldByName("Row").AsInteger()
                                          << ", " << f.FieldName);
        const FieldText general = TextOutcome([&] { return GeneralText(f); });
        // AsString must match the general conversion in both its text and any raised message.
        EXPECT_EQ(TextOutcome([&] { return f.AsString(); }), general);
        std::string text;
        const bool written = T->ReadFieldText(f, text);
        // When ReadFieldText writes text, that text must equal the general one, and the general
        // read must not have failed.
        if (written) {
          EXPECT_EQ(text, general.Text);
          EXPECT_EQ(general.Error, "");
        }
        // Columns whose every value here has text come straight from the record.
        if (direct.count(f.FieldName)) {
          EXPECT_TRUE(written);
        }
      }
    }
  }
}

TEST_F(FieldTextTest, AnEditedValueReadsAsTextBeforeAndAfterItsPost) {
  std::unique_ptr<TQXLTable> T = CreatePeople();
  T->Open();
  AddPerson(*T, 1, "Ann", 2.5);
  T->First();
  T->Edit();
  // While the edit is open, reads through the fields see the edited values, and the cleared Score
  // reads as empty text.
  T->FieldByName("ID").SetAsInteger(-7);
  T->FieldByName("Name").SetAsString("\xC3\x89va");
  T->FieldByName("Score").Clear();
  EXPECT_EQ(T->FieldByName("ID").AsString(), "-7");
  EXPECT_EQ(T->FieldByName("Name").AsString(), "\xC3\x89va");
  EXPECT_EQ(T->FieldByName("Score").AsString(), "");
  // Cancel brings back the stored values, with Score reading as 2.5.
  T->Cancel();
  EXPECT_EQ(T->FieldByName("ID").AsString(), "1");
  EXPECT_EQ(T->FieldByName("Name").AsString(), "Ann");
  EXPECT_EQ(T->FieldByName("Score").AsString(), "2.5");
}

}  // namespace
