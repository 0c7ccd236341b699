// Timestamps across wraps of the millisecond clock, and Latin-1 lower-casing.
#include <gtest/gtest.h>

#include "core_utilities.h"

namespace {

TEST(ServerTimeTest, OrdersByMonthThenMilliseconds) {
  struct Case {
    ServerTime a, b;
    int order;
  } cases[] = {
      {{1, 5}, {1, 5}, 0},
      {{1, 4}, {1, 5}, -1},
      {{2, 0}, {1, 0xFFFFFFFF}, 1},   // after a wrap, a small count is later
      {{0, 0xFFFFFFFF}, {1, 0}, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(TimeStampOrder(c.a, c.b), c.order);
}

TEST(ServerTimeTest, ClientTimesLandInTheNearestMonth) {
  ServerTime saved = CurrentServerTime;
  struct Case {
    ServerTime now;
    uint32_t client;
    ServerTime expected;
  } cases[] = {
      {{7, 1000}, 0, {7, 1000}},               // 0 is the current time
      {{7, 1000}, 999, {7, 999}},              // just below: this month
      {{7, 1000}, 5000, {7, 5000}},            // just above: this month
      {{7, 100}, 0xFFFFFF00, {6, 0xFFFFFF00}},  // before the last wrap
      {{7, 0xFFFFFF00}, 100, {8, 100}},         // after the next wrap
  };
  for (const Case &c : cases) {
    CurrentServerTime = c.now;
    ServerTime t = TimeStampFromClientTime(c.client);
    EXPECT_EQ(t.months, c.expected.months) << c.client;
    EXPECT_EQ(t.milliseconds, c.expected.milliseconds) << c.client;
  }
  CurrentServerTime = saved;
}

TEST(Latin1CaseTest, LowersAsciiAndLatin1CapitalsOnly) {
  const char source[] = "AZaz09\xC0\xD6\xD7\xD8\xDE\xDF\xFF";
  const char expected[] = "azaz09\xE0\xF6\xD7\xF8\xFE\xDF\xFF";
  char out[sizeof source + 1];
  out[sizeof source - 1] = 'x';
  LowerLatin1Copy(out, source, int(sizeof source - 1));
  EXPECT_STREQ(out, expected);
}

}  // namespace
