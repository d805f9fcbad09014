/*
 * Evaluates date and time functions into the node's own value, clearing it to the result type
 * first so that a NULL input yields a NULL of that type. The clock functions read the platform
 * clock on each evaluation. TODATE and TOSTRING use the formatter that the constructor parsed from
 * the template, and EXTRACT splits the child's value into a date or time part. GetDataType answers
 * from the operator alone, except for TODATE, whose type the formatter decides.
 */
#include "engine/sql/nodes/QXLExprNodeDateFunction.h"

#include <cmath>

#include "engine/core/QXLException.h"
#include "platform/DateTime.h"

namespace qxl {

TQXLExprNodeDateFunction::TQXLExprNodeDateFunction(TQXLDataOperator Op, bool CaseInsensitive, bool PartialKey)
    : TQXLExprNode(Op, CaseInsensitive, PartialKey) {}

// Only this constructor creates a formatter; with a node built by another one, TODATE or TOSTRING
// raises 30130 through Formater.
TQXLExprNodeDateFunction::TQXLExprNodeDateFunction(TQXLDataOperator Op, TNodePtr Node, const std::string& FormatStr)
    : TQXLExprNode(Op, std::move(Node), true, false), FDateFormater(std::make_unique<TDateFormater>(FormatStr)) {}

TQXLExprNodeDateFunction::TQXLExprNodeDateFunction(TQXLDataOperator Op, TQXLDateTimeExtractField ExtractField,
                                                   TNodePtr ExtractSource)
    : TQXLExprNode(Op, std::move(ExtractSource), true, false), FExtractDateTimeField(ExtractField) {}

namespace {
const TDateFormater& Formater(const std::unique_ptr<TDateFormater>& Formater, TQXLDataOperator Op) {
  if (!Formater) throw EQXLException(30130, "No date format given for '%s'", {Op == doTODATE ? "TODATE" : "TOSTRING"});
  return *Formater;
}
}  // namespace

TQXLVariant* TQXLExprNodeDateFunction::GetDataValue() {
  TQXLVariant& value = Value();
  switch (Operator()) {
    case doSYSDATE:
      value.Clear(bftDateTime);
      value.SetAsTDateTime(platform::Now());
      break;
    case doCURRENT_DATE:
      value.Clear(bftDate);
      value.SetAsTDate(platform::Now());
      break;
    case doCURRENT_TIME:
      value.Clear(bftTime);
      value.SetAsTTime(platform::Now());
      break;
    case doTODATE: {
      value.Clear(bftDateTime);
      const TQXLVariant* source = Child(0)->GetDataValue();
      if (source->IsNull()) break;
      const std::string text = source->GetAsAnsiString();
      TDateTime moment = 0;
      try {
        moment = Formater(FDateFormater, doTODATE).ToDate(text);
      } catch (const EQXLException&) {
        throw;
      } catch (const platform::Exception& Error) {
        // A text that names no date (day 99 of month 99) fails in the
        // platform's date encoding, which carries no engine code.
        throw EQXLException(30524, "Cannot convert '%s' to a date: %s", {text, Error.Message});
      }
      value.SetAsTDateTime(moment);
      // Narrows the type by the value: a whole day count of 0 means the text held only a time, and
      // a zero fraction means it held only a date; e.g. 12.5 stays a date-time, 12.0 becomes a
      // date and 0.25 a time.
      double whole = 0;
      const double fraction = std::modf(moment, &whole);
      if (whole == 0)
        value.Cast(bftTime);
      else if (fraction == 0)
        value.Cast(bftDate);
      break;
    }
    case doTOSTRING: {
      value.Clear(bftVarchar);
      const TQXLVariant* source = Child(0)->GetDataValue();
      // A NULL source leaves a NULL varchar, and the formatter is fetched only for a non-NULL
      // source, so a missing template raises only then.
      if (!source->IsNull()) value.SetAsAnsiString(Formater(FDateFormater, doTOSTRING).ToString(source->GetAsTDateTime()));
      break;
    }
    case doEXTRACT: {
      value.Clear(bftUnsignedInt16);
      const TQXLVariant* source = Child(0)->GetDataValue();
      if (source->IsNull()) break;
      int part = 0;
      // Fields from dtefHour on are read as a time of day in milliseconds; the rest are decoded
      // from the date.
      if (FExtractDateTimeField >= dtefHour) {
        const std::int32_t ms = source->GetAsQXLTime();
        // Example: 45296789 ms gives 45296 s, so the hour is 12, the minute is 754 % 60 = 34 and
        // the second is 45296 % 60 = 56.
        const std::int32_t seconds = ms / 1000;
        part = FExtractDateTimeField == dtefHour     ? seconds / 3600
               : FExtractDateTimeField == dtefMinute ? seconds / 60 % 60
                                                     : seconds % 60;
      } else {
        int year = 0, month = 0, day = 0;
        platform::DecodeDate(source->GetAsTDate(), year, month, day);
        // Any date field other than year and month yields the day.
        part = FExtractDateTimeField == dtefYear ? year : FExtractDateTimeField == dtefMonth ? month : day;
      }
      // Stored as an unsigned 16-bit word, matching the aftWord that GetDataType reports for
      // EXTRACT.
      value.SetAsWord(static_cast<std::uint16_t>(part));
      break;
    }
    // Any other operator raises with 30130, the same code that a missing template uses.
    default: RaiseUnknownOperator(30130);
  }
  return &value;
}

TQXLAdvancedFieldType TQXLExprNodeDateFunction::GetDataType() {
  switch (Operator()) {
    case doSYSDATE: return aftDateTime;
    case doCURRENT_DATE: return aftDate;
    case doCURRENT_TIME: return aftTime;
    // Asks the formatter, so this also raises 30130 when the node has none.
    case doTODATE: return Formater(FDateFormater, doTODATE).GetDataType();
    case doTOSTRING: return aftString;
    case doEXTRACT: return aftWord;
    default: RaiseUnknownOperator(30287);
  }
}

std::int32_t TQXLExprNodeDateFunction::GetDataSize() {
  // Nonzero only for TOSTRING with a formatter; unlike GetDataType, this never raises.
  return Operator() == doTOSTRING && FDateFormater ? FDateFormater->GetStringMaxSize() : 0;
}

}  // namespace qxl
