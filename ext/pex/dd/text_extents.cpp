// Text extents: where the characters of a string advance along its path,
// the alignment that places the string around its origin, and the extent
// boxes QueryTextExtents answers with.  The strings are mono encodings of
// 8-, 16- or 32-bit character codes; a width beyond those has no size and
// is refused.
#include <algorithm>

#include "client_values.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "x_protocol.h"

namespace {

constexpr uint64_t EncodingHeaderSize = 8;
// Six four-byte floats, in the order WriteExtent stores them.
constexpr uint64_t ExtentSize = 24;
constexpr uint8_t MaxEncodingWidth = 2;

struct MonoEncoding {
  uint16_t characterSet;
  uint8_t width;  // 0, 1, 2: 8-, 16-, 32-bit codes
  uint8_t state;
  uint16_t unused;
  uint16_t numChars;
};
static_assert(sizeof(MonoEncoding) == EncodingHeaderSize);

// The width is a shift count: 3 codes of width 1 take 6 bytes, then padding. ddCheckTextStrings
// refuses widths above 2 before calling this, since a shift by 64 or more would be undefined.
uint64_t CodesSize(const MonoEncoding &encoding) { return PEXPadded(uint64_t(encoding.numChars) << encoding.width); }

uint32_t CodeAt(const uint8_t *codes, uint8_t width, uint32_t i) {
  if (width == 0) return codes[i];
  if (width == 1) return PEXLoad16(codes + 2 * i);
  return PEXLoad32(codes + 4 * i);
}

void Include(ddRange *range, float v) {
  range->low = std::min(range->low, v);
  range->high = std::max(range->high, v);
}

// Without an explicit alignment the line is where the path starts: the left edge for right, the
// right edge for left, the middle for up and down.
float HorizontalLine(uint16_t horizontal, uint16_t path, const ddRange &x) {
  float middle = (x.low + x.high) / 2;
  switch (horizontal) {
    case 1: return x.low;
    case 2: return middle;
    case 3: return x.high;
    default: return path == PEXPathRight ? x.low : path == PEXPathLeft ? x.high : middle;
  }
}

// Glyph units, 100 to the text height. With top 80, bottom -20 and two characters going down
// without spacing, y is -120 to 80: case 2 gives 100, case 4 gives -100, and case 3 gives 0,
// halfway between them.
float VerticalLine(uint16_t vertical, uint16_t path, const ddRange &y, float top, float bottom) {
  switch (vertical) {
    case 1: return y.high;
    case 2: return y.high - top + 100;
    case 3: return 50 + (y.low - bottom) / 2;
    case 4: return y.low - bottom;
    case 5: return y.low;
    default: return path == PEXPathDown ? y.high : y.low - bottom;
  }
}

// What the characters of one string covered along the path.
struct StringMeasure {
  // Starting values that the first font's metrics replace through max and min. One measure serves
  // all encodings of a string, so the pen carries on from one encoding to the next.
  float top = -1e20f, bottom = 1e20f, width = 1e-20f;
  ddRange x = {0, 0}, y = {0, 0};
  float pen = 0;
  bool any = false;
};

void MeasureEncoding(const ddTextFontEntry &entry, const ddTextAttributes &a, uint8_t *at, StringMeasure *m) {
  MonoEncoding encoding = PEXRequestFields<MonoEncoding>(at);
  // A font number outside 1 to numFonts becomes 1, also in the request bytes, which is why the
  // strings are passed as writable.
  if (encoding.characterSet < 1 || encoding.characterSet > entry.numFonts) {
    encoding.characterSet = 1;
    PEXStore16(at, 1);
  }
  ddPEXFont *font = ddTextFontOf(entry, encoding.characterSet - 1u);
  if (!font) return;
  const ddPEXFontInfo *info = font->fontInfo;
  m->top = std::max(m->top, info->top);
  m->bottom = std::min(m->bottom, info->bottom);
  m->width = std::max(m->width, info->maxWidth);
  float sign = a.path == PEXPathRight || a.path == PEXPathUp ? 1.0f : -1.0f;
  float spacing = a.spacing * 100;
  const uint8_t *codes = at + EncodingHeaderSize;
  for (uint32_t i = 0; i < encoding.numChars; i++) {
    const ddGlyph *glyph = ddGlyphForCode(info, CodeAt(codes, encoding.width, i));
    // A code without a glyph adds neither advance nor spacing; if no code has one, the extent
    // stays zero.
    if (!glyph) continue;
    m->any = true;
    bool along = a.path == PEXPathRight || a.path == PEXPathLeft;
    // Up and down step by the tallest line met so far in the string, so a taller font in a later
    // encoding does not move earlier characters.
    float end = m->pen + sign * (along ? glyph->advance * a.expansion : m->top - m->bottom);
    // Both ends are included, since the pen may move either way. Two glyphs of advance 60 with
    // spacing 0.1 run 0 to 60 and 70 to 130; the spacing after the last one is not part of the
    // range.
    Include(along ? &m->x : &m->y, m->pen);
    Include(along ? &m->x : &m->y, end);
    m->pen = end + sign * spacing;
  }
}

void WriteExtent(const StringMeasure &m, const ddTextAttributes &a, uint8_t *out) {
  if (!m.any) return;  // the reply's bytes are zero already
  ddRange x = m.x, y = m.y;
  ddPoint2D concatenation, origin;
  ddComputeTextAlignment(m.top, m.bottom, m.width, &x, &y, a.path, a.expansion, a.alignment, &concatenation,
                         &origin);
  float scale = a.height / 100;
  // Everything is made relative to the alignment point before scaling: x from 0 to 130, centred at
  // height 50, becomes -32.5 to 32.5.
  const float values[6] = {x.low - origin.x, y.low - origin.y, x.high - origin.x,
                           y.high - origin.y, concatenation.x - origin.x, concatenation.y - origin.y};
  for (int i = 0; i < 6; i++) PEXStoreFloat(out + 4 * i, values[i] * scale);
}

}  // namespace

