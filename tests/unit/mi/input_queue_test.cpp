// The input event queue with a virtual clock: coalescing of motion, the
// full queue giving up its oldest motion and never a key or button
// transition, the time-stamp rule, the drain order to the two devices,
// the screen saver, and events from another screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch.h"
#include "input_device.h"
#include "input_events.h"
#include "input_queue.h"
#include "os/fake_clock.h"
#include "screen.h"
#include "screen_saver_settings.h"
#include "sprite.h"
#include "window.h"

namespace {

// Holds copies of the event's fields, so the record stays valid after the device procedure
// returns.
struct Delivered {
  std::string device;
  uint8_t type, detail;
  uint32_t time;
  int x;
};
// Shared by both device procedures, so its order is the drain order across keyboard and pointer
// together.
std::vector<Delivered> Seen;

void KeyboardInput(WireEvent *e, InputDevice *, int count) {
  EXPECT_EQ(count, 1);
  Seen.push_back({"keyboard", e->type, e->detail, EventTime(e), EventRootX(e)});
}
void PointerInput(WireEvent *e, InputDevice *, int) {
  Seen.push_back({"pointer", e->type, e->detail, EventTime(e), EventRootX(e)});
}

class InputQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedClock = DosClock;
    DosClock.read = os_test::ReadFakeClock;
    // Far enough above zero that a test can subtract 10000 from the start without the unsigned
    // time wrapping.
    os_test::FakeNow = 5000000;
    savedScreens = ScreenTable;
    savedRoots = RootWindows;
    for (int i = 0; i < 2; i++) {
      screens[i].index = i;
      roots[i].drawable.screen = &screens[i];
      ScreenTable.screens[i] = &screens[i];
      rootTable[i] = &roots[i];
    }
    RootWindows = rootTable;
    keyboard.processInput = KeyboardInput;
    pointer.processInput = PointerInput;
    ResetSpriteState();
    // Comes after the fake clock is in place, because the queue's set-up time is what the
    // time-stamp test compares with.
    miEventQueueInit(&keyboard, &pointer);
    Seen.clear();
    SaverState = SaverStateOff;
  }
  void TearDown() override {
    DosClock = savedClock;
    ScreenTable = savedScreens;
    RootWindows = savedRoots;
    SetInputCheckPointers(nullptr, nullptr);
  }
  uint32_t Now() const { return uint32_t(os_test::FakeNow); }
  void Put(uint8_t type, uint8_t detail, uint32_t time, int x = 0) {
    WireEvent e = MakeDeviceEvent(type, detail, time, x, 0);
    miEventQueuePut(&e);
  }
  // Adding the size keeps the difference from going negative once the tail has wrapped. In a ring
  // of 256 with head 250 and tail 4, (4 + 256 - 250) % 256 gives 10. Equal ends read as 0, so a
  // full ring holds one entry less than its size.
  int Queued() const { return int((InputQueue.tail + InputQueueSize - InputQueue.head) % InputQueueSize); }

  DosClockSource savedClock;
  ScreenTableRecord savedScreens;
  WindowRecord **savedRoots;
  ScreenRecord screens[2]{};
  WindowRecord roots[2]{};
  WindowRecord *rootTable[MaxScreens]{};
  InputDevice keyboard{}, pointer{};
};

TEST_F(InputQueueTest, ConsecutiveMotionsCoalesceAndDrainInOrder) {
  EXPECT_FALSE(InputIsPending());
  Put(EventMotionNotify, 0, Now(), 1);
  Put(EventMotionNotify, 0, Now(), 2);
  Put(EventButtonPress, 1, Now());
  Put(EventMotionNotify, 0, Now(), 3);
  Put(EventMotionNotify, 0, Now(), 4);
  Put(EventKeyPress, 38, Now());
  // Six events leave four: motion 2, the button, motion 4 and the key. The button press ends the
  // first run, so motion 3 may not overwrite motion 2 across it.
  EXPECT_EQ(Queued(), 4);
  EXPECT_TRUE(InputIsPending());
  miEventQueueDrain();
  EXPECT_FALSE(InputIsPending());
  ASSERT_EQ(Seen.size(), 4u);
  EXPECT_EQ(Seen[0].x, 2);
  EXPECT_EQ(Seen[1].type, EventButtonPress);
  EXPECT_EQ(Seen[2].x, 4);
  EXPECT_EQ(Seen[3].device, "keyboard");
  EXPECT_EQ(Seen[3].detail, 38);
}

