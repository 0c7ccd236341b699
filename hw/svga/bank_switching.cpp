// The bank entry points: tagged addresses to window addresses, stepping
// between banks, and the bookkeeping that lets one operation interleave two
// walks.  The chipset's bank procedures receive the bank number only.
#include "bank.h"

#include "chipset_driver.h"

int BankShift = 16;
size_t BankMask = 0xFFFF;
size_t SegmentSize = 0x10000;
size_t MapSize = 0x10000;
uint8_t *ReadWindowBottom = nullptr, *ReadWindowTop = nullptr;
uint8_t *WriteWindowBottom = nullptr, *WriteWindowTop = nullptr;
int WriteBank = 0, ReadBank = 0, SavedBank = 0;
BankWindowOffsets WindowOffsets = {0, 0x10000, 0, 0x10000};
int TwoBankWindows = 0;
int DestInVideoMemory = 0, SourceInVideoMemory = 0;

namespace {

// The tag range need not be aligned to a bank: banks count from its start.
size_t TagOffset(const uint8_t *tagged) { return static_cast<size_t>(tagged - BankTag()); }
int BankOf(const uint8_t *tagged) { return static_cast<int>(TagOffset(tagged) >> BankShift); }

}  // namespace

uint8_t *vgaBankSetReadWrite(uint8_t *tagged) {
  WriteBank = BankOf(tagged);
  CurrentChipset.setReadWrite(WriteBank);
  return WriteWindowBottom + (TagOffset(tagged) & BankMask);
}

uint8_t *vgaBankSetRead(uint8_t *tagged) {
  ReadBank = BankOf(tagged);
  CurrentChipset.setRead(ReadBank);
  return ReadWindowBottom + (TagOffset(tagged) & BankMask);
}

uint8_t *vgaBankSetWrite(uint8_t *tagged) {
  WriteBank = BankOf(tagged);
  CurrentChipset.setWrite(WriteBank);
  return WriteWindowBottom + (TagOffset(tagged) & BankMask);
}

uint8_t *vgaBankNextReadWrite(uint8_t *pointer) {
  CurrentChipset.setReadWrite(++WriteBank);
  return pointer - SegmentSize;
}

uint8_t *vgaBankPrevReadWrite(uint8_t *pointer) {
  CurrentChipset.setReadWrite(--WriteBank);
  return pointer + SegmentSize;
}

uint8_t *vgaBankNextRead(uint8_t *pointer) {
  CurrentChipset.setRead(++ReadBank);
  return pointer - SegmentSize;
}

uint8_t *vgaBankPrevRead(uint8_t *pointer) {
  CurrentChipset.setRead(--ReadBank);
  return pointer + SegmentSize;
}

uint8_t *vgaBankNextWrite(uint8_t *pointer) {
  CurrentChipset.setWrite(++WriteBank);
  return pointer - SegmentSize;
}

uint8_t *vgaBankPrevWrite(uint8_t *pointer) {
  CurrentChipset.setWrite(--WriteBank);
  return pointer + SegmentSize;
}

int vgaBankSave() { return SavedBank = WriteBank; }

void vgaBankRestore() {
  WriteBank = SavedBank;
  CurrentChipset.setWrite(SavedBank);
  ReadBank = SavedBank;
  CurrentChipset.setRead(SavedBank);
}

void vgaBankReselectReadWrite() { CurrentChipset.setReadWrite(WriteBank); }

void vgaBankReselectReadAndWrite() {
  CurrentChipset.setWrite(WriteBank);
  CurrentChipset.setRead(ReadBank);
}
