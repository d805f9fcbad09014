/*
 * Turns a column layout into bytes and back, any bytes of another form decoding to an empty
 * layout. Encoding writes the magic, a two-byte version, the column count, then each column's name
 * and title (each a 32-bit length and its bytes) and its width. TReader walks the bytes with one
 * position that only moves forward, and each read gives nullopt when too few bytes are left, so
 * the first failed read ends the decode with an empty layout.
 */
#include "gui/data/ColumnLayout.h"

#include <array>
#include <optional>

namespace gui {

namespace {

constexpr std::array<std::uint8_t, 4> Magic = {'Q', 'X', 'C', 'L'};
constexpr std::uint16_t Version = 1;

// Low byte first: 258 is written as 02 01 00 00.
void PutU32(std::vector<std::uint8_t>& Out, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<std::uint8_t>(Value >> (8 * i)));
}

void PutString(std::vector<std::uint8_t>& Out, const std::string& Text) {
  PutU32(Out, static_cast<std::uint32_t>(Text.size()));
  Out.insert(Out.end(), Text.begin(), Text.end());
}

// Reads the stored form front to back; every read checks what is left.
class TReader {
public:
  explicit TReader(const std::vector<std::uint8_t>& Bytes) : FBytes(Bytes) {}

  std::optional<std::uint32_t> U32() {
    if (Left() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{FBytes[FPos++]} << (8 * i);
    return value;
  }
  std::optional<std::uint16_t> U16() {
    if (Left() < 2) return std::nullopt;
    const auto value = static_cast<std::uint16_t>(FBytes[FPos] | (FBytes[FPos + 1] << 8));
    FPos += 2;
    return value;
  }
  std::optional<std::string> String() {
    const auto length = U32();
    // The length is checked against the bytes left before anything is copied, so a length running
    // past the end fails instead of reading beyond the buffer.
    if (!length || *length > Left()) return std::nullopt;
    std::string text(FBytes.begin() + static_cast<std::ptrdiff_t>(FPos),
                     FBytes.begin() + static_cast<std::ptrdiff_t>(FPos + *length));
    FPos += *length;
    return text;
  }
  // Moves the position as it compares; after a false result the position is not used again,
  // because the decode gives up.
  bool Expect(const std::array<std::uint8_t, 4>& Bytes) {
    if (Left() < Bytes.size()) return false;
    for (std::uint8_t b : Bytes)
      if (FBytes[FPos++] != b) return false;
    return true;
  }
  std::size_t Left() const { return FBytes.size() - FPos; }

private:
  const std::vector<std::uint8_t>& FBytes;
  std::size_t FPos = 0;
};

// The smallest stored column: two empty strings and a width.
constexpr std::size_t MinColumnBytes = 12;

}  // namespace

std::vector<std::uint8_t> EncodeColumnLayout(const TColumnLayout& Layout) {
  std::vector<std::uint8_t> out(Magic.begin(), Magic.end());
  out.push_back(static_cast<std::uint8_t>(Version & 0xFF));
  out.push_back(static_cast<std::uint8_t>(Version >> 8));
  PutU32(out, static_cast<std::uint32_t>(Layout.size()));
  for (const TColumnLayoutEntry& column : Layout) {
    PutString(out, column.FieldName);
    PutString(out, column.Title);
    PutU32(out, static_cast<std::uint32_t>(column.Width));
  }
  return out;
}

TColumnLayout DecodeColumnLayout(const std::vector<std::uint8_t>& Bytes) {
  TReader in(Bytes);
  if (!in.Expect(Magic) || in.U16() != Version) return {};
  const auto count = in.U32();
  // A column needs at least 12 bytes, so the count may not exceed what the bytes left could hold:
  // with 100 bytes left, at most 8 columns.
  if (!count || *count > in.Left() / MinColumnBytes) return {};
  TColumnLayout layout;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto name = in.String();
    auto title = in.String();
    auto width = in.U32();
    // A stored width of 2^31 or more reads as negative and fails the whole decode.
    if (!name || !title || !width || static_cast<std::int32_t>(*width) < 0) return {};
    layout.push_back({std::move(*name), std::move(*title), static_cast<std::int32_t>(*width)});
  }
  // Bytes left after the last column mean another form, so the layout is refused as a whole.
  if (in.Left() != 0) return {};
  return layout;
}

}  // namespace gui
