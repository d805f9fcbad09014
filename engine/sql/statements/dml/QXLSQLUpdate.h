#pragma once
// UPDATE [MEMORY] [file.]table [alias] [PASSWORD 'p']
//   SET column = value {, column = value} | SET ( columns ) = ( subquery )
//   [WHERE condition]
// Each found row is edited through the statement's table component, its
// values read from the row being changed. Outside a transaction the whole
// statement is one batch under the table's write lock, cancelled when any
// row fails and run again, up to 15 runs; inside one the rows are changed
// once as part of the transaction. An in-memory table has its changed rows
// put back by the statement itself when a later row fails.
//
// Threads: one statement, used by the thread that runs it.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/values/QXLVariant.h"
#include "engine/datasets/base/DataSet.h"
#include "engine/sql/statements/dml/QXLDMLRowStatement.h"

namespace qxl {

class TQXLSQLUpdate final : public TQXLDMLRowStatement {
public:
  static constexpr std::int32_t BatchRuns = 15;
  static constexpr std::int32_t RunPauseMS = 100;

  TQXLSQLUpdate(TQXLLexer& Lexer, TQXLDataSet* Query);
  ~TQXLSQLUpdate() override;
  void ExecSQL(TQXLDataSet* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TQXLAO* ParentQueryAO,
               TQXLCursor* ParentCursor) override;

  std::vector<std::string> FieldNames;
  std::vector<std::unique_ptr<TQXLExpression>> FieldValues;
  bool IsFieldValuesSubquery = false;
  std::unique_ptr<TQXLExpression> FieldValuesSubqueryExpr;

  bool CollectParameterSlots(std::vector<TQXLExprNodeConst*>& Slots) const override;

protected:
  void Parse() override;

private:
  // A row this statement changed in an in-memory table, with the values its
  // SET columns held before: the batch cancel of those tables does not
  // reach back over rows already posted.
  struct TChangedRow {
    TBookmark Bookmark;
    std::vector<TQXLVariant> Former;
  };

  void ParseRowForm();
  void ParseValueForm();
  // Changes the chosen rows; Changed, when given, receives each row posted.
  void ChangeRows(TQXLTable& Rows, std::vector<TChangedRow>* Changed = nullptr);
  // Puts the SET columns of the rows back, the last changed first; a row
  // that cannot be put back leaves the failure already reported as the one.
  static void RestoreRows(TQXLTable& Rows, const std::vector<TChangedRow>& Changed,
                          const std::vector<std::int32_t>& FieldNos) noexcept;
  std::vector<std::int32_t> SetFieldNos(TQXLTable& Rows) const;
  void SetRowValues(TQXLTable& Target);
  // Whether a value runs a subquery per row: then the table data lock is
  // given up while the row's values are made.
  bool ValuesRunSubqueries() const;
};

}  // namespace qxl
