#pragma once
// What the dataset base's objects share: a name that errors name as their
// subject, and the answer whether the object is a table of the engine, for
// the movers that do more with a table than with any dataset. Thread rule:
// one thread.
#include <string>

namespace qxl {

class TQXLTable;

class TComponent {
public:
  virtual ~TComponent() = default;

  // The object as a table of the engine; null for every other object.
  virtual TQXLTable* AsTable() { return nullptr; }
  virtual const TQXLTable* AsTable() const { return nullptr; }

  std::string Name;
};

}  // namespace qxl
