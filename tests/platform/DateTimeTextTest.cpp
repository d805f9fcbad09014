/*
 * Tests the date and time text routines: formatting TDateTime values through format tokens and
 * TFormatSettings, the process-wide default formats, and parsing dates, times and combined text
 * back into values. Values are built with EncodeDate and EncodeTime, mostly around one fixed
 * sample. A default TFormatSettings writes day.month.year with '.' and 24-hour times, as the
 * expected strings show. Parsing goes through the TryStr functions, which report success, and the
 * StrTo functions, which throw EConvertError. Some tests read today's date through Date(), because
 * a missing or two-digit year is filled in relative to it.
 */
#include "platform/DateTimeText.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ParseCases.h"

using namespace platform;
using platform::test::ExpectParses;
using platform::test::ParseCase;

namespace {

// 2026-03-05 (a Thursday) 14:07:09.045
TDateTime Sample() { return EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 45); }

}  // namespace

// Single letters give unpadded numbers and doubled letters two digits; three or four letters give
// day or month names. "z" gives 45 and "zzz" gives 045. An "m" after an "h" means minutes, even
// with quoted text between them ("hh 'x' mm" gives 14 x 07), while "dd mm" gives month 03. A '/'
// becomes the date separator '.', tokens ignore case, and an unclosed quote runs to the end.
TEST(DateTimeText, FormatTokens) {
  const TFormatSettings settings;
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"d", "5"},          {"dd", "05"},         {"ddd", "Thu"},        {"dddd", "Thursday"},
      {"m", "3"},          {"mm", "03"},         {"mmm", "Mar"},        {"mmmm", "March"},
      {"yy", "26"},        {"yyyy", "2026"},     {"h", "14"},           {"hh", "14"},
      {"n", "7"},          {"nn", "07"},         {"s", "9"},            {"ss", "09"},
      {"z", "45"},         {"zzz", "045"},       {"hh:mm", "14:07"},    {"h:m:s", "14:7:9"},
      {"h:nn am/pm", "2:07 pm"},                 {"hh AM/PM", "02 PM"}, {"h a/p", "2 p"},
      {"ampm", "PM"},      {"c", "05.03.2026 14:07:09"},                {"ddddd", "05.03.2026"},
      {"t", "14:07"},      {"tt", "14:07:09"},   {"yyyy/mm/dd", "2026.03.05"},
      {"'d' d \"mm\" m", "d 5 mm 3"},            {"DD-MMM-YYYY", "05-Mar-2026"},
      {" ddd ddddd", " Thu 05.03.2026"},         {"d 'unclosed", "5 unclosed"},
      {"hh 'x' mm", "14 x 07"},                  {"dd mm", "05 03"},
  };
  // An am/pm marker switches hours to a 12-hour clock and keeps the case it was written in:
  // "am/pm" gives pm, "AM/PM" gives PM, and "ampm" gives PM.
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, Sample(), settings), c.text) << c.format;
}

TEST(DateTimeText, TwelveHourClockAndMidnight) {
  const TFormatSettings settings;
  TDateTime day = EncodeDate(2026, 3, 5);
  struct Case {
    TDateTime time;
    const char* text;
  } cases[] = {
      {EncodeTime(0, 30, 0, 0), "12:30 AM"},
      {EncodeTime(12, 0, 0, 0), "12:00 PM"},
      {EncodeTime(11, 59, 0, 0), "11:59 AM"},
      {EncodeTime(23, 1, 0, 0), "11:01 PM"},
  };
  // Hour 0 shows as 12 AM and hour 12 as 12 PM, so the clock never shows 0 or 13.
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime("hh:nn ampm", day + c.time, settings), c.text);
  EXPECT_EQ(FormatDateTime("c", day, settings), "05.03.2026");  // no time at midnight
  // One millisecond past midnight is enough to make "c" add the time, even though it shows only
  // whole seconds.
  EXPECT_EQ(FormatDateTime("c", day + EncodeTime(0, 0, 0, 1), settings), "05.03.2026 00:00:00");
  // The day 0 is 1899-12-30, so the whole part -1 is the 29th. The fraction is read as .25 of a
  // day whatever its sign: -1.25 is 06:00 on that day, not 18:00.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25, settings), "1899-12-29 06:00");
  // 1e12 days lies far outside the calendar the routines accept, so formatting throws instead of
  // wrapping.
  EXPECT_THROW(FormatDateTime("c", 1e12, settings), EConvertError);
}

