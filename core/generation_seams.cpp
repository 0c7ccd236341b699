// Stand-ins for the subsystems a server generation needs that are not built
// yet; each does the least the generation needs, and each says which
// subsystem replaces it.
#include "generation_steps.h"
#include "screen_saver_settings.h"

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
