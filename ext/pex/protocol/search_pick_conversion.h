// Converting the attribute lists of search contexts, pick devices and pick
// measures, in both directions, by the bits of their masks (lowest first).
// Counts are whole 32-bit values, each bounded by the cursor before its
// list is walked.
#pragma once
#include <cstdint>

#include "ext/pex/protocol/attribute_conversion.h"

// Bits 0-6: position, distance, ceiling, model-clip flag, start path, and
// the normal and inverted filter lists.
void PEXConvertSearchContextAttributes(PEXConvertCursor &cursor, uint32_t mask, PEXDirection direction);
inline void PEXConvertRequestSearchContextAttributes(PEXConvertCursor &c, uint32_t mask) {
  PEXConvertSearchContextAttributes(c, mask, PEXDirection::Request);
}
inline void PEXConvertReplySearchContextAttributes(PEXConvertCursor &c, uint32_t mask) {
  PEXConvertSearchContextAttributes(c, mask, PEXDirection::Reply);
}

// Bits 0-8; the data record (bit 5) is bytes no conversion touches.
void PEXConvertPickDeviceAttributes(PEXConvertCursor &cursor, uint32_t mask, PEXDirection direction);
inline void PEXConvertRequestPickDeviceAttributes(PEXConvertCursor &c, uint32_t mask) {
  PEXConvertPickDeviceAttributes(c, mask, PEXDirection::Request);
}
inline void PEXConvertReplyPickDeviceAttributes(PEXConvertCursor &c, uint32_t mask) {
  PEXConvertPickDeviceAttributes(c, mask, PEXDirection::Reply);
}

// Replies only: bit 0 the status, bit 1 the pick path.
void PEXConvertReplyPickMeasureAttributes(PEXConvertCursor &cursor, uint32_t mask);
