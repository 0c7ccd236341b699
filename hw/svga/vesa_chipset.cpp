// The "VESA" chipset driver.  Modes come from the VBE mode list and are set
// through the VBE BIOS; one VBE window serves reading and writing, so the
// three bank selectors are one routine.
#include "vesa_chipset.h"

#include <cstdio>

#include "bank.h"
#include "chipset_driver.h"
#include "core_utilities.h"
#include "device_options.h"
#include "diagnostics.h"
#include "dos_glue.h"
#include "platform/dos/runtime.h"
#include "screen_driver.h"
#include "vbe.h"
#include "vga_state.h"

namespace {

// The linear frame buffer is taken only when asked for; otherwise every
// mode is set banked.
void ChooseFrameBuffer(ScreenDriver &d) {
  if (vbeLinearAvailable && OptionSetHas(d.options, OptionLinear)) {
    if (d.memBase == 0) d.memBase = static_cast<int32_t>(vbeLinearBase);
    VesaChipset.linearBase = vbeLinearBase;
    VesaChipset.linearSize = static_cast<uint32_t>(d.videoRam) * 1024;
    VesaChipset.useLinear = 1;
    VesaChipset.supports16bpp = vbeHas16BitModes;
    VesaChipset.supports32bpp = vbeHasDeepModes;
    if (VerbosityLevel != 0)
      PrintError("%s %s: %s: Using linear framebuffer at 0x%08x (%dMb)\n", "(--)", d.screenName, d.chipset,
                 vbeLinearBase, int(vbeLinearBase >> 20));
    return;
  }
  for (int i = 0; i < vbeModeCount; i++) vbeModeTable[i].number &= ~VbeLinearModeBit;
  vbeLinearAvailable = 0;
  vbeLinearBase = 0;
}

}  // namespace

int vesaProbe() {
  ScreenDriver &d = SvgaScreenDriver;
  if (d.chipset && CompareNoCase(d.chipset, "VESA") != 0) return 0;
  vesaEnterLeave(1);
  if (!vbeBuildModeList()) {
    vesaEnterLeave(0);
    return 0;
  }
  int32_t cardKiB = int32_t(vbeControllerInfo.TotalMemory64KiB()) * 64;
  if (d.videoRam == 0) d.videoRam = cardKiB;
  // A configured size beyond what the card reports would let the first
  // clear of video memory and the linear mapping run past the card.
  if (cardKiB > 0 && d.videoRam > cardKiB) d.videoRam = cardKiB;
  NameAcceptedChipset("VESA");
  ChooseFrameBuffer(d);
  return 1;
}

const char *vesaIdent(int n) { return n == 0 ? "VESA" : nullptr; }

void vesaEnterLeave(int) {}

int vesaInit(ModeLine *mode) {
  ScreenDriver &d = SvgaScreenDriver;
  if (vbeDriverLoadResult == -1) {
    std::fputs("UniVBE driver file not found!\n", stderr);
    DosExit(1);
  }
  if (!vgaInitRegisters(mode, VgaRegisterStateSize)) return 0;
  if (!vbeSetMode(mode->hDisplay, mode->vDisplay, d.depth, VbeKeepMemoryBit)) return 0;
  uint16_t bytes, pixels, lines;
  if (!vbeSetScanLineLength(d.virtualX, &bytes, &pixels, &lines)) {
    PrintError("%s: PixelsPerLine initialisation failed\n", d.screenName);
    return 0;
  }
  if (pixels != d.virtualX || d.virtualY > lines) {
    PrintError("%s: Virtual screen too big\n", d.screenName);
    return 0;
  }
  return 1;
}

int vesaValidMode(ModeLine *mode) {
  return vbeFindMode(mode->hDisplay, mode->vDisplay, SvgaScreenDriver.depth);
}

void *vesaSave(void *state) {
  return vgaSaveRegisters(static_cast<VgaRegisterState *>(state), VgaRegisterStateSize);
}

void vesaRestore(void *state) { vgaRestoreRegisters(static_cast<VgaRegisterState *>(state)); }

void vesaAdjust(int x, int y) { vbeSetDisplayStart(x, y, 0); }

// The VBE card resets its sequencer as any VGA does.
void vesaSequencerReset(int run) { vgaSequencerReset(run); }

void vesaSetBank(int bank) {
  uint16_t b = static_cast<uint16_t>(bank & 0xFF);
  vbeBankRoutine(static_cast<uint16_t>((b << 8) | b));
}

ChipsetDriver VesaChipset = {
    .probe = vesaProbe,
    .ident = vesaIdent,
    .enterLeave = vesaEnterLeave,
    .init = vesaInit,
    .validMode = vesaValidMode,
    .saveState = vesaSave,
    .restoreState = vesaRestore,
    .adjust = vesaAdjust,
    .sequencerReset = vesaSequencerReset,
    .spareProc = DoNothingHook,
    .fbInit = DoNothingHook,
    .setRead = vesaSetBank,
    .setWrite = vesaSetBank,
    .setReadWrite = vesaSetBank,
    .mapSize = 0x10000,
    .segmentSize = 0x10000,
    .segmentShift = 16,
    .segmentMask = 0xFFFF,
    .readBottom = 0,
    .readTop = 0x10000,
    .writeBottom = 0,
    .writeTop = 0x10000,
    .useTwoWindows = 0,  // one window for reading and writing
    .interlaceType = 0,  // no interlace adjustment
    .validOptions = {},  // no chipset options
    .virtualRounding = 8,
    .useLinear = 0,
    .linearBase = 0,
    .linearSize = 0,
    .supports16bpp = 0,
    .supports32bpp = 0,
    .builtinModes = nullptr,
    .clockDivisor = 1,
};
