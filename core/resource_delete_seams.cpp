// Stand-ins for the delete procedures of built-in resource types whose
// subsystems do not exist yet, so that the type table can be filled.  The
// subsystem's own definition replaces each one: its author deletes the
// stand-in here (a second definition fails the link).
#include "resource.h"

// SEAM: ReleaseCursor (cursors); the cursor code replaces it.
int ReleaseCursor(void *, ResourceId) { return 0; }
