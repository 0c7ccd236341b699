// The sprite layer over cursor-drawing procedures that record their calls:
// when the cursor is saved, drawn, moved in place, shifted, lifted and put
// back; boxes cut to the screen for cursors at its edge and of any legal
// size; lifts by screen operations and the block handler's redisplay;
// recolouring; and what failures of the drawing procedures leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocator.h"
#include "cursor.h"
#include "generation.h"
#include "mi_cursor.h"
#include "mi_pointer.h"
#include "privates.h"
#include "region.h"
#include "screen.h"

namespace {

std::vector<std::string> Calls;
bool SaveFails = false, RestoreFails = false;

std::string Box(int x, int y, int w, int h) {
  return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h);
}
std::string Pair(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

bool Accept(ScreenRecord *, CursorRecord *) { return true; }
bool Draw(ScreenRecord *, CursorRecord *, int x, int y, uint32_t source, uint32_t mask) {
  Calls.push_back("draw " + Pair(x, y) + " " + Pair(int(source), int(mask)));
  return true;
}
bool Save(ScreenRecord *, int x, int y, int w, int h) {
  Calls.push_back("save " + Box(x, y, w, h));
  return !SaveFails;
}
bool Restore(ScreenRecord *, int x, int y, int w, int h) {
  Calls.push_back("restore " + Box(x, y, w, h));
  return !RestoreFails;
}
bool MoveDrawn(ScreenRecord *, CursorRecord *, int x, int y, int w, int h, int dx, int dy, uint32_t source,
               uint32_t mask) {
  Calls.push_back("move " + Box(x, y, w, h) + " " + Pair(dx, dy) + " " + Pair(int(source), int(mask)));
  return true;
}
bool Shift(ScreenRecord *, int x, int y, int w, int h, int dx, int dy) {
  Calls.push_back("shift " + Box(x, y, w, h) + " " + Pair(dx, dy));
  return true;
}
const CursorDrawProcs Recording = {Accept, Accept, Draw, Save, Restore, MoveDrawn, Shift};

ScreenRecord Screen;
void MovePointerTo(ScreenRecord *screen, int x, int y) { miPointerWarpTo(screen, x, y); }
void Ignore(ScreenRecord *, bool) {}
void Queue(const WireEvent *) {}
void EventScreen(ScreenRecord *, bool) {}
bool NoEdge(ScreenRecord **, int *, int *) { return false; }
PointerDriverProcs Driver = {NoEdge, Ignore, MovePointerTo, Queue, EventScreen};
void GetImage(DrawableHeader *, int, int, int, int, unsigned, uint32_t, uint8_t *) { Calls.push_back("getimage"); }
void GetSpans(DrawableHeader *, int, WirePoint *, int *, int, uint8_t *) { Calls.push_back("getspans"); }
void BeforeWait(int, void *, WaitTime **, DescriptorMask *) {}

// A cursor of its own image (the bitmaps are never read here).
struct TestCursor {
  CursorRecord record{};
  CursorBits bits{};
  TestCursor(int width, int height, int hotX, int hotY) {
    bits.width = uint16_t(width);
    bits.height = uint16_t(height);
    bits.hotX = hotX;
    bits.hotY = hotY;
    bits.refCount = -1;
    record.bits = &bits;
    record.refCount = 1;
    record.backRed = record.backGreen = record.backBlue = 0xFFFF;
  }
};

class SoftwareCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScreens = ScreenTable;
    savedGeneration = GenerationNumber;
    GenerationNumber = 9000 + ++Counter;
    ForgetScreenPrivates();
    Screen = {};
    Screen.width = 200;
    Screen.height = 150;
    Screen.whitePixel = 1;
    Screen.blackPixel = 0;
    Screen.ScreenTeardown = [](int, ScreenRecord *) { return true; };
    Screen.GetImage = GetImage;
    Screen.GetSpans = GetSpans;
    Screen.BeforeWaitHook = BeforeWait;
    ScreenTable.screens[0] = &Screen;
    ScreenTable.screenCount = 1;
    SaveFails = RestoreFails = false;
    Calls.clear();
    ASSERT_TRUE(miSoftCursorInit(&Screen, &Recording, &Driver));
    RegionBox limits = {0, 0, 200, 150};
    Screen.ConfineCursor(&Screen, &limits);
  }
  void TearDown() override {
    Screen.ScreenTeardown(0, &Screen);
    ServerFree(Screen.privates);
    ServerFree(Screen.gcPrivateSizes);
    ScreenTable = savedScreens;
    GenerationNumber = savedGeneration;
  }
  void ShowAt(CursorRecord *cursor, int x, int y) {
    Screen.SetPointerPosition(&Screen, x, y, false);
    Screen.ShowCursor(&Screen, cursor);
  }
  std::vector<std::string> MoveTo(int x, int y) {
    Calls.clear();
    Screen.SetPointerPosition(&Screen, x, y, false);
    return Calls;
  }
  std::vector<std::string> Wait() {
    Calls.clear();
    Screen.BeforeWaitHook(0, nullptr, nullptr, nullptr);
    return Calls;
  }
  using Strings = std::vector<std::string>;
  static inline int Counter = 0;
  ScreenTableRecord savedScreens;
  uint32_t savedGeneration = 0;
  TestCursor arrow{16, 16, 8, 8};
};

