// The pointer layer on two test screens side by side: moves clamped to the
// limits, crossing at an edge, warps with and without an event, the
// cursor image procedures it calls and the motion history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocator.h"
#include "generation.h"
#include "input_device.h"
#include "input_events.h"
#include "mi_pointer.h"
#include "privates.h"
#include "screen.h"
#include "sprite.h"

namespace {

// One log for image calls and screen crossings, so that their order relative to each other can be
// compared.
std::vector<std::string> Calls;
std::vector<WireEvent> Queued;

bool Prepare(ScreenRecord *, CursorRecord *) { return true; }
// A null cursor is logged as "none", which is how hiding the image shows up in the log.
void Show(ScreenRecord *s, CursorRecord *c, int x, int y) {
  Calls.push_back("show " + std::to_string(s->index) + (c ? " cursor " : " none ") + std::to_string(x) + "," +
                  std::to_string(y));
}
void Move(ScreenRecord *s, int x, int y) {
  Calls.push_back("move " + std::to_string(s->index) + " " + std::to_string(x) + "," + std::to_string(y));
}
const CursorImageProcs Images = {Prepare, Prepare, Show, Move};

// The right edge of screen 0 leads to screen 1 and back.
ScreenRecord Screens[2];
// Rewrites the position into the new screen's coordinates and returns true if it switched. With
// 100-wide screens, x 110 on screen 0 becomes 10 on screen 1, and x -5 on screen 1 becomes 95 on
// screen 0. The outer edges return false and leave the clamping to the caller.
bool Across(ScreenRecord **screen, int *x, int *) {
  if (*x < 0 && (*screen)->index == 1) {
    *screen = &Screens[0];
    *x += Screens[0].width;
    return true;
  }
  if (*x >= (*screen)->width && (*screen)->index == 0) {
    *x -= Screens[0].width;
    *screen = &Screens[1];
    return true;
  }
  return false;
}
void Entered(ScreenRecord *s, bool entering) { Calls.push_back((entering ? "enter " : "leave ") + std::to_string(s->index)); }
void QueueEvent(const WireEvent *e) { Queued.push_back(*e); }
std::vector<std::pair<int, bool>> EventScreens;
void EventScreen(ScreenRecord *s, bool fromCore) { EventScreens.push_back({s->index, fromCore}); }

class PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScreens = ScreenTable;
    savedGeneration = GenerationNumber;
    // Gives each test a generation number of its own, so set-up done once per generation is done
    // afresh.
    GenerationNumber = 7000 + ++Counter;
    ForgetScreenPrivates();
    for (int i = 0; i < 2; i++) {
      Screens[i] = {};
      Screens[i].index = i;
      Screens[i].width = 100;
      Screens[i].height = 80;
      // Installed before attaching, so the slot already holds a procedure when the pointer layer
      // is added.
      Screens[i].ScreenTeardown = [](int, ScreenRecord *) { return true; };
      ScreenTable.screens[i] = &Screens[i];
    }
    ScreenTable.screenCount = 2;
    // The table and its count are complete before the first screen is attached.
    for (auto &s : Screens) ASSERT_TRUE(miPointerAttachScreen(&s, &Images, &procs, false));
    // Clears whatever attaching may have logged, so that tests see their own calls only.
    Calls.clear();
    Queued.clear();
    EventScreens.clear();
    ResetSpriteState();
  }
  void TearDown() override {
    for (auto &s : Screens) {
      // The teardown goes first because it may still need the screen's privates, which are freed
      // right after.
      s.ScreenTeardown(s.index, &s);
      ServerFree(s.privates);
    }
    ScreenTable = savedScreens;
    GenerationNumber = savedGeneration;
  }
  // As the core starts the sprite: limits, a position without event, the
  // cursor shown.
  void Start(int x, int y) {
    RegionBox limits = {0, 0, 100, 80};
    Screens[0].ConfineCursor(&Screens[0], &limits);
    Screens[0].SetPointerPosition(&Screens[0], x, y, false);
    Screens[0].ShowCursor(&Screens[0], cursor);
    // Queued is deliberately not emptied here, which lets a test check that starting the sprite
    // queued no event.
    Calls.clear();
    EventScreens.clear();
  }

  PointerDriverProcs procs = {Across, Entered, miPointerWarpTo, QueueEvent, EventScreen};
  // Only an address to tell a cursor from null; the procedures here never look inside it.
  CursorRecord *cursor = reinterpret_cast<CursorRecord *>(&cursorStorage);
  long cursorStorage = 0;
  ScreenTableRecord savedScreens;
  uint32_t savedGeneration;
  // Static because a new fixture object is made for every test, and the count must go on across
  // them.
  static inline int Counter = 0;
};

TEST_F(PointerTest, AttachingFillsTheCursorSlotsAndTheDefaultQueue) {
  // The last two procedures are null, so attaching has to fill them in this very record.
  PointerDriverProcs bare = {Across, Entered, miPointerWarpTo, nullptr, nullptr};
  ScreenRecord s = {};
  s.ScreenTeardown = [](int, ScreenRecord *) { return true; };
  ScreenTable.screens[2] = &s;
  ScreenTable.screenCount = 3;
  // This screen was not in the table when SetUp handed out the indices, so its array is made by
  // hand, zeroed and sized for the indices taken so far.
  s.privates = static_cast<void **>(ServerAllocZeroed(PrivateIndices.screenIndices * long(sizeof(void *))));
  ASSERT_TRUE(miPointerAttachScreen(&s, &Images, &bare, true));
  EXPECT_NE(bare.QueueEvent, nullptr);
  EXPECT_NE(bare.SetEventScreen, nullptr);
  EXPECT_NE(s.SetPointerPosition, nullptr);
  EXPECT_NE(s.ScreenTeardown, nullptr);
  EXPECT_EQ(Pointer.limits.x2, 32767);
  s.ScreenTeardown(2, &s);
  ServerFree(s.privates);
  // Takes the screen out of the table's count before the local record goes out of scope.
  ScreenTable.screenCount = 2;
}

