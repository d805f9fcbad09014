#pragma once
// The columns of a relational operator: its output columns as field links
// (each reading a dataset field, a column of a child operator or an
// expression), the resolution of column names against itself and its
// children, their names made unique, and the current row's values for the
// expressions bound to it. The children it owns are the operator's
// subtrees, which a name is looked up in before the operator's own links.
//
// Threads: as every operator (the statement's thread).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/coding/QXLCompression.h"
#include "engine/core/containers/QXLIntegerArray.h"
#include "engine/core/values/QXLTypes.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/sql/nodes/QXLColumnSource.h"
#include "engine/sql/nodes/QXLSelectListItem.h"
#include "engine/sql/operators/QXLAORowStream.h"
#include "engine/sql/operators/QXLLinkKeys.h"

namespace qxl {

class TQXLAO;
class TQXLDataSet;
class TQXLExpression;

// A list of select-list items: GROUP BY, USING, CORRESPONDING BY and join
// column lists.
class TQXLFields {
public:
  std::vector<TQXLSelectListItem> Items;
  std::int32_t ItemCount() const { return static_cast<std::int32_t>(Items.size()); }
  // Copies the item's names and switches; an expression stays with the item.
  void Append(const TQXLSelectListItem& Item);
  void Append(TQXLSelectListItem&& Item) { Items.push_back(std::move(Item)); }
};

// One output column of an operator. Its value comes from exactly one source:
// its expression, field FieldNo of Dataset, or column FieldNo of AO.
struct TQXLFieldLink {
  TQXLFieldLink();
  ~TQXLFieldLink();
  TQXLFieldLink(TQXLFieldLink&&) noexcept;
  TQXLFieldLink& operator=(TQXLFieldLink&&) noexcept;
  // The type, size, precision and BLOB settings of Column, whose values this
  // link passes on.
  void TakeTypeOf(const TQXLFieldLink& Column);

  std::string FieldName;    // unique within the operator after MakeUniqueFieldNames
  std::string DisplayName;  // the name shown; empty until result fields are set
  TQXLAdvancedFieldType FieldType = aftUnknown;
  std::int32_t FieldPrecision = 0;
  std::int32_t FieldSize = 0;
  TQXLCompressionAlgorithm BLOBCompressionAlgorithm = acaNone;
  std::uint8_t BLOBCompressionMode = 0;
  std::int32_t BLOBBlockSize = 102400;
  TQXLAO* AO = nullptr;            // not owned
  TQXLDataSet* Dataset = nullptr;  // not owned
  bool IsHidden = false;
  std::int32_t FieldNo = -1;
  bool IsExpression = false;
  bool IsAggregate = false;
  std::unique_ptr<TQXLExpression> Expr;
  // The expression's value is the same for every row: evaluated once per run
  // and kept (KeptValue, valid while ValueKept).
  bool RowIndependent = false;
  bool ValueKept = false;
  std::unique_ptr<TQXLVariant> KeptValue;
};

class TQXLAOColumns : public TQXLAORowStream, public TQXLColumnSource {
public:
  // Frees the links (and the expressions bound to them), then the children.
  ~TQXLAOColumns() override;

  virtual void MakeUniqueFieldNames();
  // The number of columns that match FieldName (and the qualifier TableName
  // when given); their numbers are appended to FieldNumbers. Unhide makes
  // matched hidden columns visible unless UnhideChildrenOnly;
  // ScanOnlyVisibleFields skips hidden ones. Names compare without regard to
  // case. A table with an alias answers to the alias only.
  std::int32_t FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                           TQXLIntegerArray& FieldNumbers, bool UnhideChildrenOnly,
                           bool ScanOnlyVisibleFields) override;