TEST_F(SoftwareCursorTest, MovesNearTheSavedBoxRedrawInPlaceAndFartherOnesShiftOrLift) {
  ShowAt(&arrow.record, 50, 50);
  // The image at (42, 42) and the box 8 pixels around it; black on white.
  EXPECT_EQ(Calls, (Strings{"save 34,34,32,32", "draw 42,42 0,1"}));
  // Up to 8 left or up and 7 right or down the box stays where it is.
  for (auto [x, y] : {std::pair{42, 50}, {57, 50}, {50, 42}, {50, 57}, {45, 55}}) {
    ShowAt(&arrow.record, 50, 50);
    const int dx = x - 50 + 8, dy = y - 50 + 8;
    EXPECT_EQ(MoveTo(x, y), (Strings{"move 34,34,32,32 " + Pair(dx, dy) + " 0,1"})) << x << "," << y;
  }
  MoveTo(50, 50);
  // 8 right: the box slides to centre the image again, then the cursor moves.
  EXPECT_EQ(MoveTo(58, 50), (Strings{"shift 42,34,32,32 -8,0", "move 42,34,32,32 8,8 0,1"}));
  // So far that the image no longer touches the box: lifted and drawn anew.
  EXPECT_EQ(MoveTo(150, 120), (Strings{"restore 42,34,32,32", "save 134,104,32,32", "draw 142,112 0,1"}));
  // The same cursor at the same place: nothing to do.
  EXPECT_EQ(MoveTo(150, 120), Strings{});
  // A cursor of another size is never moved in place.
  TestCursor wide(24, 16, 0, 0);
  Calls.clear();
  Screen.ShowCursor(&Screen, &wide.record);
  EXPECT_EQ(Calls, (Strings{"restore 134,104,32,32", "save 142,112,40,32", "draw 150,120 0,1"}));
}

TEST_F(SoftwareCursorTest, BoxesAreCutToTheScreenForCursorsOfAnyLegalSize) {
  ShowAt(&arrow.record, 2, 3);
  EXPECT_EQ(Calls, (Strings{"save 0,0,18,19", "draw -6,-5 0,1"}));
  // A cut box is never moved in place.
  EXPECT_EQ(MoveTo(3, 3), (Strings{"restore 0,0,18,19", "save 0,0,19,19", "draw -5,-5 0,1"}));
  // 65535 x 1 with the hot spot on its right edge: the image reaches far to
  // the left of the screen, the box stays on it.
  TestCursor line(65535, 1, 65535, 0);
  ShowAt(&line.record, 100, 70);
  Calls.clear();
  EXPECT_EQ(MoveTo(190, 140), (Strings{"restore 0,62,108,17", "save 0,132,198,17", "draw -65345,140 0,1"}));
  TestCursor tall(1, 65535, 0, 0);
  Calls.clear();
  Screen.ShowCursor(&Screen, &tall.record);
  EXPECT_EQ(Calls, (Strings{"restore 0,132,198,17", "save 182,132,17,18", "draw 190,140 0,1"}));
}

