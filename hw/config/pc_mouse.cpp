// The PC mouse as the X pointer device: button reports through the button
// map and, when configured, the three-button emulation that makes a near
// simultaneous press of the outer buttons the middle one; motion
// accelerated by the pointer control; the device procedure with the
// platform event queue it starts and stops.
#include "pc_mouse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client_connections.h"
#include "device_info.h"
#include "diagnostics.h"
#include "dos_glue.h"
#include "input_device.h"
#include "input_events.h"
#include "input_queue.h"
#include "mi_pointer.h"
#include "platform/dos/clock.h"
#include "platform/dos/dpmi.h"
#include "platform/pc/input_event_queue.h"
#include "timers.h"

namespace {

// Raw bits (4 left, 2 middle, 1 right) to X button bits (1 left, 2 middle,
// 4 right); a tablet has a fourth button (raw 8, X bit 8).
constexpr uint8_t MouseButtonMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t TabletButtonMap[16] = {0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15};

struct Emulation {
  int8_t first, second;  // +n press of button n, -n release, 0 none
  uint8_t next;          // the next state
};
// By state (0 idle, 8 left held with its press pending, 16 the same for
// right, 24 middle down, 32 left down, 40 right down) and the X button bits
// of the outer buttons and the middle one (which changes nothing).
constexpr Emulation EmulationTable[6][8] = {
    {{0, 0, 0}, {0, 0, 8}, {0, 0, 0}, {0, 0, 8}, {0, 0, 16}, {2, 0, 24}, {0, 0, 16}, {2, 0, 24}},
    {{1, -1, 0}, {1, 0, 32}, {1, -1, 0}, {1, 0, 32}, {1, -1, 16}, {2, 0, 24}, {1, -1, 16}, {2, 0, 24}},
    {{3, -3, 0}, {3, -3, 8}, {3, -3, 0}, {3, -3, 8}, {3, 0, 40}, {2, 0, 24}, {3, 0, 40}, {2, 0, 24}},
    {{-2, 0, 0}, {-2, 0, 0}, {-2, 0, 0}, {-2, 0, 0}, {-2, 0, 0}, {0, 0, 24}, {-2, 0, 0}, {0, 0, 24}},
    {{-1, 0, 0}, {0, 0, 32}, {-1, 0, 0}, {0, 0, 32}, {-1, 0, 16}, {-1, 2, 24}, {-1, 0, 16}, {-1, 2, 24}},
    {{-3, 0, 0}, {-3, 0, 8}, {-3, 0, 0}, {-3, 0, 8}, {0, 0, 40}, {-3, 2, 24}, {0, 0, 40}, {-3, 2, 24}},
};
constexpr int EmulatedButtons = 7;  // the bits the table covers

// The platform queue's room, and its record's words for the program.
constexpr int QueueRoom = 100;

int MapButtons(int raw) {
  return DeviceInfo.mouseProtocol == MouseMMHitTab ? TabletButtonMap[raw & 15] : MouseButtonMap[raw & 7];
}

void PostButton(int event, uint32_t now) {
  if (!event) return;
  WireEvent e = MakeDeviceEvent(event > 0 ? EventButtonPress : EventButtonRelease, uint8_t(std::abs(event)), now);
  miEventQueuePut(&e);
}

// Posts each button whose bit differs, from the lowest.
void PostChangedButtons(int before, int after, uint32_t now) {
  int changed = before ^ after;
  for (int bit = 0; bit < 8; bit++)
    if (changed & (1 << bit)) PostButton(after & (1 << bit) ? bit + 1 : -(bit + 1), now);
}

// A time-out of 0 would fire inside the report that arms it (or, to the
// timers, stop the timer): the press is still pending then, so it waits a
// millisecond at least.
uint32_t PendingPressTimeout() { return uint32_t(std::max(1, DeviceInfo.emulate3Timeout)); }

void EmulateThreeButtons(int raw, int mapped, uint32_t now) {
  // A tablet's fourth button is not part of the emulation: it reports as
  // itself.
  PostChangedButtons(MapButtons(DeviceInfo.lastMouseButtons) & ~EmulatedButtons, mapped & ~EmulatedButtons, now);
  mapped &= EmulatedButtons;
  const Emulation &step = EmulationTable[DeviceInfo.emulationState / 8][mapped];
  PostButton(step.first, now);
  PostButton(step.second, now);
  DeviceInfo.emulationState = step.next;
  const Emulation &pending = EmulationTable[step.next / 8][mapped];
  if (pending.first || pending.second) {
    DeviceInfo.threeButtonTimer = ArmTimer(DeviceInfo.threeButtonTimer, 0, PendingPressTimeout(),
                                           ThreeButtonTimerExpired, reinterpret_cast<void *>(intptr_t(raw)));
  } else if (DeviceInfo.threeButtonTimer) {
    ReleaseTimer(DeviceInfo.threeButtonTimer);
    DeviceInfo.threeButtonTimer = nullptr;
  }
}

void Accelerate(int &dx, int &dy) {
  if (std::abs(dx) + std::abs(dy) < DeviceInfo.accelThreshold || DeviceInfo.accelDenominator == 0) return;
  dx = int(int64_t(dx) * DeviceInfo.accelNumerator / DeviceInfo.accelDenominator);
  dy = int(int64_t(dy) * DeviceInfo.accelNumerator / DeviceInfo.accelDenominator);
}

void ForgetThreeButtonTimer() {
  if (DeviceInfo.threeButtonTimer) ReleaseTimer(DeviceInfo.threeButtonTimer);
  DeviceInfo.threeButtonTimer = nullptr;
}

}  // namespace

