// Separated values: how a line is cut, and what each accessor makes of a
// value, as one table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/containers/QXLListError.h"
#include "platform/ConvertError.h"
#include "platform/FormatSettings.h"
#include "platform/NumberText.h"
#include "user/texts/CommaSeparatedValue.h"

using namespace kemu;
using namespace qxl;

namespace {

// The accessors that the table cases choose between.
enum TAccess { Value, ValueTrimmed, String, StringTrimmed, Integer, Float };

// Every accessor's result becomes text, with numbers through std::to_string and FloatToStr, so one
// string column can check all the cases.
std::string Read(const TCommaSeparatedValue& Csv, TAccess Access, std::int32_t Index) {
  switch (Access) {
    case Value: return Csv.GetValue(Index);
    case ValueTrimmed: return Csv.GetValueTrimmed(Index);
    case String: return Csv.GetString(Index);
    case StringTrimmed: return Csv.GetStringTrimmed(Index);
    case Integer: return std::to_string(Csv.GetInteger(Index));
    case Float: return platform::FloatToStr(Csv.GetFloat(Index));
  }
  // Reached only for a value outside the enum.
  return {};
}

// What reading gave: the text, or the kind and message of the error.
std::string Outcome(const TCommaSeparatedValue& Csv, TAccess Access, std::int32_t Index) {
  try {
    return Read(Csv, Access, Index);
  } catch (const EQXLListError& E) {
    return "list error: " + E.Message;
  } catch (const platform::EConvertError& E) {
    return "convert error: " + E.Message;
  } catch (const platform::Exception& E) {
    return "error: " + E.Message;
  }
}

// Only values that a separator ends are counted: "10;20;30" gives two values. An empty line and
// one with no separator give none, and ";" gives one empty value. A quoted separator stays inside
// its value, quotes included.
TEST(CommaSeparatedValue, CutsOnlyValuesThatASeparatorEnds) {
  const struct {
    std::string Line;
    std::vector<std::string> Values;
  } Cases[] = {
      {"10;20;30;", {"10", "20", "30"}},
      {"10;20;30", {"10", "20"}},
      {"a;;b;", {"a", "", "b"}},
      {"", {}},
      {"no separator", {}},
      {";", {""}},
      {"x;\"a;b\";", {"x", "\"a;b\""}},
      // A quote left open swallows the separators after it.
      {"x;\"a;b;", {"x"}},
      {"210;25;10;13;13;", {"210", "25", "10", "13", "13"}},
  };
  for (const auto& Case : Cases) {
    TCommaSeparatedValue Csv;
    Csv.SetStringLine(Case.Line);
    std::vector<std::string> Got;
    for (std::int32_t i = 0; i < Csv.ValueCount(); ++i) Got.push_back(Csv.GetValue(i));
    EXPECT_EQ(Got, Case.Values) << Case.Line;
    // StringLine gives back the line unchanged, however much of it was cut into values.
    EXPECT_EQ(Csv.StringLine(), Case.Line);
  }
}

// String takes the first quoted part without its quotes, or the trimmed value if there are no
// quotes. Integer also trims tabs and line ends. A non-negative index past the count gives a
// general error, and a negative index gives a list error.
TEST(CommaSeparatedValue, EachAccessorOnEachKindOfValue) {
  const struct {
    std::string Line;
    std::int32_t Index;
    TAccess Access;
    std::string Expected;
  } Cases[] = {
      {" 25 ;", 0, Value, " 25 "},
      {" 25 ;", 0, ValueTrimmed, "25"},
      {" 25 ;", 0, Integer, "25"},
      {"\t-7\r\n;", 0, Integer, "-7"},
      {"x;\"a;b\";", 1, Value, "\"a;b\""},
      {"x;\"a;b\";", 1, String, "a;b"},
      {" pre \" in side \" post ;", 0, String, " in side "},
      {" pre \" in side \" post ;", 0, StringTrimmed, "in side"},
      // Only the first quoted part.
      {"\"a\" and \"b\";", 0, String, "a"},
      {"plain ;", 0, String, "plain"},
      {"12.5;", 0, Float, "12.5"},
      {" -0.25 ;", 0, Float, "-0.25"},
      {"25;", 1, Value, "error: Invalid csv index 1 to list count 1!"},
      {"", 0, Integer, "error: Invalid csv index 0 to list count 0!"},
      {"25;", -1, Value, "list error: List index out of bounds (-1)"},
      {"2x;", 0, Integer, "convert error: '2x' is not a valid integer value"},
      {" ;", 0, Integer, "convert error: '' is not a valid integer value"},
      {"3000000000;", 0, Integer, "convert error: '3000000000' is not a valid integer value"},
      {"1,5;", 0, Float, "convert error: '1,5' is not a valid floating point value"},
  };
  for (const auto& Case : Cases) {
    TCommaSeparatedValue Csv;
    Csv.SetStringLine(Case.Line);
    EXPECT_EQ(Outcome(Csv, Case.Access, Case.Index), Case.Expected)
        << "line '" << Case.Line << "' index " << Case.Index << " access " << Case.Access;
  }
}

TEST(CommaSeparatedValue, OtherMarksAndTheFormatSettingsDecimalSeparator) {
  TCommaSeparatedValue Csv;
  Csv.SetSeparator(',');
  Csv.SetQuotationMarks('\'');
  // The separator and the quotation mark are set before the line, so the cut uses the new marks.
  Csv.SetStringLine("a,'b,c',2.5,");
  ASSERT_EQ(Csv.ValueCount(), 3);
  EXPECT_EQ(Csv.GetString(1), "b,c");
  // GetFloat returns a long double, compared here with 2.5L.
  EXPECT_EQ(Csv.GetFloat(2), 2.5L);

  // Put back however the test ends: the settings are the process's.
  struct TCommaDecimals {
    // The member's initialiser runs before the constructor body, so Saved holds the separator in
    // force before the comma is set.
    char Saved = platform::FormatSettings().DecimalSeparator;
    TCommaDecimals() { platform::FormatSettings().DecimalSeparator = ','; }
    ~TCommaDecimals() { platform::FormatSettings().DecimalSeparator = Saved; }
  } CommaDecimals;
  Csv.SetSeparator(';');
  Csv.SetStringLine("2,5;2.5;");
  // GetFloat follows the process-wide decimal separator: with a comma set, "2,5" is read and "2.5"
  // throws.
  EXPECT_EQ(Csv.GetFloat(0), 2.5L);
  EXPECT_THROW(Csv.GetFloat(1), platform::EConvertError);
}

}  // namespace
