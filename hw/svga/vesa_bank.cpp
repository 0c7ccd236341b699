// The "VESA" chipset's bank procedure: one VBE window serves reading and
// writing, so the read, write and read-write selectors are one routine that
// hands the 64 KiB bank number, in both bytes, to the VBE bank routine.
#include "vbe.h"
#include "vesa_chipset.h"

void vesaSetBank(int bank) {
  uint16_t b = static_cast<uint16_t>(bank & 0xFF);
  vbeBankRoutine(static_cast<uint16_t>((b << 8) | b));
}
