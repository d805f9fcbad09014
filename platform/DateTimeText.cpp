/*
 * Formats TDateTime values as text from format letters, and reads dates and times back from text,
 * both under a TFormatSettings. DateTimeFormatter decodes the value once. Its Append then walks
 * the format, turning runs of one letter into numbers or names. For 'ddddd', 't', 'tt' and 'c' it
 * goes at most two levels down into the settings' own formats. Scanner reads numbers, separators
 * and am/pm words from a shared position, skipping spaces before each one. ReadWhole accepts only
 * when nothing but spaces is left after a reader; the Try functions then return false, and the Str
 * functions throw EConvertError.
 */
#include "platform/DateTimeText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {
namespace {

// Goes through unsigned char because std::toupper on a negative char value is undefined.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view prefix) {
  // An empty prefix or a pos past the end never matches; comparing the remaining length avoids
  // adding pos to the prefix size.
  if (prefix.empty() || pos > text.size() || text.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Upper(text[pos + i]) != Upper(prefix[i])) return false;
  return true;
}

// Digits in a buffer with room for the zeros before them, then one append:
// a date's text is a few numbers, and appending by pieces cost more than
// the numbers themselves.
void AppendNumber(std::string& out, int value, int digits) {
  constexpr int room = 4;
  char text[room + 16];
  // The digits start four places in, leaving room for up to four '0's before them: value 7 with
  // digits 3 is written as "7", then grown to "007".
  char* begin = text + room;
  const char* end = std::to_chars(begin, text + sizeof text, value).ptr;
  while (end - begin < digits && begin > text) *--begin = '0';
  // Zeros beyond the four the buffer has room for are appended ahead of the buffer's text.
  if (end - begin < digits) out.append(static_cast<std::size_t>(digits - (end - begin)), '0');
  out.append(begin, static_cast<std::size_t>(end - begin));
}

// Holds the fields of one decoded value and the text built so far; FSettings is a reference, so
// the settings must outlive the formatter.
class DateTimeFormatter {
public:
  DateTimeFormatter(TDateTime value, const TFormatSettings& settings) : FValue(value), FSettings(settings) {
    // Decoding once gives every letter run the same rounded fields; an out-of-range value throws
    // here, before any text exists.
    DecodeDateTime(value, FYear, FMonth, FDay, FHour, FMin, FSec, FMSec);
  }

  void Append(std::string_view format, int level = 0) {
    // lastToken is the previous letter, and separators and literals leave it unchanged: in "hh:mm"
    // the 'mm' still follows 'H' and means minutes. In "dd/mm" it means the month.
    char lastToken = ' ';
    std::size_t i = 0;
    while (i < format.size()) {
      const char c = format[i];
      const char token = Upper(c);
      // Handled before letter runs because am/pm tokens span several characters, including '/'.
      if (token == 'A') {
        i = AmPm(format, i);
        lastToken = token;
        continue;
      }
      if (token >= 'B' && token <= 'Z') {
        std::size_t count = 1;
        while (i + count < format.size() && Upper(format[i + count]) == token) ++count;
        Letters(token, format.substr(i, count), format.substr(i + count), lastToken, level);
        i += count;
        lastToken = token;
        continue;
      }
      ++i;
      if (c == '/') {
        FOut += FSettings.DateSeparator;
      } else if (c == ':') {
        FOut += FSettings.TimeSeparator;
      } else if (c == '\'' || c == '"') {
        std::size_t end = format.find(c, i);
        if (end == std::string_view::npos) end = format.size();
        FOut.append(format.substr(i, end - i));
        i = end < format.size() ? end + 1 : end;
      } else {
        FOut += c;
      }
    }
  }

