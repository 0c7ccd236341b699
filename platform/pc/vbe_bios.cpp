// The emulated card's video BIOS on interrupt 10h: the plain mode get and
// set (text mode 3) and the VBE 2.0 functions 4F00, 4F01, 4F02, 4F05, 4F06
// and 4F07.  4F0A (the protected-mode interface) answers failure, so
// callers switch banks through 4F05.  Info blocks go to ES:DI in
// conventional memory as on a real BIOS.
#include <cstring>

#include "platform/pc/emulated_svga_card.h"

namespace {

// Answers interrupt 10h by changing the caller's registers and, for the two info calls, filling a
// block at ES:DI. VideoBios takes the card's lock and passes the registers to CallBios, which
// picks a handler by AH, then by AX. The handlers share state_: a null mode there means no
// graphics mode is set, and the window, line-length and display-start calls then answer
// VbeInvalidInMode.
constexpr uint16_t VbeSuccess = 0x004F;
constexpr uint16_t VbeFailed = 0x014F;
constexpr uint16_t VbeInvalidInMode = 0x034F;
constexpr uint32_t MaxScanLineBytes = 16384;

uint16_t Ax(const RealModeRegisters &r) { return r.eax & 0xFFFF; }
uint8_t Ah(const RealModeRegisters &r) { return (r.eax >> 8) & 0xFF; }
uint8_t Bl(const RealModeRegisters &r) { return r.ebx & 0xFF; }
uint8_t Bh(const RealModeRegisters &r) { return (r.ebx >> 8) & 0xFF; }
// Keeps the upper half of the register, since these calls answer in 16-bit registers.
void SetLow16(uint32_t &reg, uint32_t value) { reg = (reg & 0xFFFF0000u) | (value & 0xFFFF); }
void Answer(RealModeRegisters &r, uint16_t status) { SetLow16(r.eax, status); }
// Segment times 16 plus offset: ES 0x1234 and DI 0x0010 give 0x12350.
uint32_t EsDi(const RealModeRegisters &r) { return uint32_t(r.es) * 16 + (r.edi & 0xFFFF); }

void Put16(uint8_t *block, int offset, uint32_t value) {
  block[offset] = value & 0xFF;
  block[offset + 1] = (value >> 8) & 0xFF;
}
void Put32(uint8_t *block, int offset, uint32_t value) {
  Put16(block, offset, value & 0xFFFF);
  Put16(block, offset + 2, value >> 16);
}
// A real-mode far pointer to byte offset of the caller's block.
void PutFarPointer(uint8_t *block, int at, const RealModeRegisters &r, int offset) {
  // Offset word first, then segment; the pointer reuses the caller's ES, so it points into the
  // caller's own copy of the block.
  Put16(block, at, (r.edi & 0xFFFF) + offset);
  Put16(block, at + 2, r.es);
}
int PutString(uint8_t *block, int offset, const char *text) {
  size_t n = std::strlen(text) + 1;
  std::memcpy(block + offset, text, n);
  // The offset just past the terminating zero, so strings can be chained: "Corvane" at 256 puts
  // the next one at 264.
  return offset + static_cast<int>(n);
}

}  // namespace

// The listener hears of a graphics mode left only once the card's lock is
// free, so that it may look at the card again.
void EmulatedSvgaCard::VideoBios(RealModeRegisters &regs) {
  std::optional<ScanoutState> left;
  LeavingGraphicsListener listener;
  {
    std::lock_guard<std::mutex> hold(lock_);
    CallBios(regs);
    // The swap also empties leftGraphics_, so a mode left is reported once. The listener is copied
    // under the lock for use after it is released.
    left.swap(leftGraphics_);
    listener = leavingGraphics_;
  }
  if (left && listener) listener(*left);
}

// Expects lock_ to be held, as VideoBios does; the handlers below rely on it too.
void EmulatedSvgaCard::CallBios(RealModeRegisters &regs) {
  if (Ah(regs) == 0x00) return SetBiosMode(regs);
  if (Ah(regs) == 0x0F) {
    // AH is the column count and AL the current mode byte from the BIOS data area, so mode 3 reads
    // as 0x5003.
    SetLow16(regs.eax, (80 << 8) | ConventionalMemory()[0x449]);
    // Clears BH, the active page, and keeps BL.
    SetLow16(regs.ebx, regs.ebx & 0xFF);
    return;
  }
  switch (Ax(regs)) {
    case 0x4F00: return ControllerInfo(regs);
    case 0x4F01: return ModeInfo(regs);
    case 0x4F02: return SetVbeMode(regs);
    case 0x4F05: return WindowControl(regs);
    case 0x4F06: return ScanLineLength(regs);
    case 0x4F07: return DisplayStart(regs);
    case 0x4F0A: return Answer(regs, VbeFailed);
    default: return;  // not a function of this BIOS: AX comes back unchanged
  }
}