TEST_F(PointerTest, MovesAreClampedToTheLimitsAndQueueAMotionEach) {
  Start(50, 40);
  EXPECT_EQ(Pointer.currentScreen, &Screens[0]);
  EXPECT_TRUE(Queued.empty()) << "a position set without an event";
  // From (50, 40) this aims at (55, -60): x is within the limits and y is clamped to 0.
  miPointerMoveRelative(5, -100, 10);
  int x, y;
  miPointerGetPosition(&x, &y);
  EXPECT_EQ(x, 55);
  EXPECT_EQ(y, 0);
  ASSERT_EQ(Queued.size(), 1u);
  EXPECT_EQ(Queued[0].type, EventMotionNotify);
  EXPECT_EQ(EventRootX(&Queued[0]), 55);
  EXPECT_EQ(EventTime(&Queued[0]), 10u);
  EXPECT_EQ(Calls, (std::vector<std::string>{"move 0 55,0"})) << "the image moves at once without waiting";
  // The pointer already sits at y 0, so clamping brings it back to where it was.
  miPointerMoveRelative(0, -5, 11);
  EXPECT_EQ(Queued.size(), 1u) << "no move, no event";
  RegionBox narrow = {20, 20, 30, 30};
  Screens[0].ConfineCursor(&Screens[0], &narrow);
  miPointerMoveTo(99, 5, 12);
  miPointerGetPosition(&x, &y);
  // The far limit is exclusive: x 99 is held at 30 - 1 = 29, while y 5 is raised to the inclusive
  // near limit 20.
  EXPECT_EQ(x, 29);
  EXPECT_EQ(y, 20);
}

TEST_F(PointerTest, TheEdgeLeadsToTheNextScreen) {
  Start(90, 40);
  // x becomes 90 + 20 = 110, past the edge, and Across turns it into 10 on screen 1. It has to be
  // asked before the clamp, which would hold the pointer at 99.
  miPointerMoveRelative(20, 0, 10);
  EXPECT_EQ(Pointer.currentScreen, &Screens[1]);
  int x, y;
  miPointerGetPosition(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(EventScreens, (std::vector<std::pair<int, bool>>{{1, false}}));
  // The image changes screens at the refresh.
  miPointerRefresh();
  // The old image is hidden before its screen is left, and the new one shown only after its screen
  // is entered. Until this refresh, the cursor's screen lags behind the pointer's.
  EXPECT_EQ(Calls, (std::vector<std::string>{"show 0 none 0,0", "leave 0", "enter 1", "show 1 cursor 10,40"}));
  EXPECT_EQ(Pointer.cursorScreen, &Screens[1]);
}

TEST_F(PointerTest, WarpsMoveWithOrWithoutAnEvent) {
  Start(10, 10);
  Screens[0].SetPointerPosition(&Screens[0], 30, 30, true);
  ASSERT_EQ(Queued.size(), 1u);
  EXPECT_EQ(EventRootX(&Queued[0]), 30);
  Screens[0].SetPointerPosition(&Screens[0], 40, 40, false);
  EXPECT_EQ(Queued.size(), 1u);
  EXPECT_EQ(Pointer.x, 40);
  // A warp to the other screen tells both sides of the queue.
  Screens[1].SetPointerPosition(&Screens[1], 5, 5, false);
  // The true marks a change made by the core, unlike the false that a crossing at the edge
  // reports.
  EXPECT_EQ(EventScreens.back(), (std::pair<int, bool>{1, true}));
  EXPECT_EQ(Pointer.currentScreen, &Screens[1]);
}

TEST_F(PointerTest, HistoryKeepsOnePositionPerMillisecondAndTheNewest255) {
  Start(0, 0);
  miPointerMoveTo(1, 1, 100);
  miPointerMoveTo(2, 2, 100);
  miPointerMoveTo(3, 3, 101);
  TimeCoord buffer[256];
  // Three moves give two entries, because the second at time 100 replaces the first; hence x 2 in
  // front.
  ASSERT_EQ(miPointerHistoryFetch(nullptr, buffer, 0, 1000, nullptr), 2);
  EXPECT_EQ(buffer[0].x, 2);
  EXPECT_EQ(buffer[1].time, 101u);
  EXPECT_EQ(miPointerHistoryFetch(nullptr, buffer, 101, 1000, nullptr), 1);
  // The start time is included and the end time is not: from 101 on finds the last move, while up
  // to 101 finds only the one at 100.
  EXPECT_EQ(miPointerHistoryFetch(nullptr, buffer, 0, 101, nullptr), 1);
  // Successive positions differ, for example (99, 0) and then (0, 1), so no move is skipped as
  // standing still. The times run from 200 to 455.
  for (int i = 0; i < 256; i++) miPointerMoveTo(i % 100, i / 100, 200 + uint32_t(i));
  // 256 new moves push out the older entries and the one at 200, which leaves 201 to 455. The
  // reported size of 256 is therefore one more than a fetch can return.
  ASSERT_EQ(miPointerHistoryFetch(nullptr, buffer, 0, 100000, nullptr), 255);
  EXPECT_EQ(buffer[0].time, 201u);
  EXPECT_EQ(buffer[254].time, 455u);
  EXPECT_EQ(miPointerHistorySize(), 256);
}

}  // namespace
