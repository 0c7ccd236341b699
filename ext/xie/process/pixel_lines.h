// The line walk every pixel-wise process element shares: the current and
// the next line of an input or output band, lines of one or two sources
// processed in step with the output, the runs of a process domain on an
// output line, and the pixels of each class read and written by index.
// Kernels stay per element; the walk is written once here.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/flo_errors.h"

// Kernel tables are indexed by class: unconstrained 0, bits 1, bytes 2,
// pairs 3, quads 4; -1 for a class that is not pixels.
enum PixelClassIndex : int { ClassIndexFloat = 0, ClassIndexBit, ClassIndexByte, ClassIndexPair, ClassIndexQuad };
constexpr int PixelClassIndexCount = 5;
int XieClassIndex(uint8_t dataClass);

// An input band's current line (joined from its strips when it spans two),
// or null when it has not arrived.  Nothing is released.
uint8_t *XieCurrentSrcLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
// Moves to the next line; its address (finished strips are released on
// the way), or null.
uint8_t *XieNextSrcLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
// The output band's current line (a new strip when needed, nothing
// forwarded), or null when the band is complete.
uint8_t *XieCurrentDestLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);
// Moves to the next output line, forwarding the finished strips: null when
// the band is complete or a consumer became ready (the element returns).
uint8_t *XieNextDestLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band);

// Lines of one input band and its output band in step: line(out, src) for
// each until either runs out, a flo error is recorded or line returns false
// (the domain cannot serve the line yet); then the consumed input lines are
// released.
template <typename LineProc>
void XieProcessLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *src, ElementBandState *out, LineProc line) {
  uint8_t *s = XieCurrentSrcLine(flo, ep, src);
  uint8_t *d = s ? XieCurrentDestLine(flo, ep, out) : nullptr;
  while (s && d && !FloFailed(flo) && line(d, s)) {
    s = XieNextSrcLine(flo, ep, src);
    d = XieNextDestLine(flo, ep, out);
  }
  XieReleaseSrcLines(flo, ep, src);
}

// How a walk of two sources ended: waiting for more data, or one source
// used up (its band final and every line taken).
enum class SourcesEnd { Waiting, Source1Ended, Source2Ended };

// Lines of two input bands and their output in step: line(out, src1, src2)
// as above; both bands' consumed lines are released.
template <typename LineProc>
SourcesEnd XieProcessLinePairs(Photoflo *flo, ElementPrivate *ep, ElementBandState *src1, ElementBandState *src2,
                               ElementBandState *out, LineProc line) {
  uint8_t *s1 = XieCurrentSrcLine(flo, ep, src1), *s2 = XieCurrentSrcLine(flo, ep, src2);
  uint8_t *d = s1 && s2 ? XieCurrentDestLine(flo, ep, out) : nullptr;
  while (s1 && s2 && d && !FloFailed(flo) && line(d, s1, s2)) {
    s1 = XieNextSrcLine(flo, ep, src1);
    s2 = XieNextSrcLine(flo, ep, src2);
    d = XieNextDestLine(flo, ep, out);
  }
  XieReleaseSrcLines(flo, ep, src1);
  XieReleaseSrcLines(flo, ep, src2);
  if (!s1 && src1->final) return SourcesEnd::Source1Ended;
  if (!s2 && src2->final) return SourcesEnd::Source2Ended;
  return SourcesEnd::Waiting;
}

// The usual end of a two-source band: when src1 ends the rest of src2 is
// skipped; when src2 ends the rest of src1 goes to the output unchanged.
void XieEndSourcePair(Photoflo *flo, ElementPrivate *ep, SourcesEnd end, ElementBandState *src1,
                      ElementBandState *src2);

// Walks the process domain's runs on the output band's current line:
// inside(x, n) for the runs inside it, outside(x, n) for the others.  False
// when the domain cannot serve the line yet.
template <typename Inside, typename Outside>
bool XieWalkDomainRuns(Photoflo *flo, ElementPrivate *ep, ElementBandState *out, Inside inside, Outside outside) {
  if (!ep->domain.startLine(flo, ep, out, 1)) return false;
  uint32_t x = 0;
  while (int32_t n = ep->domain.nextRun(flo, ep, out)) {
    uint32_t count = n > 0 ? uint32_t(n) : uint32_t(-int64_t(n));
    if (n > 0)
      inside(x, count);
    else
      outside(x, count);
    x += count;
  }
  return true;
}

