// Stand-in for the backing-store initialisation that miScreenSetup
// installs, until backing store is built: no window gets backing store.
// SEAM: mi backing store; the work that builds it deletes this file.
#include "mi_screen.h"

void miBackingStoreInit(ScreenRecord *, BackingStoreSaveRestore *) {}
