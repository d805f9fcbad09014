#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLValueText.h"
#include "engine/core/values/QXLVariant.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "QXLValueFixtures.h"

using namespace qxl;
using namespace qxl::valuetest;

namespace {

// What reading a value as text gave: its text, or the error raised.
struct TextOutcome {
  std::string Text;
  int Code = 0;
  std::string Message;
  bool operator==(const TextOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TextOutcome& o) {
  return Out << '"' << o.Text << "\" code " << o.Code << " " << o.Message;
}

TextOutcome OutcomeOf(const std::function<std::string()>& Read) {
  try {
    return {Read(), 0, ""};
  } catch (const EQXLException& e) {
    return {"", e.NativeError, e.Message};
  }
}

TQXLVariant ValueOf(const TypedBytes& b) {
  TQXLVariant v;
  v.SetData(b.Data(), b.Size(), b.Type, true);
  return v;
}

// The general conversion: the value cast to 8-bit text, read up to its
// terminator and brought to UTF-8.
TextOutcome GeneralText(const TypedBytes& b) {
  return OutcomeOf([&] {
    TQXLVariant v = ValueOf(b);
    v.Cast(bftVarchar);
    const std::string_view bytes(static_cast<const char*>(v.pData()), static_cast<std::size_t>(v.DataSize()));
    return platform::AnsiToUtf8(bytes.substr(0, bytes.find('\0')));
  });
}

// Every fixed-size type at its bounds and at the values its text treats apart.
std::vector<TypedBytes> FixedValues() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TypedBytes shortInt = I32(0x01020304);
  shortInt.Bytes.resize(2);
  TypedBytes shortDate = Dat(Day_2019_04_04);
  shortDate.Bytes.resize(3);
  return {
      I8(0), I8(-128), I8(127), I16(-32768), I16(32767), I32(0), I32(-1), I32(INT32_MIN), I32(INT32_MAX),
      I64(INT64_MIN), I64(INT64_MAX), U8(255), U16(65535), U32(0), U32(UINT32_MAX), shortInt,
      Sgl(0), Sgl(-0.0f), Sgl(1.5f), Sgl(0.1f), Sgl(FLT_MAX), Sgl(-FLT_MIN), Sgl(std::nanf("")),
      Dbl(0), Dbl(-2.5), Dbl(0.1), Dbl(1e-5), Dbl(1e15), Dbl(123456789012345678.0), Dbl(DBL_MAX), Dbl(DBL_MIN),
      Dbl(nan), Dbl(inf), Dbl(-inf),
      Ext(0), Ext(1.0L / 3), Ext(-1e300L), Ext(LDBL_MAX),
      Cur(0), Cur(1.5), Cur(-0.0001), Cur(12), Cur(922337203685477.5807), Cur(-922337203685477.5807), Cur(1e16),
      Cur(nan), Cur(inf),
      Dat(QXLNoDate), Dat(Day_2019_04_04), Dat(Day_1899_12_30), Dat(1), Dat(0), Dat(-1), Dat(INT32_MAX),
      Dat(3652059), Dat(3652060), shortDate,
      Tim(0), Tim(1), Tim(999), Tim(43200000), Tim(86399999), Tim(86400000), Tim(-1), Tim(INT32_MAX),
      DT(QXLNoDate, 0), DT(QXLNoDate, 5), DT(Day_2019_04_04, 0), DT(Day_2019_04_04, 45296789), DT(0, 0),
      DT(Day_1899_12_30, 86399999), DT(INT32_MAX, 1), DT(-5, 0),
      Logical(0), Logical(1), Logical(0xFFFF),
  };
}

// Format settings that the text of these values depends on: the defaults,
// then settings with words and separators outside ASCII, beyond the 8-bit
// code page, and with a zero inside a name.
std::vector<std::function<void(platform::TFormatSettings&)>> TextSettings() {
  return {
      [](platform::TFormatSettings&) {},
      [](platform::TFormatSettings& s) {
        s.DecimalSeparator = ',';
        s.DateSeparator = '/';
        s.TimeSeparator = 'h';
        s.ShortDateFormat = "yyyy/mm/dd dddd mmmm";
        s.LongTimeFormat = "hh:nn:ss.zzz ampm";
        s.LongDayNames[4] = "Jeud\xC3\xAD";              // in the code page
        s.LongMonthNames[3] = "\xCE\x91pril";            // not in it
        s.TimePMString = std::string("P\0M", 3);         // a zero cuts the text
        s.TimeAMString = "\xE2\x82\xAC";                 // the euro sign, in it
      },
      [](platform::TFormatSettings& s) {
        s.DecimalSeparator = '\xB7';  // a lone byte that is no UTF-8
        s.ShortDateFormat = "'d''m' ddd d.m.yy";
        s.LongTimeFormat = "h:n:s a/p \"quoted\"";
        s.ShortDayNames[5] = "Fr\xC3\xA9";
      },
  };
}

class QXLValueText : public ::testing::Test {
protected:
  void TearDown() override { platform::FormatSettings() = FSaved; }
  platform::TFormatSettings FSaved = platform::FormatSettings();
};

TEST_F(QXLValueText, FixedValuesReadAsTheGeneralConversionWrites) {
  const std::vector<TypedBytes> values = FixedValues();
  const auto settings = TextSettings();
  for (std::size_t s = 0; s < settings.size(); ++s) {
    platform::FormatSettings() = FSaved;
    settings[s](platform::FormatSettings());
    for (const TypedBytes& b : values) {
      SCOPED_TRACE(::testing::Message() << "settings " << s << ", type " << int(b.Type) << ", "
                                        << ::testing::PrintToString(b.Bytes));
      const TextOutcome general = GeneralText(b);
      EXPECT_EQ(OutcomeOf([&] { return ValueOf(b).GetAsAnsiString(); }), general);
      // The direct writer answers every value the general conversion does,
      // and leaves the ones it refuses, with their error, to it.
      std::string text = "stale";
      const bool written = FixedValueText(b.Type, b.Data(), b.Size(), text);
      EXPECT_EQ(written, general.Code == 0);
      if (written) {
        EXPECT_EQ(text, general.Text);
      }
    }
  }
}

TEST_F(QXLValueText, OnlyFixedSizeValuesAreWrittenDirectly) {
  const std::vector<TypedBytes> others = {Ansi("abc"), Ansi("abc", bftChar), Wide(u"x"), Clob("c"), WideClob(u"w"),
                                          Blob("b"), valuetest::Bytes("y")};
  for (const TypedBytes& b : others) {
    std::string text;
    EXPECT_FALSE(FixedValueText(b.Type, b.Data(), b.Size(), text)) << int(b.Type);
    EXPECT_EQ(OutcomeOf([&] { return ValueOf(b).GetAsAnsiString(); }), GeneralText(b)) << int(b.Type);
  }
  // Text that the 8-bit reader takes in place: cut at its first zero, and
  // through the code page.
  EXPECT_EQ(ValueOf({bftVarchar, std::string("a\x80\0b", 4)}).GetAsAnsiString(), "a\xE2\x82\xAC");
  EXPECT_EQ(ValueOf({bftVarchar, "unterminated"}).GetAsAnsiString(), "unterminated");
}

TEST_F(QXLValueText, NullReadsAsEmptyTextOfEveryType) {
  for (int t = bftUnknown; t < QXLBaseFieldTypeCount; ++t) {
    const auto type = static_cast<TQXLBaseFieldType>(t);
    EXPECT_EQ(TQXLVariant(type).GetAsAnsiString(), "") << t;
    // A value whose null flag is set over data of its type.
    TQXLVariant flagged;
    const std::int64_t bytes = -1;
    flagged.SetData(&bytes, 8, type, true);
    flagged.SetNull();
    EXPECT_EQ(flagged.GetAsAnsiString(), "") << t;
    std::string text;
    EXPECT_FALSE(FixedValueText(type, nullptr, 0, text)) << t;
  }
}

}  // namespace
