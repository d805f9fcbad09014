#include "engine/core/values/QXLValueText.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLValueBytes.h"
#include "platform/CodePage.h"
#include "platform/DateTimeText.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"

namespace qxl {

namespace {

void IntegerText(std::int64_t Value, std::string& Text) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, Value);
  Text.assign(digits, end.ptr);
}

// Generated text reaches the reader through the 8-bit code page and ends at
// its first zero: text of printable ASCII comes through as it is, other text
// (a separator or a name of the format settings) takes that round trip.
void ThroughCodePage(std::string& Text) {
  for (const char c : Text)
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) {
      const std::string ansi = platform::Utf8ToAnsi(Text);
      Text = platform::AnsiToUtf8(std::string_view(ansi).substr(0, ansi.find('\0')));
      return;
    }
}

// The generated text of the value (UTF-8, before the code page).
void GeneratedText(TQXLBaseFieldType Type, const void* Data, std::string& Text) {
  if (IsIntegerType(Type)) return IntegerText(LoadInteger(Type, Data), Text);
  if (IsFloatType(Type)) {
    Text = platform::FloatToStr(LoadFloat(Type, Data));
    return;
  }
  switch (Type) {
    case bftCurrency: Text = platform::CurrToStr(LoadValue<double>(Data)); return;
    case bftDate: {
      const auto date = LoadValue<std::int32_t>(Data);
      if (date == QXLNoDate)
        Text.clear();
      else
        Text = platform::DateToStr(QXLDateToDateTime(date));
      return;
    }
    case bftTime: {
      const auto time = LoadValue<std::int32_t>(Data);
      if (time == 0)
        Text.clear();
      else
        Text = platform::TimeToStr(QXLTimeToDateTime(time));
      return;
    }
    case bftDateTime: {
      const auto value = LoadValue<TQXLDateTime>(Data);
      if (value.Date == QXLNoDate && value.Time == 0)
        Text.clear();
      else
        Text = platform::DateTimeToStr(QXLDateTimeToDateTime(value));
      return;
    }
    default:
      if (LoadValue<std::uint16_t>(Data) != 0)
        Text.assign("True", 4);
      else
        Text.assign("False", 5);
  }
}

}  // namespace

bool FixedValueText(TQXLBaseFieldType Type, const void* Data, std::int32_t Size, std::string& Text) {
  if (!IsFixedSizeType(Type) || !Data || Size <= 0) return false;
  // A short value reads as if padded with zeros.
  unsigned char room[16] = {};
  const std::int64_t full = GetDataTypeSize(Type);
  if (Size < full) {
    if (full > static_cast<std::int64_t>(sizeof room)) return false;
    std::memcpy(room, Data, static_cast<std::size_t>(Size));
    Data = room;
  }
  try {
    GeneratedText(Type, Data, Text);
  } catch (const platform::Exception&) {
    return false;
  }
  if (!IsIntegerType(Type) && Type != bftLogical) ThroughCodePage(Text);
  return true;
}

}  // namespace qxl