void EmulatedSvgaCard::SetBiosMode(RealModeRegisters &regs) {
  // Bit 7 is not part of the mode number but the request to keep the screen memory; 0x83 is mode 3
  // with false passed to EnterTextMode.
  uint8_t mode = regs.eax & 0x7F;
  if (mode != 3) return;
  // The last frame has to be taken while the graphics state still stands, so before EnterTextMode.
  if (state_.mode) leftGraphics_ = ScanoutLocked();
  EnterTextMode(!(regs.eax & 0x80));
}

void EmulatedSvgaCard::ControllerInfo(RealModeRegisters &regs) {
  uint8_t block[512] = {};
  // Only the caller's signature is read, and it must be tested before "VESA" overwrites it.
  DosMemoryGet(EsDi(regs), block, 4);
  bool vbe2 = std::memcmp(block, "VBE2", 4) == 0;
  std::memcpy(block, "VESA", 4);
  Put16(block, 4, 0x0200);
  Put32(block, 10, 0);  // capabilities: fixed 6-bit DAC, VGA compatible
  // The mode list and the OEM string go into the reserved area, the VBE 2.0
  // strings into the OEM data area.
  int list = 34;
  for (const CardMode &m : Modes()) {
    Put16(block, list, m.number);
    list += 2;
  }
  // 0xFFFF ends the mode list and the OEM string follows it: with three modes the terminator is at
  // 40 and the string at 42.
  Put16(block, list, 0xFFFF);
  PutFarPointer(block, 14, regs, 34);
  // Memory size in 64 KiB units: 4 MiB is reported as 64.
  Put16(block, 18, static_cast<uint32_t>(memory_.Size() >> 16));
  PutFarPointer(block, 6, regs, list + 2);
  PutString(block, list + 2, "Corvane emulated SVGA");
  if (vbe2) {
    int at = 256;
    Put16(block, 20, 0x0100);
    PutFarPointer(block, 22, regs, at);
    at = PutString(block, at, "Corvane");
    PutFarPointer(block, 26, regs, at);
    at = PutString(block, at, "Emulated SVGA");
    PutFarPointer(block, 30, regs, at);
    PutString(block, at, "1.0");
  }
  // A caller that did not ask for VBE 2.0 may have only a 256-byte buffer, so no more than that is
  // written.
  if (!DosMemoryPut(EsDi(regs), block, vbe2 ? 512 : 256)) return Answer(regs, VbeFailed);
  Answer(regs, VbeSuccess);
}

void EmulatedSvgaCard::ModeInfo(RealModeRegisters &regs) {
  // The mask drops the flag bits, so 0x4101 and 0x101 describe the same mode.
  const CardMode *m = FindMode(regs.ecx & 0x1FF);
  if (!m) return Answer(regs, VbeFailed);
  uint8_t block[256] = {};
  uint32_t bytesPerLine = uint32_t(m->width) * (m->bitsPerPixel / 8);
  uint32_t pages = static_cast<uint32_t>(memory_.Size() / (size_t(bytesPerLine) * m->height));
  // Bit 0 tells whether the mode can be set and rests on the same ModeFits test by which
  // SetVbeMode refuses. The fixed bits mean extended information, colour, graphics and linear
  // frame buffer.
  Put16(block, 0, (ModeFits(*m) ? 0x01 : 0x00) | 0x02 | 0x08 | 0x10 | 0x80);
  block[2] = 0x07;  // window A: present, readable, writable
  block[3] = 0x00;  // no window B
  Put16(block, 4, settings_.granularityKiB);
  Put16(block, 6, WindowSize / 1024);
  Put16(block, 8, WindowSegment);
  Put16(block, 16, bytesPerLine);
  Put16(block, 18, m->width);
  Put16(block, 20, m->height);
  block[22] = 8;
  block[23] = 16;
  block[24] = 1;
  block[25] = m->bitsPerPixel;
  block[26] = 1;
  block[27] = m->bitsPerPixel == 8 ? 4 : 6;  // packed pixel or direct colour
  // The field holds the page count less one, kept within a byte. With 4 MiB, 640x480 at 8 bits has
  // 13 whole pages and stores 12.
  block[29] = static_cast<uint8_t>(pages == 0 ? 0 : (pages - 1 > 255 ? 255 : pages - 1));
  block[30] = 1;
  if (m->bitsPerPixel == 16) {
    // Size and bit position of red, green, blue and the reserved field, in that order.
    const uint8_t fields[] = {5, 11, 6, 5, 5, 0, 0, 0};
    std::memcpy(block + 31, fields, sizeof fields);
  } else if (m->bitsPerPixel == 32) {
    const uint8_t fields[] = {8, 16, 8, 8, 8, 0, 8, 24};
    std::memcpy(block + 31, fields, sizeof fields);
  }
  Put32(block, 40, LinearPhysical);
  if (!DosMemoryPut(EsDi(regs), block, sizeof block)) return Answer(regs, VbeFailed);
  Answer(regs, VbeSuccess);
}

