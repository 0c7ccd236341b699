// Converting the structures whose layout a mask or a type steers, in both
// directions: colour specifiers, reflection attributes, pipeline-context
// and renderer attribute lists and lookup-table entries, and the fixed
// view and colour-approximation entries, viewports, NPC subvolumes and
// device rectangles.  The request direction converts a steering
// value before reading it; the reply direction reads it (in server form)
// before converting it.  Every walk stops at the end of its cursor.
#pragma once
#include <cstdint>

#include "ext/pex/protocol/convert_cursor.h"

enum class PEXDirection : uint8_t { Request, Reply };

// A colour value of a type without the type (no bytes for a type outside
// 0-6), as vertices, facets and pattern cells carry it.
void PEXConvertColourValue(PEXConvertCursor &cursor, int16_t colourType);
void PEXConvertColourSpecifier(PEXConvertCursor &cursor, PEXDirection direction);
inline void PEXConvertRequestColourSpecifier(PEXConvertCursor &c) {
  PEXConvertColourSpecifier(c, PEXDirection::Request);
}
inline void PEXConvertReplyColourSpecifier(PEXConvertCursor &c) { PEXConvertColourSpecifier(c, PEXDirection::Reply); }

void PEXConvertReflectionAttr(PEXConvertCursor &cursor, PEXDirection direction);
inline void PEXConvertRequestReflectionAttr(PEXConvertCursor &c) { PEXConvertReflectionAttr(c, PEXDirection::Request); }
inline void PEXConvertReplyReflectionAttr(PEXConvertCursor &c) { PEXConvertReflectionAttr(c, PEXDirection::Reply); }

// Items 0-63 by the first two mask words, lowest bit first.
void PEXConvertPCAttributes(PEXConvertCursor &cursor, const uint32_t mask[2], PEXDirection direction);
inline void PEXConvertRequestPCAttributes(PEXConvertCursor &c, const uint32_t mask[2]) {
  PEXConvertPCAttributes(c, mask, PEXDirection::Request);
}
inline void PEXConvertReplyPCAttributes(PEXConvertCursor &c, const uint32_t mask[2]) {
  PEXConvertPCAttributes(c, mask, PEXDirection::Reply);
}

// Renderer attributes by bits 0-29 of the mask, lowest bit first.
void PEXConvertRendererAttributes(PEXConvertCursor &cursor, uint32_t mask, PEXDirection direction);
inline void PEXConvertRequestRendererAttributes(PEXConvertCursor &c, uint32_t mask) {
  PEXConvertRendererAttributes(c, mask, PEXDirection::Request);
}
inline void PEXConvertReplyRendererAttributes(PEXConvertCursor &c, uint32_t mask) {
  PEXConvertRendererAttributes(c, mask, PEXDirection::Reply);
}

// count entries of a table type; another type converts nothing.
void PEXConvertLutEntries(PEXConvertCursor &cursor, uint16_t tableType, uint32_t count, PEXDirection direction);
inline void PEXConvertRequestLutEntries(PEXConvertCursor &c, uint16_t tableType, uint32_t count) {
  PEXConvertLutEntries(c, tableType, count, PEXDirection::Request);
}
inline void PEXConvertReplyLutEntries(PEXConvertCursor &c, uint16_t tableType, uint32_t count) {
  PEXConvertLutEntries(c, tableType, count, PEXDirection::Reply);
}

// No steering value: one walk serves both directions.
void PEXConvertViewEntry(PEXConvertCursor &cursor);
void PEXConvertColourApproxEntry(PEXConvertCursor &cursor);
void PEXConvertViewport(PEXConvertCursor &cursor);
void PEXConvertNpcSubvolume(PEXConvertCursor &cursor);
void PEXConvertDeviceRects(PEXConvertCursor &cursor, uint32_t count);
