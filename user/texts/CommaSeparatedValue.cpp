/*
 * Splits one line at each separator outside quotation marks, stores the raw values and hands them
 * out by index, as trimmed text, unquoted text or numbers. Every getter goes through GetValue, so
 * each one checks the index the same way. SetStringLine must run before the getters. Changing the
 * separator or the quotation mark afterwards does not split the line again.
 */
#include "user/texts/CommaSeparatedValue.h"

#include "engine/core/containers/QXLListError.h"
#include "platform/Format.h"
#include "platform/NumberText.h"

namespace kemu {

namespace {

// Blanks and control characters are everything up to and including ' '.
std::string Trim(const std::string& Text) {
  std::size_t First = 0, End = Text.size();
  while (First < End && static_cast<unsigned char>(Text[First]) <= ' ') ++First;
  while (End > First && static_cast<unsigned char>(Text[End - 1]) <= ' ') --End;
  return Text.substr(First, End - First);
}

}  // namespace

void TCommaSeparatedValue::SetStringLine(const std::string& Value) {
  FStringLine = Value;
  fValueList.clear();
  std::string Current;
  bool Quoted = false;
  for (char C : Value) {
    // A mark toggles quoting but stays in the value, for GetString to remove.
    if (C == FQuotationMarks) {
      Quoted = !Quoted;
      Current += C;
    } else if (C == FSeparator && !Quoted) {
      // Text left in Current after the last separator is never stored.
      fValueList.push_back(std::move(Current));
      Current.clear();
    } else {
      Current += C;
    }
  }
}

std::string TCommaSeparatedValue::GetValue(std::int32_t iIndex) const {
  // This check runs first, so a too-high index gets its own message. CheckListIndex then handles
  // negative indexes.
  if (iIndex >= ValueCount())
    throw platform::Exception(platform::Format("Invalid csv index %d to list count %d!", iIndex, ValueCount()));
  qxl::CheckListIndex(iIndex, ValueCount());
  return fValueList[static_cast<std::size_t>(iIndex)];
}

std::string TCommaSeparatedValue::GetValueTrimmed(std::int32_t iIndex) const { return Trim(GetValue(iIndex)); }

std::string TCommaSeparatedValue::GetString(std::int32_t iIndex) const {
  std::string Text = GetValueTrimmed(iIndex);
  // Example: the value "a;b" x (kept whole because its ';' is quoted) gives a;b.
  const std::size_t Open = Text.find(FQuotationMarks);
  if (Open == std::string::npos) return Text;
  Text.erase(0, Open + 1);
  const std::size_t Close = Text.find(FQuotationMarks);
  if (Close != std::string::npos) Text.erase(Close);
  return Text;
}

std::string TCommaSeparatedValue::GetStringTrimmed(std::int32_t iIndex) const { return Trim(GetString(iIndex)); }

std::int32_t TCommaSeparatedValue::GetInteger(std::int32_t iIndex) const {
  return platform::StrToInt(GetValueTrimmed(iIndex));
}

long double TCommaSeparatedValue::GetFloat(std::int32_t iIndex) const {
  const std::string Text = GetValueTrimmed(iIndex);
  long double Value = 0;
  // The error message quotes the trimmed text.
  if (!platform::TryStrToFloat(Text, Value))
    throw platform::EConvertError("'" + Text + "' is not a valid floating point value");
  return Value;
}

}  // namespace kemu
