// The "generic" chipset driver: plain VGA with one builtin 320x200 mode; it
// leaves the video mode as it finds it.
#pragma once
#include <cstdint>

struct ModeLine;

// The CRTC registers 0x00-0x17 of the builtin mode.
extern const uint8_t GenericMode13Crtc[24];

int genericProbe();
const char *genericIdent(int n);
void genericEnterLeave(int enter);
int genericInit(ModeLine *mode);
int genericValidMode(ModeLine *mode);
void *genericSave(void *state);
void genericRestore(void *state);
void genericAdjust(int x, int y);