TEST_F(SoftwareCursorTest, ScreenOperationsLiftTheCursorAndTheBlockHandlerPutsItBack) {
  ShowAt(&arrow.record, 50, 50);
  DrawableHeader window{};
  window.type = DrawableWindow;
  window.screen = &Screen;
  window.x = 10;
  window.y = 10;
  // A read beside the box leaves the cursor; one that reaches it lifts it.
  Calls.clear();
  Screen.GetImage(&window, 60, 60, 10, 10, 2, ~0u, nullptr);
  EXPECT_EQ(Calls, Strings{"getimage"});
  Calls.clear();
  Screen.GetImage(&window, 50, 50, 10, 10, 2, ~0u, nullptr);
  EXPECT_EQ(Calls, (Strings{"restore 34,34,32,32", "getimage"}));
  // A second read finds it lifted already.
  Calls.clear();
  Screen.GetImage(&window, 30, 30, 10, 10, 2, ~0u, nullptr);
  EXPECT_EQ(Calls, Strings{"getimage"});
  EXPECT_EQ(Wait(), (Strings{"save 34,34,32,32", "draw 42,42 0,1"}));
  EXPECT_EQ(Wait(), Strings{});
  // Spans come in screen coordinates, not the window's.
  struct SpanRow {
    int16_t x, y;
    bool lifts;
  };
  for (const SpanRow &row : {SpanRow{60, 60, true}, SpanRow{26, 30, false}}) {
    WirePoint at = {row.x, row.y};
    int width = 4;
    Calls.clear();
    Screen.GetSpans(&window, width, &at, &width, 1, nullptr);
    EXPECT_EQ(Calls, row.lifts ? (Strings{"restore 34,34,32,32", "getspans"}) : Strings{"getspans"}) << row.x;
    Wait();
  }
  // Hidden, the cursor stays off until it is shown again.
  Calls.clear();
  Screen.ShowCursor(&Screen, nullptr);
  EXPECT_EQ(Calls, Strings{"restore 34,34,32,32"});
  EXPECT_EQ(Wait(), Strings{});
}

TEST_F(SoftwareCursorTest, FailuresOfTheDrawingProceduresLeaveTheCursorForLater) {
  SaveFails = true;
  ShowAt(&arrow.record, 50, 50);
  EXPECT_EQ(Calls, Strings{"save 34,34,32,32"});
  SaveFails = false;
  EXPECT_EQ(Wait(), (Strings{"save 34,34,32,32", "draw 42,42 0,1"}));
  // A cursor that could not be taken off counts as still shown.
  RestoreFails = true;
  DrawableHeader window{};
  window.type = DrawableWindow;
  window.screen = &Screen;
  Calls.clear();
  Screen.GetImage(&window, 40, 40, 4, 4, 2, ~0u, nullptr);
  Screen.GetImage(&window, 40, 40, 4, 4, 2, ~0u, nullptr);
  EXPECT_EQ(Calls, (Strings{"restore 34,34,32,32", "getimage", "restore 34,34,32,32", "getimage"}));
  EXPECT_EQ(Wait(), Strings{});
}

TEST_F(SoftwareCursorTest, RecolouringTheShownCursorRedrawsItInItsNewColours) {
  ShowAt(&arrow.record, 50, 50);
  arrow.record.foreRed = arrow.record.foreGreen = arrow.record.foreBlue = 0xFFFF;
  arrow.record.backRed = arrow.record.backGreen = arrow.record.backBlue = 0;
  Calls.clear();
  Screen.RecolourCursor(&Screen, &arrow.record, true);
  EXPECT_EQ(Calls, (Strings{"move 34,34,32,32 8,8 1,0"}));
  // Another cursor's recolouring leaves the shown one alone.
  TestCursor other(16, 16, 8, 8);
  Calls.clear();
  Screen.RecolourCursor(&Screen, &other.record, false);
  EXPECT_EQ(Calls, Strings{});
}

}  // namespace