TEST_F(InputQueueTest, AFullQueueGivesUpItsOldestMotionNeverATransition) {
  Put(EventMotionNotify, 0, Now(), 7);
  // One motion plus 127 press and release pairs make 255 entries. Each pair carries its number in
  // x, so a lost or reordered transition can be spotted after the drain.
  for (int i = 0; i < 127; i++) {
    Put(EventKeyPress, 38, Now(), i);
    Put(EventKeyRelease, 38, Now(), i);
  }
  ASSERT_EQ(Queued(), 255);
  Put(EventMotionNotify, 0, Now(), 9);   // the oldest motion makes room
  Put(EventMotionNotify, 0, Now(), 10);  // coalesces with it
  Put(EventButtonPress, 3, Now(), 11);   // the motion makes room again
  testing::internal::CaptureStderr();
  // The queue now holds 254 key transitions and button 3, with no motion left. The new press
  // itself is refused and reported on stderr, which is why the stream is captured first.
  Put(EventButtonPress, 2, Now(), 12);   // nothing left to give up
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lost"), std::string::npos);
  EXPECT_EQ(Queued(), 255);
  miEventQueueDrain();
  ASSERT_EQ(Seen.size(), 255u);
  for (int i = 0; i < 254; i++) {
    EXPECT_EQ(Seen[size_t(i)].type, i % 2 ? EventKeyRelease : EventKeyPress) << i;
    EXPECT_EQ(Seen[size_t(i)].x, i / 2) << i;
  }
  EXPECT_EQ(Seen.back().type, EventButtonPress);
  // Button 3 in last place shows that the queued press survived and button 2 was the one dropped.
  EXPECT_EQ(Seen.back().detail, 3);
}

TEST_F(InputQueueTest, EventsFromJustBeforeTheSetUpTakeItsTime) {
  uint32_t start = Now();
  // Moves the clock on, so that a time raised to the set-up time differs from one raised to the
  // present.
  os_test::FakeNow += 60000;
  // Lies 5000 before the set-up and is lifted to it, whereas the next event, 10000 before, keeps
  // its own time.
  Put(EventKeyPress, 1, start - 5000);
  Put(EventKeyPress, 2, start - 10000);
  Put(EventKeyPress, 3, start + 100);
  // Earlier than the event before it but later than the set-up: it is delivered unchanged, so
  // times need not rise from event to event.
  Put(EventKeyPress, 4, start + 50);
  miEventQueueDrain();
  ASSERT_EQ(Seen.size(), 4u);
  EXPECT_EQ(Seen[0].time, start);
  EXPECT_EQ(Seen[1].time, start - 10000);
  EXPECT_EQ(Seen[2].time, start + 100);
  EXPECT_EQ(Seen[3].time, start + 50);
}

TEST_F(InputQueueTest, DrainingSwitchesTheSaverOffUnlessTheQueueIsEmpty) {
  SaverState = SaverStateOn;
  // With nothing queued the drain must leave the saver on; only an actual event switches it off.
  miEventQueueDrain();
  EXPECT_EQ(SaverState, SaverStateOn);
  Put(EventKeyPress, 1, Now());
  miEventQueueDrain();
  EXPECT_EQ(SaverState, SaverStateOff);
}

TEST_F(InputQueueTest, AChangeOfScreenMovesTheSpriteAndKeepsKeyEvents) {
  Put(EventButtonPress, 1, Now(), 5);
  // With false, the new screen applies to events put from here on, and the sprite follows only
  // when the drain reaches them. The press queued above still belongs to screen 0.
  miEventQueueSetScreen(&screens[1], false);
  Put(EventMotionNotify, 0, Now(), 6);
  Put(EventKeyPress, 30, Now());
  miEventQueueSetScreen(&screens[0], false);
  Put(EventButtonRelease, 1, Now(), 8);
  miEventQueueDrain();
  // The motion onto screen 1 only moves the sprite; the release that
  // brings it back to screen 0 is still processed.
  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_EQ(Seen[0].type, EventButtonPress);
  EXPECT_EQ(Seen[1].detail, 30);
  EXPECT_EQ(Seen[2].type, EventButtonRelease);
  EXPECT_EQ(Sprite.physX, 8) << "the sprite was switched back at the release";
  // A warp of the core switches both sides at once: nothing to switch.
  miEventQueueSetScreen(&screens[1], true);
  Put(EventMotionNotify, 0, Now(), 9);
  miEventQueueDrain();
  // Seen is not cleared in between: three events from before plus this motion. It is delivered
  // because no screen switch was pending to swallow it.
  EXPECT_EQ(Seen.size(), 4u);
}

}  // namespace
