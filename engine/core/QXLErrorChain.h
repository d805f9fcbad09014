#pragma once
// An engine error raised for another one (a statement's table open that met
// a damaged table list) keeps the one it was raised for as its cause, so
// that a caller can tell by code, not by the text, what lay underneath. The
// wrapper's own code and text stay as they are.
// Thread rule: none of its own; pure functions over exception objects.
#include <cstdint>
#include <exception>

#include "engine/core/QXLException.h"

namespace qxl {

// Raises Wrapper with the exception being handled as its cause; called
// inside a handler (elsewhere Wrapper goes alone).
[[noreturn]] void RaiseKeepingCause(const EQXLException& Wrapper);

// Whether NativeCode is the code of Error or of any error in its chain of
// causes.
bool ErrorChainHolds(std::exception_ptr Error, std::int32_t NativeCode);

}  // namespace qxl