  bool FindFieldInFieldLinks(const std::string& FieldName, std::int32_t& FieldNo) const;
  std::string GetFieldName(std::int32_t FieldNo, bool ApplyOrderBy);
  std::string GetFieldNameByColumnName(const std::string& ColumnName) const;
  std::string GetFieldNameByColumnNo(std::int32_t ColumnNo) override;
  std::string GetFieldNameByVisibleNumber(std::int32_t VisibleFieldNo) const;
  std::int32_t GetFieldNoByVisibleNumber(std::int32_t VisibleFieldNo) const;
  // The current row's value of column FieldNo, copied or linked.
  void GetFieldValue(TQXLVariant& Value, std::int32_t FieldNo, bool bCopy, bool AccessToHidden) override;
  TQXLAdvancedFieldType GetFieldType(std::int32_t FieldNo) override;
  std::int32_t GetFieldSize(std::int32_t FieldNo) override;
  std::int32_t GetFieldPrecision(std::int32_t FieldNo) override;
  // Follows column FieldNo down to the dataset field that holds it.
  bool GetFieldDatsetAndFieldNo(std::int32_t FieldNo, TQXLDataSet*& SrcFieldDatset,
                                std::int32_t& SrcFieldDatasetFieldNo);
  // The same walk done once for a run of rows: the join sides that give
  // NULL for the row are not tested but collected (NullSides, appended),
  // so that a row whose flag is set takes the way through GetFieldValue.
  bool ResolveFieldSource(std::int32_t FieldNo, TQXLDataSet*& SrcFieldDatset, std::int32_t& SrcFieldDatasetFieldNo,
                          std::vector<const bool*>& NullSides);
  // A link to column ChildFieldNo of the left child.
  void AddChildFieldLink(std::int32_t ChildFieldNo, bool SkipHidden);

  bool IsGrouping() const override { return FIsAOGroupBy; }
  bool IsTableSource() const override { return FIsAOTable; }
  bool IsAOTable() const { return FIsAOTable; }
  bool HasSetResultFields() const { return FHasSetResultFields; }
  std::int32_t FieldCount() const { return static_cast<std::int32_t>(FFieldLinks.size()); }
  const TQXLFieldLink& FieldLink(std::int32_t FieldNo) const;
  const TQXLIntegerArray& ResultFieldsOrder() const { return FResultFieldsOrder; }
  const std::string& TableName() const { return FTableName; }
  const std::string& TableAlias() const { return FTableAlias; }
  void SetTableAlias(const std::string& Value) { FTableAlias = Value; }
  // How many names naming and matching the result columns looked up, and
  // the keys and links resolving column names visited, for tests that count
  // the work of a wide select list.
  std::uint64_t NameLookups() const { return FNameLookups + FLinkKeys.Visits(); }

protected:
  TQXLAOColumns();

  // Whether the qualifier names this operator: its alias when it has one,
  // else its table name.
  bool AnswersTo(const std::string& Qualifier) const;
  // Whether values are read by visible field number (a set operator that is
  // the root or has no result fields) instead of the table's own number.
  virtual bool UsesDirectFieldAccess() const { return true; }
  TQXLFieldLink& Link(std::int32_t FieldNo);
  std::string HiddenFieldText(std::int32_t FieldNo) const;
  // Link FieldNo was renamed in place: name lookups follow its new names.
  void LinkRenamed(std::int32_t FieldNo) { FLinkKeys.Changed(FFieldLinks, FieldNo); }

  bool FIsAOTable = false;
  bool FIsAOGroupBy = false;
  bool FHasSetResultFields = false;
  std::string FTableName;
  std::string FTableAlias;
  TQXLIntegerArray FResultFieldsOrder;
  bool FLeftAONull = false;
  bool FRightAONull = false;
  std::uint64_t FNameLookups = 0;
  std::vector<TQXLFieldLink> FFieldLinks;
  // Finds links by name and by child column; appended links are picked up
  // by themselves, renamed ones are announced through LinkRenamed.
  mutable TQXLLinkKeys FLinkKeys;
  std::unique_ptr<TQXLAO> FLeftAO;
  std::unique_ptr<TQXLAO> FRightAO;

private:
  struct TUniqueNamePass;
  // One pass of MakeUniqueFieldNames over the links (the hidden ones only,
  // or all): a name whose key an earlier link took gets a suffix. Keys
  // holds each link's name key and follows the renames.
  void RenameRepeatedNames(TUniqueNamePass& Pass, std::vector<std::string>& Keys, bool HiddenOnly);
};

}  // namespace qxl
