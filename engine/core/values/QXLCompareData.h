#pragma once
// Order keys of text values: bytes that compare as CompareData orders the
// values, made once per value where the same values are compared many times
// (sorting the entries of a new index).
// Thread rule: none of its own; the collation is the process-wide one.
#include <cstdint>
#include <string>

#include "engine/core/values/QXLTypes.h"

namespace qxl {

// Whether values of Type have order keys: the types CompareData orders by collation.
bool HasTextOrderKey(TQXLBaseFieldType Type);

// Appends the order key of the non-NULL value at Data to Keys and returns its
// length. Size and Prefix limit the text as they do in CompareData. Two keys
// of one type and case rule compared bytewise (unsigned, a common start
// putting the shorter first) order as CompareData orders the values: equal
// keys exactly when it finds them equal. Raises what that comparison raises
// when the collation fails.
std::size_t AppendTextOrderKey(TQXLBaseFieldType Type, const void* Data, std::int32_t Size, std::int32_t Prefix,
                               bool CaseInsensitive, std::string& Keys);

}  // namespace qxl
