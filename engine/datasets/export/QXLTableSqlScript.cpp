/*
 * Writes a table as an SQL script through a caller-given sink. It can write the structure (a DROP
 * TABLE, comment lines for stored defaults the engine would refuse, then a CREATE TABLE with its
 * columns and indexes) and the data (one INSERT per record). WriteTableSqlScript needs the table
 * inactive, opens it for the writer and closes it however the writing ends. TScriptWriter builds
 * each piece of text from the table's advanced field and index definitions and passes the pieces
 * to the sink in order. The script always ends with a CRLF, even when neither part was asked for.
 */
#include "engine/datasets/export/QXLTableSqlScript.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/QXLException.h"
#include "engine/core/containers/QXLScopeExit.h"
#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/QXLAdvFieldDefs.h"
#include "engine/datasets/QXLAdvIndexDefs.h"
#include "engine/datasets/QXLDefaultFit.h"
#include "engine/datasets/base/Field.h"
#include "engine/datasets/export/QXLExportToSqlOptions.h"
#include "engine/datasets/export/QXLSqlScriptText.h"
#include "engine/datasets/table/QXLTable.h"
#include "platform/CaseMap.h"
#include "platform/CodePage.h"

namespace qxl {

namespace {

// Every line of the script ends with this CR LF pair.
constexpr std::string_view CRLF = "\r\n";

// Types whose defaults, bounds and values are written quoted; aftGuid is quoted but takes no
// length.
bool IsQuotedTextType(TQXLAdvancedFieldType Type) {
  return Type == aftChar || Type == aftString || Type == aftWideChar || Type == aftWideString || Type == aftGuid;
}

// Types whose column line carries "(Size)" after the type name.
bool HasLength(TQXLAdvancedFieldType Type) {
  return Type == aftChar || Type == aftString || Type == aftWideChar || Type == aftWideString || Type == aftBytes ||
         Type == aftVarBytes;
}

// Types that take the BLOB settings when the options ask for them; aftMemo is here but not in
// IsBinaryContent, so its values are written as quoted text.
bool IsBlobFamily(TQXLAdvancedFieldType Type) {
  return Type == aftBlob || Type == aftGraphic || Type == aftMemo || Type == aftFormattedMemo || Type == aftWideMemo;
}

// Types whose value is written as a binary literal from the variant's raw bytes.
bool IsBinaryContent(TQXLAdvancedFieldType Type) {
  return Type == aftBlob || Type == aftGraphic || Type == aftFormattedMemo || Type == aftWideMemo ||
         Type == aftBytes || Type == aftVarBytes;
}

std::string_view CompressionName(TQXLCompressionAlgorithm Algorithm) {
  switch (Algorithm) {
    case acaZLIB: return "ZLIB";
    case acaBZIP: return "BZIP";
    case acaPPM: return "PPM";
    // Any other algorithm value is written as NONE.
    default: return "NONE";
  }
}

// The ";"- or ","-separated names of an index definition, blanks trimmed.
std::vector<std::string> SplitNames(const std::string& List) {
  std::vector<std::string> names;
  std::string current;
  // Only spaces are trimmed. A piece that is empty or all spaces adds no name, so " A ; B,," gives
  // {"A", "B"}.
  auto flush = [&] {
    const std::size_t first = current.find_first_not_of(' ');
    if (first != std::string::npos) names.push_back(current.substr(first, current.find_last_not_of(' ') - first + 1));
    current.clear();
  };
  for (char Ch : List) {
    if (Ch == ';' || Ch == ',')
      flush();
    else
      current += Ch;
  }
  // The last name has no separator after it, so it is flushed here.
  flush();
  return names;
}

bool ContainsName(const std::vector<std::string>& Names, const std::string& Name) {
  // Names compare in ASCII upper case, so "name" matches "NAME".
  const std::string upper = platform::UpperCaseAscii(Name);
  for (const std::string& n : Names)
    if (platform::UpperCaseAscii(n) == upper) return true;
  return false;
}

// A default or bound: a date or time value as the literal the data part
// writes (its locale text would not read back), the text types quoted, every
// other value (numbers, and the expressions a default may be) as its text.
std::string ValueText(const TQXLVariant& Value, TQXLAdvancedFieldType Type) {
  switch (Value.DataType()) {
    case bftDate: return SqlDateLiteral(Value.GetAsQXLDate());
    case bftTime: return SqlTimeLiteral(Value.GetAsQXLTime());
    case bftDateTime: return SqlDateTimeLiteral(Value.GetAsQXLDateTime());
    default: break;
  }
  if (Value.IsNumericDataType()) return SqlNumberText(Value);
  // Wide strings are converted to UTF-8; other values are taken as their ANSI text.
  const std::string text =
      Value.IsWideStringDataType() ? platform::WideToUtf8(Value.GetAsWideString()) : Value.GetAsAnsiString();
  // The quoting follows the column's type, not the value's: a text default on a numeric column,
  // such as an expression, is written bare.
  return IsQuotedTextType(Type) ? SqlQuotedString(text) : text;
}

class TScriptWriter {
public:
  // The writer holds references to the table, the options and the sink, so all three must outlive
  // Run.
  TScriptWriter(TQXLTable& Table, const TQXLExportToSqlOptions& Options, const TQXLSqlScriptSink& Write)
      : FTable(Table), FOptions(Options), FWrite(Write), FTableName(SqlScriptName(Table.TableName())) {}

