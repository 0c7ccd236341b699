// The window test screen with input: the core keyboard and pointer, the
// pointer layer attached to the screen (no cursor image), the input event
// queue and the sprite centred on the root, as a generation sets them up.
// Tests feed device events through the queue and look at the events each
// client was sent.
#pragma once
#include <cstdint>
#include <vector>

#include "allocator.h"
#include "cursor.h"
#include "event_writing.h"
#include "generation.h"
#include "input_events.h"
#include "input_queue.h"
#include "mi_pointer.h"
#include "sprite.h"
#include "window_links.h"
#include "test_input_devices.h"
#include "window_test_screen.h"

namespace input_test {

// A device or crossing event as a client gets it.
struct DeviceEventView {
  uint8_t type, detail;
  uint16_t sequence;
  uint32_t time, root, event, child;
  int16_t rootX, rootY, eventX, eventY;
  uint16_t state;
  uint8_t sameScreenOrMode;  // crossing events: the mode
  uint8_t flags;             // crossing events: same screen 2, focus 1
};
static_assert(sizeof(DeviceEventView) == 32);

// Cursor image procedures that accept every cursor and draw nothing.
inline bool AcceptCursor(ScreenRecord *, CursorRecord *) { return true; }
inline void ShowNothing(ScreenRecord *, CursorRecord *, int, int) {}
inline void MoveNothing(ScreenRecord *, int, int) {}
inline const CursorImageProcs NoCursorImageProcs = {AcceptCursor, AcceptCursor, ShowNothing, MoveNothing};

class InputTestScreen : public window_test::WindowTestScreen {
 protected:
  void SetUp() override {
    WindowTestScreen::SetUp();
    savedGeneration = GenerationNumber;
    GenerationNumber = ++GenerationCounter;
    ForgetScreenPrivates();  // the pointer and sprite take fresh screen indices
    screen.ScreenTeardown = [](int, ScreenRecord *) { return true; };
    SetUpEventDelivery();
    clock = CurrentServerTime.milliseconds;
    ASSERT_TRUE(miPointerAttachScreen(&screen, &NoCursorImageProcs, &driverProcs, true));
    MakeCoreDevices(settings);
    miPointerSetDevice(&screen, PointerDevice());
    miEventQueueInit(KeyboardDevice(), PointerDevice());
    // As the root's start gives it the root cursor (the cursor font's in a
    // generation, a blank one here).
    auto *source = static_cast<uint8_t *>(ServerAllocZeroed(CursorBitmapBytes(16, 16)));
    auto *mask = static_cast<uint8_t *>(ServerAllocZeroed(CursorBitmapBytes(16, 16)));
    CursorRecord *rootCursor = MakeCursorFromBits(source, mask, {16, 16, 0, 0}, {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF});
    ASSERT_NE(rootCursor, nullptr);
    ASSERT_TRUE(AddResource(FakeClientID(0), ResourceTypeCursor, rootCursor));
    SetRootCursor(rootCursor);
    root()->cursorNone = 0;
    root()->optional->cursor = RootCursorOf();
    ReferenceCursor(root()->optional->cursor);
    CenterSpriteOnRoot(root());
    miEventQueueDrain();
    for (auto &c : clients) c.output.clear();
  }
  void TearDown() override {
    ReleaseAllResources();
    CloseAllInputDevices();
    SetUpEventDelivery();
    screen.ScreenTeardown(0, &screen);
    ServerFree(screen.privates);
    screen.privates = nullptr;
    GenerationNumber = savedGeneration;
    WindowTestScreen::TearDown();
  }

  // A device event through the queue, as the PC input layer posts it.
  void Post(uint8_t type, uint8_t detail, int x = 0, int y = 0) {
    WireEvent event = MakeDeviceEvent(type, detail, ++clock, x, y);
    miEventQueuePut(&event);
    miEventQueueDrain();
  }
  void MoveTo(int x, int y) {
    miPointerMoveTo(x, y, ++clock);
    miEventQueueDrain();
  }

  static bool StayOnScreen(ScreenRecord **, int *, int *) { return false; }
  static void NoHook(ScreenRecord *, bool) {}

  DeviceSettings settings;
  PointerDriverProcs driverProcs = {StayOnScreen, NoHook, miPointerWarpTo, nullptr, nullptr};
  uint32_t clock = 0;  // event times, from the server time at the start
  uint32_t savedGeneration = 0;
  static inline uint32_t GenerationCounter = 1000;
};

}  // namespace input_test
