/*
 * Defines the SQL type catalogue together with the lookups, size rules, type-class tests and
 * date-time conversions declared with it. Each mapping between advanced, base and dataset field
 * types, and each type name, comes from scanning SQLFieldTypes from the top and taking the first
 * matching row, so row order decides which of several rows sharing a type answers. Several
 * type-class tests are range comparisons that rely on the order of the enumerators. Date
 * conversions shift days by QXLDateDelta, time conversions turn milliseconds into day fractions,
 * and ToInt32 refuses results outside int32.
 */
#include "engine/core/values/QXLTypes.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/QXLException.h"

namespace qxl {

// Order matters because the first matching row wins: BaseFieldTypeName(bftVarchar) is "STRING",
// BaseToAdvancedFieldType(bftChar) is aftChar rather than aftGuid, and
// AdvancedFieldTypeToFieldType(aftBlob) is ftBlob. The later duplicate FLOAT and BLOB rows only
// serve the reverse lookup, so that ftBCD gives aftDouble and ftOraClob gives aftBlob.
const std::array<TSQLFieldType, 62> SQLFieldTypes = {{
    {"CHAR", aftChar, bftChar, ftFixedChar},
    {"FIXEDCHAR", aftChar, bftChar, ftFixedChar},
    {"STRING", aftString, bftVarchar, ftString},
    {"VARCHAR", aftString, bftVarchar, ftString},
    {"VARCHAR2", aftString, bftVarchar, ftString},
    {"WIDECHAR", aftWideChar, bftWideChar, ftWideString},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar, ftWideString},
    {"WIDESTRING", aftWideString, bftWideVarchar, ftWideString},
    {"WIDEVARCHAR", aftWideString, bftWideVarchar, ftWideString},
    {"SMALLINT", aftSmallint, bftSignedInt16, ftSmallint},
    {"SIGNEDINT16", aftSmallint, bftSignedInt16, ftSmallint},
    {"SHORTINT", aftShortint, bftSignedInt8, ftSmallint},
    {"SIGNEDINT8", aftShortint, bftSignedInt8, ftSmallint},
    {"INTEGER", aftInteger, bftSignedInt32, ftInteger},
    {"SIGNEDINT32", aftInteger, bftSignedInt32, ftInteger},
    {"LARGEINT", aftLargeint, bftSignedInt64, ftLargeint},
    {"INT64", aftLargeint, bftSignedInt64, ftLargeint},
    {"SIGNEDINT64", aftLargeint, bftSignedInt64, ftLargeint},
    {"WORD", aftWord, bftUnsignedInt16, ftWord},
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16, ftWord},
    {"BYTE", aftByte, bftUnsignedInt8, ftWord},
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8, ftWord},
    {"CARDINAL", aftCardinal, bftUnsignedInt32, ftLargeint},
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32, ftLargeint},
    {"AUTOINC", aftAutoInc, bftSignedInt32, ftAutoInc},
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8, ftAutoInc},
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16, ftAutoInc},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32, ftAutoInc},
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64, ftLargeint},
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8, ftAutoInc},
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16, ftAutoInc},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32, ftLargeint},
    {"FLOAT", aftDouble, bftDouble, ftFloat},
    {"FLOAT", aftDouble, bftDouble, ftBCD},
    {"SINGLE", aftSingle, bftSingle, ftFloat},
    {"DOUBLE", aftDouble, bftDouble, ftFloat},
    {"EXTENDED", aftExtended, bftExtended, ftFloat},
    {"LOGICAL", aftBoolean, bftLogical, ftBoolean},
    {"BOOLEAN", aftBoolean, bftLogical, ftBoolean},
    {"BOOL", aftBoolean, bftLogical, ftBoolean},
    {"BIT", aftBoolean, bftLogical, ftBoolean},
    {"CURRENCY", aftCurrency, bftCurrency, ftCurrency},
    {"MONEY", aftCurrency, bftCurrency, ftCurrency},
    {"DATE", aftDate, bftDate, ftDate},
    {"TIME", aftTime, bftTime, ftTime},
    {"DATETIME", aftDateTime, bftDateTime, ftDateTime},
    {"TIMESTAMP", aftTimeStamp, bftDateTime, ftTimeStamp},
    {"BYTES", aftBytes, bftBytes, ftBytes},
    {"VARBYTES", aftVarBytes, bftVarBytes, ftVarBytes},
    {"BLOB", aftBlob, bftBlob, ftBlob},
    {"BLOB", aftBlob, bftBlob, ftParadoxOle},
    {"BLOB", aftBlob, bftBlob, ftTypedBinary},
    {"BLOB", aftBlob, bftBlob, ftDBaseOle},
    {"BLOB", aftBlob, bftBlob, ftOraBlob},
    {"BLOB", aftBlob, bftBlob, ftOraClob},
    {"GRAPHIC", aftGraphic, bftBlob, ftGraphic},
    {"MEMO", aftMemo, bftClob, ftMemo},
    {"CLOB", aftMemo, bftClob, ftMemo},
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob, ftFmtMemo},
    {"WIDEMEMO", aftWideMemo, bftWideClob, ftWideMemo},
    {"WIDECLOB", aftWideMemo, bftWideClob, ftWideMemo},
    {"GUID", aftGuid, bftChar, ftGuid},
}};

