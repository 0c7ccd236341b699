// The VESA BIOS Extensions interface: which VBE functions are called, in
// which order, with which filters, limits and fall-backs.  A call has
// succeeded when AX comes back 0x004F.
#include <cstring>

#include "allocator.h"
#include "platform/dos/dpmi.h"
#include "platform/pc/firmware_entry.h"
#include "vbe.h"

// Collects the usable VBE modes in a table, sets one of them by size and depth, and moves the bank
// window for it. vbeBuildModeList must come first, because vbeFindMode and vbeSetMode search only
// that table. Controller and mode information passes through one shared transfer buffer and is
// copied out before the next call reuses it. Bank switching goes through vbeBankRoutine, which
// vbeSetMode points at the protected-mode routine when the BIOS offers a usable entry and at
// interrupt 0x10 otherwise.
VbeModeRecord vbeModeTable[VbeMaxModes];
int vbeModeCount = 0;
int vbeLinearAvailable = 0;
uint32_t vbeLinearBase = 0;
int vbeHas16BitModes = 0;
int vbeHasDeepModes = 0;
VbeControllerInfo vbeControllerInfo;
// Null until vbeSetMode has succeeded once, so no bank may be selected before that.
VbeBankProc vbeBankRoutine = nullptr;
int vbeGranularityShift = 0;
uint8_t *vbeProtectedModeTable = nullptr;
size_t vbeProtectedModeTableSize = 0;

