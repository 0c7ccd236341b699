// The "generic" chipset driver: any VGA, tested through the attribute
// controller, with the builtin 320x200 mode and no bank switching.
#include "generic_chipset.h"

#include <cstring>

#include "chipset_driver.h"
#include "core_utilities.h"
#include "dos_glue.h"
#include "platform/dos/dpmi.h"
#include "screen_driver.h"
#include "vga_state.h"

// Drives a plain VGA through the procedure table at the end. The probe claims the card and settles
// memory size and clocks, init prepares a register image in NewVideoState, and save and restore
// pass register states to the shared VGA code. CRTC access depends on VgaIOBase, which
// genericEnterLeave sets, so entering has to come before init's image is restored or the frame is
// adjusted.
const uint8_t GenericMode13Crtc[24] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3};

namespace {

const uint16_t VgaPorts[20] = {0x3B4, 0x3B5, 0x3BA, 0x3C0, 0x3C1, 0x3C2, 0x3C4, 0x3C5, 0x3C6, 0x3C7,
                               0x3C8, 0x3C9, 0x3CA, 0x3CB, 0x3CC, 0x3CE, 0x3CF, 0x3D4, 0x3D5, 0x3DA};

char BuiltinModeName[] = "320x200";
// The first two fields point back at the record itself, making a closed ring of one mode.
ModeLine BuiltinMode = {
    &BuiltinMode, &BuiltinMode, BuiltinModeName, 0, 320, 344, 376, 400, 200, 204, 206, 225, 0,
    320, 344, 376, 400, 200, 204, 206, 225, 0, 0, 0, nullptr,
};

uint16_t CrtcPort() { return static_cast<uint16_t>(VgaIOBase + 4); }

uint8_t ReadCrtc(uint8_t index) {
  outportb(CrtcPort(), index);
  return inportb(static_cast<uint16_t>(CrtcPort() + 1));
}

// One 16-bit write reaches both ports: the low byte is the index, the high byte the data, so index
// 0x11 with value 0x0E goes out as 0x0E11.
void WriteCrtc(uint8_t index, uint8_t value) { outportw(CrtcPort(), static_cast<uint16_t>(index | (value << 8))); }

// A VGA's attribute controller reads back what was written to the
// palette-source register.
bool AttributeControllerAnswers() {
  // Reading the status port makes the attribute controller take the next write as an index; after
  // that, writes alternate between index and data.
  inportb(VgaInputStatusPort());
  outportb(VgaAttributePort, 0x34);
  uint8_t first = inportb(VgaAttributeReadPort);
  outportb(VgaAttributePort, first ^ 0x0F);
  outportb(VgaAttributePort, 0x34);
  uint8_t second = inportb(VgaAttributeReadPort);
  // Puts the original value back, since register 0x14 is still selected.
  outportb(VgaAttributePort, first);
  return second == (first ^ 0x0F);
}

}  // namespace

int genericProbe() {
  ScreenDriver &d = SvgaScreenDriver;
  ClearIoPortList(d.driverIndex);
  AddIoPorts(d.driverIndex, 20, VgaPorts);
  // A configured name replaces the hardware test; success on either path leaves the card entered.
  if (d.chipset) {
    if (CompareNoCase(d.chipset, "generic") != 0) return 0;
    genericEnterLeave(1);
  } else {
    genericEnterLeave(1);
    if (!AttributeControllerAnswers()) {
      genericEnterLeave(0);
      return 0;
    }
  }
  // Without bank switching only the one 64 KB window is reachable: a larger
  // configured size would let the virtual screen and the first clear of
  // video memory wrap onto the window's start again and again.
  if (d.videoRam == 0 || d.videoRam > 64) d.videoRam = 64;
  // Configured clocks are kept; the default 25180 lies just under the 25200 limit.
  if (d.clockCount == 0) {
    d.clockCount = 1;
    d.clocks[0] = 25180;
  }
  d.maxClock = 25200;
  NameAcceptedChipset("generic");
  return 1;
}

const char *genericIdent(int n) { return n == 0 ? "generic" : nullptr; }

void genericEnterLeave(int enter) {
  if (enter) {
    EnablePortAccess(SvgaScreenDriver.driverIndex);
    VgaIOBase = (inportb(VgaMiscReadPort) & 1) ? 0x3D0 : 0x3B0;
    // Clearing bit 7 of register 0x11 unlocks CRTC registers 0 to 7; this needs the base chosen
    // just above.
    WriteCrtc(0x11, ReadCrtc(0x11) & 0x7F);
  } else {
    // Locks them again while the ports are still accessible.
    WriteCrtc(0x11, ReadCrtc(0x11) | 0x80);
    DisablePortAccess(SvgaScreenDriver.driverIndex);
  }
}

int genericInit(ModeLine *mode) {
  if (!vgaInitRegisters(mode, VgaRegisterStateSize)) return 0;
  // Must follow vgaInitRegisters, so that the fixed table replaces the CRTC values for whatever
  // mode was passed.
  std::memcpy(NewVideoState->crtc, GenericMode13Crtc, sizeof GenericMode13Crtc);
  // Keeps bit 0, which selects the CRTC port base: 0xE3 becomes 0x63.
  NewVideoState->misc = static_cast<uint8_t>((NewVideoState->misc & 1) | 0x62);
  return 1;
}

int genericValidMode(ModeLine *) { return 1; }

void *genericSave(void *state) {
  // The bring-up passes null on the first save and keeps the returned pointer.
  return vgaSaveRegisters(static_cast<VgaRegisterState *>(state), VgaRegisterStateSize);
}

void genericRestore(void *state) { vgaRestoreRegisters(static_cast<VgaRegisterState *>(state)); }

void genericAdjust(int x, int y) {
  int start = y * SvgaScreenDriver.displayWidth + x;
  WriteCrtc(0x0C, static_cast<uint8_t>(start >> 8));
  WriteCrtc(0x0D, static_cast<uint8_t>(start));
}

// Map and segment both span 64 KB and the probe caps memory to match, so bank 0 suffices and the
// bank hooks can do nothing.
ChipsetDriver GenericChipset = {
    .probe = genericProbe,
    .ident = genericIdent,
    .enterLeave = genericEnterLeave,
    .init = genericInit,
    .validMode = genericValidMode,
    .saveState = genericSave,
    .restoreState = genericRestore,
    .adjust = genericAdjust,
    .sequencerReset = vgaSequencerReset,
    .spareProc = DoNothingHook,
    .fbInit = DoNothingHook,
    .setRead = DoNothingHook,
    .setWrite = DoNothingHook,
    .setReadWrite = DoNothingHook,
    .mapSize = 0x10000,
    .segmentSize = 0x10000,
    .segmentShift = 16,
    .segmentMask = 0xFFFF,
    .readBottom = 0,
    .readTop = 0x10000,
    .writeBottom = 0,
    .writeTop = 0x10000,
    .useTwoWindows = 1,  // separate read and write banks
    .interlaceType = 0,  // no interlace adjustment
    .validOptions = {},  // no chipset options
    .virtualRounding = 8,
    .useLinear = 0,
    .linearBase = 0,
    .linearSize = 0,
    .supports16bpp = 0,
    .supports32bpp = 0,
    .builtinModes = &BuiltinMode,
    .clockDivisor = 1,
};
