#pragma once
// What an expression node asks of the relational operator its column
// references bind to: the columns it has by name, their types, and the
// current row's values. The operators implement it (their base, TQXLAO,
// derives from it); the nodes see an operator only through it, so that they
// stand below the operators. ColumnSourceOf, defined with the operator base,
// turns the operator pointers the engine hands around into it.
//
// Threads: as the operator's (the statement's thread).
#include <cstdint>
#include <string>

#include "engine/core/containers/QXLIntegerArray.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/core/values/QXLVariant.h"

namespace qxl {

class TQXLAO;

class TQXLColumnSource {
public:
  virtual ~TQXLColumnSource() = default;
  // The number of columns named FieldName (qualified by TableName when
  // given); their numbers are appended to FieldNumbers.
  virtual std::int32_t FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                                   TQXLIntegerArray& FieldNumbers, bool UnhideChildrenOnly,
                                   bool ScanOnlyVisibleFields) = 0;
  virtual std::string GetFieldNameByColumnNo(std::int32_t ColumnNo) = 0;
  virtual TQXLAdvancedFieldType GetFieldType(std::int32_t FieldNo) = 0;
  virtual std::int32_t GetFieldSize(std::int32_t FieldNo) = 0;
  virtual std::int32_t GetFieldPrecision(std::int32_t FieldNo) = 0;
  virtual void GetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool bCopy, bool AccessToHidden) = 0;
  // A grouping operator: aggregates bind to it.
  virtual bool IsGrouping() const = 0;
  // A table operator: it tests its conditions inside its table's reads.
  virtual bool IsTableSource() const = 0;
};

// The operator as a column source; nullptr for nullptr.
TQXLColumnSource* ColumnSourceOf(TQXLAO* AO);

}  // namespace qxl