  std::string Result() { return std::move(FOut); }

private:
  // Writes a run of one letter (token, upper case, other than 'A'); rest is the format after it.
  void Letters(char token, std::string_view run, std::string_view rest, char lastToken, int level) {
    const std::size_t count = run.size();
    const int n = static_cast<int>(count);
    switch (token) {
      case 'Y':
        // One or two 'y's give the year modulo 100, and more give four digits: 2024 gives "24" or
        // "2024".
        if (count <= 2) AppendNumber(FOut, FYear % 100, 2);
        else AppendNumber(FOut, FYear, 4);
        break;
      case 'M':
        // 'm' or 'mm' right after an hour token is minutes; three letters give the short month
        // name and four or more the long name.
        if (lastToken == 'H' && count <= 2) AppendNumber(FOut, FMin, n);
        else if (count <= 2) AppendNumber(FOut, FMonth, n);
        else if (count == 3) FOut += FSettings.ShortMonthNames[FMonth - 1];
        else FOut += FSettings.LongMonthNames[FMonth - 1];
        break;
      case 'D':
        // Five or more 'd's nest into the short date format; the level < 2 guard stops a format
        // that names itself from recursing without end.
        if (count <= 2) AppendNumber(FOut, FDay, n);
        else if (count == 3) FOut += FSettings.ShortDayNames[DayOfWeek(FValue) - 1];
        else if (count == 4) FOut += FSettings.LongDayNames[DayOfWeek(FValue) - 1];
        else if (level < 2) Append(FSettings.ShortDateFormat, level + 1);
        break;
      case 'H':
        // On a twelve-hour clock, (FHour + 11) % 12 + 1 maps 0 to 12, 13 to 1 and 12 to 12.
        AppendNumber(FOut, TwelveHourClock(rest) ? (FHour + 11) % 12 + 1 : FHour, std::min(n, 2));
        break;
      case 'N': AppendNumber(FOut, FMin, std::min(n, 2)); break;
      case 'S': AppendNumber(FOut, FSec, std::min(n, 2)); break;
      case 'Z': AppendNumber(FOut, FMSec, std::min(n, 3)); break;
      case 'T':
        // A single 't' gives the short time format, and two or more give the long one.
        if (level < 2) Append(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level + 1);
        break;
      case 'C':
        if (level < 2) {
          Append(FSettings.ShortDateFormat, level + 1);
          // 'c' adds the long time only when the value is not exactly midnight.
          if (FHour || FMin || FSec || FMSec) {
            FOut += ' ';
            Append(FSettings.LongTimeFormat, level + 1);
          }
        }
        break;
      default:
        // Letters with no meaning are copied as they stand.
        FOut.append(run);
    }
  }

  // Writes the am/pm token at i, or the letter itself; returns where scanning goes on.
  std::size_t AmPm(std::string_view format, std::size_t i) {
    if (StartsWithNoCase(format, i, "am/pm")) {
      // Copies the two letters before or after the slash from the format itself, so "AM/PM" gives
      // "PM" at 13:00 and "am/pm" gives "pm".
      FOut.append(format.substr(FHour >= 12 ? i + 3 : i, 2));
      return i + 5;
    }
    if (StartsWithNoCase(format, i, "a/p")) {
      FOut += format[FHour >= 12 ? i + 2 : i];
      return i + 3;
    }
    if (StartsWithNoCase(format, i, "ampm")) {
      FOut += FHour >= 12 ? FSettings.TimePMString : FSettings.TimeAMString;
      return i + 4;
    }
    FOut += format[i];
    return i + 1;
  }

  // True when an am/pm token follows before the next hour token.
  static bool TwelveHourClock(std::string_view format) {
    // Skips quoted text and stops at the next hour letter, so an am/pm token only affects the hour
    // nearest before it: "hh:nn am/pm" is true, and "hh 'am/pm'" is false.
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
      char c = format[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (Upper(c) == 'H') {
        return false;
      } else if (Upper(c) == 'A' && (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p") ||
                                     StartsWithNoCase(format, i, "ampm"))) {
        return true;
      }
    }
    return false;
  }

