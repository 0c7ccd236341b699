// The SVGA screen probe.  Every start-up message begins with a marker:
// "(**)" for a value from the configuration or the command line, "(--)"
// for a probed or default one.  A refusal after a chipset was taken gives
// the display back through the chipset's enterLeave(0).
#include "svga_probe.h"

#include <cstring>

#include "bank.h"
#include "chipset_driver.h"
#include "device_options.h"
#include "diagnostics.h"
#include "display_flags.h"
#include "mode_clocks.h"
#include "mode_validation.h"
#include "options.h"
#include "screen.h"
#include "screen_driver.h"
#include "vga256.h"
#include "vga_state.h"
#include "vga256.h"

// Settles the SVGA screen at start-up: pixel size first, then chipset, clocks, options, modes,
// virtual size and speed-ups. svgaProbeHardware runs the helpers in that order and returns 1, or 0
// after a refusal. Results land in SvgaScreenDriver and in globals such as CurrentChipset and the
// bank window values. A driver's probe can fill in its own record, so the capabilities in it are
// read only afterwards. svgaValidMode depends on the procedures copied during the probe, while
// svgaPrintIdent just walks the driver list.
int32_t SvgaBitsPerPixel = 8;
OptionSet ChipsetValidOptions;
int32_t SpeedUpFlags = 0;
int32_t UseLinearFrameBuffer = 0;
uint32_t LinearPhysicalBase = 0;
uint32_t LinearFrameBufferSize = 0;

