// The sleep-until service on a settable clock: wake order, the wait it
// leaves the wait loop, sleepers that go away, and the handlers coming and
// going with the sleepers.
#include <vector>

#include "block_wakeup.h"
#include "ext/extension_test_screen.h"
#include "generation.h"
#include "os/fake_clock.h"
#include "sleep_until.h"
#include "wait_loop.h"

namespace extension_test {
namespace {

class SleepUntilTest : public ExtensionTestScreen {
 protected:
  void SetUp() override {
    ExtensionTestScreen::SetUp();
    GenerationNumber += 1;  // the resource registry was reset: a new type
    ClearBlockWakeupHandlers();
    savedClock = DosClock;
    DosClock.read = os_test::ReadFakeClock;
    SetNow(1000);
    woken.clear();
  }
  void TearDown() override {
    ClearBlockWakeupHandlers();
    DosClock = savedClock;
    ExtensionTestScreen::TearDown();
  }

  // The clock and the server time at these milliseconds of month 0 (the
  // fake clock starts at 1970, where the 32-bit clock is the same).
  void SetNow(uint32_t milliseconds) {
    os_test::FakeNow = milliseconds;
    CurrentServerTime = {0, milliseconds};
  }
  void Advance(uint32_t milliseconds) { os_test::FakeNow += milliseconds; }

  static void Note(ClientRecord *client, void *) { current_->woken.push_back(client->index); }
  int Sleep(int i, uint32_t until, SleepNotifyProc notify = Note, uint32_t months = 0) {
    current_ = this;
    return sleepClientUntil(&client(i).record, ServerTime{months, until}, notify, nullptr);
  }
  long Block() { return WaitLeftByBlockHandlers(); }
  void Wakeup() { RunWakeupHandlersOnce(); }

  DosClockSource savedClock{};
  std::vector<int> woken;
  static inline SleepUntilTest *current_ = nullptr;
};

TEST_F(SleepUntilTest, SleepersWakeByTimeThenInTheOrderTheyFellAsleep) {
  ASSERT_EQ(Sleep(0, 1500), 1);
  ASSERT_EQ(Sleep(1, 1500), 1);
  ASSERT_EQ(Sleep(2, 1200), 1);
  EXPECT_EQ(Block(), 200);
  EXPECT_TRUE(woken.empty());
  Advance(300);
  EXPECT_EQ(Block(), 0);  // the one that was due woke, and may have input
  EXPECT_EQ(woken, (std::vector<int>{3}));
  Advance(200);
  Wakeup();
  EXPECT_EQ(woken, (std::vector<int>{3, 1, 2}));
  // The list is empty and the handlers gone: nothing limits the wait.
  EXPECT_EQ(Block(), -1);
  // The next sleeper brings them back.
  ASSERT_EQ(Sleep(0, 1400), 1);
  EXPECT_EQ(Block(), 0);
  EXPECT_EQ(woken.back(), 1);
}

TEST_F(SleepUntilTest, AWakeTimeAcrossTheClockWrapIsNotPast) {
  SetNow(0xFFFFFF00u);
  ASSERT_EQ(Sleep(0, 0x100, Note, 1), 1);
  EXPECT_EQ(Block(), 0x200);
  Advance(0x1FF);
  Wakeup();
  EXPECT_TRUE(woken.empty());
  Advance(1);
  Wakeup();
  EXPECT_EQ(woken, (std::vector<int>{1}));
}

TEST_F(SleepUntilTest, ASleeperThatGoesAwayIsWokenOnceAndForgotten) {
  ASSERT_EQ(Sleep(1, 2000), 1);
  ASSERT_EQ(Sleep(0, 3000, sleepWakeClient), 1);
  client(1).record.gone = 1;
  ReleaseClientResources(&client(1).record);
  ASSERT_TRUE(InitClientResourceTable(&client(1).record));
  EXPECT_EQ(woken, (std::vector<int>{2}));
  client(0).record.gone = 1;  // the default notify leaves a gone client alone
  ReleaseClientResources(&client(0).record);
  ASSERT_TRUE(InitClientResourceTable(&client(0).record));
  client(0).record.gone = 0;
  client(1).record.gone = 0;
  Advance(5000);
  EXPECT_EQ(Block(), -1);
  Wakeup();
  EXPECT_EQ(woken, (std::vector<int>{2}));
}

}  // namespace
}  // namespace extension_test
