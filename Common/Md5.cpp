/*
 * Computes MD5 digests with a streaming context: Update gathers bytes into a 64-byte buffer and
 * runs Transform on each full block, keeping the message length in bits in FCount, and Final
 * appends padding and length, reads the digest out of FState and wipes the context. MD5Buffer,
 * MD5String and MD5Text are one-shot wrappers; MD5Text converts UTF-8 to the ANSI code page first,
 * so its digest is over those bytes. MD5Print renders the 16 bytes as 32 uppercase hex digits.
 */
#include "Common/Md5.h"

#include <cstring>

#include "platform/CodePage.h"

namespace kemu {
namespace {

constexpr std::uint32_t Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Every shift used comes from Shift, between 4 and 23, so neither shift reaches 32.
constexpr std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Volatile stores, so that the wipe is not dropped as a dead store.
void WipeBytes(void* p, std::size_t n) {
  volatile std::uint8_t* b = static_cast<volatile std::uint8_t*>(p);
  while (n--) *b++ = 0;
}

}  // namespace

TMD5Context::TMD5Context() {
  FState[0] = 0x67452301;
  FState[1] = 0xefcdab89;
  FState[2] = 0x98badcfe;
  FState[3] = 0x10325476;
  FCount[0] = FCount[1] = 0;
  std::memset(FBuffer, 0, sizeof FBuffer);
}

TMD5Context::~TMD5Context() { Wipe(); }

void TMD5Context::Wipe() {
  WipeBytes(FState, sizeof FState);
  WipeBytes(FCount, sizeof FCount);
  WipeBytes(FBuffer, sizeof FBuffer);
}

void TMD5Context::Transform(const std::uint8_t* aBlock) {
  std::uint32_t x[16];
  // Each 32-bit word is read little-endian from four bytes of the block.
  for (int i = 0; i < 16; ++i)
    x[i] = std::uint32_t(aBlock[i * 4]) | std::uint32_t(aBlock[i * 4 + 1]) << 8 |
           std::uint32_t(aBlock[i * 4 + 2]) << 16 | std::uint32_t(aBlock[i * 4 + 3]) << 24;
  std::uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
  // Four rounds of 16 steps each; g picks the message word, in order in round 0 and by the steps
  // 5, 3 and 7 in the later rounds.
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    std::uint32_t f;
    int g;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    const std::uint32_t next = b + RotateLeft(a + f + Sine[i] + x[g], Shift[round][i % 4]);
    // The registers rotate each step, with the new value going into b.
    a = d;
    d = c;
    c = b;
    b = next;
  }
  FState[0] += a;
  FState[1] += b;
  FState[2] += c;
  FState[3] += d;
  WipeBytes(x, sizeof x);
}

void TMD5Context::Update(const void* aBuffer, std::size_t aLength) {
  const auto* input = static_cast<const std::uint8_t*>(aBuffer);
  // Bytes already in the buffer are the bit count divided by 8, modulo 64: 80 bits gives index 10.
  std::size_t index = (FCount[0] >> 3) & 0x3F;
  const std::uint64_t bits = (std::uint64_t(FCount[1]) << 32 | FCount[0]) + (std::uint64_t(aLength) << 3);
  FCount[0] = static_cast<std::uint32_t>(bits);
  FCount[1] = static_cast<std::uint32_t>(bits >> 32);
  std::size_t i = 0;
  const std::size_t partLen = 64 - index;
  // With index 10 and 100 new bytes, partLen is 54: the buffer is filled and transformed, no
  // further whole block fits, and the last 46 bytes go to FBuffer[0].
  if (aLength >= partLen) {
    std::memcpy(&FBuffer[index], input, partLen);
    Transform(FBuffer);
    for (i = partLen; i + 63 < aLength; i += 64) Transform(&input[i]);
    index = 0;
  }
  if (aLength > i) std::memcpy(&FBuffer[index], &input[i], aLength - i);
}

TMD5Digest TMD5Context::Final() {
  // The length is captured before the padding Updates, which also advance FCount.
  std::uint8_t bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = static_cast<std::uint8_t>(FCount[0] >> (8 * i));
    bits[i + 4] = static_cast<std::uint8_t>(FCount[1] >> (8 * i));
  }
  static constexpr std::uint8_t padding[64] = {0x80};
  const std::size_t index = (FCount[0] >> 3) & 0x3F;
  // The padding brings the length to 56 modulo 64: index 10 gets 46 bytes, while index 60 gets 60
  // bytes and spills into a second block, leaving room for the 8 length bytes.
  Update(padding, index < 56 ? 56 - index : 120 - index);
  Update(bits, 8);
  TMD5Digest digest;
  // The state words are written out little-endian, low byte first.
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(FState[i / 4] >> (8 * (i % 4)));
  Wipe();
  return digest;
}

TMD5Digest MD5Buffer(const void* aBuffer, std::size_t aLength) {
  TMD5Context context;
  context.Update(aBuffer, aLength);
  return context.Final();
}

TMD5Digest MD5String(std::string_view aBytes) { return MD5Buffer(aBytes.data(), aBytes.size()); }

TMD5Digest MD5Text(std::string_view aUtf8) {
  std::string bytes = platform::Utf8ToAnsi(aUtf8);
  const TMD5Digest digest = MD5String(bytes);
  // The converted copy of the input is zeroed before it is freed.
  WipeBytes(bytes.data(), bytes.size());
  return digest;
}

std::string MD5Print(const TMD5Digest& aDigest) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::uint8_t b : aDigest) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 0x0F]);
  }
  return hex;
}

}  // namespace kemu
