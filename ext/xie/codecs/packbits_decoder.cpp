// The PackBits decoder: literal and repeat packets into lines of whole
// bytes, resumable between a packet's header and its data and inside a
// literal packet.  Packets never span two lines.
#include <algorithm>
#include <cstring>

#include "ext/xie/codecs/fax_decode.h"

namespace {

// Run is a state machine whose position is kept in the caller's FaxDecodeState, so a packet cut
// off by the end of a strip goes on in the next call. A header sets runLength and the next step,
// the data steps write at the byte a0 (counted in bits) points to, and PacketDone either asks for
// another header or finishes the line. The result is the number of lines this call completed, or
// -1.
enum Step : int32_t {
  StepLineStart = 0,
  StepHeader,
  StepLiteral,
  StepRepeatValue,
};

class PackBitsDecoder {
 public:
  explicit PackBitsDecoder(FaxDecodeState *s)
      : s_(s), lineBytes_((int64_t(s->width) + 7) / 8) {}

  int32_t Run() {
    if (!Enter()) return s_->status == FaxStatusFirstCallNoStrip ? -1 : 0;
    for (;;) {
      switch (s_->step) {
        case StepLineStart:
          if (done_ == s_->linesWanted) return done_;
          s_->a0 = 0;
          s_->step = StepHeader;
          break;
        case StepHeader:
          if (!Available()) return WaitForStrip();
          if (!Header(*s_->inputPos++)) return done_;
          break;
        case StepLiteral:
          if (!Available()) return WaitForStrip();
          Literal();
          break;
        case StepRepeatValue:
          if (!Available()) return WaitForStrip();
          Repeat(*s_->inputPos++);
          break;
        default:
          return -1;
      }
    }
  }

 private:
  // A strip is taken up only on the first call and after WaitForStrip; otherwise decoding goes on
  // from inputPos in the strip already in use.
  bool Enter() {
    if (!s_->started) {
      if (s_->stripState != FaxStripNew) {
        s_->status = FaxStatusFirstCallNoStrip;
        return false;
      }
      s_->started = 1;
    } else if (s_->windowPending) {
      if (s_->stripState != FaxStripNew) {
        s_->status = FaxStatusNoStrip;
        return false;
      }
      s_->windowPending = 0;
    } else {
      return true;
    }
    s_->inputPos = s_->strip;
    s_->inputLimit = s_->strip + std::max(s_->stripLength, 0);
    s_->stripState = FaxStripInUse;
    return true;
  }

  bool Available() const { return s_->inputPos < s_->inputLimit; }
  int32_t WaitForStrip() {
    s_->windowPending = 1;
    s_->stripState = FaxStripWantsNext;
    return done_;
  }
  uint8_t *Out() const { return s_->lines[done_] + s_->a0 / 8; }

  bool Header(uint8_t h) {
    // 128 carries no data: the step stays StepHeader and the next byte is read as a header.
    if (h == 128) return true;
    // A header of 2 announces 3 literal bytes, 254 announces 3 copies of one byte.
    int64_t count = h < 128 ? h + 1 : 257 - h;
    // Checked before anything is written, as Literal and Repeat do not test the line's end
    // themselves. Width 20 gives 3 bytes, so at a0 = 16 only a count of 1 passes.
    if (s_->a0 / 8 + count > lineBytes_) {
      s_->status = FaxStatusPastLineEnd;
      return false;
    }
    s_->runLength = int32_t(count);
    s_->step = h < 128 ? StepLiteral : StepRepeatValue;
    return true;
  }

  void Literal() {
    // A strip may end inside the packet; the remainder stays in runLength and the step stays
    // StepLiteral.
    int32_t n = int32_t(std::min<int64_t>(s_->runLength, s_->inputLimit - s_->inputPos));
    std::memcpy(Out(), s_->inputPos, size_t(n));
    s_->inputPos += n;
    s_->a0 += 8 * n;
    s_->runLength -= n;
    if (s_->runLength == 0) PacketDone();
  }

  void Repeat(uint8_t value) {
    s_->colour = value;
    std::memset(Out(), value, size_t(s_->runLength));
    s_->a0 += 8 * s_->runLength;
    s_->runLength = 0;
    PacketDone();
  }

  void PacketDone() {
    if (s_->a0 < s_->width) {
      s_->step = StepHeader;
      return;
    }
    ClearPad(s_->lines[done_]);
    done_++;
    s_->step = StepLineStart;
  }

  // The bits past the width and the bytes up to the line's word end are
  // zero, whichever way the element turns the bytes afterwards.
  void ClearPad(uint8_t *line) const {
    int32_t used = s_->width & 7;
    // With width 20 the last byte keeps 4 bits: mask 0x0F when normal, 0xF0 otherwise.
    if (used) line[lineBytes_ - 1] &= uint8_t(s_->normal ? (1u << used) - 1 : 0xFFu << (8 - used));
    int64_t wordEnd = (lineBytes_ + 3) & ~int64_t(3);
    std::memset(line + lineBytes_, 0, size_t(wordEnd - lineBytes_));
  }

  FaxDecodeState *s_;
  int64_t lineBytes_;
  // Restarts at 0 in each call while a0 persists, so a line left unfinished has to be lines[0] of
  // the next call.
  int32_t done_ = 0;
};

}  // namespace

int32_t DecodePackBitsStrip(FaxDecodeState *state) {
  if (!state) return -1;
  return PackBitsDecoder(state).Run();
}
