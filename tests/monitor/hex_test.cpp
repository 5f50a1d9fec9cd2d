#include "monitor/hex.h"

#include <gtest/gtest.h>

namespace primo {
namespace {

struct HexCase {
  int64_t value;
  const char* hex2;
  const char* hex4;
};

// Padding only ever adds zeros; wider values keep every digit.
constexpr HexCase kHexCases[] = {
    {0, "00", "0000"},       {5, "05", "0005"},         {15, "0F", "000F"},
    {16, "10", "0010"},      {171, "AB", "00AB"},       {255, "FF", "00FF"},
    {300, "12C", "012C"},    {4660, "1234", "1234"},    {65535, "FFFF", "FFFF"},
    {65536, "10000", "10000"}, {70000, "11170", "11170"},
};

TEST(Hex, PadsToTwoOrFourDigitsAndKeepsWiderValues) {
  for (const HexCase& c : kHexCases) {
    EXPECT_EQ(Hex2(c.value), c.hex2) << c.value;
    EXPECT_EQ(Hex4(c.value), c.hex4) << c.value;
  }
}

TEST(Hex, DigitsHaveNoLeadingZeros) {
  EXPECT_EQ(HexDigits(0), "0");
  EXPECT_EQ(HexDigits(10), "A");
  EXPECT_EQ(HexDigits(0x1000), "1000");
}

// Out-of-range register values forced from outside still give bounded text.
TEST(Hex, NegativeValueShowsItsThirtyTwoBitPattern) {
  EXPECT_EQ(Hex2(-1), "FFFFFFFF");
  EXPECT_EQ(Hex4(-256), "FFFFFF00");
}

}  // namespace
}  // namespace primo
