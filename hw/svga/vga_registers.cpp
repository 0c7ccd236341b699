// The driver's image of the standard VGA registers: computed for a mode,
// saved at start-up and loaded into the hardware.  The video mode itself is
// set by the VBE BIOS, so a load writes only the DAC and the video enable;
// the other bytes of the image record the mode's standard VGA timings.
#include <cstring>

#include "allocator.h"
#include "chipset_driver.h"
#include "config_records.h"
#include "platform/dos/dpmi.h"
#include "screen_driver.h"
#include "vga_state.h"

// Builds a register image from a mode line, samples a little of the live hardware state, and loads
// the DAC. vgaInitRegisters allocates the shared image on its first successful pass and refills
// the same block afterwards, while vgaSaveRegisters and vgaRestoreRegisters work on whatever state
// the caller passes. Saving also sets VgaIOBase, from which other code derives the CRTC port.
VgaRegisterState *NewVideoState = nullptr;
int VgaIOBase = 0x3D0;
int PowerSaverEnabled = 0;
// When nonzero, a restore lowers DAC components of 0x3F to 0x3E.
int LcdDacWorkaround = 0;

namespace {

// The sign of size is dropped and the result raised to VgaRegisterStateSize, so the standard
// fields fit even when size is 0. Returns null when the allocation fails.
VgaRegisterState *AllocateState(int size) {
  long bytes = size < 0 ? -long(size) : size;
  if (bytes < VgaRegisterStateSize) bytes = VgaRegisterStateSize;
  return static_cast<VgaRegisterState *>(ServerAllocZeroed(bytes));
}

// Sync polarity follows the flags only if both directions are specified; otherwise the line count
// decides. A double-scanned 240-line mode counts as 480 lines and gives 0xE3, both syncs negative.
// Only the low two clock bits fit, so index 5 is stored as 1.
uint8_t MiscOutput(const ModeLine &mode, int clockIndex) {
  int flags = mode.flags;
  uint8_t misc;
  if ((flags & (ModePositiveHSync | ModeNegativeHSync)) && (flags & (ModePositiveVSync | ModeNegativeVSync))) {
    misc = 0x23;
    if (flags & ModeNegativeHSync) misc |= 0x40;
    if (flags & ModeNegativeVSync) misc |= 0x80;
  } else {
    int lines = mode.vDisplay * ((flags & ModeDoubleScan) ? 2 : 1);
    misc = lines < 400 ? 0xA3 : lines < 480 ? 0x63 : lines < 768 ? 0xE3 : 0x23;
  }
  return static_cast<uint8_t>(misc | ((clockIndex & 3) << 2));
}

// Changes the caller's mode, and crtcVAdjusted keeps a second call from halving it again. Must run
// before ComputeCrtc, which reads these fields.
void HalveInterlacedTimings(ModeLine &mode) {
  if (!(mode.flags & ModeInterlace) || mode.crtcVAdjusted || InterlaceKind != 1) return;
  mode.crtcVDisplay >>= 1;
  mode.crtcVSyncStart >>= 1;
  mode.crtcVSyncEnd >>= 1;
  mode.crtcVTotal >>= 1;
  mode.crtcVAdjusted = 1;
}

int Bit(int value, int bit) { return (value >> bit) & 1; }

void ComputeCrtc(const ModeLine &m, uint8_t *crtc) {
  const int vt = m.crtcVTotal - 2, vd = m.crtcVDisplay - 1, vss = m.crtcVSyncStart;
  const int hse = m.crtcHSyncEnd >> 3;
  crtc[0x00] = static_cast<uint8_t>((m.crtcHTotal >> 3) - 5);
  crtc[0x01] = static_cast<uint8_t>((m.crtcHDisplay >> 3) - 1);
  crtc[0x02] = static_cast<uint8_t>((m.crtcHSyncStart >> 3) - 1);
  crtc[0x03] = static_cast<uint8_t>((hse & 0x1F) | 0x80);
  crtc[0x04] = static_cast<uint8_t>(m.crtcHSyncStart >> 3);
  crtc[0x05] = static_cast<uint8_t>(((hse & 0x20) << 2) | (hse & 0x1F));
  crtc[0x06] = static_cast<uint8_t>(vt);
  // Gathers bits 8 and 9 of the vertical values, whose low bytes have their own registers. With
  // total 525, display 480 and sync start 490, vt = 523, vd = 479 and vss = 490 give 0x3E.
  crtc[0x07] = static_cast<uint8_t>(Bit(vt, 8) | Bit(vd, 8) << 1 | Bit(vss, 8) << 2 | Bit(vss, 8) << 3 | 0x10 |
                                    Bit(vt, 9) << 5 | Bit(vd, 9) << 6 | Bit(vss, 9) << 7);
  crtc[0x08] = 0;
  crtc[0x09] = static_cast<uint8_t>(0x40 | Bit(vss, 9) << 5 | ((m.flags & ModeDoubleScan) ? 0x80 : 0));
  for (int r = 0x0A; r <= 0x0F; r++) crtc[r] = 0;
  crtc[0x10] = static_cast<uint8_t>(vss);
  crtc[0x11] = static_cast<uint8_t>((m.crtcVSyncEnd & 0x0F) | 0x20);
  crtc[0x12] = static_cast<uint8_t>(vd);
  // The row pitch comes from the driver's display width, not the mode's: 1024 gives 64.
  crtc[0x13] = static_cast<uint8_t>(SvgaScreenDriver.displayWidth >> 4);
  crtc[0x14] = 0;
  crtc[0x15] = static_cast<uint8_t>(vss);
  crtc[0x16] = static_cast<uint8_t>(vss + 1);
  crtc[0x17] = 0xC3;
  crtc[0x18] = 0xFF;
}

}  // namespace

