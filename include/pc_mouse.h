// The PC mouse as the X pointer device and the input poll that feeds both
// PC input devices from the platform's keyboard and mouse event queue and
// the mouse driver's motion counters.  The device procedure and the reader
// are declared in device_info.h.
#pragma once
#include <cstdint>

struct InputDevice;
struct PointerControl;
struct ServerTimer;
struct TimeCoord;
struct ScreenRecord;

// Takes at most one queued event and, once per BIOS tick, the motion.
void PollInputEvents();
// One report: raw button bits (4 left, 2 middle, 1 right; 8 the fourth
// button of a tablet) and the motion in mickeys.
void PostMouseEvent(int rawButtons, int dx, int dy);
uint32_t ThreeButtonTimerExpired(ServerTimer *timer, uint32_t now, void *argument);
void ApplyPointerControl(InputDevice *device, PointerControl *control);
int GetMotionHistory(InputDevice *device, TimeCoord *buffer, uint32_t start, uint32_t stop, ScreenRecord *screen);

// The platform glue of the pointer: the descriptor to watch, or -1.
int StartMouseInput();
int StopMouseInput();
void InitEventQueue();
