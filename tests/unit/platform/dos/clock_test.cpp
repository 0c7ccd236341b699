// The millisecond clock and the BIOS tick count, on a clock of the test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/dos/clock.h"
#include "platform/dos/dpmi.h"

namespace {

// At stores a chosen time in fakeNow, FakeRead hands it to the clock code, and FakeWait adds up
// the requested waits instead of sleeping. The fixture installs both functions before each of its
// tests and restores the saved source afterwards. The last test stands outside the fixture and
// reads the host's time, then checks the arithmetic of DosTimeAfter.
DosTimeValue fakeNow;
uint64_t waited;

void FakeRead(DosTimeValue *now) { *now = fakeNow; }
void FakeWait(uint32_t microseconds) { waited += microseconds; }

class DosClockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With the zone at UTC, local midnight falls on whole multiples of 86400 seconds, as
    // SomeMidnight assumes.
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void SetUp() override {
    saved = DosClock;
    DosClock = {FakeRead, FakeWait};
    waited = 0;
  }
  void TearDown() override { DosClock = saved; }
  static void At(int64_t seconds, int32_t microseconds) { fakeNow = {seconds, microseconds}; }
  DosClockSource saved;
};

constexpr int64_t Day = 86400;
constexpr int64_t SomeMidnight = 20000 * Day;

TEST_F(DosClockTest, MillisecondsWrapAt32Bits) {
  At(1000, 999999);
  EXPECT_EQ(CurrentMilliseconds(), 1000999u);
  At(4294967, 296000);  // 2^32 ms
  EXPECT_EQ(CurrentMilliseconds(), 0u);
  // Microseconds are cut, not rounded: 297999 us count as 297 ms, which is 1 ms past the wrap at
  // 296.
  At(4294967, 297999);
  EXPECT_EQ(CurrentMilliseconds(), 1u);
}

TEST_F(DosClockTest, TicksCountFromMidnightAtTheTimerRate) {
  const struct {
    int64_t seconds;
    int32_t micros;
    uint32_t ticks;
  } cases[] = {
      {0, 0, 0},
      {0, 54925, 0},  // one tick is 54925.4 us
      {0, 54926, 1},
      {3600, 0, 65543},
      {Day - 1, 999999, BiosTicksPerDay - 1},
  };
  for (auto c : cases) {
    At(SomeMidnight + c.seconds, c.micros);
    EXPECT_EQ(DosBiosTickCount(), c.ticks) << c.seconds << "." << c.micros;
  }
}

TEST_F(DosClockTest, TheTickCountInMemoryFollowsTheClock) {
  // The count and the flag start from zero, so the values read below must come from the clock:
  // reading the address brings the count up to date.
  const uint32_t zero = 0;
  ASSERT_TRUE(DosMemoryPut(BiosTickCountAddress, &zero, sizeof zero));
  ConventionalMemory()[BiosMidnightFlagAddress] = 0;
  At(SomeMidnight + Day - 1, 0);
  uint32_t ticks = 0;
  ASSERT_TRUE(DosMemoryGet(BiosTickCountAddress, &ticks, sizeof ticks));
  EXPECT_EQ(ticks, 1573024u);
  EXPECT_EQ(ConventionalMemory()[BiosMidnightFlagAddress], 0);
  At(SomeMidnight + Day + 1, 0);  // past midnight
  ASSERT_TRUE(DosMemoryGet(BiosTickCountAddress, &ticks, sizeof ticks));
  // One second is about 18.2 ticks, cut to 18. The day changed between the two reads, so the
  // midnight flag is now set.
  EXPECT_EQ(ticks, 18u);
  EXPECT_EQ(ConventionalMemory()[BiosMidnightFlagAddress], 1);
}

TEST_F(DosClockTest, BusyWaitsPassThroughTheClockSource) {
  DosBusyWait(300000);
  EXPECT_EQ(waited, 300000u);
}

// The host clock source: taken from the host's time of day once, then
// advanced steadily, so two readings never go backwards.
TEST(DosHostClockTest, TheTimeOfDayRunsOnWithoutGoingBack) {
  DosTimeValue a, b;
  DosGetTimeOfDay(&a);
  EXPECT_NEAR(double(a.seconds), double(std::time(nullptr)), 5.0);
  for (int i = 0; i < 1000; i++) {
    DosGetTimeOfDay(&b);
    ASSERT_TRUE(b.seconds > a.seconds || (b.seconds == a.seconds && b.microseconds >= a.microseconds));
    a = b;
  }
  struct Case {
    DosTimeValue start;
    int64_t microseconds;
    DosTimeValue after;
  } cases[] = {{{10, 999999}, 1, {11, 0}}, {{10, 5}, -6, {9, 999999}}, {{10, 0}, 2500000, {12, 500000}},
               {{10, 250000}, -1250000, {9, 0}}};
  // Negative steps borrow from the seconds so that the microseconds stay within 0 to 999999: 5 us
  // less 6 us gives 999999 in the second before.
  for (const Case &c : cases) {
    DosTimeValue t = DosTimeAfter(c.start, c.microseconds);
    EXPECT_EQ(t.seconds, c.after.seconds) << c.microseconds;
    EXPECT_EQ(t.microseconds, c.after.microseconds) << c.microseconds;
  }
}

}  // namespace
