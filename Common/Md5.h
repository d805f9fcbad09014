#pragma once
// MD5 of RFC 1321 over bytes, 8-bit text, and UTF-8 text taken as the
// Windows-1252 bytes it converts to ('?' for a character the code page
// lacks). The working state is wiped with zeros once it is no longer needed.
// Thread rule: plain functions and one object per thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kemu {

using TMD5Digest = std::array<std::uint8_t, 16>;

class TMD5Context {
public:
  TMD5Context();
  ~TMD5Context();
  TMD5Context(const TMD5Context&) = delete;
  TMD5Context& operator=(const TMD5Context&) = delete;

  void Update(const void* aBuffer, std::size_t aLength);
  // Pads, gives the digest and wipes the context.
  TMD5Digest Final();

private:
  void Transform(const std::uint8_t* aBlock);
  void Wipe();

  std::uint32_t FState[4];
  std::uint32_t FCount[2];  // message length in bits, low word first
  std::uint8_t FBuffer[64];
};

TMD5Digest MD5Buffer(const void* aBuffer, std::size_t aLength);
// The bytes of an 8-bit string as they are.
TMD5Digest MD5String(std::string_view aBytes);
// UTF-8 text converted to Windows-1252 first.
TMD5Digest MD5Text(std::string_view aUtf8);

// Two upper-case hexadecimal digits per byte.
std::string MD5Print(const TMD5Digest& aDigest);

}  // namespace kemu
