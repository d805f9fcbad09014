#pragma once
// What a statement kept for later runs needs to know about itself: the
// constants its parameters became (each run puts the new values in them),
// and the definitions of the tables it opened on its first run (a later run
// that finds them changed, by a DDL of this or another process, gives the
// statement up before it changes anything, and the text is parsed again).
//
// Threads: as the statement (the thread that runs the text).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qxl {

class TQXLExpression;
class TQXLExprNodeConst;
class TQXLTable;

// Appends the constants of Expression's tree that were copied from a
// parameter. False when the tree holds a subquery: a subquery runs
// statements of its own, which are made anew for each run of the text.
bool CollectParameterConstants(const TQXLExpression* Expression, std::vector<TQXLExprNodeConst*>& Slots);

// Raised by a kept statement whose table's definitions changed since its
// first run; the processor parses the text again and runs that instead.
// Nothing of the run has changed anything when it is raised.
struct TQXLStaleDefinitions {};

class TQXLDefinitionStamps {
public:
  // Records the version of the open Table's definitions on the statement's
  // first run; on a later run raises TQXLStaleDefinitions when it differs.
  // DatabaseFile is the file the statement names ("" for the query's own
  // database): a table of another file gets a new component name each run.
  void Check(TQXLTable& Table, const std::string& DatabaseFile);

private:
  std::vector<std::pair<std::string, std::int32_t>> FStamps;
};

}  // namespace qxl
