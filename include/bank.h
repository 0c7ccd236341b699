// Bank switching entry points.  At 8 bits per pixel the screen's pixels are
// addressed by tagged addresses: video-memory offset n is BankTag() + n.
// Before touching such a pixel the drawing code converts the tagged address
// into an address inside the mapped window through a Set entry point, which
// selects the bank; while walking it compares its pointer with the window
// bounds and steps with Next or Prev when the pointer leaves the window.
// With a linear frame buffer the window spans the whole buffer and no bank
// is ever switched.  The bank state is valid within one drawing call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "address_model.h"

// BankTag() read once: the entry points and the banked walks use it on
// every call.
inline uint8_t *const BankTagBase = BankTag();
// Whether an address lies in the tag range (a banked address).
inline bool IsTagged(const void *address) {
  return uintptr_t(address) - uintptr_t(BankTagBase) < BankTagRangeSize;
}

extern int BankShift;          // log2 of the bank size
extern size_t BankMask;        // offset mask inside a bank (linear: buffer size - 1)
extern size_t SegmentSize;     // bytes per bank (linear: buffer size)
extern size_t MapSize;         // bytes of the VGA window that are mapped
extern uint8_t *ReadWindowBottom, *ReadWindowTop;
extern uint8_t *WriteWindowBottom, *WriteWindowTop;
extern int WriteBank, ReadBank, SavedBank;
// The chosen chipset's window bounds as offsets into the mapped window;
// the bring-up turns them into the addresses above.
struct BankWindowOffsets {
  int32_t readBottom, readTop, writeBottom, writeTop;
};
extern BankWindowOffsets WindowOffsets;
extern int TwoBankWindows;
extern int DestInVideoMemory, SourceInVideoMemory;

uint8_t *vgaBankSetReadWrite(uint8_t *tagged);
uint8_t *vgaBankSetRead(uint8_t *tagged);
uint8_t *vgaBankSetWrite(uint8_t *tagged);
uint8_t *vgaBankNextReadWrite(uint8_t *pointer);
uint8_t *vgaBankPrevReadWrite(uint8_t *pointer);
uint8_t *vgaBankNextRead(uint8_t *pointer);
uint8_t *vgaBankPrevRead(uint8_t *pointer);
uint8_t *vgaBankNextWrite(uint8_t *pointer);
uint8_t *vgaBankPrevWrite(uint8_t *pointer);
// The window may have moved behind the entry points' back (a mode set, a
// register restore): the next selection goes to the chipset whatever bank
// it names.
void vgaBankForgetWindow();
int vgaBankSave();
void vgaBankRestore();
void vgaBankReselectReadWrite();
void vgaBankReselectReadAndWrite();

// The same entry points for pointers to wider units (words of pixels).
template <class T>
T *vgaBankSetReadWrite(T *tagged) {
  return reinterpret_cast<T *>(vgaBankSetReadWrite(reinterpret_cast<uint8_t *>(tagged)));
}
template <class T>
T *vgaBankSetRead(T *tagged) {
  return reinterpret_cast<T *>(vgaBankSetRead(reinterpret_cast<uint8_t *>(tagged)));
}
template <class T>
T *vgaBankSetWrite(T *tagged) {
  return reinterpret_cast<T *>(vgaBankSetWrite(reinterpret_cast<uint8_t *>(tagged)));
}
template <class T>
T *vgaBankNextReadWrite(T *p) {
  return reinterpret_cast<T *>(vgaBankNextReadWrite(reinterpret_cast<uint8_t *>(p)));
}
template <class T>
T *vgaBankPrevReadWrite(T *p) {
  return reinterpret_cast<T *>(vgaBankPrevReadWrite(reinterpret_cast<uint8_t *>(p)));
}
template <class T>
T *vgaBankNextRead(T *p) {
  return reinterpret_cast<T *>(vgaBankNextRead(reinterpret_cast<uint8_t *>(p)));
}
template <class T>
T *vgaBankPrevRead(T *p) {
  return reinterpret_cast<T *>(vgaBankPrevRead(reinterpret_cast<uint8_t *>(p)));
}
template <class T>
T *vgaBankNextWrite(T *p) {
  return reinterpret_cast<T *>(vgaBankNextWrite(reinterpret_cast<uint8_t *>(p)));
}
template <class T>
T *vgaBankPrevWrite(T *p) {
  return reinterpret_cast<T *>(vgaBankPrevWrite(reinterpret_cast<uint8_t *>(p)));
}
