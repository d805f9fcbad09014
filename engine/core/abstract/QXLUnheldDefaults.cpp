/*
 * Keeps the default refusals still pending for the record being filled. Begin resets them, Given
 * drops one field's refusal, and RefuseTaken raises the first refusal whose bit in the record is
 * still set.
 */
#include "engine/core/abstract/QXLUnheldDefaults.h"

#include <algorithm>

#include "engine/core/containers/QXLBitBuffer.h"

namespace qxl {

void TQXLUnheldDefaults::Begin(const std::uint8_t* Record) {
  FRecord = Record;
  FRefusals.clear();
}

void TQXLUnheldDefaults::Add(std::int32_t FieldBit, std::exception_ptr Refusal) {
  FRefusals.emplace_back(FieldBit, std::move(Refusal));
}

void TQXLUnheldDefaults::Given(std::int32_t FieldBit, const std::uint8_t* Record) {
  // A write into any other buffer is ignored, so refusals are dropped only for the record Begin
  // named.
  if (Record != FRecord || FRefusals.empty()) return;
  std::erase_if(FRefusals, [FieldBit](const auto& Refusal) { return Refusal.first == FieldBit; });
}

void TQXLUnheldDefaults::RefuseTaken(const std::uint8_t* Record) const {
  if (Record != FRecord) return;
  // Refusals are checked in the order they were added.
  for (const auto& [Bit, Refusal] : FRefusals)
    if (GetBitInBuffer(Bit, Record)) std::rethrow_exception(Refusal);
}

}  // namespace qxl