// A plane band of the domain that no output band walks (band 0 when the
// band mask leaves it out) gives its strips up as they come.
void XieSkipUnwalkedDomainLines(Photoflo *flo, ElementPrivate *ep, uint8_t bandMask);

// Pixel x of a canonical line, by class; unconstrained pixels are read and
// written as their 32-bit patterns.
inline uint32_t XiePixelAt(const uint8_t *line, int classIndex, uint32_t x) {
  switch (classIndex) {
    case ClassIndexBit:
      return (line[x / 8] >> (x % 8)) & 1;
    case ClassIndexByte:
      return line[x];
    case ClassIndexPair: {
      uint16_t v;
      std::memcpy(&v, line + size_t(x) * 2, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, line + size_t(x) * 4, 4);
      return v;
    }
  }
}
inline void XieSetPixelAt(uint8_t *line, int classIndex, uint32_t x, uint32_t v) {
  switch (classIndex) {
    case ClassIndexBit:
      line[x / 8] = uint8_t((line[x / 8] & ~(1u << (x % 8))) | ((v & 1) << (x % 8)));
      break;
    case ClassIndexByte:
      line[x] = uint8_t(v);
      break;
    case ClassIndexPair: {
      uint16_t p = uint16_t(v);
      std::memcpy(line + size_t(x) * 2, &p, 2);
      break;
    }
    default:
      std::memcpy(line + size_t(x) * 4, &v, 4);
  }
}

// Bit runs of a bit line built from per-pixel results: for each 32-bit word
// the run touches, the results bitOf(p) (0 or 1) of its positions p in
// [first, first + count) are gathered into `bits` and the word becomes
// merge(word, bits, mask), mask marking the run's positions.
template <typename BitOf, typename Merge>
void XieMergeBitRun(uint8_t *line, uint32_t first, uint32_t count, BitOf bitOf, Merge merge) {
  uint64_t end = uint64_t(first) + count;
  for (uint64_t p = first; p < end;) {
    uint32_t word = uint32_t(p / 32), from = uint32_t(p % 32);
    uint32_t to = uint32_t(std::min<uint64_t>(end - uint64_t(word) * 32, 32));
    uint32_t bits = 0, base = word * 32;
    for (uint32_t i = from; i < to; i++) bits |= uint32_t(bitOf(base + i) != 0) << i;
    uint32_t mask = uint32_t(((uint64_t(1) << to) - 1) & ~((uint64_t(1) << from) - 1)), v;
    std::memcpy(&v, line + size_t(word) * 4, 4);
    v = merge(v, bits, mask);
    std::memcpy(line + size_t(word) * 4, &v, 4);
    p = uint64_t(base) + to;
  }
}
// The run's bits take the results; the line's other bits are left.
template <typename BitOf>
void XieStoreBitRun(uint8_t *line, uint32_t first, uint32_t count, BitOf bitOf) {
  XieMergeBitRun(line, first, count, bitOf,
                 [](uint32_t v, uint32_t bits, uint32_t mask) { return (v & ~mask) | (bits & mask); });
}
// Word by word over a bit run: each word the run touches becomes
// (word AND NOT mask) OR (op(w, word) AND mask), w the word's index, so
// that sources can be read as whole words.
template <typename WordOp>
void XieMapBitWords(uint8_t *line, uint32_t first, uint32_t count, WordOp op) {
  if (count == 0) return;
  uint64_t end = uint64_t(first) + count;
  uint32_t firstWord = first / 32, lastWord = uint32_t((end - 1) / 32);
  for (uint32_t w = firstWord; w <= lastWord; w++) {
    uint64_t from = w == firstWord ? first % 32 : 0, to = w == lastWord ? (end - 1) % 32 + 1 : 32;
    uint32_t mask = uint32_t(((uint64_t(1) << to) - 1) & ~((uint64_t(1) << from) - 1)), v;
    std::memcpy(&v, line + size_t(w) * 4, 4);
    v = (v & ~mask) | (op(w, v) & mask);
    std::memcpy(line + size_t(w) * 4, &v, 4);
  }
}
// Word w of a line.
inline uint32_t XieWordAt(const uint8_t *line, uint32_t w) {
  uint32_t v;
  std::memcpy(&v, line + size_t(w) * 4, 4);
  return v;
}

// The output band's remaining lines, all zero, once its sources have
// ended early: false when a consumer became ready first (the element
// returns and is activated again).
bool XieZeroRestOfBand(Photoflo *flo, ElementPrivate *ep, ElementBandState *out);
