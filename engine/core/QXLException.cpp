/*
 * Builds the engine exception's message from a plain or templated text followed by the native
 * code, and tells which native codes come from a damaged BLOB page.
 */
#include "engine/core/QXLException.h"

#include <span>

namespace qxl {

namespace {

std::string Plain(std::int32_t code, std::string_view msg) {
  // Precision pads with zeros, so code 42 gives "00042".
  return std::string(msg) + " - Native error: " + platform::Format("%.5d", code);
}

std::string Templated(std::int32_t code, std::string_view msg,
                      std::initializer_list<platform::FormatArg> args) {
  std::string text;
  if (!platform::TryFormat(text, msg, std::span<const platform::FormatArg>(args.begin(), args.size())))
    text = std::string(msg) + " Arguments are invalid!";
  // Width pads with blanks instead, so code 42 gives "   42".
  return text + " - Native error: " + platform::Format("%5d", code);
}

}  // namespace

EQXLException::EQXLException(std::int32_t NativeErrorCode, std::string_view ErrorMsg)
    : platform::Exception(Plain(NativeErrorCode, ErrorMsg)), NativeError(NativeErrorCode) {}

EQXLException::EQXLException(std::int32_t NativeErrorCode, std::string_view ErrorMsg,
                             std::initializer_list<platform::FormatArg> Args)
    : platform::Exception(Templated(NativeErrorCode, ErrorMsg, Args)), NativeError(NativeErrorCode) {}

bool IsBlobPageDamage(std::int32_t NativeError) {
  constexpr std::int32_t PageCheckFailed = 30446, NotABlobPage = 20153, WrongPageType = 30423, BlobDataInvalid = 20163,
                         EntryMissing = 20171, EntryInvalid = 20172;
  // The six codes are checked one by one; any other code, zero included, answers false.
  for (const std::int32_t Code :
       {PageCheckFailed, NotABlobPage, WrongPageType, BlobDataInvalid, EntryMissing, EntryInvalid})
    if (NativeError == Code) return true;
  return false;
}

}  // namespace qxl
