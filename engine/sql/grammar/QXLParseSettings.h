#pragma once
// What the expression grammar needs of the expression it parses for: the
// switches the nodes are made with, the names LASTAUTOINC opens its table
// under, the dataset subqueries are made for and the cursor column
// references bind to (both borrowed), and the token the parse stopped at,
// which the grammar leaves here.
//
// Threads: one parse, on the thread that runs it.
#include <string>

#include "engine/sql/lexer/QXLLexer.h"

namespace qxl {

class TDataSet;
class TQXLCursor;

struct TQXLParseSettings {
  bool FCaseInsensitive = false;
  bool FPartialKey = false;
  bool F3ValueLogic = true;
  bool FInMemory = false;
  std::string FDatabaseName;
  std::string FSessionName;
  TDataSet* LDataset = nullptr;
  TQXLCursor* LCursor = nullptr;
  TToken Token;
};

}  // namespace qxl