namespace {

constexpr int OptionClgd6225Lcd = 12;
constexpr int OptionPowerSaver = 93;

const char *const VisualClassNames[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor",
                                        "DirectColor"};

const char *Marker(const ScreenDriver &d, int flag) { return OptionSetHas(d.givenFlags, flag) ? "(**)" : "(--)"; }

// Goes through CurrentChipset, so it can be used only after TakeChipset has filled in enterLeave.
int Refuse() {
  CurrentChipset.enterLeave(0);
  return 0;
}

// Above 8 bits per pixel the depth, weight, colours and visual follow the
// pixel size.
bool SettleDirectColour(ScreenDriver &d) {
  int bpp = SvgaBitsPerPixel;
  if (bpp != 16 && bpp != 32) {
    PrintError("\n%s %s: Unsupported bpp for SVGA server (%d)\n", "(**)", d.screenName, bpp);
    return false;
  }
  d.depth = bpp;
  if (bpp == 32) RequestedWeight[0] = RequestedWeight[1] = RequestedWeight[2] = 8;
  std::memcpy(d.weight, RequestedWeight, sizeof d.weight);
  d.bitsPerPixel = bpp;
  d.blackColour[0] = d.blackColour[1] = d.blackColour[2] = 0;
  const uint16_t white5[3] = {0x1F, 0x1F, 0x1F}, white6[3] = {0x1F, 0x3F, 0x1F}, white8[3] = {0xFF, 0xFF, 0xFF};
  // The green weight alone picks the white level: 6 gives 1F, 3F, 1F for a 5-6-5 pixel. Weights
  // other than 5, 6 and 8 leave whiteColour as it was.
  const uint16_t *white = d.weight[1] == 5 ? white5 : d.weight[1] == 6 ? white6 : d.weight[1] == 8 ? white8 : nullptr;
  if (white) std::memcpy(d.whiteColour, white, sizeof d.whiteColour);
  // Negative means not chosen. The screen's visual is filled in first because DefaultVisualClass
  // falls back on it; a result other than TrueColor is refused.
  if (d.defaultVisual < 0) d.defaultVisual = VisualTrueColor;
  if (DefaultVisualClass < 0) DefaultVisualClass = d.defaultVisual;
  if (DefaultVisualClass != VisualTrueColor) {
    const char *name = DefaultVisualClass >= 0 && DefaultVisualClass <= 5 ? VisualClassNames[DefaultVisualClass] : "?";
    PrintError("Invalid default visual type: %d (%s)\n", DefaultVisualClass, name);
    return false;
  }
  return true;
}

const ChipsetDriver *ChooseChipset() {
  for (ChipsetDriver *const *c = ChipsetDriverList; *c; c++) {
    // The candidate's reset routine is in place before its probe runs, so a reset made through
    // CurrentChipset while probing is the right one. It stays after a success, which is why
    // TakeChipset does not copy it.
    CurrentChipset.sequencerReset = (*c)->sequencerReset;
    if ((*c)->probe()) return *c;
  }
  CurrentChipset.sequencerReset = vgaSequencerReset;
  return nullptr;
}

void PrintClockLines(const ScreenDriver &d, const char *marker, const char *lineStart) {
  for (int i = 0; i < d.clockCount; i++) {
    if (i % 8 == 0) PrintError(lineStart, marker, d.screenName);
    PrintError(" %6.2f", d.clocks[i] / 1000.0);
  }
  PrintError("\n");
}

void PrintProbed(const ScreenDriver &d) {
  if (VerbosityLevel == 0) return;
  PrintError("%s %s: chipset:  %s\n", Marker(d, GivenChipset), d.screenName, d.chipset);
  PrintError("%s %s: videoram: %dk", Marker(d, GivenVideoRam), d.screenName, d.videoRam);
  PrintClockLines(d, Marker(d, GivenClocks), "\n%s %s: clocks:");
}

void DivideClocks(ScreenDriver &d, int divisor) {
  if (divisor <= 1) return;
  // Done even when VerbosityLevel is 0, since ValidateModes later hands d to the clock check. A
  // clock of 80000 with divisor 2 becomes 40000 and prints as 40.00.
  for (int i = 0; i < d.clockCount; i++) d.clocks[i] /= divisor;
  d.maxClock /= divisor;
  if (VerbosityLevel == 0) return;
  PrintError("%s %s: Effective pixel clocks available:\n", "(--)", d.screenName);
  for (int i = 0; i < d.clockCount; i++) {
    if (i % 8 == 0) PrintError(i == 0 ? "%s %s: pixel clocks:" : "\n%s %s: pixel clocks:", "(--)", d.screenName);
    PrintError(" %6.2f", d.clocks[i] / 1000.0);
  }
  PrintError("\n");
}

// Must run before Refuse, fbInit or svgaValidMode, which all call through CurrentChipset.
void TakeChipset(const ChipsetDriver &c) {
  CurrentChipset.enterLeave = c.enterLeave;
  CurrentChipset.init = c.init;
  CurrentChipset.validMode = c.validMode;
  CurrentChipset.saveState = c.saveState;
  CurrentChipset.restoreState = c.restoreState;
  CurrentChipset.adjust = c.adjust;
  CurrentChipset.fbInit = c.fbInit;
  CurrentChipset.setRead = c.setRead;
  CurrentChipset.setWrite = c.setWrite;
  CurrentChipset.setReadWrite = c.setReadWrite;
  MapSize = static_cast<size_t>(c.mapSize);
  SegmentSize = static_cast<size_t>(c.segmentSize);
  BankShift = c.segmentShift;
  BankMask = static_cast<size_t>(c.segmentMask);
  WindowOffsets = {c.readBottom, c.readTop, c.writeBottom, c.writeTop};
  TwoBankWindows = c.useTwoWindows;
  InterlaceKind = c.interlaceType;
}

void TakeOptions(ScreenDriver &d, const ChipsetDriver &c) {
  // Starts from the driver's own set and adds three options accepted for every chipset, before
  // PrintDeviceOptions is given the result.
  ChipsetValidOptions = c.validOptions;
  OptionSetAdd(ChipsetValidOptions, OptionPowerSaver);
  OptionSetAdd(ChipsetValidOptions, OptionClgd6225Lcd);
  OptionSetAdd(ChipsetValidOptions, OptionLinear);
  PrintDeviceOptions(ChipsetValidOptions, &d);
  if (OptionSetHas(d.options, OptionPowerSaver)) PowerSaverEnabled = 1;
  if (OptionSetHas(d.options, OptionClgd6225Lcd)) LcdDacWorkaround = 1;
}

// The two may be different modes: 1280x400 and 640x480 together need a virtual screen of at least
// 1280x480.
struct ModeExtremes {
  ModeLine *widest = nullptr, *tallest = nullptr;
};

// The widest and the tallest mode of a ring, the first of equals.
ModeExtremes ExtremesOf(ModeLine *ring) {
  ModeExtremes e;
  ModeLine *m = ring;
  do {
    if (!e.widest || m->hDisplay > e.widest->hDisplay) e.widest = m;
    if (!e.tallest || m->vDisplay > e.tallest->vDisplay) e.tallest = m;
    m = m->next;
  } while (m != ring);
  return e;
}

// Keeps the configured modes that the monitor, the clocks, video memory and
// the configured virtual size allow, walking the ring once.
void ValidateModes(ScreenDriver &d, long pixels, int32_t configuredX, int32_t configuredY) {
  ModeLine *firstKept = nullptr;
  ModeLine *mode = d.modes;
  do {
    // Fetched before the checks, because a rejected mode's link cannot be relied on after its
    // deletion.
    ModeLine *next = mode->next;
    if (!ValidateModeClocks(mode, &d)) {
      DeleteModeFromList(&d, mode);
    } else if (long(mode->hDisplay) * mode->vDisplay > pixels) {
      PrintError("%s %s: Insufficient video memory for all resolutions\n", "(--)", d.screenName);
      DeleteModeFromList(&d, mode);
    } else if ((configuredX > 0 && mode->hDisplay > configuredX) || (configuredY > 0 && mode->vDisplay > configuredY)) {
      PrintError("%s %s: Resolution %dx%d too large for virtual %dx%d\n", "(--)", d.screenName, mode->hDisplay,
                 mode->vDisplay, configuredX, configuredY);
      DeleteModeFromList(&d, mode);
    } else if (!firstKept) {
      // Marks where the walk ends, since the modes ahead of it were deleted. With A rejected and B
      // and C kept, the loop visits A, B, C and stops on reaching B again.
      firstKept = mode;
    }
    mode = next;
  } while (mode != firstKept);
}

// The driver's own modes take the place of the configured ones.
void ListBuiltinModes(ScreenDriver &d, ModeLine *ring) {
  // If the driver's ring is already installed, freeing it would destroy the modes about to be
  // listed.
  if (d.modes != ring) FreeModeRing(d.modes);
  d.modes = ring;
  PrintError("%s %s: Using builtin driver modes\n", "(--)", d.screenName);
  ModeLine *m = ring;
  do {
    PrintError("%s %s: Builtin Mode: %s\n", "(--)", d.screenName, m->name);
    m = m->next;
  } while (m != ring);
}

// Settles the virtual size; false (after the message) when it cannot be had.
bool SettleVirtualSize(ScreenDriver &d, const ChipsetDriver &c, const ModeExtremes &e, long pixels,
                       int32_t configuredX, int32_t configuredY) {
  d.virtualX = configuredX > e.widest->hDisplay ? configuredX : e.widest->hDisplay;
  d.virtualY = configuredY > e.tallest->vDisplay ? configuredY : e.tallest->vDisplay;
  int rounding = c.virtualRounding > 0 ? c.virtualRounding : 1;
  // Rounding down cannot add to the memory needed: 1030 with a rounding of 8 becomes 1024. It can
  // undercut the widest mode, as when 850 becomes 848, and that is refused.
  if (d.virtualX % rounding != 0) {
    d.virtualX -= d.virtualX % rounding;
    PrintError("%s %s: Virtual width rounded down to a multiple of %d (%d)\n", "(--)", d.screenName, rounding,
               d.virtualX);
    if (d.virtualX < e.widest->hDisplay) {
      PrintError("%s: Rounded down virtual width (%d) is too small for mode %s", d.screenName, d.virtualX,
                 e.widest->name);
      return false;
    }
  }
  if (long(d.virtualX) * d.virtualY > pixels) {
    // At least one is true here: if both sides came from the configuration, svgaProbeHardware
    // would already have refused their product. The message can therefore name a mode in either
    // branch.
    bool wide = d.virtualX == e.widest->hDisplay, tall = d.virtualY == e.tallest->vDisplay;
    if (wide && tall)
      PrintError("%s: Too little memory to accomodate modes %s and %s\n", d.screenName, e.widest->name,
                 e.tallest->name);
    else
      PrintError("%s: Too little memory to accomodate virtual size and mode %s\n", d.screenName,
                 wide ? e.widest->name : e.tallest->name);
    return false;
  }
  // Growth or rounding makes the size a probed one, so the flag has to go before Marker is asked
  // below.
  if (d.virtualX != configuredX || d.virtualY != configuredY) OptionSetRemove(d.givenFlags, GivenVirtual);
  d.displayWidth = d.virtualX;
  if (VerbosityLevel != 0)
    PrintError("%s %s: Virtual resolution set to %dx%d\n", Marker(d, GivenVirtual), d.screenName, d.virtualX,
               d.virtualY);
  return true;
}

// The 8-bit speed-ups: the generic ones need a virtual width of 1024.
void SelectSpeedUps(ScreenDriver &d) {
  // At a width other than 1024 only the low four bits survive: 0x3F becomes 0x0F, and the 0x30
  // bits taken for SpeedUpFlags below are then 0.
  if ((d.speedUp & ~0xF) && d.virtualX != 1024) {
    PrintError("%s %s: SpeedUp code selection modified because virtualX != 1024\n", "(--)", d.screenName);
    d.speedUp &= 0xF;
    OptionSetRemove(d.givenFlags, GivenSpeedUp);
  }
  if (SvgaBitsPerPixel != 8) return;
  SpeedUpFlags = d.speedUp & 0x30;
  if (SpeedUpFlags != 0 && VerbosityLevel != 0)
    PrintError("%s %s: Generic SpeedUps selected (Flags=0x%x)\n", Marker(d, GivenSpeedUp), d.screenName,
               SpeedUpFlags);
  vga256InstallSpeedUps(SpeedUpFlags);
}

}  // namespace