// Returns 0, leaving the mode untouched, when clockProg is set or allocation fails, else 1. The
// size matters only while no image exists.
int vgaInitRegisters(ModeLine *mode, int size) {
  if (SvgaScreenDriver.clockProg) return 0;
  if (!NewVideoState) {
    NewVideoState = AllocateState(size);
    if (!NewVideoState) return 0;
    // Set only on allocation, so a later change to this entry survives further calls.
    NewVideoState->attribute[0x11] = 0xFF;  // overscan colour
  }
  VgaRegisterState &s = *NewVideoState;
  s.clockIndex = static_cast<uint8_t>(mode->clock);
  s.misc = MiscOutput(*mode, mode->clock);
  const uint8_t sequencer[5] = {0x00, 0x01, 0x0F, 0x00, 0x0E};
  std::memcpy(s.sequencer, sequencer, sizeof sequencer);
  HalveInterlacedTimings(*mode);
  ComputeCrtc(*mode, s.crtc);
  const uint8_t graphics[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
  std::memcpy(s.graphics, graphics, sizeof graphics);
  for (int i = 0; i < 16; i++) s.attribute[i] = static_cast<uint8_t>(i);
  s.attribute[0x10] = 0x41;
  s.attribute[0x12] = 0x0F;
  s.attribute[0x13] = 0x00;
  s.attribute[0x14] = 0x00;
  return 1;
}

VgaRegisterState *vgaSaveRegisters(VgaRegisterState *state, int size) {
  if (!state) {
    state = AllocateState(size);
    if (!state) return nullptr;
    // An existing state keeps its clockIndex; only a new one takes it from the hardware, so a misc
    // value of 0x67 gives 1.
    state->clockIndex = (inportb(VgaMiscReadPort) >> 2) & 3;
  }
  state->misc = inportb(VgaMiscReadPort);
  VgaIOBase = (state->misc & 1) ? 0x3D0 : 0x3B0;
  // Reading the status port resets the attribute controller's flip-flop, so the next write is
  // taken as an index.
  inportb(VgaInputStatusPort());
  outportb(VgaAttributePort, 0x00);
  inportb(VgaInputStatusPort());
  outportb(VgaAttributePort, 0x20);
  return state;
}

void vgaRestoreRegisters(VgaRegisterState *state) {
  inportb(VgaInputStatusPort());
  outportb(VgaAttributePort, 0x00);
  if (LcdDacWorkaround)
    for (uint8_t &c : state->dac)
      if (c == 0x3F) c = 0x3E;
  outportb(VgaDacMaskPort, 0xFF);
  // The DAC advances its own index after three data bytes, so the array must run in colour order
  // from entry 0.
  outportb(VgaDacWriteIndexPort, 0);
  for (uint8_t c : state->dac) {
    outportb(VgaDacDataPort, c);
    inportb(VgaInputStatusPort());  // slow DACs need the time of two bus reads
    inportb(VgaInputStatusPort());
  }
  inportb(0x3DA);
  outportb(VgaAttributePort, 0x31);  // overscan colour register, palette source on
  outportb(VgaAttributePort, 0x01);
  inportb(VgaInputStatusPort());
  outportb(VgaAttributePort, 0x20);
}
