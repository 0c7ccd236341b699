// Sizes and integers made from client values: overflow and bounds are
// refused, floats saturate.
#include "client_values.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ClientValues, SizesRefuseOverflowAndBound) {
  EXPECT_TRUE((CheckedSize(1024) * 768 * 4).fits());
  EXPECT_EQ((CheckedSize(1024) * 768 * 4 + 16).value(), 1024u * 768 * 4 + 16);
  EXPECT_FALSE((CheckedSize(65535) * 65535 * 4).fits());        // past the block bound
  EXPECT_TRUE((CheckedSize(65535) * 65535 * 4).fits(uint64_t(1) << 40));
  EXPECT_FALSE((CheckedSize(uint64_t(1) << 40) * (uint64_t(1) << 40)).fits(~uint64_t(0)));
  EXPECT_FALSE((CheckedSize(~uint64_t(0)) + 1).fits(~uint64_t(0)));
  // An overflow earlier in the chain is not forgotten by later steps.
  EXPECT_FALSE(((CheckedSize(uint64_t(1) << 63) * 4) * 0).fits());
  EXPECT_EQ(PaddedBits(CheckedSize(13), 8).value(), 16u);
  EXPECT_EQ(PaddedBits(CheckedSize(32), 32).value(), 32u);
  EXPECT_TRUE(FitsWithin(8, 3, 4, 20));
  EXPECT_FALSE(FitsWithin(8, 4, 4, 20));
  EXPECT_FALSE(FitsWithin(8, ~uint64_t(0), 4, 20));
}

TEST(ClientValues, FloatsSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(SaturateToInt<int32_t>(nan), INT32_MIN);
  EXPECT_EQ(SaturateToInt<int32_t>(nan, 0), 0);
  EXPECT_EQ(SaturateToInt<int32_t>(inf), INT32_MAX);
  EXPECT_EQ(SaturateToInt<int32_t>(-inf), INT32_MIN);
  EXPECT_EQ(SaturateToInt<int32_t>(6.8e38), INT32_MAX);
  EXPECT_EQ(SaturateToInt<uint32_t>(-3.5), 0u);
  EXPECT_EQ(SaturateToInt<uint32_t>(4294967296.0), UINT32_MAX);
  EXPECT_EQ(SaturateToInt<int16_t>(-2.7), -2);
  EXPECT_EQ(SaturateToInt<uint8_t>(255.6), 255);
  EXPECT_EQ(LimitFloat(nan, 0, 255, 0), 0);
  EXPECT_EQ(LimitFloat(300, 0, 255, 0), 255);
  EXPECT_EQ(LimitFloat(-inf, 0, 255, 0), 0);
  EXPECT_EQ(LimitFloat(12.5, 0, 255, 0), 12.5);
}
