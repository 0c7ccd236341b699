// The PackBits encoder: each line's bytes grouped into runs of equal
// bytes; runs of three or more become repeat packets (split at 128), the
// rest literal packets of up to 128 bytes.  Packets never span two lines;
// a full buffer leaves the encoder between two bytes.
#include <algorithm>

#include "ext/xie/codecs/fax_encode.h"
#include "ext/xie/codecs/fax_encode_output.h"

namespace {

enum Step : int32_t {
  StepLine = 1,
  StepPacket,
  StepHeader,
  StepRepeatValue,
  StepLiteral,
};

constexpr int32_t MaxPacket = 128;

void GroupLine(PackBitsCoder *c, const uint8_t *line, int32_t bytes) {
  int32_t n = 0;
  for (int32_t i = 0; i < bytes; i++) {
    if (n && c->values[n - 1] == line[i]) {
      c->counts[n - 1]++;
    } else {
      c->values[n] = line[i];
      c->counts[n++] = 1;
    }
  }
  c->groupCount = n;
  c->groupIndex = 0;
  c->restPending = 0;
}

// Chooses the packet that starts at the current group.
void PlanPacket(FaxEncodeState *s, PackBitsCoder *c) {
  int32_t count = c->counts[c->groupIndex];
  bool repeat;
  int32_t n;
  if (c->restPending) {
    // What is left of a long group: one byte as a literal, two repeated.
    c->restPending = 0;
    repeat = count == 2;
    n = count;
  } else if (count >= 3) {
    repeat = true;
    n = std::min(count, MaxPacket);
  } else {
    repeat = false;
    n = 0;
    for (int32_t g = c->groupIndex; g < c->groupCount && c->counts[g] < 3 && n < MaxPacket; g++)
      n += c->counts[g];
    n = std::min(n, MaxPacket);
  }
  c->header = uint8_t(repeat ? 1 - n : n - 1);
  c->bytesLeft = n;
  c->repeat = repeat;
  s->step = StepHeader;
}

void TakeBytes(PackBitsCoder *c, int32_t n) {
  c->counts[c->groupIndex] -= n;
  if (c->counts[c->groupIndex] == 0) {
    c->groupIndex++;
  } else if (c->counts[c->groupIndex] < 3 && n == MaxPacket) {
    c->restPending = 1;
  }
}

}  // namespace

int32_t EncodePackBitsStrip(FaxEncodeState *s) {
  if (!s || !FaxEnterEncoder(s)) return -1;
  auto *c = static_cast<PackBitsCoder *>(s->coder);
  int32_t done = 0;
  for (;;) {
    switch (s->step) {
      case StepLine:
        if (done == s->lineCount) return done;
        GroupLine(c, s->lines[done], s->width / 8);
        s->step = StepPacket;
        break;
      case StepPacket:
        if (c->groupIndex == c->groupCount) {
          done++;
          s->step = StepLine;
          break;
        }
        PlanPacket(s, c);
        break;
      case StepHeader:
        if (!FaxPutByte(s, c->header)) return done;
        s->step = c->repeat ? StepRepeatValue : StepLiteral;
        break;
      case StepRepeatValue:
        if (!FaxPutByte(s, c->values[c->groupIndex])) return done;
        TakeBytes(c, c->bytesLeft);
        c->bytesLeft = 0;
        s->step = StepPacket;
        break;
      case StepLiteral:
        while (c->bytesLeft > 0) {
          if (!FaxPutByte(s, c->values[c->groupIndex])) return done;
          TakeBytes(c, 1);
          c->bytesLeft--;
        }
        s->step = StepPacket;
        break;
      default:
        s->status = FaxEncodeNoBuffer;
        return -1;
    }
  }
}
