// The bank entry points: tagged addresses to window addresses, stepping
// between banks, and the bookkeeping that lets one operation interleave two
// walks.  The chipset's bank procedures receive the bank number only, and
// are not called when the window already shows the bank asked for.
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

// The banks the chipset's windows show now; -1 when not known (after a mode
// set or a register restore, which may move the window).  With one window
// for both (TwoBankWindows clear) a move of either moves both.
constexpr int BankUnknown = -1;
int ShownReadBank = BankUnknown, ShownWriteBank = BankUnknown;

// The tag range need not be aligned to a bank: banks count from its start.
size_t TagOffset(const uint8_t *tagged) { return static_cast<size_t>(tagged - BankTagBase); }
int BankOf(const uint8_t *tagged) { return static_cast<int>(TagOffset(tagged) >> BankShift); }

// The chipset calls, out of line: the entry points' common case (the bank
// already shown) then needs no saved registers.
[[gnu::noinline]] void SelectReadWrite(int bank) {
  CurrentChipset.setReadWrite(bank);
  ShownReadBank = ShownWriteBank = bank;
}

[[gnu::noinline]] void SelectRead(int bank) {
  CurrentChipset.setRead(bank);
  ShownReadBank = bank;
  if (!TwoBankWindows) ShownWriteBank = bank;
}

[[gnu::noinline]] void SelectWrite(int bank) {
  CurrentChipset.setWrite(bank);
  ShownWriteBank = bank;
  if (!TwoBankWindows) ShownReadBank = bank;
}

inline void ShowReadWrite(int bank) {
  if (ShownReadBank != bank || ShownWriteBank != bank) SelectReadWrite(bank);
}

inline void ShowRead(int bank) {
  if (ShownReadBank != bank) SelectRead(bank);
}

inline void ShowWrite(int bank) {
  if (ShownWriteBank != bank) SelectWrite(bank);
}

}  // namespace

void vgaBankForgetWindow() { ShownReadBank = ShownWriteBank = BankUnknown; }

uint8_t *vgaBankSetReadWrite(uint8_t *tagged) {
  const size_t offset = TagOffset(tagged);
  const int bank = static_cast<int>(offset >> BankShift);
  WriteBank = bank;
  ShowReadWrite(bank);
  return WriteWindowBottom + (offset & BankMask);
}

uint8_t *vgaBankSetRead(uint8_t *tagged) {
  ReadBank = BankOf(tagged);
  ShowRead(ReadBank);
  return ReadWindowBottom + (TagOffset(tagged) & BankMask);
}

uint8_t *vgaBankSetWrite(uint8_t *tagged) {
  WriteBank = BankOf(tagged);
  ShowWrite(WriteBank);
  return WriteWindowBottom + (TagOffset(tagged) & BankMask);
}

uint8_t *vgaBankNextReadWrite(uint8_t *pointer) {
  ShowReadWrite(++WriteBank);
  return pointer - SegmentSize;
}

uint8_t *vgaBankPrevReadWrite(uint8_t *pointer) {
  ShowReadWrite(--WriteBank);
  return pointer + SegmentSize;
}

uint8_t *vgaBankNextRead(uint8_t *pointer) {
  ShowRead(++ReadBank);
  return pointer - SegmentSize;
}

uint8_t *vgaBankPrevRead(uint8_t *pointer) {
  ShowRead(--ReadBank);
  return pointer + SegmentSize;
}

uint8_t *vgaBankNextWrite(uint8_t *pointer) {
  ShowWrite(++WriteBank);
  return pointer - SegmentSize;
}

uint8_t *vgaBankPrevWrite(uint8_t *pointer) {
  ShowWrite(--WriteBank);
  return pointer + SegmentSize;
}

int vgaBankSave() { return SavedBank = WriteBank; }

void vgaBankRestore() {
  WriteBank = SavedBank;
  ShowWrite(SavedBank);
  ReadBank = SavedBank;
  ShowRead(SavedBank);
}

void vgaBankReselectReadWrite() { ShowReadWrite(WriteBank); }

void vgaBankReselectReadAndWrite() {
  ShowWrite(WriteBank);
  ShowRead(ReadBank);
}
