// Solid span fills on the banked screen for the reduced raster ops copy,
// xor and general: narrow spans byte by byte, wider ones as a masked start
// word, whole words in at most two runs around one window end, and a
// masked end word; the spans of a call bank by bank.
#include "vga256.h"
#include "vga256_target.h"

namespace {

using namespace vga256;

// Clips a call's spans, cuts them bank by bank and applies one reduced raster op to each piece.
// The op is a template argument, so SolidWords settles its byte, word and masked forms at compile
// time. PaintSpan selects the bank of a piece's first address, and later stores step on only when
// more pixels follow.
enum class SpanOp { Copy, Xor, General };

template <SpanOp op>
struct SolidWords {
  uint32_t andWord, xorWord;
  uint8_t Byte(uint8_t d) const {
    if constexpr (op == SpanOp::Copy) return uint8_t(xorWord);
    if constexpr (op == SpanOp::Xor) return uint8_t(d ^ xorWord);
    return uint8_t((d & andWord) ^ xorWord);
  }
  uint32_t Whole(uint32_t d) const {
    if constexpr (op == SpanOp::Copy) return xorWord;
    if constexpr (op == SpanOp::Xor) return d ^ xorWord;
    return (d & andWord) ^ xorWord;
  }
  // Bits outside m keep their old value: the general form ands them with ones and xors them with
  // zero.
  uint32_t Masked(uint32_t d, uint32_t m) const {
    if constexpr (op == SpanOp::Copy) return (d & ~m) | (xorWord & m);
    if constexpr (op == SpanOp::Xor) return d ^ (xorWord & m);
    return (d & (~m | andWord)) ^ (xorWord & m);
  }
};

template <class Words>
uint32_t *StoreWholeWords(uint32_t *p, int n, bool banked, const Words &ops) {
  if (banked) {
    // Room is counted in words: with 8 bytes left and n = 5, two words go before the window end
    // and three after it.
    long room = (reinterpret_cast<uint32_t *>(WriteWindowTop) - p);
    int first = room < n ? int(room) : n;
    for (int i = 0; i < first; ++i, ++p) *p = ops.Whole(*p);
    n -= first;
    // Returning here leaves p on the window end without selecting a bank that nothing more may be
    // stored in.
    if (n == 0) return p;
    p = vgaBankNextReadWrite(p);
  }
  for (; n > 0; --n, ++p) *p = ops.Whole(*p);
  return p;
}

template <class Words>
void PaintSpan(const Vga256Target &t, int x, int y, int w, const Words &ops) {
  uint8_t *row = t.base + long(y) * t.stride;
  // Such a short span may end inside its first word (x = 1, w = 2), where separate start and end
  // masks would not do; five pixels or more always reach a second word.
  if (w <= 4) {
    uint8_t *p = Select(row + x, t.banked);
    for (int i = 0; i < w; ++i) {
      if (i > 0) p = Step(p + 1, t.banked);
      *p = ops.Byte(*p);
    }
    return;
  }
  uint32_t *p = SelectWord(row + (x & ~3), t.banked);
  const uint32_t startMask = StartMasks[x & 3], endMask = EndMasks[(x + w) & 3];
  // For x = 3, w = 10 the start word takes 1 pixel, (10 + 3 - 4) >> 2 = 2 whole words take 8, and
  // the end word takes the last.
  const int middle = startMask ? (w + (x & 3) - 4) >> 2 : w >> 2;
  if (startMask) {
    *p = ops.Masked(*p, startMask);
    p = Step(p + 1, t.banked);
  }
  p = StoreWholeWords(p, middle, t.banked, ops);
  if (endMask) {
    p = Step(p, t.banked);
    *p = ops.Masked(*p, endMask);
  }
}

template <SpanOp op>
void PaintSpansSolid(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points, int32_t *widths,
                     bool sorted) {
  cfbGCPrivate *priv = vga256GCPrivateOf(gc);
  ClippedSpans spans;
  // A call clipped away entirely returns before vga256DestinationOf changes the video memory
  // flags.
  if (!spans.Clip(priv->compositeClip, count, points, widths, sorted)) return;
  const Vga256Target t = vga256DestinationOf(drawable);
  const SolidWords<op> ops{priv->andWord, priv->xorWord};
  SpansInBanks(t, spans.count, spans.points, spans.widths, [&](int x, int y, int w) { PaintSpan(t, x, y, w, ops); });
}

}  // namespace

void vga256PaintSpansSolidCopy(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                               int32_t *widths, bool sorted) {
  PaintSpansSolid<SpanOp::Copy>(drawable, gc, count, points, widths, sorted);
}

void vga256PaintSpansSolidXor(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                              int32_t *widths, bool sorted) {
  PaintSpansSolid<SpanOp::Xor>(drawable, gc, count, points, widths, sorted);
}

void vga256PaintSpansSolidGeneral(DrawableHeader *drawable, GCRecord *gc, int count, ScreenPoint *points,
                                  int32_t *widths, bool sorted) {
  PaintSpansSolid<SpanOp::General>(drawable, gc, count, points, widths, sorted);
}
