// Flags of the display start-up that the screen driver and the device
// start-up share.
#pragma once

// 1 while the server owns the display (from start-up; the console switch
// and -probeonly clear it).  Display code touches the hardware only while
// it is set.
extern int ScreensActive;
// 1 until the screen probe finds a chipset driver that takes the hardware.
extern int NoChipsetDetected;
