#pragma once
// The join of two operators: CROSS, INNER, LEFT, RIGHT and FULL, with the
// key columns of NATURAL, USING or ON. An INNER or LEFT join whose inner
// side is a table with an index on the keys seeks that side through the
// index for each outer row (the planner chooses it: UseIndexJoin, state in
// join/QXLIndexJoinState.h); its rows are handed to the parent as they are
// made, and a join below it hands its rows on the same way instead of
// copying them. Otherwise, with keys both inputs are sorted on
// them and merged (join/QXLAOJoinMerge.cpp, FULL in join/QXLAOJoinFull.cpp,
// each with its run state in a struct of its own); a run of equal keys on the driving side rescans the
// scanned side's equal-key group from a bookmark (only the group, whose size
// is then known), and the bookmark moves past every scanned row that no
// later driving row can match, so that rows read stay proportional to the
// inputs and the output. An outer join tests
// its residual condition on each pair of equal keys. Without keys the join
// is a nested loop. A NULL key never matches.
//
// Threads: as every operator, used by the thread that runs the statement.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/containers/QXLIntegerArray.h"
#include "engine/core/values/QXLConversion.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/sql/operators/QXLAO.h"
#include "engine/sql/operators/QXLJoinType.h"
#include "engine/sql/operators/join/QXLFullJoinState.h"
#include "engine/sql/operators/join/QXLIndexJoinState.h"
#include "engine/sql/operators/join/QXLMergeJoinState.h"

namespace qxl {

class TQXLExpression;

class TQXLAOJoin : public TQXLAOFilterable {
public:
  // Takes both children and the residual condition (nullptr: none); the
  // key column lists stay the caller's. An INNER join without keys and
  // without condition is a CROSS join, unless NATURAL (which finds its keys
  // by name).
  TQXLAOJoin(std::unique_ptr<TQXLAO> LeftChild, std::unique_ptr<TQXLAO> RightChild, TQXLJoinType JoinType,
             bool IsNatural, const TQXLFields& FieldList1, const TQXLFields& FieldList2,
             std::unique_ptr<TQXLExpression> JoinCondition);
  ~TQXLAOJoin() override;

  TQXLJoinType JoinType() const { return FJoinType; }
  bool OuterJoin() const { return FOuterJoin; }
  bool IsOuterJoin() const override { return FOuterJoin; }
  // The key pairs as link numbers: left columns, and the right columns they equal.
  const TQXLIntegerArray& LeftKeyFields() const { return FFields1; }
  const TQXLIntegerArray& RightKeyFields() const { return FFields2; }

  void Execute(bool IsRootAO, TQXLAO* ParentQueryAO, TQXLCursor* ParentCursor) override;

  // Makes this an index join (before Execute): the inner side, a table
  // operator, is no longer sorted, and its own condition is tested here.
  void UseIndexJoin(TQXLIndexJoinChoice Choice);
  bool IsIndexJoin() const { return FIndexJoin; }
  const TQXLIndexJoinChoice& IndexJoinChoice() const { return FIndexChoice; }
  // Records the index join's seeks read from its inner table, for tests that
  // count the work.
  std::int64_t InnerRecordsRead() const;

protected:
  // A merge join: for INNER and FULL the input estimated smaller becomes the
  // left, driving side. An index join: the inner table walks its index.
  void AfterChildrenExecuted() override;
  bool TestsFilterWhileStreaming() const override { return FIndexJoin; }
  // The index join's seek borrows the inner table's cursor.
  void ReleaseChildren() override;
  // DISTINCT may reach the inputs only while nothing but the keys decides
  // which rows pair: a filter or a residual condition can look at columns
  // the DISTINCT does not cover.
  bool PushesDistinctToChildren() const override { return !FFilterExpr && !FJoinCondition; }
  void InternalFirst() override;
  void InternalNext() override;
  bool InternalEof() override;
  std::int64_t InternalRecordCount() override;

private:
  // The side that reads as NULL in the row being produced.
  enum class TNullSide : std::uint8_t { Left, Right };
  // The comparison of the driving row's key with the scanned row's: a
  // candidate pair (equal keys, or no keys), a scanned row that no later
  // driving row can pair with, or a driving row that pairs with no further
  // scanned row.
  enum class TMergeStep : std::uint8_t { Pair, Behind, Done };

