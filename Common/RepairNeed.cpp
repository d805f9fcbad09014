#include "Common/RepairNeed.h"

#include <cstdint>
#include <string>

#include "engine/core/QXLErrorChain.h"
#include "engine/storage/files/QXLTableListFile.h"

namespace kemu {

namespace {

// The codes of a damaged file: its table list, and a page whose check value
// fails (a record, a description, an index of the record pages).
constexpr std::int32_t DamageCodes[] = {qxl::TQXLTableListFile::DamagedCode, 30446};

// Whether Text ends in, or holds, the engine's suffix for Code: a wrapper
// that keeps only the text of what it met ("... - Native error: 30446 -
// Native error: 10303").
bool NamesCode(const std::string& Text, std::int32_t Code) {
  const std::string Suffix = "Native error: " + std::to_string(Code);
  return Text.find(Suffix + " ") != std::string::npos || Text.ends_with(Suffix);
}

// Whether any error of the chain (each with the one it was raised for)
// names Code in its text.
bool ChainNamesCode(std::exception_ptr Error, std::int32_t Code) {
  while (Error) {
    try {
      std::rethrow_exception(Error);
    } catch (const std::exception& E) {
      if (NamesCode(E.what(), Code)) return true;
      const auto* Nested = dynamic_cast<const std::nested_exception*>(&E);
      Error = Nested ? Nested->nested_ptr() : nullptr;
    } catch (...) {
      return false;
    }
  }
  return false;
}

}  // namespace

bool NeedsRepair(std::exception_ptr Error) {
  for (const std::int32_t Code : DamageCodes)
    if (qxl::ErrorChainHolds(Error, Code) || ChainNamesCode(Error, Code)) return true;
  return false;
}

}  // namespace kemu