namespace {

constexpr uint16_t VbeSuccess = 0x004F;
constexpr uint32_t TransferLinear = uint32_t(TransferBufferSegment) * 16;
constexpr size_t MaxOemStringBytes = 128;

// The OEM string and the mode list copied out of conventional memory.
alignas(uint16_t) uint8_t stringArea[512];

uint16_t Word(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The offset word comes first, then the segment: bytes 34 12 00 C0 give 0xC0000 + 0x1234 =
// 0xC1234.
uint32_t FarPointerLinear(const uint8_t *p) { return uint32_t(Word(p + 2)) * 16 + Word(p); }

RealModeRegisters VideoCall(uint32_t ax) {
  RealModeRegisters r;
  std::memset(&r, 0, sizeof r);
  r.eax = ax;
  return r;
}
void AtTransferBuffer(RealModeRegisters &r) {
  r.es = TransferLinear / 16;
  r.edi = TransferLinear % 16;
}
// Only the low 16 bits of eax count. The registers the BIOS returns stay in r for the caller to
// read.
bool Succeeded(RealModeRegisters &r) { return SimulateRealModeInterrupt(0x10, r) && (r.eax & 0xFFFF) == VbeSuccess; }

// Copies the OEM string (at most MaxOemStringBytes, always terminated).
size_t CopyOemString(uint32_t linear) {
  size_t n = 0;
  uint8_t c = 1;
  while (n < MaxOemStringBytes - 1 && DosMemoryGet(linear + n, &c, 1) && c != 0) stringArea[n++] = c;
  stringArea[n++] = 0;
  return n;
}

// Copies the mode list behind the string, cutting it so that the 0xFFFF
// terminator always fits in the area.
void CopyModeList(uint32_t linear, uint16_t *list, size_t slots) {
  size_t n = 0;
  uint8_t w[2];
  while (n < slots - 1 && DosMemoryGet(linear + 2 * n, w, 2) && Word(w) != 0xFFFF) list[n++] = Word(w);
  list[n] = 0xFFFF;
}

// Shift from 64 KiB banks to granularity units; -1 when the granularity
// does not divide 64 KiB by a power of two (no shift fits).
int GranularityShift(uint16_t granularityKiB) {
  // Granularity 64 gives 0, 16 gives 2 and 1 gives 6. Values such as 0, 48 or 128 match no step
  // and give -1.
  for (int shift = 0; shift <= 6; shift++)
    if ((64 >> shift) == granularityKiB) return shift;
  return -1;
}

void SetWindows(uint16_t packedBank, bool protectedMode) {
  // Only the low byte is used, since vesaSetBank puts the same bank in both. With 16 KiB
  // granularity the shift is 2, so bank 3 becomes position 12, which is 192 KiB.
  uint16_t position = static_cast<uint16_t>((packedBank & 0xFF) << vbeGranularityShift);
  for (uint32_t window = 0; window <= 1; window++) {
    RealModeRegisters r = VideoCall(0x4F05);
    r.ebx = window;
    r.edx = position;
    if (!protectedMode) {
      SimulateRealModeInterrupt(0x10, r);
      continue;
    }
    // Without a usable entry the window is left where it is. The length passed below runs from the
    // entry to the table's end.
    const uint8_t *entry = vbeProtectedModeBankEntry();
    if (entry) CallFirmwareCode(entry, vbeProtectedModeTable + vbeProtectedModeTableSize - entry, r);
  }
}

}  // namespace

int vbeGetControllerInfo(VbeControllerInfo &info) {
  DosMemoryPut(TransferLinear, "VBE2", 4);
  RealModeRegisters r = VideoCall(0x4F00);
  AtTransferBuffer(r);
  if (!Succeeded(r)) return 0;
  DosMemoryGet(TransferLinear, info.block, sizeof info.block);
  size_t oemBytes = CopyOemString(FarPointerLinear(info.block + 6));
  // Rounded up to an even offset so the list is aligned for uint16_t: 5 string bytes put it at 6.
  size_t listStart = (oemBytes + 1) & ~size_t(1);
  auto *list = reinterpret_cast<uint16_t *>(stringArea + listStart);
  CopyModeList(FarPointerLinear(info.block + 14), list, (sizeof stringArea - listStart) / 2);
  // Both pointers refer to the static stringArea, so the next call of this function overwrites
  // what they show.
  info.oemString = reinterpret_cast<const char *>(stringArea);
  info.modeList = list;
  return 1;
}

int vbeGetModeInfo(uint16_t mode, uint8_t block[256]) {
  if (mode < 0x100) return 0;
  RealModeRegisters r = VideoCall(0x4F01);
  r.ecx = mode;
  AtTransferBuffer(r);
  if (!Succeeded(r)) return 0;
  DosMemoryGet(TransferLinear, block, 256);
  return Word(block) & 1;
}

int vbeBuildModeList() {
  if (!vbeGetControllerInfo(vbeControllerInfo)) return 0;
  vbeModeCount = 0;
  for (const uint16_t *m = vbeControllerInfo.modeList; *m != 0xFFFF && vbeModeCount < VbeMaxModes; m++) {
    uint8_t info[256];
    if (!vbeGetModeInfo(*m, info)) continue;
    // Read as signed, so sizes of 32768 and above turn negative and fail the minimum test below.
    auto width = static_cast<int16_t>(Word(info + 18));
    auto height = static_cast<int16_t>(Word(info + 20));
    if (width < 640 || height < 400) continue;
    VbeModeRecord &rec = vbeModeTable[vbeModeCount++];
    rec.width = static_cast<uint16_t>(width);
    rec.height = static_cast<uint16_t>(height);
    rec.bitsPerPixel = static_cast<int8_t>(info[25]);
    if (rec.bitsPerPixel == 15 || rec.bitsPerPixel == 16) vbeHas16BitModes = 1;
    if (rec.bitsPerPixel > 16) vbeHasDeepModes = 1;
    rec.attributes = Word(info);
    rec.granularityKiB = Word(info + 4);
    rec.windowSizeKiB = Word(info + 6);
    rec.number = *m;
    if (rec.attributes & 0x80) {
      vbeLinearAvailable = 1;
      // The added bit marks the record as linear for vbeSetMode. When the linear buffer is not
      // taken, ChooseFrameBuffer clears it from the whole table and the same modes are set banked.
      rec.number = static_cast<uint16_t>(*m + VbeLinearModeBit);
      vbeLinearBase = Word(info + 40) | (uint32_t(Word(info + 42)) << 16);
    }
  }
  return 1;
}

namespace {

const VbeModeRecord *MatchingMode(int width, int height, int bitsPerPixel) {
  // A request for 1 bit per pixel is served by a 4-bit mode.
  if (bitsPerPixel == 1) bitsPerPixel = 4;
  for (int i = 0; i < vbeModeCount; i++) {
    const VbeModeRecord &m = vbeModeTable[i];
    if (m.width == uint16_t(width) && m.height == uint16_t(height) && uint16_t(m.bitsPerPixel) == uint16_t(bitsPerPixel))
      return &m;
  }
  return nullptr;
}

}  // namespace

int vbeFindMode(int width, int height, int bitsPerPixel) {
  return MatchingMode(width, height, bitsPerPixel) ? 1 : 0;
}

int vbeSetMode(int width, int height, int bitsPerPixel, uint16_t flags) {
  const VbeModeRecord *m = MatchingMode(width, height, bitsPerPixel);
  if (!m) return 0;
  bool banked = !(m->number & VbeLinearModeBit);
  int shift = GranularityShift(m->granularityKiB);
  // A banked mode whose window cannot be placed at 64 KiB banks is refused
  // before the hardware is touched; a linear mode never moves its window.
  if (shift < 0 && banked) return 0;
  vbeCallSetMode(static_cast<uint16_t>(m->number | flags));
  vbeGranularityShift = shift < 0 ? 0 : shift;
  // Drops the table fetched earlier, so the entry lookup on the next line loads it afresh under
  // the new mode.
  vbeFreeProtectedModeInterface();
  vbeBankRoutine = vbeProtectedModeBankEntry() ? vbeSetWindowsProtectedMode : vbeSetWindowsRealMode;
  return 1;
}

void vbeCallSetMode(uint16_t modeWithFlags) {
  RealModeRegisters r = VideoCall(0x4F02);
  r.ebx = modeWithFlags;
  SimulateRealModeInterrupt(0x10, r);
}

int vbeSetScanLineLength(int pixels, uint16_t *bytesPerLine, uint16_t *pixelsPerLine, uint16_t *maxLines) {
  RealModeRegisters r = VideoCall(0x4F06);
  r.ecx = static_cast<uint16_t>(pixels);
  // The three results are stored even on failure, so they mean something only when 1 is returned.
  bool ok = Succeeded(r);
  *bytesPerLine = static_cast<uint16_t>(r.ebx);
  *pixelsPerLine = static_cast<uint16_t>(r.ecx);
  *maxLines = static_cast<uint16_t>(r.edx);
  return ok ? 1 : 0;
}

int vbeSetDisplayStart(int x, int y, int waitForRetrace) {
  RealModeRegisters r = VideoCall(0x4F07);
  r.ebx = waitForRetrace ? 0x80 : 0x00;
  r.ecx = static_cast<uint16_t>(x);
  r.edx = static_cast<uint16_t>(y);
  return Succeeded(r) ? 1 : 0;
}

void vbeLoadProtectedModeInterface() {
  if (vbeProtectedModeTable) return;
  RealModeRegisters r = VideoCall(0x4F0A);
  if (!Succeeded(r)) return;
  size_t size = r.ecx & 0xFFFF;
  auto *table = static_cast<uint8_t *>(ServerAlloc(static_cast<long>(size)));
  if (!table) return;
  // The globals are set only after a complete copy; a failure leaves them null, and a later call
  // tries again.
  if (!DosMemoryGet(uint32_t(r.es) * 16 + (r.edi & 0xFFFF), table, size)) {
    ServerFree(table);
    return;
  }
  vbeProtectedModeTable = table;
  vbeProtectedModeTableSize = size;
}

const uint8_t *vbeProtectedModeBankEntry() {
  vbeLoadProtectedModeInterface();
  if (!vbeProtectedModeTable || vbeProtectedModeTableSize < 2) return nullptr;
  // The table's first word is the offset of the set-window code. A negative offset, or one beyond
  // the table, counts as no entry, and vbeSetMode then picks the real-mode routine.
  auto offset = static_cast<int16_t>(Word(vbeProtectedModeTable));
  if (offset < 0 || size_t(offset) >= vbeProtectedModeTableSize) return nullptr;
  return vbeProtectedModeTable + offset;
}

void vbeFreeProtectedModeInterface() {
  ServerFree(vbeProtectedModeTable);
  vbeProtectedModeTable = nullptr;
  vbeProtectedModeTableSize = 0;
}

void vbeSetWindowsRealMode(uint16_t packedBank) { SetWindows(packedBank, false); }

// The protected-mode set-window entry takes the same registers as 4F05:
// BX the window, DX the position in granularity units.  Both windows are
// set, as on the real-mode road, so that reading and writing follow.
void vbeSetWindowsProtectedMode(uint16_t packedBank) { SetWindows(packedBank, true); }

int biosGetVideoMode() {
  RealModeRegisters r = VideoCall(0x0F00);
  SimulateRealModeInterrupt(0x10, r);
  return r.eax & 0xFF;
}

void biosSetVideoMode(int mode) {
  // The mask keeps AH at 0, the BIOS set-mode function, with the mode in AL.
  RealModeRegisters r = VideoCall(mode & 0xFF);
  SimulateRealModeInterrupt(0x10, r);
}