  void ResolveKeyFields(bool IsNatural, const TQXLFields& FieldList1, const TQXLFields& FieldList2);
  // Turns each key pair so that its first column is the left input's, and
  // has both inputs sorted on their key columns for the merge.
  void SortInputsOnKeys();
  // The driving side's key columns; the key of the scanned group the last
  // driving row met kept (at its first row), and compared with the current
  // driving row's.
  const TQXLIntegerArray& DrivingKeyFields() const;
  void KeepGroupKey();
  bool DrivingKeyMeetsGroup();
  // Makes a column visible here and in the child it comes from.
  void UnhideColumn(std::int32_t FieldNo);
  void CompareJoinKeys();
  bool JoinConditionHolds();
  // The keys of the current rows equal by the comparison rule, pair by pair.
  bool KeysEqualByRule();
  // Keys the merge (or an index) meets through the inputs' order: keys
  // whose orders find every pair the comparison rule finds (OrdersCoverRule).
  // Where the orders do not meet the rule one to one (a float, two numbers
  // compared in a third type) each pair the order gives is judged by the
  // rule too (FKeysByRule); where they may miss pairs of the rule (a text
  // against a number) every pair is compared by the rule.
  bool HasKeys() const { return FFieldsLink && !FKeysOutOfOrder; }
  TQXLAO& Driving() const;
  TQXLAO& Scanned() const;
  void ProduceAlone(TNullSide NullSide);

  void NextCross();

  // The merge join (join/QXLAOJoinMerge.cpp). Positioning answers whether
  // the scanned side stands on a row to compare (false: a row was produced
  // or the join ended).
  void NextMerge();
  bool MergePositionScan();
  bool MergeNextDrivingRow();
  TMergeStep MergeCompare(bool& DrivingNull);
  // True when a row was produced.
  bool MergePair();
  // True when a row was produced or the join ended.
  bool MergeDrivingRowDone(bool DrivingNull);

  // The FULL join (join/QXLAOJoinFull.cpp); the steps answer true when a
  // row was produced or the join ended.
  void NextFull();
  bool FullStep();
  bool FullMerge();
  bool FullGroupScan();
  void FullGroupNextLeft();
  bool FullGroupUnmatched();
  bool FullRightAtEnd();
  bool FullKeysEqual();

  // The index join (join/QXLAOJoinIndex.cpp).
  TQXLAO& IndexOuter() const;
  TQXLAO& IndexInner() const;
  void PrepareIndexJoin();
  void IndexJoinFirst();
  void IndexJoinNext();
  // Seeks the inner rows of the current outer row's key; false when a key
  // value is NULL, which no row matches.
  bool SeekInner();
  // A key of one column: its outer table field found once per run, and the
  // inner rows of the current outer row's value in it sought (false for
  // NULL); an integer is read as the record's bytes.
  void ResolveOuterKey();
  bool SeekOuterKey();
  // The inner row found pairs with the outer row.
  bool InnerRowQualifies();
  // The outer row that found no partner comes alone (LEFT); false when
  // it does not or the join's filter refuses it.
  bool ProduceUnmatchedOuter();
  bool StreamedRowPasses();

  bool FDekart = false;
  bool FOuterJoin = false;
  bool FInnerJoin = false;
  TQXLJoinType FJoinType = ajtCross;
  TQXLIntegerArray FFields1;
  TQXLIntegerArray FFields2;
  std::unique_ptr<TQXLExpression> FJoinCondition;
  TQXLCompareResult FCompareResult = cmprEqual;
  bool FFirstTimeCalled = true;
  bool FEof = false;
  bool FFieldsLink = false;
  bool FKeysByRule = false;
  bool FKeysOutOfOrder = false;
  TQXLVariant FLeftKey;
  TQXLVariant FRightKey;
  TQXLMergeJoinState FMerge;
  TQXLFullJoinState FFull;

  bool FIndexJoin = false;
  TQXLIndexJoinChoice FIndexChoice;
  TQXLIndexJoinState FIndexState;
  // What the inner table's condition is bound with.
  TQXLAO* LParentQueryAO = nullptr;
  TQXLCursor* LParentCursor = nullptr;
};

}  // namespace qxl