  void Run() {
    // The structure comes first, so the INSERTs that follow run against the table the script
    // creates.
    if (FOptions.Structure) WriteStructure();
    if (FOptions.Data) WriteData();
    FWrite(CRLF);
  }

private:
  void WriteStructure() {
    if (FOptions.AddDropTable) FWrite("DROP TABLE " + FTableName + ";" + std::string(CRLF));
    const TQXLAdvFieldDefs& fields = FTable.AdvFieldDefs();
    // For a column whose default is kept or null, LeftOutDefaultLine gives an empty string, so
    // only the left-out defaults add text before the CREATE.
    for (std::int32_t i = 0; i < fields.Count(); ++i) FWrite(LeftOutDefaultLine(fields.Defs(i)));
    FWrite("CREATE TABLE " + FTableName + " (" + std::string(CRLF));
    for (std::int32_t i = 0; i < fields.Count(); ++i) {
      // The separator goes before every column but the first, so the last column has no trailing
      // comma.
      if (i > 0) FWrite("," + std::string(CRLF));
      FWrite(ColumnLine(fields.Defs(i)));
    }
    const TQXLAdvIndexDefs& indexes = FTable.AdvIndexDefs();
    for (std::int32_t i = 0; i < indexes.Count(); ++i) {
      // Each index line comes after the columns, with its own comma before it.
      FWrite(", " + std::string(CRLF));
      FWrite(IndexLine(indexes.Defs(i)));
    }
    FWrite(std::string(CRLF) + ");" + std::string(CRLF));
  }

  // Why the engine would refuse Def's stored default in a CREATE (an
  // earlier version stored defaults their columns cannot hold); empty where
  // it would take it.
  static std::string DefaultFault(const TQXLAdvFieldDef& Def) {
    // RefuseDefaultOutsideField throws when the default does not fit its column; that exception's
    // message becomes the reason.
    try {
      RefuseDefaultOutsideField(Def);
    } catch (const EQXLException& E) {
      return E.Message;
    }
    return {};
  }

  // A stored default the script leaves out, so that it runs back: a comment
  // line that keeps the value and says why.
  static std::string LeftOutDefaultLine(const TQXLAdvFieldDef& Def) {
    // A null default has nothing to leave out.
    if (Def.DefaultValue.IsNull()) return {};
    const std::string Fault = DefaultFault(Def);
    if (Fault.empty()) return {};
    std::string Why = Fault;
    // Line breaks in the reason become spaces, because a "--" comment ends at the first line break
    // and the rest would be read as SQL.
    std::replace(Why.begin(), Why.end(), '\r', ' ');
    std::replace(Why.begin(), Why.end(), '\n', ' ');
    return "-- Column " + SqlScriptName(Def.Name) + ": its stored default " +
           ValueText(Def.DefaultValue, Def.DataType) + " was left out, since its column cannot hold it (" + Why +
           ")." + std::string(CRLF);
  }

  std::string ColumnLine(const TQXLAdvFieldDef& Def) const {
    std::string line = "  " + SqlScriptName(Def.Name);
    // aftString is written as VARCHAR; every other type is written under its advanced type name.
    line += Def.DataType == aftString ? std::string(" VARCHAR") : " " + AdvancedFieldTypeName(Def.DataType);
    if (HasLength(Def.DataType)) line += "(" + std::to_string(Def.Size) + ")";
    if (FOptions.BlobSettings && IsBlobFamily(Def.DataType)) {
      line += " BLOBBlockSize " + std::to_string(Def.BLOBBlockSize);
      line += " BLOBCompressionAlgorithm " + std::string(CompressionName(Def.BLOBCompressionAlgorithm));
      line += " BLOBCompressionMode " + std::to_string(Def.BLOBCompressionMode);
    }
    // This test is the complement of LeftOutDefaultLine's, so a stored default appears either here
    // or in a comment line, never in both.
    if (!Def.DefaultValue.IsNull() && DefaultFault(Def).empty())
      line += " DEFAULT " + ValueText(Def.DefaultValue, Def.DataType);
    if (Def.Required) line += " NOT NULL";
    if (!Def.MinValue.IsNull()) line += " MINVALUE " + ValueText(Def.MinValue, Def.DataType);
    if (!Def.MaxValue.IsNull()) line += " MAXVALUE " + ValueText(Def.MaxValue, Def.DataType);
    return line;
  }

