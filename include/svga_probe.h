// The SVGA screen driver's probe: the chipset choice, bits per pixel and
// visual, video memory, the configured modes, the virtual size, the 8-bit
// speed-ups and the linear frame buffer.
#pragma once
#include <cstdint>

#include "config_records.h"

struct ModeLine;

extern int32_t SvgaBitsPerPixel;  // 8, 16 or 32
extern OptionSet ChipsetValidOptions;
extern int32_t SpeedUpFlags;  // the speed-ups in force at 8 bits per pixel
extern int32_t UseLinearFrameBuffer;
extern uint32_t LinearPhysicalBase;
extern uint32_t LinearFrameBufferSize;

int svgaProbeHardware();
int svgaValidMode(ModeLine *mode);
void svgaEnterLeaveVT(int enter, int index);
void svgaPrintIdent();
