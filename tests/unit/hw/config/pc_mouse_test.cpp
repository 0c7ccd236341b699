// The PC mouse device and the input poll: acceleration and its threshold,
// the button map, the three-button emulation against a virtual clock, and
// keys, buttons and motion through the platform's event queue and the
// mouse driver's counters.
#include <gtest/gtest.h>

#include "hw/config/pc_input_fixture.h"
#include "platform/pc/emulated_keyboard.h"
#include "platform/pc/emulated_mouse.h"

namespace {

using namespace pc_input_test;

class PcMouseTest : public PcInputTest {
 protected:
  // Raw button bits as the poll builds them.
  static constexpr int Left = 4, Middle = 2, Right = 1;
  Events Report(int raw) {
    PostMouseEvent(raw, 0, 0);
    return Take();
  }
};

TEST_F(PcMouseTest, MotionPastTheThresholdIsAccelerated) {
  StartDevices();
  struct Case {
    int dx, dy, numerator, threshold, movedX, movedY;
  } cases[] = {{2, 1, 2, 4, 2, 1}, {3, 1, 2, 4, 6, 2}, {-4, 0, 2, 4, -8, 0}, {-3, 0, 2, 4, -3, 0},
               {1, 1, 3, 2, 3, 3}, {-5, 2, 1, 1, -5, 2}};
  for (const Case &c : cases) {
    PointerControl control = {c.numerator, 1, c.threshold, 0};
    ApplyPointerControl(DeviceInfo.pointer, &control);
    int x0, y0, x, y;
    miPointerGetPosition(&x0, &y0);
    PostMouseEvent(Left, c.dx, c.dy);
    miPointerGetPosition(&x, &y);
    EXPECT_EQ(x - x0, c.movedX) << c.dx << "," << c.dy;
    EXPECT_EQ(y - y0, c.movedY) << c.dx << "," << c.dy;
    EXPECT_EQ(Take(), (Events{"motion " + std::to_string(x) + "," + std::to_string(y)}));
  }
  EXPECT_EQ(DeviceInfo.lastMouseButtons, 0) << "a motion report's buttons are not looked at";
}

TEST_F(PcMouseTest, ButtonsReportThroughTheMapLowestFirst) {
  StartDevices();
  EXPECT_EQ(DeviceInfo.pointer->button->numButtons, 3);
  EXPECT_EQ(Report(Left | Right), (Events{"button 1", "button 3"}));
  EXPECT_EQ(Report(Left | Middle), (Events{"button 2", "unbutton 3"}));
  EXPECT_EQ(Report(0), (Events{"unbutton 1", "unbutton 2"}));
}

TEST_F(PcMouseTest, EmulationMakesTheOuterButtonsTogetherTheMiddleOne) {
  DeviceInfo.emulate3Buttons = 1;
  StartDevices();
  // Held past the time-out: the press comes with the timer.
  EXPECT_EQ(Report(Left), Events{});
  Advance(49);
  EXPECT_EQ(Take(), Events{});
  Advance(1);
  EXPECT_EQ(Take(), (Events{"button 1"}));
  EXPECT_EQ(Report(0), (Events{"unbutton 1"}));
  EXPECT_EQ(DeviceInfo.threeButtonTimer, nullptr) << "no press pending, no timer";
  // A short click: press and release together at the release.
  EXPECT_EQ(Report(Right), Events{});
  Advance(10);
  EXPECT_EQ(Report(0), (Events{"button 3", "unbutton 3"}));
  // Both within the time-out: the middle button; the one still held
  // afterwards counts for nothing.
  EXPECT_EQ(Report(Left), Events{});
  EXPECT_EQ(Report(Left | Right), (Events{"button 2"}));
  EXPECT_EQ(Report(Right), (Events{"unbutton 2"}));
  Advance(100);
  EXPECT_EQ(Take(), Events{});
  EXPECT_EQ(Report(0), Events{});
  // The real middle button changes nothing.
  EXPECT_EQ(Report(Middle), Events{});
  EXPECT_EQ(Report(0), Events{});
  // Left held past the time-out and then right: left gives way to middle.
  EXPECT_EQ(Report(Left), Events{});
  Advance(50);
  EXPECT_EQ(Take(), (Events{"button 1"}));
  EXPECT_EQ(Report(Left | Right), (Events{"unbutton 1", "button 2"}));
  EXPECT_EQ(Report(0), (Events{"unbutton 2"}));
}

TEST_F(PcMouseTest, ATabletsFourthButtonStaysOutsideTheEmulation) {
  DeviceInfo.mouseProtocol = MouseMMHitTab;
  DeviceInfo.emulate3Buttons = 1;
  StartDevices();
  EXPECT_EQ(DeviceInfo.pointer->button->numButtons, 4);
  EXPECT_EQ(Report(Left), (Events{"button 4"}));
  // The tablet's buttons 1 and 2 with its fourth: button 1 pending.
  EXPECT_EQ(Report(Left | Right | Middle), Events{});
  Advance(50);
  EXPECT_EQ(Take(), (Events{"button 1"}));
  EXPECT_EQ(Report(0), (Events{"unbutton 4", "unbutton 1"}));
}

TEST_F(PcMouseTest, ThePollTakesOneQueuedEventARoundAndMotionOnceATick) {
  StartDevices();
  PcKeyboardSend(0x1E);
  PcKeyboardSend(0x9E);
  PcMouseButtons(1);  // left
  PollInputEvents();
  EXPECT_EQ(Take(), (Events{"press 38"}));
  PollInputEvents();
  PollInputEvents();
  EXPECT_EQ(Take(), (Events{"release 38", "button 1"}));
  PcMouseMove(3, 0);
  PcMouseMove(0, 1);
  PollInputEvents();
  EXPECT_EQ(Take(), Events{}) << "the counters are read at the next tick";
  Advance(60);
  PollInputEvents();
  EXPECT_EQ(Take(), (Events{"motion 326,242"}));
  PcMouseButtons(0);
  Advance(60);
  PollInputEvents();
  EXPECT_EQ(Take(), (Events{"unbutton 1"}));
  // Off and on again: a new queue, the buttons start up.
  MouseDeviceProc(DeviceInfo.pointer, DeviceOff);
  PcKeyboardSend(0x1E);
  PollInputEvents();
  EXPECT_EQ(Take(), Events{}) << "nothing is queued while the mouse is off";
  MouseDeviceProc(DeviceInfo.pointer, DeviceOn);
  PcKeyboardSend(0x9E);
  PollInputEvents();
  EXPECT_EQ(Take(), (Events{"release 38"}));
}

}  // namespace