int svgaProbeHardware() {
  ScreenDriver &d = SvgaScreenDriver;
  // A negative request means none was given. In the same way, a single zero weight replaces all
  // three, so the two sources are never mixed.
  if (RequestedBitsPerPixel < 0) RequestedBitsPerPixel = d.depth;
  if (!RequestedWeight[0] || !RequestedWeight[1] || !RequestedWeight[2])
    std::memcpy(RequestedWeight, d.weight, sizeof d.weight);
  SvgaBitsPerPixel = RequestedBitsPerPixel;
  if (SvgaBitsPerPixel != 8 && !SettleDirectColour(d)) return 0;

  const ChipsetDriver *chosen = ChooseChipset();
  if (!chosen) {
    if (d.chipset) PrintError("%s: '%s' is an invalid chipset", d.screenName, d.chipset);
    return 0;
  }
  const ChipsetDriver &c = *chosen;
  NoChipsetDetected = 0;
  // Memory counted in pixels, so width times height compares directly: 1024 KiB gives 1048576
  // pixels at 8 bits and 524288 at 16. The probe comes first because it may set videoRam.
  long pixels = long(d.videoRam) * 1024 / (SvgaBitsPerPixel / 8);
  PrintProbed(d);
  DivideClocks(d, c.clockDivisor);
  if ((SvgaBitsPerPixel == 16 && !c.supports16bpp) || (SvgaBitsPerPixel == 32 && !c.supports32bpp)) {
    PrintError("\n%s %s: %dbpp not supported for this chipset\n", "(**)", d.screenName, SvgaBitsPerPixel);
    // Calls the driver directly, because CurrentChipset.enterLeave is not filled in until
    // TakeChipset runs.
    c.enterLeave(0);
    return 0;
  }
  TakeChipset(c);
  TakeOptions(d, c);

  // Saved because SettleVirtualSize overwrites both fields yet still compares against the
  // configured values.
  int32_t configuredX = d.virtualX, configuredY = d.virtualY;
  // With a width but no height the product is 0 and passes; SettleVirtualSize tests the final size
  // again.
  if (configuredX > 0 && long(configuredX) * configuredY > pixels) {
    PrintError("%s: Too little memory for virtual resolution %d %d\n", d.screenName, configuredX, configuredY);
    return Refuse();
  }
  // Builtin modes bypass ValidateModes, but the memory test in SettleVirtualSize still covers
  // them.
  if (c.builtinModes) {
    ListBuiltinModes(d, c.builtinModes);
  } else {
    if (!d.modes) {
      PrintError("No modes supplied in CORVANE.CFG\n");
      return Refuse();
    }
    ValidateModes(d, pixels, configuredX, configuredY);
  }
  if (!SettleVirtualSize(d, c, ExtremesOf(d.modes), pixels, configuredX, configuredY)) return Refuse();
  SelectSpeedUps(d);

  CurrentChipset.fbInit();
  // Read after fbInit, so linear values that the hook writes are picked up too.
  UseLinearFrameBuffer = c.useLinear;
  LinearPhysicalBase = c.linearBase;
  LinearFrameBufferSize = c.linearSize;
  if (SvgaBitsPerPixel > 8 && !UseLinearFrameBuffer) {
    PrintError("%s: Linear addressing is required for %dbpp\n", d.screenName, SvgaBitsPerPixel);
    return Refuse();
  }
  return 1;
}

int svgaValidMode(ModeLine *mode) { return CurrentChipset.validMode(mode) ? 1 : 0; }

void svgaEnterLeaveVT(int, int) {}

void svgaPrintIdent() {
  const ScreenDriver &d = SvgaScreenDriver;
  PrintError("  %s: server for 8-bit colour SVGA (Patchlevel %s):\n      ", d.screenName, d.patchLevel);
  int column = 0;
  bool first = true;
  for (ChipsetDriver *const *c = ChipsetDriverList; *c; c++)
    for (int n = 0; const char *name = (*c)->ident(n); n++) {
      int length = static_cast<int>(std::strlen(name));
      if (!first) {
        PrintError(",");
        // At column 60 a name of 8 characters gives 69 and stays on the line; one of 9 gives 70
        // and starts a new one.
        if (column + length + 1 > 69) {
          PrintError("\n      ");
          column = 0;
        } else {
          PrintError(" ");
          column++;
        }
      }
      PrintError("%s", name);
      column += length;
      first = false;
    }
  PrintError("\n");
}
