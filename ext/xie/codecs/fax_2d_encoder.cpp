// The two-dimensional encoder behind "CCITT-G32D" (EOL and tag bit before
// each line, every K-th line one-dimensional) and "CCITT-G42D" (no EOLs,
// every line coded against the one above, the first against a white
// line): pass, vertical and horizontal modes chosen from a1, a2, b1, b2.
#include <algorithm>
#include <utility>

#include "ext/xie/codecs/fax_codes.h"
#include "ext/xie/codecs/fax_encode.h"
#include "ext/xie/codecs/fax_encode_output.h"

namespace {

enum Step : int32_t {
  StepLineStart = 1,  // Group 3: the EOL and tag bit before the line
  StepLine,
  StepMode,
  StepHorizontalFirst,
  StepHorizontalSecond,
  StepOneDimensionalRun,
};

bool OneDimensional(const Fax2DCoder *c) { return !c->group4 && c->lineNumber % c->kFactor == 0; }

// The line's runs turned into the positions where they end.
bool TakeLine(FaxEncodeState *s, Fax2DCoder *c, const uint8_t *line) {
  std::swap(c->curChanges, c->refChanges);
  c->refCount = c->curCount;
  int32_t n = FaxBitsToRuns(line, s->width, c->curChanges, s->radiometric != 0, s->width);
  if (n < 0) return false;
  for (int32_t i = 1; i < n; i++) c->curChanges[i] += c->curChanges[i - 1];
  c->curCount = n;
  c->curIndex = 0;
  c->refIndex = 0;
  s->a0 = -1;
  s->colour = 0;
  s->run = n ? c->curChanges[0] : 0;
  return true;
}

// One mode code at a0.
void CodeMode(FaxEncodeState *s, Fax2DCoder *c) {
  const int32_t *cur = c->curChanges, *ref = c->refChanges;
  int32_t a0 = s->a0, width = s->width;
  while (c->curIndex < c->curCount && cur[c->curIndex] <= a0) c->curIndex++;
  int32_t a1 = c->curIndex < c->curCount ? cur[c->curIndex] : width;
  int32_t a2 = c->curIndex + 1 < c->curCount ? cur[c->curIndex + 1] : width;
  // b1: the first reference change right of a0 to the colour opposite a0's
  // (even entries change to black).
  int32_t i = c->refIndex > 0 ? c->refIndex - 1 : 0;
  while (i < c->refCount && ref[i] <= a0) i++;
  if (i < c->refCount && (i & 1) != s->colour) i++;
  c->refIndex = i;
  int32_t b1 = i < c->refCount ? ref[i] : width;
  int32_t b2 = i + 1 < c->refCount ? ref[i + 1] : width + 1;
  if (b2 < a1) {
    FaxPutBits(s, FaxPassCode.bits, FaxPassCode.length);
    s->a0 = b2;
  } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
    FaxCode v = FaxVerticalCodes[a1 - b1 + 3];
    FaxPutBits(s, v.bits, v.length);
    s->a0 = a1;
    s->colour ^= 1;
  } else {
    FaxPutBits(s, FaxHorizontalCode.bits, FaxHorizontalCode.length);
    s->a1 = a1;
    s->a2 = a2;
    s->run = a1 - std::max(a0, 0);
    s->step = StepHorizontalFirst;
  }
}

void LineDone(FaxEncodeState *s, Fax2DCoder *c, int32_t *done) {
  c->lineNumber++;
  (*done)++;
  s->step = c->group4 ? StepLine : StepLineStart;
}

}  // namespace

int32_t EncodeG32DG42DStrip(FaxEncodeState *s) {
  if (!s || !FaxEnterEncoder(s)) return -1;
  auto *c = static_cast<Fax2DCoder *>(s->coder);
  int32_t done = 0;
  for (;;) {
    if (!FaxFlushBits(s)) return done;
    switch (s->step) {
      case StepLineStart:
        if (!c->group4) {
          if (c->alignEol) FaxAlignEol(s);
          // The EOL, then the tag bit: 1 for a one-dimensional line.
          FaxPutBits(s, uint32_t(FaxEol.bits) << 1 | (OneDimensional(c) ? 1 : 0), FaxEol.length + 1);
        }
        s->step = StepLine;
        break;
      case StepLine:
        if (done == s->lineCount) return done;
        if (!TakeLine(s, c, s->lines[done])) {
          s->status = FaxEncodeRunsNotWidth;
          return -1;
        }
        s->step = OneDimensional(c) ? StepOneDimensionalRun : StepMode;
        break;
      case StepMode:
        if (s->a0 >= s->width) {
          LineDone(s, c, &done);
          break;
        }
        CodeMode(s, c);
        break;
      case StepHorizontalFirst:
        if (FaxPutRunCode(s, s->colour)) {
          s->run = s->a2 - s->a1;
          s->step = StepHorizontalSecond;
        }
        break;
      case StepHorizontalSecond:
        if (FaxPutRunCode(s, s->colour ^ 1)) {
          s->a0 = s->a2;
          s->step = StepMode;
        }
        break;
      case StepOneDimensionalRun:
        if (c->curIndex == c->curCount) {
          LineDone(s, c, &done);
          break;
        }
        if (FaxPutRunCode(s, s->colour) && ++c->curIndex < c->curCount) {
          s->colour ^= 1;
          s->run = c->curChanges[c->curIndex] - c->curChanges[c->curIndex - 1];
        }
        break;
      default:
        s->status = FaxEncodeNoBuffer;
        return -1;
    }
  }
}
