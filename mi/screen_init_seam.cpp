// Stand-ins for the window-tree validation, exposure and backing-store
// procedures that miScreenSetup installs, until those layers are built: the
// tree keeps its records but no clip list, exposure or backing store changes.
// SEAM: mi window-tree validation, exposures and backing store; the work that builds them deletes this file.
#include "mi_screen.h"

int miWindowTreeRevalidate(WindowRecord *, WindowRecord *, int) { return 1; }
void miWindowExposeRegion(WindowRecord *, BoxRegion *, BoxRegion *) {}
void miClearArea(WindowRecord *, int, int, int, int, bool) {}
void miSendGraphicsExposeEvents(ClientRecord *, BoxRegion *, uint32_t, int, int) {}
void miBackingStoreInit(ScreenRecord *, BackingStoreSaveRestore *) {}
void miWindowMarkForValidate(WindowRecord *) {}
bool miWindowMarkOverlaps(WindowRecord *, WindowRecord *, WindowRecord **) { return false; }
bool miWindowSaveUnderChange(WindowRecord *, WindowRecord *) { return false; }
void miWindowSaveUnderAfter(WindowRecord *, WindowRecord *) {}
void miWindowRelocate(WindowRecord *, int, int, WindowRecord *, int) {}
void miWindowMoveResize(WindowRecord *, int, int, unsigned, unsigned, WindowRecord *) {}
WindowRecord *miWindowLayerOf(WindowRecord *window) { return window; }
void miWindowExposeAfterValidate(WindowRecord *) {}
void miWindowReshape(WindowRecord *) {}
void miWindowSetBorderWidth(WindowRecord *, unsigned) {}
void miWindowMarkUnmapped(WindowRecord *, WindowRecord *, bool) {}
