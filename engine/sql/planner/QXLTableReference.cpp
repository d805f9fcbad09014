/*
 * Builds and reshapes the tree of FROM-clause references. MakeJoin pushes the node's current
 * contents down into a new left child, and the node itself becomes the join. MakeSubQuery turns a
 * node into a derived table. Clone deep-copies a parsed tree. The destructor lets go of the owned
 * parts in a fixed order.
 */
#include "engine/sql/planner/QXLTableReference.h"

#include "engine/datasets/components/QXLDatabase.h"
#include "engine/sql/expr/QXLExpressions.h"

namespace qxl {

TQXLTableReference::TQXLTableReference() = default;

TQXLTableReference::~TQXLTableReference() {
  // The derived table's and the joins' parts first, the database component last.
  SubQuery.reset();
  SearchCondition.reset();
  RightTable.reset();
  LeftTable.reset();
  ExternalDBToFree.reset();
}

void TQXLTableReference::MakeJoin(std::unique_ptr<TQXLTableReference> RightNode, TQXLJoinType JType, bool IsNatural,
                                  std::vector<std::string> Fields, std::unique_ptr<TQXLExpression> OnCondition) {
  // Every field moves into the new left child, the owned subtrees and the database component
  // included, so the left operand is the reference exactly as it was. Example: A JOIN B, then JOIN
  // C; the second call moves the A-B join into Left, which gives ((A,B),C).
  auto Left = std::make_unique<TQXLTableReference>();
  Left->TableType = TableType;
  Left->DatabaseName = std::move(DatabaseName);
  Left->TableName = std::move(TableName);
  Left->Pseudonym = std::move(Pseudonym);
  Left->Password = std::move(Password);
  Left->InMemory = InMemory;
  Left->NaturalJoin = NaturalJoin;
  Left->JoinType = JoinType;
  Left->LeftTable = std::move(LeftTable);
  Left->RightTable = std::move(RightTable);
  Left->UsingFields = std::move(UsingFields);
  Left->SearchCondition = std::move(SearchCondition);
  Left->SubQuery = std::move(SubQuery);
  Left->ExternalDBToFree = std::move(ExternalDBToFree);

  // The moved-from strings are cleared because a moved std::string is left in an unspecified
  // state, and the join node keeps no table name of its own.
  TableType = attJoinedTable;
  DatabaseName.clear();
  TableName.clear();
  Pseudonym.clear();
  Password.clear();
  InMemory = false;
  LeftTable = std::move(Left);
  RightTable = std::move(RightNode);
  JoinType = JType;
  NaturalJoin = IsNatural;
  UsingFields = std::move(Fields);
  SearchCondition = std::move(OnCondition);
}

std::unique_ptr<TQXLTableReference> TQXLTableReference::Clone() const {
  // A derived table, or a reference that holds a database component, is not copied. The null
  // result travels upward, so one such node anywhere in the tree makes the whole clone fail.
  if (SubQuery || ExternalDBToFree) return nullptr;
  auto Copy = std::make_unique<TQXLTableReference>();
  Copy->TableType = TableType;
  Copy->DatabaseName = DatabaseName;
  Copy->TableName = TableName;
  Copy->Pseudonym = Pseudonym;
  Copy->Password = Password;
  Copy->InMemory = InMemory;
  Copy->NaturalJoin = NaturalJoin;
  Copy->JoinType = JoinType;
  Copy->UsingFields = UsingFields;
  // If a child or the condition gives null, the partly built copy is abandoned, and its unique_ptr
  // frees it.
  if (LeftTable && !(Copy->LeftTable = LeftTable->Clone())) return nullptr;
  if (RightTable && !(Copy->RightTable = RightTable->Clone())) return nullptr;
  if (SearchCondition && !(Copy->SearchCondition = SearchCondition->Clone())) return nullptr;
  return Copy;
}

// Only SubQuery and TableType change; any names left from the parse stay as they were.
void TQXLTableReference::MakeSubQuery(std::unique_ptr<TQXLPlannedQuery> Query) {
  SubQuery = std::move(Query);
  TableType = attSubQuery;
}

}  // namespace qxl