// Only the range along the path is input; the range across it is overwritten from the font
// metrics. The order matters, because both alignment lines are taken from the finished ranges.
void ddComputeTextAlignment(float top, float bottom, float width, ddRange *x, ddRange *y, uint16_t path,
                            float expansion, ddTextAlignment alignment, ddPoint2D *concatenation,
                            ddPoint2D *alignmentPoint) {
  if (path == PEXPathRight || path == PEXPathLeft) {
    *y = {bottom, top};
  } else {
    float half = 0.5f * width * expansion;
    *x = {-half, half};
    // The pen started at 0, which is the bottom of the first character going up and its top going
    // down; the shift puts that character's baseline at 0.
    float shift = path == PEXPathUp ? bottom : top;
    *y = {y->low + shift, y->high + shift};
  }
  float h = HorizontalLine(alignment.horizontal, path, *x);
  float v = VerticalLine(alignment.vertical, path, *y, top, bottom);
  *alignmentPoint = {h, v};
  // The next string joins at the far end of the path, on the alignment line in the other
  // direction.
  switch (path) {
    case PEXPathRight: *concatenation = {x->high, v}; break;
    case PEXPathLeft: *concatenation = {x->low, v}; break;
    case PEXPathUp: *concatenation = {h, y->high}; break;
    default: *concatenation = {h, y->low}; break;
  }
}

// The position moves only past bytes already found to fit. A huge numEncodings cannot run long,
// because each encoding uses at least eight bytes. badValue is set only with ErrorBadValue.
int ddCheckTextStrings(const uint8_t *strings, uint64_t size, uint32_t numStrings, uint32_t *badValue) {
  uint64_t at = 0;
  for (uint32_t s = 0; s < numStrings; s++) {
    if (!FitsWithin(at, 1, 4, size)) return ErrorBadLength;
    uint32_t numEncodings = PEXLoad32(strings + at);
    at += 4;
    for (uint32_t e = 0; e < numEncodings; e++) {
      if (!FitsWithin(at, 1, EncodingHeaderSize, size)) return ErrorBadLength;
      MonoEncoding encoding = PEXRequestFields<MonoEncoding>(strings + at);
      if (encoding.width > MaxEncodingWidth) {
        *badValue = encoding.width;
        return ErrorBadValue;
      }
      at += EncodingHeaderSize;
      if (!FitsWithin(at, 1, CodesSize(encoding), size)) return ErrorBadLength;
      at += CodesSize(encoding);
    }
  }
  return ErrorSuccess;
}

// Requires strings that passed ddCheckTextStrings with the same size and count: the encodings are
// walked here without further bounds checks.
int ddQueryTextExtents(const ddTextFontEntry &entry, const ddTextAttributes &attributes, uint8_t *strings,
                       uint64_t size, uint32_t numStrings, PEXReplyBuffer *reply) {
  uint8_t *out = PEXReplyAppend(reply, uint64_t(numStrings) * ExtentSize);
  if (!out) return ErrorBadAlloc;
  uint64_t at = 0;
  for (uint32_t s = 0; s < numStrings && at + 4 <= size; s++) {
    uint32_t numEncodings = PEXLoad32(strings + at);
    at += 4;
    StringMeasure measure;
    for (uint32_t e = 0; e < numEncodings; e++) {
      MonoEncoding encoding = PEXRequestFields<MonoEncoding>(strings + at);
      MeasureEncoding(entry, attributes, strings + at, &measure);
      at += EncodingHeaderSize + CodesSize(encoding);
    }
    WriteExtent(measure, attributes, out + s * ExtentSize);
  }
  return ErrorSuccess;
}
