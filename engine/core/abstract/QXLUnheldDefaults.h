#pragma once
// The defaults a new record was not given because their fields cannot hold
// them (a stored default an earlier version let through). Each refusal waits
// for the record's post, which raises it only where the record still takes
// the default: the field is NULL and nothing was written into it since. A
// value written into the field, NULL included, stands in the default's
// place, and the row is stored.
//
// Thread rule: its cursor's.
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace qxl {

class TQXLUnheldDefaults {
public:
  // A new record in Record: the refusals of the one before are dropped.
  void Begin(const std::uint8_t* Record);
  // The field of null bit FieldBit refused its default, as Refusal.
  void Add(std::int32_t FieldBit, std::exception_ptr Refusal);
  // The field of null bit FieldBit of Record was written: its default is not taken.
  void Given(std::int32_t FieldBit, const std::uint8_t* Record);
  // Raises the refusal of the first field of Record that still takes its default.
  void RefuseTaken(const std::uint8_t* Record) const;

private:
  const std::uint8_t* FRecord = nullptr;
  std::vector<std::pair<std::int32_t, std::exception_ptr>> FRefusals;
};

}  // namespace qxl
