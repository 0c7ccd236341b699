// The PC keyboard and mouse devices of a generation on one 640x480 test
// screen with a virtual clock: the events they queue are drained into
// recorders that keep the key and button state as the core's event
// processing would, and are read back as short texts ("press 38",
// "release 38", "button 1", "unbutton 1", "motion 326,242").
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocator.h"
#include "device_info.h"
#include "device_startup.h"
#include "dispatch.h"
#include "generation.h"
#include "input_device.h"
#include "input_events.h"
#include "input_queue.h"
#include "mi_pointer.h"
#include "os/fake_clock.h"
#include "pc_keyboard.h"
#include "pc_mouse.h"
#include "privates.h"
#include "screen.h"
#include "screen_driver.h"
#include "sprite.h"
#include "timers.h"
#include "window.h"

namespace pc_input_test {

// The recorders are plain functions without a context argument, so what they see goes into this
// shared list. Take empties it, and SetUp clears it between tests.
inline std::vector<std::string> Seen;

// No cursor image: every cursor is accepted and nothing is drawn.
inline const CursorImageProcs NoImage = {[](ScreenRecord *, CursorRecord *) { return true; },
                                         [](ScreenRecord *, CursorRecord *) { return true; },
                                         [](ScreenRecord *, CursorRecord *, int, int) {},
                                         [](ScreenRecord *, int, int) {}};

// Keeps one bit per key code in down: key 38 is byte 4, bit 6. The device's modifier state is then
// worked out again from the keys that are down.
inline void RecordKey(WireEvent *e, InputDevice *device, int count) {
  for (int i = 0; i < count; i++, e++) {
    int k = e->detail;
    bool press = e->type == EventKeyPress;
    Seen.push_back((press ? "press " : "release ") + std::to_string(k));
    KeyClass *keys = device->key;
    if (press)
      keys->down[k >> 3] |= uint8_t(1 << (k & 7));
    else
      keys->down[k >> 3] &= uint8_t(~(1 << (k & 7)));
    // Rebuilding from zero, not toggling bits, keeps a modifier set while a second key carrying
    // the same bit is still held.
    keys->state = 0;
    for (int d = 0; d < 256; d++)
      if (keys->down[d >> 3] & (1 << (d & 7))) keys->state |= keys->modifierMap[d];
  }
}

// Treats the call as carrying a single event. Whatever is neither motion nor a button press is
// written as "unbutton".
inline void RecordPointer(WireEvent *e, InputDevice *, int) {
  if (e->type == EventMotionNotify)
    Seen.push_back("motion " + std::to_string(EventRootX(e)) + "," + std::to_string(EventRootY(e)));
  else
    Seen.push_back((e->type == EventButtonPress ? "button " : "unbutton ") + std::to_string(e->detail));
}

// The server state these devices use is global, so SetUp saves it before changing it and TearDown
// puts it back. A derived fixture must call both, and a test calls StartDevices itself once its
// settings are in place.
class PcInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInfo = DeviceInfo;
    savedClock = DosClock;
    savedScreens = ScreenTable;
    savedRoots = RootWindows;
    savedGeneration = GenerationNumber;
    savedIndex = ScreenInfoPrivateIndex;
    savedDevices = InputDevices;
    savedKeyboardControl = DefaultKeyboardControl;
    DosClock.read = os_test::ReadFakeClock;
    // Waiting moves the fake clock instead of sleeping. Microseconds are rounded up to whole
    // milliseconds, so 1 becomes 1 ms and 1500 becomes 2 ms, and a short wait still makes time
    // pass.
    DosClock.wait = [](uint32_t microseconds) { os_test::FakeNow += (microseconds + 999) / 1000; };
    os_test::FakeNow = 7000000;
    // Counter is raised first, so the first test runs as generation 9001 and each later one gets a
    // number no earlier test in the process had.
    GenerationNumber = 9000 + ++Counter;
    screen.index = 0;
    screen.width = 640;
    screen.height = 480;
    // Has to be in place before the pointer layer attaches to the screen, as TearDown later calls
    // through this same field.
    screen.ScreenTeardown = [](int, ScreenRecord *) { return true; };
    ScreenTable.screens[0] = &screen;
    ScreenTable.screenCount = 1;
    root.drawable.screen = &screen;
    rootTable[0] = &root;
    RootWindows = rootTable;
    ScreenInfoPrivateIndex = NextScreenPrivateIndex();
    ASSERT_TRUE(miPointerAttachScreen(&screen, &NoImage, &procs, false));
    screen.privates[ScreenInfoPrivateIndex] = &driver;
    // The right and bottom edges are exclusive, so the pointer can reach 639,479.
    RegionBox limits = {0, 0, 640, 480};
    screen.ConfineCursor(&screen, &limits);
    screen.SetPointerPosition(&screen, 320, 240, false);
    ResetSpriteState();
    // A baseline only. Settings read while the devices initialise, such as serverNumLock or the
    // modifier keys, must be changed by a test before StartDevices.
    DeviceInfo = {};
    DeviceInfo.autoRepeatDelay = 500;
    DeviceInfo.autoRepeatRate = 30;
    DeviceInfo.modifierKeySettings[LeftAltKey] = KindMeta;
    DeviceInfo.modifierKeySettings[RightAltKey] = KindMeta;
    DeviceInfo.modifierKeySettings[ScrollLockKey] = KindCompose;
    DeviceInfo.modifierKeySettings[RightCtlKey] = KindControl;
    DeviceInfo.mouseProtocol = MousePS2;
    DeviceInfo.emulate3Timeout = 50;
    DeviceInfo.currentPointerScreen = &screen;
    InputDevices = {};
    Seen.clear();
  }
  void TearDown() override {
    // The devices are closed while the test's screen, clock and tables are still installed. The
    // saved globals go back only after the screen and the timers are gone.
    CloseDevices();
    SetInputCheckPointers(nullptr, nullptr);
    screen.ScreenTeardown(0, &screen);
    ServerFree(screen.privates);
    FreeAllTimers();
    DeviceInfo = savedInfo;
    DosClock = savedClock;
    ScreenTable = savedScreens;
    RootWindows = savedRoots;
    GenerationNumber = savedGeneration;
    ScreenInfoPrivateIndex = savedIndex;
    InputDevices = savedDevices;
    DefaultKeyboardControl = savedKeyboardControl;
  }

  // A generation's devices as the start-up makes them: both initialised,
  // the pointer switched on (which starts the platform's event queue).
  void StartDevices() {
    DeviceInfo.keyboard = NewInputDevice(KeyboardDeviceProc, true);
    DeviceInfo.pointer = NewInputDevice(MouseDeviceProc, true);
    KeyboardDeviceProc(DeviceInfo.keyboard, DeviceInitialise);
    MouseDeviceProc(DeviceInfo.pointer, DeviceInitialise);
    DeviceInfo.keyboard->initialized = DeviceInfo.pointer->initialized = true;
    // Set after initialisation so that the recorders have the last word on where events go, and
    // before the pointer is switched on.
    DeviceInfo.keyboard->processInput = RecordKey;
    DeviceInfo.pointer->processInput = RecordPointer;
    miPointerSetDevice(&screen, DeviceInfo.pointer);
    miEventQueueInit(DeviceInfo.keyboard, DeviceInfo.pointer);
    MouseDeviceProc(DeviceInfo.pointer, DeviceOn);
  }
  // Can be called again harmlessly: the pointers are nulled, so after a test has closed its
  // devices the call from TearDown finds none.
  void CloseDevices() {
    if (DeviceInfo.pointer) CloseInputDevice(DeviceInfo.pointer);
    if (DeviceInfo.keyboard) CloseInputDevice(DeviceInfo.keyboard);
    DeviceInfo.pointer = DeviceInfo.keyboard = nullptr;
    InputDevices = {};
  }

  // Posts the scan-code bytes and drains the queue: what reached the core.
  std::vector<std::string> Type(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) {
      PostKeyboardScanCode(b);
      // Draining after each byte lets RecordKey update the key and modifier state before the next
      // byte is interpreted, as combinations such as Ctrl+Alt need.
      miEventQueueDrain();
    }
    return Take();
  }
  std::vector<std::string> Take() {
    miEventQueueDrain();
    std::vector<std::string> seen = Seen;
    Seen.clear();
    return seen;
  }
  uint32_t Now() const { return uint32_t(os_test::FakeNow); }
  // Time jumps in one step and due timers run at the final time, so a test that checks a deadline
  // advances to just before it and then by the last millisecond.
  void Advance(int milliseconds) {
    os_test::FakeNow += milliseconds;
    RunDueTimersAt(Now());
  }

  ScreenRecord screen{};
  WindowRecord root{};
  WindowRecord *rootTable[MaxScreens]{};
  ScreenDriver driver{};
  // The first entry finds no neighbouring screen at an edge, so the pointer stays on this one.
  PointerDriverProcs procs = {[](ScreenRecord **, int *, int *) { return false; },
                              [](ScreenRecord *, bool) {}, miPointerWarpTo, nullptr, nullptr};
  DeviceInfoRecord savedInfo;
  DosClockSource savedClock;
  ScreenTableRecord savedScreens;
  WindowRecord **savedRoots;
  uint32_t savedGeneration;
  int savedIndex;
  InputDeviceState savedDevices;
  KeyboardControl savedKeyboardControl;
  static inline int Counter = 0;
};

using Events = std::vector<std::string>;

}  // namespace pc_input_test
