// The SVGA screen driver's bring-up, teardown, mode switch and frame
// adjust, and the 8-bit screen set-up the bring-up calls.
#pragma once
#include <cstdint>

struct ModeLine;
struct ScreenRecord;
struct VgaRegisterState;

// Program addresses of the VGA window and the linear frame buffer (mapped
// on the first generation), and the tagged address of the banked screen's
// first pixel.
extern uint8_t *VgaWindowAddress;
extern uint8_t *LinearFrameBuffer;
extern uint8_t *BankedScreenBase;
// The register image found at the first bring-up, kept for the program's
// life; the screen record the last bring-up filled.
extern VgaRegisterState *SavedVideoState;
extern ScreenRecord *SvgaScreenRecord;

// The driver's Init slot: 1 when the screen is ready, 0 when a set-up step
// refused.
int svgaBringUpScreen(int index, ScreenRecord *screen, int argc, char **argv);
// The screen's close procedure.
bool svgaScreenTeardown(int index, ScreenRecord *screen);
// 1 when the hardware now shows the mode.
int svgaSwitchMode(ModeLine *mode);
// Shows the virtual screen from (x, y).
void svgaAdjustFrame(int x, int y);
// Loads a register image with the screen blanked.
void svgaRestoreBlanked(VgaRegisterState *state);

// The 8-bit screen set-up: the colour frame buffer's with the procedures
// that must know about banked video memory replaced; 1 on success.
int vga256PrepareScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                        int pixelsPerLine);
int vga256CompleteScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                         int pixelsPerLine);
// The 16- and 32-bit screen set-up on the linear frame buffer: the colour
// frame buffer of that pixel size with one TrueColor visual of the RGB
// weight; 1 on success.
int svga16PrepareScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                        int pixelsPerLine);
int svga32PrepareScreen(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                        int pixelsPerLine);
