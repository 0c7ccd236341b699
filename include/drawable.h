// The header shared by windows and pixmaps, so that either can be passed
// where a drawable is expected, and the serial numbers that tell GCs when a
// drawable's geometry or clipping has changed since they were validated.
#pragma once
#include <cstdint>

struct ScreenRecord;

// DrawableHeader::type
constexpr uint8_t DrawableWindow = 0;
constexpr uint8_t DrawablePixmap = 1;
constexpr uint8_t DrawableInputOnlyWindow = 2;

// DrawableHeader::windowClass (the protocol's window classes; 0 for pixmaps)
constexpr uint8_t WindowClassCopyFromParent = 0;
constexpr uint8_t WindowClassInputOutput = 1;
constexpr uint8_t WindowClassInputOnly = 2;

struct DrawableHeader {
  uint8_t type;
  uint8_t windowClass;
  uint8_t depth;
  uint8_t bitsPerPixel;
  uint32_t id;
  // Windows: screen position of the inside's top-left corner; pixmaps: 0.
  int16_t x, y;
  uint16_t width, height;
  ScreenRecord *screen;
  uint32_t serialNumber;
};

// Serial numbers come from one counter shared by every drawable; it wraps
// back to 1 past 0x10000000 so that 0 never means "validated".
constexpr uint32_t SerialNumberLimit = 0x10000000;
uint32_t NextSerialNumber();