namespace {

// A linear scan of all 62 rows that returns a pointer into the static table, or nullptr when no
// row matches.
template <typename Pred>
const TSQLFieldType* FirstRow(Pred pred) {
  for (const TSQLFieldType& row : SQLFieldTypes)
    if (pred(row)) return &row;
  return nullptr;
}

const TSQLFieldType* FirstRowOf(TQXLAdvancedFieldType t) {
  return FirstRow([t](const TSQLFieldType& r) { return r.AdvancedFieldType == t; });
}

const TSQLFieldType* FirstRowOf(TQXLBaseFieldType t) {
  return FirstRow([t](const TSQLFieldType& r) { return r.BaseFieldType == t; });
}

// Truncation is toward zero: Frac(2.75) is 0.75.
double Frac(double x) { return x - std::trunc(x); }

// Whole-number doubles in this range convert to int32 without overflow.
std::int32_t ToInt32(double x) {
  // A negated range test, so a NaN, for which both comparisons are false, is refused as well; 3e9
  // is refused and 2147483647.0 passes.
  if (!(x >= std::numeric_limits<std::int32_t>::min() && x <= std::numeric_limits<std::int32_t>::max()))
    throw platform::Exception("Date-time value out of range");
  return static_cast<std::int32_t>(x);
}

}  // namespace

std::int64_t GetDataTypeSize(TQXLBaseFieldType DataType, std::int32_t Length) {
  const std::int64_t len = Length;
  switch (DataType) {
    case bftChar:
    case bftVarchar:
    case bftBytes:
    case bftVarBytes:
      // One byte more than Length: a VARCHAR of 20 takes 21.
      return len + 1;
    case bftWideChar:
    case bftWideVarchar:
      // A WIDEVARCHAR of 20 takes 2 * 21 = 42.
      return 2 * (len + 1);
    case bftSignedInt8:
    case bftUnsignedInt8:
      return 1;
    case bftSignedInt16:
    case bftUnsignedInt16:
    case bftLogical:
      return 2;
    case bftSignedInt32:
    case bftUnsignedInt32:
    case bftSingle:
    case bftDate:
    case bftTime:
      return 4;
    case bftSignedInt64:
    case bftDouble:
    case bftDateTime:
    case bftCurrency:
      return 8;
    // Blob kinds take a fixed 10 whatever Length says; Length counts only for the string and byte
    // types above.
    case bftExtended:
    case bftBlob:
    case bftClob:
    case bftWideClob:
      return 10;
    default:
      // bftBFile has no catalogue row, so the message names it "Unknown".
      throw EQXLException(30050, "Unknown DataType: '%s'", {qxl::BaseFieldTypeName(DataType)});
  }
}

TQXLBaseFieldType AdvancedToBaseFieldType(TQXLAdvancedFieldType AdvancedFieldType) {
  const TSQLFieldType* row = FirstRowOf(AdvancedFieldType);
  return row ? row->BaseFieldType : bftUnknown;
}

TQXLAdvancedFieldType BaseToAdvancedFieldType(TQXLBaseFieldType BaseFieldType) {
  const TSQLFieldType* row = FirstRowOf(BaseFieldType);
  return row ? row->AdvancedFieldType : aftUnknown;
}

// Field types that no row carries, such as ftCursor or ftVariant, raise 30289 with the ordinal as
// text.
TQXLAdvancedFieldType FieldTypeToAdvancedFieldType(TFieldType FieldType) {
  const TSQLFieldType* row = FirstRow([FieldType](const TSQLFieldType& r) { return r.FieldType == FieldType; });
  if (!row)
    throw EQXLException(30289, "Unknown DataType: '%s'", {std::to_string(static_cast<int>(FieldType))});
  return row->AdvancedFieldType;
}

TFieldType AdvancedFieldTypeToFieldType(TQXLAdvancedFieldType AdvancedFieldType) {
  const TSQLFieldType* row = FirstRowOf(AdvancedFieldType);
  return row ? row->FieldType : ftUnknown;
}

std::string AdvancedFieldTypeName(TQXLAdvancedFieldType AdvancedFieldType) {
  const TSQLFieldType* row = FirstRowOf(AdvancedFieldType);
  return row ? row->SqlName : "Unknown";
}

std::string BaseFieldTypeName(TQXLBaseFieldType BaseFieldType) {
  const TSQLFieldType* row = FirstRowOf(BaseFieldType);
  return row ? row->SqlName : "Unknown";
}

bool IsStringBaseFieldType(TQXLBaseFieldType t) {
  return t == bftChar || t == bftWideChar || t == bftVarchar || t == bftWideVarchar;
}

bool IsWideStringBaseFieldType(TQXLBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar; }

bool IsBlobBaseFieldType(TQXLBaseFieldType t) { return t == bftBlob || t == bftClob || t == bftWideClob; }

