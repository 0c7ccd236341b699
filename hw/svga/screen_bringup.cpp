// The SVGA screen's bring-up and teardown in every generation, and the
// driver's mode switch and frame adjust.  The bring-up maps video memory
// once, has the chosen chipset set the mode, fills the screen record
// through the set-up of its depth and clears video memory once.
#include "screen_bringup.h"

#include <cstring>

#include "bank.h"
#include "cfb.h"
#include "chipset_driver.h"
#include "core_utilities.h"
#include "diagnostics.h"
#include "display_flags.h"
#include "generation.h"
#include "mi_cursor.h"
#include "mi_pointer.h"
#include "options.h"
#include "pointer_screens.h"
#include "screen.h"
#include "screen_driver.h"
#include "svga_colormaps.h"
#include "svga_probe.h"
#include "vga_state.h"

uint8_t *VgaWindowAddress = nullptr;
uint8_t *LinearFrameBuffer = nullptr;
uint8_t *BankedScreenBase = nullptr;
VgaRegisterState *SavedVideoState = nullptr;
ScreenRecord *SvgaScreenRecord = nullptr;

namespace {

constexpr uint32_t VgaWindowPhysical = 0xA0000;
constexpr int DefaultDotsPerInch = 75;

using DepthSetupProc = int (*)(ScreenRecord *screen, uint8_t *pixels, int width, int height, int dpiX, int dpiY,
                               int pixelsPerLine);

// The set-up of each depth the driver serves, by bits per pixel, and the
// pixel address it is handed.
struct DepthSetup {
  int bitsPerPixel;
  DepthSetupProc setup;
  uint8_t **pixels;
};
const DepthSetup DepthSetups[] = {
    {8, vga256PrepareScreen, &BankedScreenBase},
    {16, svga16PrepareScreen, &LinearFrameBuffer},
    {32, svga32PrepareScreen, &LinearFrameBuffer},
};

void MapVideoMemory(int index) {
  VgaWindowAddress = PhysicalToLinear(index, 0, VgaWindowPhysical, static_cast<uint32_t>(MapSize));
  if (!VgaWindowAddress) FatalServerError("%s: cannot map the VGA window\n", SvgaScreenDriver.screenName);
  if (UseLinearFrameBuffer) {
    LinearFrameBuffer = PhysicalToLinear(index, 1, LinearPhysicalBase, LinearFrameBufferSize);
    if (!LinearFrameBuffer)
      FatalServerError("%s: cannot map the linear frame buffer\n", SvgaScreenDriver.screenName);
  }
  BankedScreenBase = BankTag();
  if (UseLinearFrameBuffer) {
    // One window spanning the whole buffer: no bank is ever selected.
    ReadWindowBottom = WriteWindowBottom = LinearFrameBuffer;
    ReadWindowTop = WriteWindowTop = LinearFrameBuffer + LinearFrameBufferSize;
    SegmentSize = LinearFrameBufferSize;
    BankMask = LinearFrameBufferSize - 1;
    CurrentChipset.setRead = DoNothingHook;
    CurrentChipset.setWrite = DoNothingHook;
    CurrentChipset.setReadWrite = DoNothingHook;
  } else {
    ReadWindowBottom = VgaWindowAddress + WindowOffsets.readBottom;
    ReadWindowTop = VgaWindowAddress + WindowOffsets.readTop;
    WriteWindowBottom = VgaWindowAddress + WindowOffsets.writeBottom;
    WriteWindowTop = VgaWindowAddress + WindowOffsets.writeTop;
  }
}

// The close procedure the depth set-up installed, called by the driver's.
ScreenTeardownProc DepthTeardown[MaxScreens] = {};

const DepthSetup *SetupForDepth(int bitsPerPixel) {
  for (const DepthSetup &d : DepthSetups)
    if (d.bitsPerPixel == bitsPerPixel) return &d;
  return nullptr;
}

int PrepareDepth(ScreenRecord *screen) {
  const ScreenDriver &d = SvgaScreenDriver;
  const DepthSetup *setup = SetupForDepth(SvgaBitsPerPixel);
  if (!setup) return 0;
  int dpi = MonitorResolution != 0 ? MonitorResolution : DefaultDotsPerInch;
  return setup->setup(screen, *setup->pixels, d.virtualX, d.virtualY, dpi, dpi, d.displayWidth);
}

void InstallScreenProcedures(int index, ScreenRecord *screen) {
  DepthTeardown[index] = screen->ScreenTeardown;
  screen->ScreenTeardown = svgaScreenTeardown;
  screen->BlankScreen = svgaBlankScreen;
  if (SvgaBitsPerPixel > 8) return;
  screen->InstallColormap = svgaInstallColormap;
  screen->UninstallColormap = svgaUninstallColormap;
  screen->ListInstalledColormaps = svgaListInstalledColormaps;
  screen->StoreColors = svgaStoreColors;
}

// Every bank of video memory takes the black pixel at 8 bits per pixel;
// deeper screens start all zero.
void ClearVideoMemory(ScreenRecord *screen) {
  size_t bytes = size_t(SvgaScreenDriver.videoRam) * 1024;
  if (SvgaBitsPerPixel > 8) {
    std::memset(LinearFrameBuffer, 0, bytes);
    return;
  }
  for (size_t offset = 0; offset < bytes; offset += SegmentSize) {
    uint8_t *window = vgaBankSetWrite(BankedScreenBase + offset);
    std::memset(window, static_cast<int>(screen->blackPixel & 0xFF), SegmentSize);
  }
}

}  // namespace

void svgaRestoreBlanked(VgaRegisterState *state) {
  vgaScreenBlank(1);
  CurrentChipset.restoreState(state);
  vgaBankForgetWindow();  // the mode set and the restore may have moved it
  vgaScreenBlank(0);
}

int svgaBringUpScreen(int index, ScreenRecord *screen, int, char **) {
  ScreenDriver &d = SvgaScreenDriver;
  bool first = GenerationNumber == 1;
  if (first) MapVideoMemory(index);
  if (!CurrentChipset.init(d.modes)) FatalServerError("%s: hardware initialisation failed\n", d.screenName);
  if (!SavedVideoState) SavedVideoState = static_cast<VgaRegisterState *>(CurrentChipset.saveState(nullptr));
  svgaRestoreBlanked(NewVideoState);
  svgaBlankScreen(nullptr, 0);
  CurrentChipset.adjust(d.frameX0, d.frameY0);
  if (!PrepareDepth(screen)) return 0;
  InstallScreenProcedures(index, screen);
  if (!miCursorDrawInit(screen, &PointerScreenProcs)) return 0;
  if (!cfbMakeDefaultColormap(screen)) return 0;
  if (first) ClearVideoMemory(screen);
  svgaBlankScreen(nullptr, 1);
  SvgaScreenRecord = screen;
  return 1;
}

bool svgaScreenTeardown(int index, ScreenRecord *screen) {
  if (ScreensActive) svgaEnterLeaveVT(0, index);
  svgaForgetInstalledColormap(screen);
  // The depth's own teardown frees its visuals, depths and screen pixmap.
  ScreenTeardownProc depthTeardown = DepthTeardown[index];
  DepthTeardown[index] = nullptr;
  return depthTeardown ? depthTeardown(index, screen) : true;
}

int svgaSwitchMode(ModeLine *mode) {
  if (!CurrentChipset.init(mode)) {
    PrintError("Mode switch failed because of hardware initialisation error\n");
    return 0;
  }
  svgaRestoreBlanked(NewVideoState);
  return 1;
}

void svgaAdjustFrame(int x, int y) { CurrentChipset.adjust(x, y); }