void EmulatedSvgaCard::SetVbeMode(RealModeRegisters &regs) {
  uint16_t bx = regs.ebx & 0xFFFF;
  const CardMode *m = FindMode(bx & 0x1FF);
  if (!m || !ModeFits(*m)) return Answer(regs, VbeFailed);
  // A refused mode has returned by now, so the old one stays in force. The new state drops the
  // earlier mode's window position and display start.
  state_ = ModeState{};
  state_.mode = m;
  state_.linear = bx & 0x4000;
  state_.stride = uint32_t(m->width) * (m->bitsPerPixel / 8);
  registers_.Load(GraphicsModeRegisters);
  // Bit 15 asks to keep the memory: 0xC101 is mode 0x101, linear, not cleared.
  if (!(bx & 0x8000)) std::memset(memory_.Bytes(), 0, memory_.Size());
  MapWindow();
  Answer(regs, VbeSuccess);
}

void EmulatedSvgaCard::WindowControl(RealModeRegisters &regs) {
  // A mode set as linear has no bank window to move.
  if (!state_.mode || state_.linear) return Answer(regs, VbeInvalidInMode);
  if (Bl(regs) != 0) return Answer(regs, VbeFailed);  // only window A exists
  if (Bh(regs) == 1) {
    SetLow16(regs.edx, state_.windowPosition);
    return Answer(regs, VbeSuccess);
  }
  if (Bh(regs) != 0) return Answer(regs, VbeFailed);
  // Kept just as given in DX, so that the query above returns the same number.
  state_.windowPosition = regs.edx & 0xFFFF;
  MapWindow();
  Answer(regs, VbeSuccess);
}

void EmulatedSvgaCard::ScanLineLength(RealModeRegisters &regs) {
  if (!state_.mode) return Answer(regs, VbeInvalidInMode);
  uint32_t bpp = BytesPerPixel();
  uint32_t bytes = state_.stride;
  uint32_t cx = regs.ecx & 0xFFFF;
  switch (Bl(regs)) {
    case 0: bytes = cx * bpp; break;
    case 1: break;
    case 2: bytes = cx; break;
    case 3: bytes = MaxScanLineBytes; break;
    default: return Answer(regs, VbeFailed);
  }
  // Rounded up, so a request for 642 bytes is answered with 648.
  bytes = (bytes + 7) & ~7u;  // the CRTC offset counts in 8-byte units
  // CX 0 gives 0 bytes; the divisor 1 avoids a division by zero, and the width test below then
  // refuses the request.
  uint32_t lines = static_cast<uint32_t>(memory_.Size() / (bytes ? bytes : 1));
  if (bytes > MaxScanLineBytes || bytes / bpp < state_.mode->width || lines < state_.mode->height)
    return Answer(regs, VbeFailed);
  // Subfunctions 1 and 3 only report; the stride changes only after the checks, so a refused
  // length has no effect.
  if (Bl(regs) == 0 || Bl(regs) == 2) state_.stride = bytes;
  SetLow16(regs.ebx, bytes);
  SetLow16(regs.ecx, bytes / bpp);
  SetLow16(regs.edx, lines > 0xFFFF ? 0xFFFF : lines);
  Answer(regs, VbeSuccess);
}

void EmulatedSvgaCard::DisplayStart(RealModeRegisters &regs) {
  if (!state_.mode) return Answer(regs, VbeInvalidInMode);
  if (Bl(regs) == 1) {
    SetLow16(regs.ebx, 0);
    SetLow16(regs.ecx, state_.startX);
    SetLow16(regs.edx, state_.startY);
    return Answer(regs, VbeSuccess);
  }
  // 0x80 asks for the change during vertical retrace; here it is handled just like 0x00.
  if (Bl(regs) != 0x00 && Bl(regs) != 0x80) return Answer(regs, VbeFailed);
  uint32_t x = regs.ecx & 0xFFFF, y = regs.edx & 0xFFFF;
  // The end of the last visible row: 640x480 at 8 bits with stride 640 and Y 480 gives 959 * 640 +
  // 640 = 614400 bytes, which must fit in memory.
  uint64_t last = uint64_t(y + state_.mode->height - 1) * state_.stride + uint64_t(x + state_.mode->width) * BytesPerPixel();
  // The first test keeps a row from running past its stride into the next one.
  if ((x + state_.mode->width) * BytesPerPixel() > state_.stride || last > memory_.Size())
    return Answer(regs, VbeFailed);
  state_.startX = x;
  state_.startY = y;
  Answer(regs, VbeSuccess);
}
