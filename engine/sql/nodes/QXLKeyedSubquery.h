#pragma once
// A correlated subquery of the common form (TakeOuterKey) answered by key:
// the block without its equality with the outer column, planned alone and
// run once at the first question, its rows read once into pairs of the
// inner column and the value the form reads (none for EXISTS), sorted by
// the inner column in CompareData's order and, within one key, by value.
// Each outer row then costs a search for its key's group, the rows the
// equality would have kept, and the answer is read from that group as the
// run per outer row reads it from its result. Where the rule does not
// compare the outer and the inner column through that order
// (OrdersCoverRule), the group is not found and the caller runs the
// subquery for the row.
// Thread rule: as every node (one thread per statement).
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/values/QXLVariant.h"
#include "engine/sql/nodes/QXLExprNode.h"
#include "engine/sql/nodes/QXLSubqueryCommand.h"

namespace qxl {

class TDataSet;

// 20249: a subquery that must give a row gave none, or no result at all.
[[noreturn]] void RaiseNoSubqueryRow();

class TQXLKeyedSubquery {
public:
  // One row of the block: its key, neither NULL nor a NaN, and its value.
  struct TRow {
    std::unique_ptr<TQXLVariant> Key;
    std::unique_ptr<TQXLVariant> Value;
    // Whether the value can equal anything by the rule (neither NULL nor a NaN).
    bool Meets = false;
  };
  // The rows of one key: those whose value meets come first, by value.
  struct TGroup {
    const TRow* First = nullptr;
    const TRow* Last = nullptr;
    std::size_t Size() const { return static_cast<std::size_t>(Last - First); }
    bool Empty() const { return First == Last; }
  };

  // Command: planned alone with its equality taken out for Form; OuterKey:
  // the outer column, bound to the outer query.
  TQXLKeyedSubquery(std::unique_ptr<TQXLSubqueryCommand> Command, std::unique_ptr<TQXLExprNode> OuterKey,
                    TQXLKeyedForm Form);
  ~TQXLKeyedSubquery();
  TQXLKeyedSubquery(const TQXLKeyedSubquery&) = delete;
  TQXLKeyedSubquery& operator=(const TQXLKeyedSubquery&) = delete;

  TQXLKeyedForm Form() const { return FForm; }
  TQXLExprNode& OuterKey() { return *FOuterKey; }
  // The group of the outer row's key (empty for a NULL or NaN key), the
  // block run and read at the first call for Dataset; none where the order
  // does not cover the rule for the two columns' types.
  std::optional<TGroup> GroupOfOuterRow(TDataSet* Dataset);
  // Whether a row of Group holds Value as the result's search for "=" finds
  // it: equal by the rule, or both NULL (that search compares two-valued).
  bool Holds(const TGroup& Group, const TQXLVariant& Value) const;

private:
  void Read(TDataSet* Dataset);
  // Whether the group's values that meet are searched by halving for Value.
  bool Halves(const TGroup& Group, const TQXLVariant& Value) const;

  std::unique_ptr<TQXLSubqueryCommand> FCommand;
  std::unique_ptr<TQXLExprNode> FOuterKey;
  TQXLKeyedForm FForm;
  bool FRead = false;
  TQXLBaseFieldType FKeyType = bftUnknown;
  TQXLBaseFieldType FValueType = bftUnknown;
  std::vector<TRow> FRows;
};

}  // namespace qxl