// Relies on the enumerators' order: the range holds the seven integer types and the three float
// types; the date types, bftLogical and the blob kinds lie outside it.
bool IsNumericBaseFieldType(TQXLBaseFieldType t) {
  return (t >= bftSignedInt8 && t <= bftExtended) || t == bftCurrency;
}

bool IsDateTimeBaseFieldType(TQXLBaseFieldType t) { return t == bftDate || t == bftTime || t == bftDateTime; }

bool IsStringAdvancedFieldType(TQXLAdvancedFieldType t) {
  return t == aftChar || t == aftString || t == aftWideChar || t == aftWideString || t == aftGuid;
}

bool IsWideStringAdvancedFieldType(TQXLAdvancedFieldType t) { return t == aftWideChar || t == aftWideString; }

bool IsBytesAdvancedFieldType(TQXLAdvancedFieldType t) { return t == aftBytes || t == aftVarBytes; }

bool IsBlobAdvancedFieldType(TQXLAdvancedFieldType t) {
  return t == aftBlob || t == aftGraphic || t == aftMemo || t == aftFormattedMemo || t == aftWideMemo;
}

// Relies on the enumerators' order: the range holds exactly the eight auto-increment types.
bool IsAutoincFieldType(TQXLAdvancedFieldType t) { return t >= aftAutoInc && t <= aftAutoIncCardinal; }

// For example, aftAutoIncByte gives {0, 255}, and aftAutoInc shares the int32 range with
// aftAutoIncInteger.
TQXLAutoincRange AutoincTypeRange(TQXLAdvancedFieldType t) {
  const auto Of = [](auto Sample) -> TQXLAutoincRange {
    using T = decltype(Sample);
    return {std::numeric_limits<T>::min(), static_cast<std::int64_t>(std::numeric_limits<T>::max())};
  };
  switch (t) {
    case aftAutoIncShortint: return Of(std::int8_t{});
    case aftAutoIncSmallint: return Of(std::int16_t{});
    case aftAutoInc:
    case aftAutoIncInteger: return Of(std::int32_t{});
    case aftAutoIncLargeint: return Of(std::int64_t{});
    case aftAutoIncByte: return Of(std::uint8_t{});
    case aftAutoIncWord: return Of(std::uint16_t{});
    case aftAutoIncCardinal: return Of(std::uint32_t{});
    default: return {0, 0};
  }
}

// Decided by the base type, so aftAutoInc counts as numeric while aftBoolean (bftLogical) and
// aftGuid (bftChar) do not.
bool IsNumericAdvancedFieldType(TQXLAdvancedFieldType t) {
  return qxl::IsNumericBaseFieldType(qxl::AdvancedToBaseFieldType(t));
}

// aftTimeStamp counts because its row maps it to bftDateTime.
bool IsDateTimeAdvancedFieldType(TQXLAdvancedFieldType t) {
  return qxl::IsDateTimeBaseFieldType(qxl::AdvancedToBaseFieldType(t));
}

bool IsSizedAdvancedFieldType(TQXLAdvancedFieldType t) {
  return t == aftChar || t == aftString || t == aftWideChar || t == aftWideString || t == aftBytes ||
         t == aftVarBytes;
}

bool IsConvertibleAdvancedFieldType(TQXLAdvancedFieldType t) {
  // The first test keeps values outside the enumeration from counting as convertible.
  return t < QXLAdvancedFieldTypeCount && t != aftUnknown && t != aftBytes && t != aftVarBytes && t != aftBlob &&
         t != aftGraphic && t != aftGuid;
}

// Engine day 693594 gives 0.0, which is 1899-12-30, and engine day 693595 gives 1.0.
TDateTime QXLDateToDateTime(std::int32_t Date) { return static_cast<double>(Date) - QXLDateDelta; }

std::int32_t DateTimeToQXLDate(TDateTime Value) {
  // 1.75 truncates to 1 and becomes engine day 693595; the time of day is dropped.
  return ToInt32(std::trunc(Value) + QXLDateDelta);
}

// 43200000 ms gives 0.5; Frac discards whole days, so 86400000 gives 0.
TDateTime QXLTimeToDateTime(std::int32_t Time) { return Frac(static_cast<double>(Time) / QXLMSecsPerDay); }

std::int32_t DateTimeToQXLTime(TDateTime Value) {
  // nearbyint rounds halves to even in the default rounding mode.
  return ToInt32(std::nearbyint(Frac(Value) * QXLMSecsPerDay));
}

TDateTime QXLDateTimeToDateTime(const TQXLDateTime& Value) {
  // {693595, 43200000} gives 1.0 + 0.5 = 1.5.
  return QXLTimeToDateTime(Value.Time) + QXLDateToDateTime(Value.Date);
}

TQXLDateTime DateTimeToQXLDateTime(TDateTime Value) {
  // Both halves are taken from the same Value: 1.5 gives {693595, 43200000}.
  return TQXLDateTime{DateTimeToQXLDate(Value), DateTimeToQXLTime(Value)};
}

}  // namespace qxl