  static std::string IndexLine(const TQXLAdvIndexDef& Def) {
    std::string line = "  ";
    // PRIMARY KEY takes precedence when both ixPrimary and ixUnique are set.
    if (Def.Options.Contains(ixPrimary))
      line += "PRIMARY KEY";
    else if (Def.Options.Contains(ixUnique))
      line += "UNIQUE INDEX";
    else
      line += "INDEX";
    // An unnamed index is written without a name.
    if (!Def.Name.empty()) line += " " + SqlScriptName(Def.Name);
    const std::vector<std::string> desc = SplitNames(Def.DescFields);
    const std::vector<std::string> noCase = SplitNames(Def.CaseInsFields);
    line += " (";
    const std::vector<std::string> columns = SplitNames(Def.Fields);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) line += ", ";
      line += SqlScriptName(columns[i]);
      // Example: Fields "A;B" with DescFields "b" gives "(A, B DESC)".
      if (ContainsName(desc, columns[i])) line += " DESC";
      if (ContainsName(noCase, columns[i])) line += " NOCASE";
    }
    return line + ")";
  }

  void WriteData() {
    const TQXLAdvFieldDefs& defs = FTable.AdvFieldDefs();
    std::vector<TField*> fields;
    std::string head = "INSERT INTO " + FTableName + " ";
    if (FOptions.FieldNamesInInserts) {
      head += "(";
      for (std::int32_t i = 0; i < defs.Count(); ++i) head += (i > 0 ? ", " : "") + SqlScriptName(defs.Defs(i).Name);
      head += ") ";
    }
    head += "values (";
    // The fields are looked up by name once, before the record loop.
    for (std::int32_t i = 0; i < defs.Count(); ++i) fields.push_back(&FTable.FieldByName(defs.Defs(i).Name));
    // The loop moves the table's cursor through every record and leaves it at Eof.
    for (FTable.First(); !FTable.Eof(); FTable.Next()) {
      std::string line = head;
      for (std::int32_t i = 0; i < defs.Count(); ++i) {
        if (i > 0) line += ", ";
        // Values follow definition order, the same order as the column list in head.
        line += FieldValueText(*fields[static_cast<std::size_t>(i)], defs.Defs(i));
      }
      FWrite(line + ");" + std::string(CRLF));
    }
  }

  static std::string FieldValueText(const TField& Field, const TQXLAdvFieldDef& Def) {
    const TQXLAdvancedFieldType Type = Def.DataType;
    TQXLVariant value(Field.ValueType());
    // A value that cannot be read, or is null, is written as NULL.
    if (!Field.GetValue(value) || value.IsNull()) return "NULL";
    if (IsBinaryContent(Type)) {
      std::string_view bytes(static_cast<const char*>(value.pData()), static_cast<std::size_t>(value.DataSize()));
      // A byte column's stored form is its declared size and a zero byte
      // more; a shorter variable value is padded with zeros. Without the
      // padding the literal still gives back the same stored bytes.
      if (Type == aftBytes || Type == aftVarBytes) bytes = bytes.substr(0, static_cast<std::size_t>(Def.Size));
      // Only a variable byte value loses its trailing zeros. Example: with Size 4 and stored bytes
      // "ab\0\0\0", the cut gives "ab\0\0" and the trim gives "ab".
      if (Type == aftVarBytes)
        while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
      return SqlBinaryLiteral(bytes);
    }
    // Memo and text values come from the field's string form, not from the variant.
    if (Type == aftMemo || IsQuotedTextType(Type)) return SqlQuotedString(Field.AsString());
    switch (Type) {
      case aftBoolean: return value.GetAsBoolean() ? "True" : "False";
      case aftDate: {
        const std::int32_t date = value.GetAsQXLDate();
        // The no-date marker is written as NULL rather than as a literal.
        return date == QXLNoDate ? "NULL" : SqlDateLiteral(date);
      }
      case aftTime: return SqlTimeLiteral(value.GetAsQXLTime());
      case aftDateTime:
      // DateTime and TimeStamp share the date-time literal; a value with no date is written as
      // NULL.
      case aftTimeStamp: {
        const TQXLDateTime dateTime = value.GetAsQXLDateTime();
        return dateTime.Date == QXLNoDate ? "NULL" : SqlDateTimeLiteral(dateTime);
      }
      default: break;
    }
    if (value.IsNumericDataType()) return SqlNumberText(value);
    // A type the script has no literal for.
    return "NULL";
  }

  TQXLTable& FTable;
  const TQXLExportToSqlOptions& FOptions;
  const TQXLSqlScriptSink& FWrite;
  const std::string FTableName;
};

}  // namespace

void WriteTableSqlScript(TQXLTable& Table, const TQXLExportToSqlOptions& Options, const TQXLSqlScriptSink& Write) {
  // The table must be closed on entry; the writer's open and the close below are its own.
  Table.CheckInactive();
  Table.Open();
  // The table is closed even when the writer or the sink throws.
  TQXLScopeExit CloseAtEnd([&Table] { Table.Close(); });
  TScriptWriter(Table, Options, Write).Run();
}

}  // namespace qxl
