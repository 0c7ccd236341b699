// The PC keyboard's and mouse's device procedures and the mouse reader that
// the Keyboard and Pointer sections install.
#include "device_info.h"

// SEAM: keyboard and mouse device procedures and the mouse reader, doing nothing; the PC keyboard and mouse code of hw/config replaces them.
int KeyboardDeviceProc(InputDevice *, int) { return 0; }
int MouseDeviceProc(InputDevice *, int) { return 0; }
void ReadMouseInput() {}
