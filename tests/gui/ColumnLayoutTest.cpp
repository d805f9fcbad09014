// The stored column layout: what is written reads back; bytes of another
// form, cut short or with bytes after the layout read as no layout.
#include <gtest/gtest.h>

#include "gui/data/ColumnLayout.h"

using namespace gui;

namespace {

const TColumnLayout Sample = {{"Subject", "Subject", 180}, {"Client", "Kunde \xC3\xBC", 95}, {"Id", "", 0}};

TEST(ColumnLayout, RoundTrip) {
  EXPECT_EQ(DecodeColumnLayout(EncodeColumnLayout(Sample)), Sample);
  EXPECT_TRUE(DecodeColumnLayout(EncodeColumnLayout({})).empty());
}

TEST(ColumnLayout, ForeignAndDamagedBytesGiveNoLayout) {
  const std::vector<std::uint8_t> good = EncodeColumnLayout(Sample);
  std::vector<std::vector<std::uint8_t>> bad;
  bad.push_back({});
  bad.push_back({'T', 'P', 'F', '0', 0x0A, 0x00, 0x00});  // another program's stream
  for (std::size_t cut = 1; cut < good.size(); cut += 3)
    bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - cut));
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  bad.push_back(trailing);
  std::vector<std::uint8_t> version = good;
  version[4] = 2;
  bad.push_back(version);
  std::vector<std::uint8_t> huge = good;
  huge[6] = 0xFF;  // a count far beyond the bytes
  bad.push_back(huge);
  for (const auto& bytes : bad) EXPECT_TRUE(DecodeColumnLayout(bytes).empty()) << bytes.size();
}

}  // namespace
