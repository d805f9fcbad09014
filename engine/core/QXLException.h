#pragma once
// The one error type of the engine below its dataset components. Its native
// code names the place that raised it; the message ends in " - Native error: "
// and the code.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Format.h"

namespace qxl {

class EQXLException : public platform::Exception {
public:
  // A message without placeholders; the code is written with at least five digits.
  EQXLException(std::int32_t NativeErrorCode, std::string_view ErrorMsg);
  // ErrorMsg is a template for Args; the code is padded with blanks to five
  // characters. A template that does not fit its arguments does not fail: the
  // raw template is kept and " Arguments are invalid!" appended.
  EQXLException(std::int32_t NativeErrorCode, std::string_view ErrorMsg,
                std::initializer_list<platform::FormatArg> Args);

  std::int32_t NativeError;
};

// A BLOB reference of a record that names what no write of a BLOB leaves
// there: a page past the file's end, or a whole page of another kind. Its
// record was read whole, so its bytes were never a BLOB reference: the
// layout that read them is wrong, where a page of BLOB kind that does not
// read is the damage of that page. Same codes and texts as the failures of
// any BLOB page.
class EQXLBlobReferenceMisread : public EQXLException {
public:
  using EQXLException::EQXLException;
};

// Whether a BLOB read failed with a code the damage of a page it lies on
// gives: a check value that fails, a page not of BLOB kind, entries or a
// page list that do not hold, a page outside the file.
bool IsBlobPageDamage(std::int32_t NativeError);

}  // namespace qxl
