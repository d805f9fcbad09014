// Copies of parsed expressions and select-list items for a statement that
// is kept parsed: each run plans (and so takes apart) a copy of its own.
#include "engine/sql/expr/QXLExpressions.h"

namespace qxl {

std::unique_ptr<TQXLExpression> TQXLExpression::Clone() const {
  // Nodes lent out to an index scan belong to a plan, not to the parse.
  if (!FLentNodes.empty()) return nullptr;
  std::unique_ptr<TQXLExprNode> Root;
  if (FRootExprNode) {
    Root = FRootExprNode->Clone();
    if (!Root) return nullptr;
  }
  auto Copy = std::make_unique<TQXLExpression>(std::move(Root));
  Copy->FCaseInsensitive = FCaseInsensitive;
  Copy->FPartialKey = FPartialKey;
  Copy->F3ValueLogic = F3ValueLogic;
  Copy->FInMemory = FInMemory;
  Copy->FDatabaseName = FDatabaseName;
  Copy->FSessionName = FSessionName;
  Copy->LLex = LLex;
  Copy->Token = Token;
  Copy->LDataset = LDataset;
  // A cursor binding is a plan's: the copy starts unbound.
  return Copy;
}

bool CloneSelectListItems(const std::vector<TQXLSelectListItem>& From, std::vector<TQXLSelectListItem>& To) {
  To.reserve(To.size() + From.size());
  for (const TQXLSelectListItem& Item : From) {
    TQXLSelectListItem Copy = Item.WithoutExpression();
    if (Item.ValueExpr) {
      const TQXLExpression* Expression = TQXLExpression::Of(Item.ValueExpr.get());
      std::unique_ptr<TQXLExpression> ExpressionCopy = Expression ? Expression->Clone() : nullptr;
      if (!ExpressionCopy) return false;
      Copy.ValueExpr = std::move(ExpressionCopy);
    }
    To.push_back(std::move(Copy));
  }
  return true;
}

}  // namespace qxl
