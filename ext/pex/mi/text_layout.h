// Stroke text layout: where each character of a string of mono encodings
// starts along the text path in font units, the alignment offset of the
// whole string, and the matrices that carry glyph coordinates into
// modelling coordinates.
#pragma once
#include <cstdint>

#include "ext/pex/dd/matrix.h"
#include "ext/pex/dd/pex_font.h"

struct ddRenderer;
struct miDDContext;
struct miRenderAttrs;

// One drawn character: where the next one starts (font units) and its glyph.
struct miCharacterRecord {
  float x, y;
  const ddGlyph *glyph;
};

// The characters of a string: records of the drawn characters (the
// caller's to free with ServerFree), their count and the alignment offset.
struct miTextLayout {
  miCharacterRecord *characters = nullptr;
  uint32_t count = 0;
  ddPoint2D alignment = {0, 0};
  uint16_t path = 0;
  float expansion = 0;
};

// The number of characters of numEncodings mono encodings.
uint64_t miCountCharacters(uint16_t numEncodings, const uint8_t *encodings);
// Lays the encodings out with the text (or annotation text) path and
// alignment.  The encodings are read, never changed: a character set
// outside the font group is read as 1.  0 or BadAlloc.
int miLayoutText(ddRenderer *renderer, miDDContext *context, uint16_t numEncodings, const uint8_t *encodings,
                 uint64_t numChars, miTextLayout *layout);
int miLayoutAnnotationText(ddRenderer *renderer, miDDContext *context, uint16_t numEncodings,
                           const uint8_t *encodings, uint64_t numChars, miTextLayout *layout);
// Where drawn character k starts.
ddPoint2D miCharacterOrigin(const miTextLayout &layout, uint32_t k);

// Glyph to modelling coordinates: scaled by the height, rotated to the up
// vector, aligned, and placed at the origin in the plane of the two
// direction vectors (3D) or the xy plane (2D).
void miTextMatrix3D(const float origin[3], const float vectors[6], const miRenderAttrs &attrs,
                    const ddPoint2D &alignment, ddMatrix m, bool annotation);
void miTextMatrix2D(const float origin[2], const miRenderAttrs &attrs, const ddPoint2D &alignment, ddMatrix m,
                    bool annotation);
// X x T(origin) x diag(expansion, 1, 1, 1): the matrix of one character.
void miCharacterMatrix(const ddMatrix x, const ddPoint2D &origin, float expansion, ddMatrix out);
