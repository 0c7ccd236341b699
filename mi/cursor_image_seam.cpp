// SEAM: the software cursor and sprite layer (no cursor is drawn yet); the cursor-drawing and sprite layers of mi replace this file.
// The cursor image procedures the pointer layer calls until a cursor is
// drawn on the screen: preparing and releasing succeed, showing, hiding
// and moving leave the screen as it is.
#include "mi_pointer.h"

namespace {

bool Accept(ScreenRecord *, CursorRecord *) { return true; }
void Show(ScreenRecord *, CursorRecord *, int, int) {}
void Move(ScreenRecord *, int, int) {}

}  // namespace

const CursorImageProcs NoCursorImageProcs = {Accept, Accept, Show, Move};

void miCursorRecolour(ScreenRecord *, CursorRecord *, bool) {}