  TDateTime FValue;
  const TFormatSettings& FSettings;
  int FYear, FMonth, FDay, FHour, FMin, FSec, FMSec;
  std::string FOut;
};

// Reading text, position by position.
class Scanner {
public:
  Scanner(std::string_view text, const TFormatSettings& settings) : FText(text), FSettings(settings) {}

  std::size_t Pos = 0;

  void Blanks() {
    while (Pos < FText.size() && FText[Pos] == ' ') ++Pos;
  }
  bool AtEnd() {
    Blanks();
    return Pos >= FText.size();
  }
  // Up to four digits; digitCount says how many were read.
  bool Number(int& value, int& digitCount) {
    Blanks();
    std::size_t start = Pos;
    value = 0;
    // At most four digits: "20240" reads 2024 and leaves the 0 for the next reader.
    while (Pos < FText.size() && Pos - start < 4 && FText[Pos] >= '0' && FText[Pos] <= '9')
      value = value * 10 + (FText[Pos++] - '0');
    digitCount = static_cast<int>(Pos - start);
    return digitCount > 0;
  }
  bool Char(char c) {
    Blanks();
    if (Pos < FText.size() && FText[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    Blanks();
    if (!StartsWithNoCase(FText, Pos, word)) return false;
    Pos += word.size();
    return true;
  }

  // 0 for AM, 12 for PM, -1 when neither stands here.
  int AmPm() {
    // An empty settings string never matches, since StartsWithNoCase refuses an empty prefix, so
    // the built-in words are still tried.
    if (Word(FSettings.TimeAMString) || Word("AM")) return 0;
    if (Word(FSettings.TimePMString) || Word("PM")) return 12;
    if (Word("A")) return 0;
    if (Word("P")) return 12;
    return -1;
  }

  bool Date(TDateTime& value) {
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!Number(n1, l1) || !Char(FSettings.DateSeparator) || !Number(n2, l2)) return false;
    bool full = false;
    // A separator with no number after it is given back, so the caller sees it as text left over.
    std::size_t save = Pos;
    if (Char(FSettings.DateSeparator)) {
      if (Number(n3, l3)) full = true;
      else Pos = save;
    }
    int year, month, day, yearDigits = 4;
    const char order = DateOrder();
    if (full) {
      switch (order) {
        // With "dd/mm/yyyy" as the short date format, "3/4/24" gives day 3, month 4 and year 24
        // before windowing.
        case 'Y': year = n1, yearDigits = l1, month = n2, day = n3; break;
        case 'D': day = n1, month = n2, year = n3, yearDigits = l3; break;
        default: month = n1, day = n2, year = n3, yearDigits = l3; break;
      }
    } else {
      int y, m, d;
      // Two numbers alone take the current year, and yearDigits stays 4, so no windowing applies.
      DecodeDate(platform::Date(), y, m, d);
      year = y;
      if (order == 'D') day = n1, month = n2;
      else month = n1, day = n2;
    }
    if (yearDigits <= 2) year = WindowYear(year);
    return TryEncodeDate(year, month, day, value);
  }

  bool Time(TDateTime& value) {
    int base = AmPm();
    int hour, min = 0, sec = 0, msec = 0, digits;
    if (!Number(hour, digits)) return false;
    if (Char(FSettings.TimeSeparator)) {
      if (!Number(min, digits)) return false;
      if (Char(FSettings.TimeSeparator)) {
        if (!Number(sec, digits)) return false;
        if (Char(FSettings.DecimalSeparator)) {
          if (!Fraction(msec)) return false;
        }
      }
    }
    if (base < 0) base = AmPm();
    if (base >= 0) {
      // With am/pm, an hour over 12 is refused and 12 becomes 0, so "12 AM" is hour 0 and "12 PM"
      // is hour 12.
      if (hour > 12) return false;
      if (hour == 12) hour = 0;
      hour += base;
    }
    return TryEncodeTime(hour, min, sec, msec, value);
  }

  // A date, optionally followed by a time.
  bool DateTime(TDateTime& value) {
    TDateTime date, time = 0;
    // The time is optional, but any text left after the date must read as one.
    if (!Date(date) || (!AtEnd() && !Time(time))) return false;
    value = ComposeDateTime(date, time);
    return true;
  }

private:
  // Fractional seconds as milliseconds: ".5" is 500 ms; digits past the third are dropped.
  bool Fraction(int& msec) {
    std::size_t start = Pos;
    msec = 0;
    int scale = 100;
    // Each digit is worth a tenth of the one before: ".5" gives 500, and digits past the third add
    // scale 0.
    while (Pos < FText.size() && FText[Pos] >= '0' && FText[Pos] <= '9') {
      msec += (FText[Pos++] - '0') * scale;
      scale /= 10;
    }
    return Pos > start;
  }

  // 'D' (day first), 'M' (month first) or 'Y' (year first), from the first of
  // these letters in the short date format.
  char DateOrder() const {
    // "yyyy-mm-dd" gives 'Y'; a format with none of these letters counts as month first.
    for (char c : FSettings.ShortDateFormat) {
      char u = Upper(c);
      if (u == 'D' || u == 'M' || u == 'Y') return u;
    }
    return 'M';
  }

  int WindowYear(int year) const {
    int y, m, d;
    DecodeDate(platform::Date(), y, m, d);
    // In 2024 with a window of 50 the start is 1974: 24 becomes 1924, below the start, so it
    // becomes 2024, while 80 stays 1980.
    int start = y - FSettings.TwoDigitYearCenturyWindow;
    year += start / 100 * 100;
    if (FSettings.TwoDigitYearCenturyWindow > 0 && year < start) year += 100;
    return year;
  }

  std::string_view FText;
  const TFormatSettings& FSettings;
};

// The whole text read by one of the scanner's readers; value changes only when
// the text fits.
bool ReadWhole(std::string_view text, TDateTime& value, const TFormatSettings& settings,
               bool (Scanner::*read)(TDateTime&)) {
  Scanner s(text, settings);
  TDateTime v;
  if (!(s.*read)(v) || !s.AtEnd()) return false;
  value = v;
  return true;
}

using TryRead = bool (*)(std::string_view, TDateTime&, const TFormatSettings&);

TDateTime ReadOrFail(std::string_view text, const TFormatSettings& settings, TryRead read, const char* what) {
  TDateTime v;
  if (!read(text, v, settings)) throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
  return v;
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings) {
  DateTimeFormatter formatter(value, settings);
  formatter.Append(format);
  return formatter.Result();
}

namespace {

// One of the settings' formats as a token naming it gives it: one level
// down, without reading that token at every call.
std::string FormatNamed(std::string_view format, TDateTime value, const TFormatSettings& settings) {
  DateTimeFormatter formatter(value, settings);
  // Starts at level 1, as reaching the same format through 'ddddd' or 'tt' would.
  formatter.Append(format, 1);
  return formatter.Result();
}

}  // namespace

// As FormatDateTime("ddddd") and ("tt").
std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatNamed(settings.ShortDateFormat, value, settings);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatNamed(settings.LongTimeFormat, value, settings);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("c", value, settings);
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  return ReadWhole(text, value, settings, &Scanner::Date);
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  return ReadWhole(text, value, settings, &Scanner::Time);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  // Text with no date is read as a bare time, whose value has no day part.
  return ReadWhole(text, value, settings, &Scanner::DateTime) || ReadWhole(text, value, settings, &Scanner::Time);
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings) {
  return ReadOrFail(text, settings, TryStrToDate, "date");
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& settings) {
  return ReadOrFail(text, settings, TryStrToTime, "time");
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings) {
  return ReadOrFail(text, settings, TryStrToDateTime, "date and time");
}

}  // namespace platform
