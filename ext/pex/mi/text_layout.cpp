// Laying out stroke text: the font group of the renderer's text-font entry,
// one record per drawn character along the path, the alignment offset, and
// the text and character matrices.
#include "ext/pex/mi/text_layout.h"

#include <algorithm>
#include <cmath>

#include "allocator.h"
#include "client_values.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

namespace {

// The character set lies in bytes 0 and 1, the width in byte 2 and the character count in bytes 6
// and 7; the codes follow.
constexpr uint64_t EncodingHead = 8;

// The width is an exponent: a code takes 1 << width bytes, so 5 characters of width 1 take 10
// bytes before padding. The codes stay in the caller's bytes, so an Encoding lasts no longer than
// they do.
struct Encoding {
  int16_t characterSet;
  uint8_t width;
  uint16_t numChars;
  const uint8_t *codes;
  uint64_t Size() const { return EncodingHead + PEXPadded(uint64_t(numChars) << width); }
  uint32_t Code(uint32_t i) const {
    if (width == 0) return codes[i];
    if (width == 1) return PEXLoad16(codes + 2 * uint64_t(i));
    return PEXLoad32(codes + 4 * uint64_t(i));
  }
};

Encoding Read(const uint8_t *at) {
  return {int16_t(PEXLoad16(at)), at[2], PEXLoad16(at + 6), at + EncodingHead};
}

const ddTextFontEntry &FontGroup(ddRenderer *renderer, uint16_t index) {
  uint16_t status = 0;
  void *found = nullptr;
  ddLutEntryForRender(PEXTextFontLUT, renderer->lut[PEXTextFontLUT], index, &status, &found);
  return static_cast<const miTextFontEntry *>(found)->fonts;
}

// The font of an encoding; a character set outside the group is set 1.
const ddPEXFontInfo *FontOf(const ddTextFontEntry &group, int16_t characterSet) {
  // Sets count from 1 and slots from 0: with 3 fonts, set 2 gives slot 1, while sets 0, -1 and 4
  // give slot 0.
  uint32_t slot = characterSet < 1 || uint32_t(characterSet) > group.numFonts ? 0 : uint32_t(characterSet) - 1;
  ddPEXFont *font = ddTextFontOf(group, slot);
  return font ? font->fontInfo : nullptr;
}

void Widen(ddRange *range, float v) {
  range->low = std::min(range->low, v);
  range->high = std::max(range->high, v);
}

// Works in two passes, because a step up or down needs the top and bottom over all the fonts used
// before the first character is placed. numChars must cover every code in the encodings, as
// miCountCharacters gives it: the second pass stores records without comparing against it.
int Layout(ddRenderer *renderer, miDDContext *context, uint16_t numEncodings, const uint8_t *encodings,
           uint64_t numChars, uint16_t path, ddTextAlignment alignment, miTextLayout *layout) {
  const miRenderAttrs &a = *context->renderAttrs;
  const ddTextFontEntry &group = FontGroup(renderer, a.textFont);
  *layout = {};
  layout->path = path;
  layout->expansion = std::fabs(a.charExpansion);
  // RotateAndScale divides by 100, so 100 font units make one character height and a charSpacing
  // of 0.1 is 10 units. The expansion widens glyphs but not the spacing.
  float e = layout->expansion, spacing = 100 * a.charSpacing;
  float sign = path == PEXPathRight || path == PEXPathUp ? 1.0f : -1.0f;
  float top = -1e20f, bottom = 1e20f, width = 1e-20f;
  const uint8_t *at = encodings;
  for (uint16_t i = 0; i < numEncodings; i++) {
    Encoding enc = Read(at);
    if (const ddPEXFontInfo *info = FontOf(group, enc.characterSet)) {
      top = std::max(top, info->top);
      bottom = std::min(bottom, info->bottom);
      width = std::max(width, info->maxWidth);
    }
    at += enc.Size();
  }
  // At least one byte is asked for, so that null means failure even for a string without
  // characters.
  CheckedSize bytes = CheckedSize(numChars) * sizeof(miCharacterRecord);
  layout->characters =
      bytes.fits() ? static_cast<miCharacterRecord *>(ServerAlloc(long(bytes.value() ? bytes.value() : 1))) : nullptr;
  if (!layout->characters) return ErrorBadAlloc;
  bool along = path == PEXPathRight || path == PEXPathLeft;
  ddRange xs = {0, 0}, ys = {0, 0};
  float x = 0, y = 0;
  at = encodings;
  for (uint16_t i = 0; i < numEncodings; i++) {
    Encoding enc = Read(at);
    at += enc.Size();
    const ddPEXFontInfo *info = FontOf(group, enc.characterSet);
    for (uint32_t k = 0; info && k < enc.numChars; k++) {
      const ddGlyph *glyph = ddGlyphForCode(info, enc.Code(k));
      // A code without a glyph takes no record and no room, so count may end below numChars.
      if (!glyph) continue;
      miCharacterRecord &r = layout->characters[layout->count++];
      r.glyph = glyph;
      if (along) {
        // Going right with spacing 10, expansion 1 and advances 60 and 40, the glyphs cover 0..60
        // and 70..110 and the records hold 70 and 120. The range ends at 110: spacing after the
        // last glyph does not count towards the alignment.
        float end = x + sign * glyph->advance * e;
        Widen(&xs, x), Widen(&xs, end);
        x = end + sign * spacing;
        r.x = x, r.y = y;
      } else {
        // Every step up or down is the common height of the fonts used, whatever the glyph, and is
        // not expanded.
        float end = y + sign * (top - bottom);
        Widen(&ys, y), Widen(&ys, end);
        y = end + sign * spacing;
        // Half the expanded width to the left centres the glyph on the path.
        r.x = -glyph->advance * e * 0.5f, r.y = y;
      }
    }
  }
  if (layout->count) {
    ddPoint2D concatenation;
    ddComputeTextAlignment(top, bottom, width, &xs, &ys, path, e, alignment, &concatenation, &layout->alignment);
  }
  return ErrorSuccess;
}

void Multiply(const ddMatrix a, const ddMatrix b, ddMatrix out) {  // out = a x b
  ddMatrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  // Copied only once complete, so out may be a or b.
  PEXMatrixCopy(r, out);
}

// R x S: scaled by the height about the alignment point, turned so that y
// runs along the up vector (a zero or unusable up vector is (0, 1)).
void RotateAndScale(float height, const float up[2], const ddPoint2D &alignment, ddMatrix out) {
  float h = std::fabs(height) / 100;
  float ux = up[0], uy = up[1];
  float length = std::sqrt(ux * ux + uy * uy);
  // The negated test also catches a NaN length.
  if (!(length > 0) || !std::isfinite(length)) {
    ux = 0, uy = 1, length = 1;
  }
  ux /= length, uy /= length;
  // The base direction is the up vector turned a quarter clockwise: up (0, 1) gives (1, 0), up
  // (-1, 0) gives (0, 1).
  float bx = uy, by = -ux;
  float bl = std::sqrt(bx * bx + by * by);
  bx /= bl, by /= bl;
  const ddMatrix R = {{bx, ux, 0, 0}, {by, uy, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // S takes x to h * (x - alignment.x), so the alignment point lands on (0, 0), where R leaves it.
  // With height 5 and alignment.x 40, a glyph x of 60 becomes 1.
  const ddMatrix S = {{h, 0, 0, -h * alignment.x}, {0, h, 0, -h * alignment.y}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  Multiply(R, S, out);
}

ddVector3 Cross(const ddVector3 &a, const ddVector3 &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const ddVector3 &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
ddVector3 Unit(const ddVector3 &v) {
  float l = Length(v);
  return l != 0 ? ddVector3{v.x / l, v.y / l, v.z / l} : v;
}

}  // namespace

uint64_t miCountCharacters(uint16_t numEncodings, const uint8_t *encodings) {
  uint64_t count = 0;
  for (uint16_t i = 0; i < numEncodings; i++) {
    Encoding enc = Read(encodings);
    count += enc.numChars;
    encodings += enc.Size();
  }
  return count;
}

int miLayoutText(ddRenderer *renderer, miDDContext *context, uint16_t numEncodings, const uint8_t *encodings,
                 uint64_t numChars, miTextLayout *layout) {
  const miRenderAttrs &a = *context->renderAttrs;
  return Layout(renderer, context, numEncodings, encodings, numChars, a.textPath, a.textAlignment, layout);
}

// Only path and alignment are the annotation's own; font, expansion and spacing are those of
// ordinary text.
int miLayoutAnnotationText(ddRenderer *renderer, miDDContext *context, uint16_t numEncodings,
                           const uint8_t *encodings, uint64_t numChars, miTextLayout *layout) {
  const miRenderAttrs &a = *context->renderAttrs;
  return Layout(renderer, context, numEncodings, encodings, numChars, a.atextPath, a.atextAlignment, layout);
}

// Record k holds the start of the next character, so k's own start is in record k - 1. Going left,
// a glyph is drawn rightwards from its origin, so its width comes off first: advances 60 and 40
// with spacing 10 give -60 and -110. k must be below count.
ddPoint2D miCharacterOrigin(const miTextLayout &layout, uint32_t k) {
  const miCharacterRecord &r = layout.characters[k];
  ddPoint2D before = k ? ddPoint2D{layout.characters[k - 1].x, layout.characters[k - 1].y} : ddPoint2D{0, 0};
  float width = r.glyph->advance * layout.expansion;
  switch (layout.path) {
    case PEXPathRight: return {before.x, 0};
    case PEXPathLeft: return {before.x - width, 0};
    default: return {-width * 0.5f, before.y};
  }
}

void miTextMatrix3D(const float origin[3], const float vectors[6], const miRenderAttrs &attrs,
                    const ddPoint2D &alignment, ddMatrix m, bool annotation) {
  ddMatrix RS;
  RotateAndScale(annotation ? attrs.atextHeight : attrs.charHeight,
                 annotation ? attrs.atextUpVector : attrs.charUpVector, alignment, RS);
  const ddVector3 v1 = {vectors[0], vectors[1], vectors[2]}, v2 = {vectors[3], vectors[4], vectors[5]};
  ddVector3 n = Cross(v1, v2);
  if (!(Length(n) >= 1e-30f)) {  // parallel vectors: the xy plane, the origin not applied
    PEXMatrixCopy(RS, m);
    return;
  }
  // y is taken from n and x, not from v2, so the axes stay at right angles when the vectors do
  // not: (1, 0, 0) and (1, 1, 0) give y = (0, 1, 0).
  ddVector3 x = Unit(v1), y = Unit(Cross(n, x)), z = Unit(n);
  const ddMatrix P = {{x.x, y.x, z.x, origin[0]}, {x.y, y.y, z.y, origin[1]}, {x.z, y.z, z.z, origin[2]}, {0, 0, 0, 1}};
  Multiply(P, RS, m);
}

void miTextMatrix2D(const float origin[2], const miRenderAttrs &attrs, const ddPoint2D &alignment, ddMatrix m,
                    bool annotation) {
  ddMatrix RS;
  RotateAndScale(annotation ? attrs.atextHeight : attrs.charHeight,
                 annotation ? attrs.atextUpVector : attrs.charUpVector, alignment, RS);
  const ddMatrix T = {{1, 0, 0, origin[0]}, {0, 1, 0, origin[1]}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  Multiply(T, RS, m);
}

void miCharacterMatrix(const ddMatrix x, const ddPoint2D &origin, float expansion, ddMatrix out) {
  ddMatrix r;
  PEXMatrixCopy(x, r);
  for (int i = 0; i < 4; i++) {
    // The offset uses the unexpanded column, because miCharacterOrigin has already counted the
    // expansion.
    r[i][3] = x[i][0] * origin.x + x[i][1] * origin.y + x[i][3];
    r[i][0] = x[i][0] * expansion;
  }
  PEXMatrixCopy(r, out);
}
