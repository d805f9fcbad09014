#pragma once
// One line of separated values, such as the task sheet's margins and tab
// stops ("210;25;10;13;13;"): the line is cut at each separator outside
// quotation marks, and the values are handed out as text, trimmed or
// unquoted text, integers or floating-point numbers.
//
// Only values that a separator ends count: "10;20;30" holds 10 and 20, so a
// line is written with a separator after its last value.
//
// Thread rule: one thread per object.
#include <cstdint>
#include <string>
#include <vector>

namespace kemu {

class TCommaSeparatedValue {
public:
  const std::string& StringLine() const { return FStringLine; }
  // Cuts Value into the values.
  void SetStringLine(const std::string& Value);
  char QuotationMarks() const { return FQuotationMarks; }
  void SetQuotationMarks(char Value) { FQuotationMarks = Value; }
  char Separator() const { return FSeparator; }
  void SetSeparator(char Value) { FSeparator = Value; }

  std::int32_t ValueCount() const { return static_cast<std::int32_t>(fValueList.size()); }
  // The value as it stands. An index at or past ValueCount raises
  // platform::Exception "Invalid csv index %d to list count %d!", a negative
  // one the list's index error.
  std::string GetValue(std::int32_t iIndex) const;
  // Without leading and trailing blanks and control characters.
  std::string GetValueTrimmed(std::int32_t iIndex) const;
  // The trimmed value; when it holds a quotation mark, the text after the
  // first mark up to the next one (or to the end).
  std::string GetString(std::int32_t iIndex) const;
  std::string GetStringTrimmed(std::int32_t iIndex) const;
  // The trimmed value as a number; other text raises platform::EConvertError.
  std::int32_t GetInteger(std::int32_t iIndex) const;
  // With the format settings' decimal separator.
  long double GetFloat(std::int32_t iIndex) const;

private:
  std::vector<std::string> fValueList;
  char FQuotationMarks = '"';
  char FSeparator = ';';
  std::string FStringLine;
};

}  // namespace kemu
