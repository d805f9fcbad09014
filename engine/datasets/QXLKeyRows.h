#pragma once
// The condition a dataset's key search or range bound sets over each record
// where its index cannot answer it alone: a key field was given a value no
// key orders as the comparison does (fit Rows: a text for a number, compared
// as two texts). The record's key fields are compared with the key's values
// by the rule of engine/core/values/QXLValueOrder.h, one after the other in
// the index's order, as the index compares keys: a descending column the
// other way round, NULL before every value and equal to NULL. A field of
// another fit compares with the value as given (FitSearchValue's side); a
// NaN, as given or held, is on no side, and the record then meets nothing.
// The record meets the condition when its fields lie on the side of the key
// each bound asks (equal, after, before); a range's two bounds are both
// asked. The key's values are taken when the condition is made.
//
// Served to the table's search as an expression: the walks bind it to each
// record they test.
//
// Threads: the dataset's; the table's walks call it under the table lock.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/QXLExpression.h"
#include "engine/core/search/QXLScanSearchCondition.h"
#include "engine/core/search/QXLSearchKey.h"
#include "engine/core/values/QXLVariant.h"

namespace qxl {

class TQXLCursor;
class TQXLGivenKeys;
class TQXLIndexDef;

class TQXLKeyRows : public TQXLBaseExpression {
public:
  // Over the records of Cursor, whose fields it reads.
  explicit TQXLKeyRows(const TQXLCursor& Cursor) : FCursor(Cursor) {}

  // One more bound: the first Count fields of Key (FieldNos, visible field
  // numbers in the order of Index's columns; the fits kept in the buffer,
  // the values of fit Rows in Given), Condition asking where the record's
  // fields lie against them in the index's order.
  void AddBound(const std::uint8_t* Key, const TQXLGivenKeys& Given, const std::vector<std::int32_t>& FieldNos,
                std::int32_t Count, const TQXLIndexDef* Index, TQXLSearchCondition Condition);
  // Whether Record, a record of the cursor's table, meets every bound.
  bool Holds(const std::uint8_t* Record) const;

  bool ParseForDefaultValueExpression(const std::string&) override { return false; }
  // Made whole by AddBound: nothing is parsed into it, nothing bound later.
  void ParseForLocate(TQXLCursor*, const std::string&, const Variant&, bool, bool) override {}
  void ParseForFilter(TQXLCursor*, const std::string&, bool, bool) override {}
  void ParseForIsAnyRecordMatchCondition(TQXLCursor*, const std::string&, TQXLDataOperator,
                                         const TQXLVariant&) override {}
  void AssignCursor(TQXLCursor*, TQXLAO*, TQXLCursor*) override {}
  void AssignCursorBuffer(std::uint8_t* Buffer, bool ApplyToParentQueryFields) override;
  bool GetResult() override;
  TQXLVariant* GetValue(bool TrueFalseNullLogic) override;
  bool IsEmpty() override { return FBounds.empty(); }
  // The caller bounds the index with what it can answer; this condition
  // makes no bound of its own and gives none up.
  void CreateIndexScanConditions(TQXLIndexDefs*, TQXLScanSearchConditionArray*, std::int32_t) override {}
  bool ExtendMultiFieldIndexCondition(TQXLScanSearchCondition*, TQXLIndexDef*) override { return false; }
  void RemoveExtractedNodes(TQXLScanSearchConditionArray*, std::int32_t, std::int32_t) override {}
  void AddNode(TQXLExprNode*) override {}

private:
  struct TPart {
    std::int32_t FieldNo = 0;
    TQXLVariant Value;  // as given for Rows, else the key's
    TQXLKeyFit Fit = TQXLKeyFit::Exact;
    bool Descending = false;
    bool CaseInsensitive = false;
  };
  struct TBound {
    std::vector<TPart> Parts;
    TQXLSearchCondition Condition = scEqual;
  };
  // Where the record's field lies against the part's value in the index's
  // order: below 0, 0, above 0; false when on no side (a NaN).
  bool SideOf(const TPart& Part, const std::uint8_t* Record, int& Side) const;
  bool Meets(const TBound& Bound, const std::uint8_t* Record) const;

  const TQXLCursor& FCursor;
  std::vector<TBound> FBounds;
  const std::uint8_t* LRecord = nullptr;
  TQXLVariant FResult;
};

}  // namespace qxl
