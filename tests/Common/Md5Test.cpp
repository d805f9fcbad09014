/*
 * Checks the MD5 routines against known digests, feeding the same text through each entry point
 * and in pieces of several sizes. It also checks that passwords are converted to code page 1252
 * before hashing, and how the local short date format is built.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/Md5.h"
#include "Common/PasswordKeys.h"
#include "platform/FormatSettings.h"

namespace kemu {
namespace {

// The test suite of RFC 1321, in upper case.
const struct {
  const char* Text;
  const char* Key;
} Suite[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

TEST(Md5Test, Rfc1321SuiteThroughEveryEntryPoint) {
  for (const auto& c : Suite) {
    SCOPED_TRACE(c.Text);
    const std::string text = c.Text;
    EXPECT_EQ(PasswordToPwdKey(text), c.Key);
    EXPECT_EQ(MD5Print(MD5String(text)), c.Key);
    EXPECT_EQ(MD5Print(MD5Buffer(text.data(), text.size())), c.Key);
    // Fed in pieces that straddle the 64-byte blocks.
    for (std::size_t piece : {1u, 7u, 63u, 64u, 65u}) {
      // Piece sizes 1, 7, 63, 64 and 65 split the input across and exactly on 64-byte block edges;
      // an empty text makes no Update call.
      TMD5Context context;
      for (std::size_t at = 0; at < text.size(); at += piece)
        context.Update(text.data() + at, std::min(piece, text.size() - at));
      EXPECT_EQ(MD5Print(context.Final()), c.Key) << "pieces of " << piece;
    }
  }
}

// 55 bytes plus the 0x80 byte plus the 8-byte length fill exactly 64, while from 56 bytes the
// length spills into another block.
TEST(Md5Test, LengthsAroundThePaddingBoundary) {
  // The lengths where the padding needs a second block; digests computed with
  // the standard tool over runs of 'a'.
  const struct {
    std::size_t Length;
    const char* Key;
  } cases[] = {{55, "EF1772B6DFF9A122358552954AD0DF65"},
               {56, "3B0C8AC703F828B04C6C197006D17218"},
               {57, "652B906D60AF96844EBD21B674F35E93"},
               {64, "014842D480B571495A4A0363793F7367"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Length);
    EXPECT_EQ(MD5Print(MD5String(std::string(c.Length, 'a'))), c.Key);
  }
}

// PasswordToPwdKey returns the upper-case hex digest of the 1252 bytes, so hashing the raw UTF-8
// gives a different key.
TEST(PasswordKeyTest, TextIsHashedAsItsWindows1252Bytes) {
  // "Müller€" as UTF-8 hashes as its code-page bytes.
  EXPECT_EQ(PasswordToPwdKey("M\xC3\xBCller\xE2\x82\xAC"), MD5Print(MD5String("M\xFCller\x80")));
  EXPECT_NE(PasswordToPwdKey("M\xC3\xBCller"), MD5Print(MD5String("M\xC3\xBCller")));
  // Two characters the code page lacks both become '?'.
  EXPECT_EQ(PasswordToPwdKey("pass\xE6\xBC\xA2"), PasswordToPwdKey("pass\xE5\xAD\x97"));
  EXPECT_EQ(PasswordToPwdKey("pass\xE6\xBC\xA2"), PasswordToPwdKey("pass?"));
}

// The slashes of ShortDateFormat are replaced by DateSeparator; the settings are restored before
// the check so a failure cannot leave them changed for later tests.
TEST(LocalShortDateFormatTest, SeparatorReplacesTheSlashes) {
  EXPECT_EQ(LocalShortDateFormat(), "dd.mm.yyyy");
  EXPECT_EQ(LocalShortDateFormatQt(), "dd.MM.yyyy");
  platform::TFormatSettings saved = platform::FormatSettings();
  platform::FormatSettings().ShortDateFormat = "dd/MM/yyyy";
  platform::FormatSettings().DateSeparator = '-';
  const std::string changed = LocalShortDateFormat();
  platform::FormatSettings() = saved;
  EXPECT_EQ(changed, "dd-MM-yyyy");
}

}  // namespace
}  // namespace kemu
