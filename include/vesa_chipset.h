// The "VESA" chipset driver: any card through the VESA BIOS Extensions,
// with a banked 64 KiB window or a linear frame buffer.
#pragma once

void vesaSetBank(int bank);
void vesaSequencerReset(int run);
