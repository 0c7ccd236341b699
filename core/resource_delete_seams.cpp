// Stand-ins for the delete procedures of built-in resource types whose
// subsystems do not exist yet, so that the type table can be filled.  Each
// is weak: the subsystem's own definition replaces it, and its author
// deletes the stand-in here.
#include "resource.h"

// SEAM: CloseFontResource (server side of fonts); the font code replaces it.
__attribute__((weak)) int CloseFontResource(void *, ResourceId) { return 0; }
// SEAM: ReleaseCursor (cursors); the cursor code replaces it.
__attribute__((weak)) int ReleaseCursor(void *, ResourceId) { return 0; }
// SEAM: DeletePassiveGrabResource (grabs); the passive-grab code replaces it.
__attribute__((weak)) int DeletePassiveGrabResource(void *, ResourceId) { return 0; }
