// Stand-ins for the subsystems a server generation needs that are not built
// yet; each does the least the generation needs, and each says which
// subsystem replaces it.
#include "client.h"
#include "device_startup.h"
#include "dispatch.h"
#include "event_writing.h"
#include "generation_steps.h"
#include "screen_saver_settings.h"

namespace {

// No input devices: the input-check words stay equal, so input is never
// pending.
volatile uint32_t NoQueuedInput = 0;

}  // namespace

// SEAM: input device set-up (no devices, no input queue); the PC input layer of hw/config replaces it.
void SetUpInputDevices(int, char **) { SetInputCheckPointers(&NoQueuedInput, &NoQueuedInput); }
// SEAM: queued input processing (no queue); the PC input layer of hw/config replaces it.
void ProcessQueuedInput() {}
// SEAM: core device start and close (no devices); the input devices of the core replace it.
int StartInputDevices() { return 0; }
void CloseAllInputDevices() {}
// SEAM: the sprite (no pointer); sprite and focus processing of the core replaces it.
void CenterSpriteOnRoot(WindowRecord *) {}

// SEAM: the root cursor (no cursors yet); the cursor code replaces it.
CursorRecord *MakeRootCursor(const char *, unsigned) {
  // Nothing reads the root cursor yet; any non-null value lets the
  // generation go on.
  alignas(16) static unsigned char placeholder[256];
  return reinterpret_cast<CursorRecord *>(placeholder);
}

// SEAM: the screen saver switch (nothing to blank); the screen saver of the core replaces it.
void SetScreenSaverState(int on, int) {
  SaverState = on == ScreenSaverActivate ? ScreenSaverActivate : ScreenSaverDeactivate;
}

// SEAM: event delivery (errors only, written straight out); event delivery of the core replaces it.
void SetUpEventDelivery() {}
void WriteClientEvents(ClientRecord *client, int count, WireEvent *events) {
  for (int i = 0; i < count; i++) {
    WireEvent out = events[i];
    if (client->swapped) EventByteSwappers[events[i].type & 0x7F](&events[i], &out);
    if (client->WriteOutput) client->WriteOutput(client, sizeof out, &out);
  }
}

