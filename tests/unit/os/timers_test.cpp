// Timers: order of firing, re-arming, stopping, releasing, and expiries on
// both sides of the wrap of the 32-bit millisecond clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_clock.h"
#include "platform/dos/clock.h"
#include "timers.h"

using namespace os_test;

namespace {

// The tests drive the timer queue on a fake clock. Arm queues a timer whose callback appends its
// name to Fired, Advance moves FakeNow on and runs what is due, and the tests compare Fired with
// the expected order. NextInterval lets a callback ask for one more round. SetUp swaps the clock's
// read function before a test arms anything, and TearDown releases the kept timers before it puts
// the saved clock back.
std::vector<std::string> Fired;
uint32_t NextInterval;

uint32_t Record(ServerTimer *, uint32_t, void *argument) {
  Fired.push_back(static_cast<const char *>(argument));
  return 0;
}

// The return value re-arms the timer after that many milliseconds, and 0 leaves it stopped.
// Clearing NextInterval first means a value of 250 gives one repeat: the second firing returns 0.
uint32_t RecordAndRepeat(ServerTimer *, uint32_t, void *argument) {
  Fired.push_back(static_cast<const char *>(argument));
  uint32_t interval = NextInterval;
  NextInterval = 0;
  return interval;
}

class TimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = DosClock;
    DosClock.read = ReadFakeClock;
    FakeNow = 1000000;
    Fired.clear();
    NextInterval = 0;
  }
  void TearDown() override {
    for (ServerTimer *t : kept) ReleaseTimer(t);
    FreeAllTimers();
    DosClock = saved;
  }
  ServerTimer *Arm(uint32_t ms, const char *name, int flags = 0, TimerCallback cb = Record) {
    return ArmTimer(nullptr, flags, ms, cb, const_cast<char *>(name));
  }
  void Advance(int64_t ms) {
    FakeNow += ms;
    RunDueTimers();
  }
  // Every timer a test makes is released at its end.
  void Keep(ServerTimer *t) { kept.push_back(t); }
  DosClockSource saved;
  std::vector<ServerTimer *> kept;
};

TEST_F(TimersTest, FireInExpiryOrderAndOnlyWhenDue) {
  Keep(Arm(30, "c"));
  Keep(Arm(10, "a"));
  Keep(Arm(20, "b"));
  Advance(9);
  EXPECT_TRUE(Fired.empty());
  // The clock is now 9 + 11 = 20 ms on, so one pass runs both the 10 ms and the 20 ms timer, the
  // earlier expiry first although "c" was armed before them.
  Advance(11);
  EXPECT_EQ(Fired, (std::vector<std::string>{"a", "b"}));
  Advance(10);
  EXPECT_EQ(Fired.back(), "c");
  EXPECT_EQ(FirstPendingTimer(), nullptr);
}

TEST_F(TimersTest, EqualExpiriesFireLastArmedFirst) {
  Keep(Arm(50, "first"));
  Keep(Arm(50, "second"));
  Advance(50);
  EXPECT_EQ(Fired, (std::vector<std::string>{"second", "first"}));
}

TEST_F(TimersTest, PastAbsoluteTimeRunsInsideArmAndRearmsFromThen) {
  NextInterval = 250;
  // The absolute time is 999995 on a clock at 1000000, so the callback runs before ArmTimer
  // returns. Its 250 ms count from the present time, not from 999995, so 249 ms later nothing
  // fires and 1 ms more brings the second firing.
  ServerTimer *t = Arm(uint32_t(FakeNow - 5), "late", ArmAbsolute, RecordAndRepeat);
  Keep(t);
  EXPECT_EQ(Fired.size(), 1u);
  EXPECT_EQ(FirstPendingTimer(), t);
  Advance(249);
  EXPECT_EQ(Fired.size(), 1u);
  Advance(1);
  EXPECT_EQ(Fired.size(), 2u);
}

TEST_F(TimersTest, ZeroTimeStopsWithoutFreeing) {
  ServerTimer *t = Arm(10, "x");
  EXPECT_EQ(ArmTimer(t, 0, 0, Record, nullptr), t);
  EXPECT_EQ(FirstPendingTimer(), nullptr);
  Advance(20);
  EXPECT_TRUE(Fired.empty());
  ReleaseTimer(t);  // not pending: only freed
}

TEST_F(TimersTest, RunPendingFlagRunsPresentCallbackFirst) {
  ServerTimer *t = Arm(10, "old");
  ArmTimer(t, ArmRunPending, 10, Record, const_cast<char *>("new"));
  EXPECT_EQ(Fired, (std::vector<std::string>{"old"}));
  Advance(10);
  EXPECT_EQ(Fired.back(), "new");
  Keep(t);
}

TEST_F(TimersTest, FireNowOnlyFiresPendingTimers) {
  ServerTimer *t = Arm(1000, "now");
  Keep(t);
  EXPECT_EQ(FireTimerNow(t), 1);
  EXPECT_EQ(FireTimerNow(t), 0);
  EXPECT_EQ(Fired.size(), 1u);
}

TEST_F(TimersTest, ReleaseUnlinksAPendingTimer) {
  ServerTimer *a = Arm(10, "a");
  Keep(Arm(20, "b"));
  // This timer is not passed to Keep, since TearDown would then release it a second time.
  ReleaseTimer(a);
  ReleaseTimer(nullptr);
  Advance(30);
  EXPECT_EQ(Fired, (std::vector<std::string>{"b"}));
}

// The server clock wraps about every 49.7 days; timers armed shortly before
// the wrap must neither fire at once nor wait another 49 days.
TEST_F(TimersTest, SurviveTheWrapOfTheMillisecondClock) {
  FakeNow = (int64_t(1) << 32) - 100;  // 100 ms before the wrap
  ASSERT_EQ(CurrentMilliseconds(), 0xFFFFFF9Cu);
  // The expiry wraps to 200 and that of "just-after" to 50, while the clock reads 4294967196. A
  // plain unsigned comparison would take both for long past and fire them in the first pass.
  Keep(Arm(300, "after-wrap"));
  Keep(Arm(50, "before-wrap"));
  Keep(Arm(150, "just-after"));
  RunDueTimers();
  EXPECT_TRUE(Fired.empty());
  Advance(50);
  EXPECT_EQ(Fired, (std::vector<std::string>{"before-wrap"}));
  Advance(100);
  ASSERT_LT(CurrentMilliseconds(), 100u);
  EXPECT_EQ(Fired.back(), "just-after");
  Advance(149);
  EXPECT_EQ(Fired.size(), 2u);
  Advance(1);
  EXPECT_EQ(Fired.back(), "after-wrap");
}

TEST_F(TimersTest, LimitWaitTimeOnlyLowers) {
  WaitTime *wait = nullptr;
  LimitWaitTime(&wait, 1500);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->seconds, 1u);
  EXPECT_EQ(wait->microseconds, 500000u);
  // A longer limit leaves the 1500 ms wait as it is; only the shorter 20 ms below replaces it.
  LimitWaitTime(&wait, 2000);
  EXPECT_EQ(wait->seconds, 1u);
  LimitWaitTime(&wait, 20);
  EXPECT_EQ(wait->seconds, 0u);
  EXPECT_EQ(wait->microseconds, 20000u);
}

}  // namespace