TEST(DateTimeText, ProcessWideDefaultsHaveFourDigitYears) {
  TDateTime v = Sample();
  EXPECT_EQ(DateToStr(v), "05.03.2026");
  EXPECT_EQ(TimeToStr(v), "14:07:09");
  EXPECT_EQ(DateTimeToStr(v), "05.03.2026 14:07:09");
  // std::trunc drops the time part, so the "c" format falls back to the date alone.
  EXPECT_EQ(DateTimeToStr(std::trunc(v)), "05.03.2026");
  EXPECT_EQ(TimeToStr(0), "00:00:00");
}

TEST(DateTimeText, ParseDates) {
  const TFormatSettings settings;
  // "5.3" takes the current year, so the expectation is built from today's date.
  TDateTime today = Date();
  int thisYear, m, d;
  DecodeDate(today, thisYear, m, d);
  const ParseCase<TDateTime> cases[] = {
      {"05.03.2026", true, EncodeDate(2026, 3, 5)},
      {"5.3.2026", true, EncodeDate(2026, 3, 5)},
      {" 5 . 3 . 2026 ", true, EncodeDate(2026, 3, 5)},
      {"29.02.2024", true, EncodeDate(2024, 2, 29)},
      {"01.01.0001", true, MinDateTime},
      {"15.06.1800", true, EncodeDate(1800, 6, 15)},
      {"5.3", true, EncodeDate(thisYear, 3, 5)},
      {"29.02.2023", false, 0},
      {"05/03/2026", false, 0},
      {"2026-03-05", false, 0},
      {"05.03.2026x", false, 0},
      {"05.03.", false, 0},
      {"05.03.20261", false, 0},
      {"0.3.2026", false, 0},
      {"", false, 0},
      {"5", false, 0},
  };
  // ExpectParses runs each case through this lambda, which adapts TryStrToDate to a (text, value)
  // call.
  ExpectParses(cases, [&](const char* text, TDateTime& v) { return TryStrToDate(text, v, settings); });
  EXPECT_THROW(StrToDate("31.04.2026", settings), EConvertError);
}

TEST(DateTimeText, TwoDigitYearsFallInTheCenturyWindow) {
  TFormatSettings settings;
  int thisYear, m, d;
  DecodeDate(Date(), thisYear, m, d);
  // With a window of w, a two-digit year yy must become the single year in [thisYear - w, thisYear
  // - w + 100) that ends in yy.
  const int start = thisYear - settings.TwoDigitYearCenturyWindow;
  for (int yy : {0, 26, 49, 50, 75, 99}) {
    TDateTime v;
    ASSERT_TRUE(TryStrToDate("1.1." + std::to_string(yy), v, settings));
    int y, mm, dd;
    DecodeDate(v, y, mm, dd);
    EXPECT_EQ(y % 100, yy);
    EXPECT_GE(y, start);
    EXPECT_LT(y, start + 100);
  }
}

TEST(DateTimeText, ParseFollowsTheShortDateOrderAndSeparator) {
  TFormatSettings ymd;
  // Parsing follows the field order of ShortDateFormat but takes its separator from DateSeparator,
  // so "yyyy/mm/dd" with '-' reads "2026-03-05".
  ymd.ShortDateFormat = "yyyy/mm/dd";
  ymd.DateSeparator = '-';
  TFormatSettings mdy;
  mdy.ShortDateFormat = "m/d/yyyy";
  mdy.DateSeparator = '/';
  TDateTime v;
  ASSERT_TRUE(TryStrToDate("2026-03-05", v, ymd));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5));
  EXPECT_EQ(DateToStr(v, ymd), "2026-03-05");
  ASSERT_TRUE(TryStrToDate("3/5/2026", v, mdy));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5));
  EXPECT_EQ(DateToStr(v, mdy), "3/5/2026");
  // In m/d/y order 13 is read as the month and is refused.
  EXPECT_FALSE(TryStrToDate("13/5/2026", v, mdy));
}