void PostMouseEvent(int raw, int dx, int dy) {
  uint32_t now = CurrentMilliseconds();
  if (dx || dy) {
    Accelerate(dx, dy);
    miPointerMoveRelative(dx, dy, now);
    return;  // a motion report's buttons are not looked at
  }
  int mapped = MapButtons(raw);
  if (DeviceInfo.emulate3Buttons)
    EmulateThreeButtons(raw, mapped, now);
  else
    PostChangedButtons(MapButtons(DeviceInfo.lastMouseButtons), mapped, now);
  DeviceInfo.lastMouseButtons = raw;
}

uint32_t ThreeButtonTimerExpired(ServerTimer *, uint32_t, void *argument) {
  PostMouseEvent(int(reinterpret_cast<intptr_t>(argument)), 0, 0);
  return 0;
}

void ApplyPointerControl(InputDevice *, PointerControl *control) {
  DeviceInfo.accelNumerator = control->numerator;
  DeviceInfo.accelDenominator = control->denominator;
  DeviceInfo.accelThreshold = control->threshold;
}

int GetMotionHistory(InputDevice *, TimeCoord *, uint32_t, uint32_t, ScreenRecord *) { return 0; }

void InitEventQueue() {
  uint32_t record = DosEventQueueStart(QueueRoom);
  if (!record) FatalServerError("Error initializing event queues\n");
  DeviceInfo.inputEventQueue = record;
  uint8_t words[20];
  auto put = [&words](int offset, int16_t value) { std::memcpy(words + offset - 12, &value, 2); };
  put(12, -30000);
  put(14, -30000);
  put(16, 30000);
  put(18, 30000);
  put(20, 1);
  put(22, 1);
  put(24, 30000);
  uint8_t *memory = ConventionalMemory();
  std::memcpy(memory + record + 12, words, 14);
  memory[record + 28] = 1;
  memory[record + 31] = 7;
}

int StartMouseInput() {
  MouseDescriptor = 2;
  InitEventQueue();
  return MouseDescriptor;
}

int StopMouseInput() {
  DosEventQueueStop();
  DeviceInfo.inputEventQueue = 0;
  return MouseDescriptor;
}

int MouseDeviceProc(InputDevice *device, int what) {
  // Each button reports as itself.
  static const uint8_t map[5] = {0, 1, 2, 3, 4};
  switch (what) {
    case DeviceInitialise:
      device->on = false;
      SetupPointerClasses(device, map, DeviceInfo.mouseProtocol == MouseMMHitTab ? 4 : 3, GetMotionHistory,
                          ApplyPointerControl, 0);
      MousePlatformInit();
      break;
    case DeviceOn: {
      int d = StartMouseInput();
      if (d != -1) WatchDeviceDescriptor(d);
      DeviceInfo.lastMouseButtons = 0;
      DeviceInfo.emulationState = 0;
      device->on = true;
      break;
    }
    case DeviceOff:
    case DeviceClose: {
      int d = StopMouseInput();
      if (d != -1) UnwatchDeviceDescriptor(d);
      device->on = false;
      ForgetThreeButtonTimer();
      DosBusyWait(300000);
      break;
    }
    default: break;
  }
  return 0;
}
