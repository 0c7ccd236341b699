// The "VESA" chipset driver: any card through the VESA BIOS Extensions,
// with a banked 64 KiB window or a linear frame buffer.
#pragma once

struct ModeLine;

int vesaProbe();
const char *vesaIdent(int n);
void vesaEnterLeave(int enter);
int vesaInit(ModeLine *mode);
int vesaValidMode(ModeLine *mode);
void *vesaSave(void *state);
void vesaRestore(void *state);
void vesaAdjust(int x, int y);
void vesaSequencerReset(int run);
void vesaSetBank(int bank);
