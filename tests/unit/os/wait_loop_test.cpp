// The wait loop: clients that hold a whole request come back at once, by
// priority and in descriptor order; timers and the screen saver are stepped
// in every pass, and a pending reset or terminate ends the wait without
// polling the network.
#include <gtest/gtest.h>

#include <vector>

#include "client.h"
#include "fake_clock.h"
#include "generation.h"
#include "platform/dos/clock.h"
#include "screen_saver_settings.h"
#include "timers.h"
#include "wait_loop.h"

using namespace os_test;

namespace {

int TimerFirings;
uint32_t CountFiring(ServerTimer *, uint32_t, void *) {
  TimerFirings++;
  return 0;
}

class WaitLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedClock = DosClock;
    DosClock.read = ReadFakeClock;
    FakeNow = 5000000;
    savedTable = ClientTable;
    ClientTable = table;
    for (int i = 1; i <= 4; i++) {
      clients[i].index = i;
      table[i] = &clients[i];
      ClientByInputDescriptor[10 + i] = i;  // client i reads descriptor 10 + i
    }
    savedTimeout = SaverTimeout;
    SaverTimeout = 0;
    TimerFirings = 0;
  }
  void TearDown() override {
    ClearMask(BufferedInputClients);
    FreeAllTimers();
    ClientTable = savedTable;
    DosClock = savedClock;
    SaverTimeout = savedTimeout;
    SaverState = ScreenSaverDeactivate;
    GenerationStopBits = 0;
  }
  std::vector<int> Ready() {
    int list[64];
    int n = WaitForSomething(list);
    return std::vector<int>(list, list + n);
  }
  // One pass that ends at once: a pending reset skips the network poll.
  void PassWithResetPending() {
    GenerationStopBits = GenerationStopReset;
    EXPECT_TRUE(Ready().empty());
    GenerationStopBits = 0;
  }
  // The saver state after the clock moves on by the milliseconds and one
  // pass runs.
  int SaverStateAfter(int64_t milliseconds) {
    FakeNow += milliseconds;
    PassWithResetPending();
    return SaverState;
  }
  ClientRecord clients[5] = {};
  ClientRecord *table[MaxClients] = {};
  ClientRecord **savedTable;
  DosClockSource savedClock;
  int32_t savedTimeout;
};

TEST_F(WaitLoopTest, BufferedClientsOfEqualPriorityComeBackInDescriptorOrder) {
  for (int d : {14, 11, 13}) AddToMask(BufferedInputClients, d);
  EXPECT_EQ(Ready(), (std::vector<int>{1, 3, 4}));
}

TEST_F(WaitLoopTest, OnlyTheHighestPriorityIsReturned) {
  clients[2].priority = 1;
  for (int d : {11, 12, 13}) AddToMask(BufferedInputClients, d);
  EXPECT_EQ(Ready(), (std::vector<int>{2}));
  clients[3].priority = 1;
  EXPECT_EQ(Ready(), (std::vector<int>{2, 3}));
}

TEST_F(WaitLoopTest, BufferedInputSkipsTimers) {
  ServerTimer *t = ArmTimer(nullptr, 0, 10, CountFiring, nullptr);
  FakeNow += 20;
  AddToMask(BufferedInputClients, 11);
  EXPECT_EQ(Ready(), (std::vector<int>{1}));
  EXPECT_EQ(TimerFirings, 0);
  ClearMask(BufferedInputClients);
  PassWithResetPending();
  EXPECT_EQ(TimerFirings, 1);
  ReleaseTimer(t);
}

TEST_F(WaitLoopTest, TheSaverComesOnAtTheTimeOutAndAgainEachInterval) {
  SaverTimeout = 600000;
  SaverInterval = 600000;
  LastDeviceEventTime.milliseconds = CurrentMilliseconds();
  EXPECT_EQ(SaverStateAfter(599999), ScreenSaverDeactivate);
  EXPECT_EQ(SaverStateAfter(1), ScreenSaverActivate);
  SaverState = ScreenSaverDeactivate;  // to see the next switch
  EXPECT_EQ(SaverStateAfter(599999), ScreenSaverDeactivate);
  EXPECT_EQ(SaverStateAfter(1), ScreenSaverActivate);
  // Input before the deadline starts the count again.
  SaverState = ScreenSaverDeactivate;
  LastDeviceEventTime.milliseconds = CurrentMilliseconds();
  EXPECT_EQ(SaverStateAfter(300000), ScreenSaverDeactivate);
}

TEST_F(WaitLoopTest, TheSaverDeadlineSurvivesTheClockWrap) {
  FakeNow = (int64_t(1) << 32) - 1000;  // one second before the wrap
  SaverTimeout = 5000;
  SaverInterval = 0;
  LastDeviceEventTime.milliseconds = CurrentMilliseconds();
  EXPECT_EQ(SaverStateAfter(4999), ScreenSaverDeactivate);
  EXPECT_EQ(SaverStateAfter(1), ScreenSaverActivate);
}

}  // namespace
