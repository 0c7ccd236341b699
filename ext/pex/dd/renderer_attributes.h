// The renderer attribute list of CreateRenderer and ChangeRenderer, read
// and checked whole (every id looked up, every value in range) before any
// of it is applied, so a refused list changes nothing; and the same items
// written for GetRendererAttributes.
#pragma once
#include <cstdint>

struct PEXClientContext;
struct PEXReplyBuffer;
struct ddRenderer;

// The items by their bit in the mask.
enum ddRendererItem : int {
  PEXRAPipelineContext = 0,
  PEXRACurrentPath = 1,
  PEXRAMarkerBundle = 2,   // bits 2-13: the tables, in ddRendererTableItems order
  PEXRATextFontTable = 13,
  PEXRAHighlightIncl = 14,
  PEXRAHighlightExcl = 15,
  PEXRAInvisibilityIncl = 16,
  PEXRAInvisibilityExcl = 17,
  PEXRARendererState = 18,
  PEXRAHlhsrMode = 19,
  PEXRANpcSubvolume = 20,
  PEXRAViewport = 21,
  PEXRAClipList = 22,
  PEXRAPickIncl = 23,
  PEXRAPickExcl = 24,
  PEXRAPickStartPath = 25,
  PEXRABackgroundColour = 26,
  PEXRAClearImage = 27,
  PEXRAClearZ = 28,
  PEXRAEchoMode = 29,
};
constexpr int PEXRendererItemCount = 30;

// The table type of items 2-13.
extern const uint16_t ddRendererTableItems[12];

// Applies the list of `size` bytes (server form): 0, or the error with the
// client's error value set (BadLength, the resource errors with the id,
// BadValue, ColorType, the Path error, BadAlloc).
int PEXApplyRendererAttributes(PEXClientContext *context, ddRenderer *renderer, uint32_t mask,
                               const uint8_t *values, uint64_t size);
// Appends the items of the mask; 0 or BadAlloc.
int ddWriteRendererAttributes(const ddRenderer *renderer, uint32_t mask, PEXReplyBuffer *reply);