TEST(DateTimeText, ParseTimes) {
  const TFormatSettings settings;
  struct Case {
    const char* text;
    bool ok;
    int h, m, s, ms;
  } cases[] = {
      {"14:07:09", true, 14, 7, 9, 0},  {"14:07", true, 14, 7, 0, 0},     {"9", true, 9, 0, 0, 0},
      {" 2:07 PM ", true, 14, 7, 0, 0}, {"2:07pm", true, 14, 7, 0, 0},    {"12:00 AM", true, 0, 0, 0, 0},
      {"12:00 PM", true, 12, 0, 0, 0},  {"AM 11:30", true, 11, 30, 0, 0}, {"11:30 p", true, 23, 30, 0, 0},
      {"14:07:09.5", true, 14, 7, 9, 500},                                {"14:07:09.045", true, 14, 7, 9, 45},
      {"13:00 PM", false, 0, 0, 0, 0},  {"24:00", false, 0, 0, 0, 0},     {"14:60", false, 0, 0, 0, 0},
      {"14:", false, 0, 0, 0, 0},       {"14:07:", false, 0, 0, 0, 0},    {"x", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},          {"14.07", false, 0, 0, 0, 0},     {"14:07 XM", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The sentinel proves that a failed parse leaves the output untouched.
    TDateTime v = -99;  // left as it is by text that does not parse
    ASSERT_EQ(TryStrToTime(c.text, v, settings), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? EncodeTime(c.h, c.m, c.s, c.ms) : -99) << c.text;
  }
  EXPECT_THROW(StrToTime("25:00", settings), EConvertError);
}

TEST(DateTimeText, ParseDateTimesAndRoundTrip) {
  const TFormatSettings settings;
  TDateTime v;
  ASSERT_TRUE(TryStrToDateTime("05.03.2026 14:07:09", v, settings));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5) + EncodeTime(14, 7, 9, 0));
  ASSERT_TRUE(TryStrToDateTime("05.03.2026", v, settings));
  EXPECT_EQ(v, EncodeDate(2026, 3, 5));
  ASSERT_TRUE(TryStrToDateTime("14:07", v, settings));
  EXPECT_EQ(v, EncodeTime(14, 7, 0, 0));
  ASSERT_TRUE(TryStrToDateTime("29.12.1899 06:00", v, settings));
  // This is the reverse of formatting -1.25: the time extends a day before the epoch away from
  // zero, so -1 - 0.25 gives -1.25.
  EXPECT_EQ(v, -1.25);
  EXPECT_FALSE(TryStrToDateTime("05.03.2026 25:00", v, settings));
  EXPECT_FALSE(TryStrToDateTime("05.03.2026 14:07 x", v, settings));
  try {
    StrToDateTime("never", settings);
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the whole input text.
    EXPECT_EQ(e.Message, "'never' is not a valid date and time");
  }
  for (TDateTime value : {Sample(), EncodeDate(1800, 6, 15) - EncodeTime(10, 20, 30, 0), EncodeDate(9999, 12, 31),
                          EncodeDate(1, 1, 1) - EncodeTime(23, 59, 59, 0), EncodeTime(0, 0, 1, 0)}) {
    // DateTimeToStr keeps only whole seconds, so the value is rounded to the nearest second before
    // comparing. A date minus a time before the epoch stays on that date, which keeps the year-1
    // value in range.
    const TDateTime seconds = std::round(value * 86400) / 86400;
    ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(value, settings), v, settings)) << DateTimeToStr(value, settings);
    EXPECT_NEAR(v, seconds, 1e-9) << DateTimeToStr(value, settings);
  }
}

TEST(DateTimeText, DateAndTimeTextAreTheirFormatTokens) {
  // Formats that name other formats inside them stop at the same depth
  // whichever way they are reached.
  TFormatSettings nested;
  // ShortDateFormat names "c" and "tt", and LongTimeFormat names "ddddd", so each format refers
  // back to the other.
  nested.ShortDateFormat = "ddddd|c|tt dd/mm/yy";
  nested.LongTimeFormat = "tt|ddddd h:nn am/pm 'q' \"hh\"";
  TFormatSettings names;
  names.ShortDateFormat = "dddd d mmmm yyyy";
  names.LongTimeFormat = "hh:mm:ss.zzz ampm";
  // The separators differ from the defaults, which checks that DateToStr and TimeToStr read them
  // from the given settings.
  names.TimeSeparator = 'h';
  names.DateSeparator = '/';
  const TFormatSettings defaults;
  // The values cover the epoch, a negative value, midnight-only dates and both calendar ends.
  const TDateTime values[] = {Sample(), std::trunc(Sample()), 0, -1.25, 0.5, EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31)};
  const TFormatSettings* const all[] = {&defaults, &nested, &names};
  for (const TFormatSettings* settings : all) {
    for (const TDateTime v : values) {
      SCOPED_TRACE(::testing::Message() << settings->ShortDateFormat << " " << v);
      EXPECT_EQ(DateToStr(v, *settings), FormatDateTime("ddddd", v, *settings));
      EXPECT_EQ(TimeToStr(v, *settings), FormatDateTime("tt", v, *settings));
      EXPECT_EQ(DateTimeToStr(v, *settings), FormatDateTime("c", v, *settings));
    }
    // One day past either end is out of range for every settings object.
    EXPECT_THROW(DateToStr(MaxDateTime + 1, *settings), EConvertError);
    EXPECT_THROW(TimeToStr(MinDateTime - 1, *settings), EConvertError);
  }
}
