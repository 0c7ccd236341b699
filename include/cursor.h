// Cursors: an image (source and mask bitmaps of one size with a hot spot
// inside) and two colours.  Windows, grabs and the sprite hold counted
// references; every screen keeps its own form of each cursor in the
// per-screen words.
#pragma once
#include <cstdint>

#include "screen.h"  // MaxScreens

struct CursorBits {
  uint8_t *source;
  uint8_t *mask;
  uint16_t width, height;
  int16_t hotX, hotY;
  int32_t refCount;  // -1: owned by one cursor
  void *screenPrivates[MaxScreens];
};

struct CursorRecord {
  CursorBits *bits;
  uint16_t foreRed, foreGreen, foreBlue;
  uint16_t backRed, backGreen, backBlue;
  int32_t refCount;
  void *screenPrivates[MaxScreens];
};
