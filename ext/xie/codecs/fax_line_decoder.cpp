// The four CCITT-family decoders (Group 3 one- and two-dimensional, Group 4,
// TIFF compression 2) as one resumable machine: each step reads one code,
// every variable lives in the state between calls, and the differences
// between the codings (EOLs, tag bits, what a damaged line does) are
// decided per coding at compile time.
#include <algorithm>
#include <utility>

#include "ext/xie/codecs/fax_decode.h"
#include "ext/xie/codecs/fax_decode_input.h"
#include "ext/xie/codecs/fax_decode_tables.h"

namespace {

enum class Coding { G31D, G32D, G42D, TIFF2 };

// Where decoding resumes.  The first three are the set-up's first steps.
enum Step : int32_t {
  StepLineStart = 12,
  StepEolThenTag = 19,
  StepEol = 25,
  StepTag = 30,
  StepMode,
  StepRun,              // a run of a one-dimensional line
  StepHorizontalFirst,  // the runs of horizontal mode
  StepHorizontalSecond,
};

template <Coding C>
class LineDecoder {
 public:
  explicit LineDecoder(FaxDecodeState *s) : s_(s) {}

  int32_t Run() {
    switch (FaxEnterDecoder(s_, C != Coding::G32D)) {
      case FaxEntry::Fail:
        return -1;
      case FaxEntry::Suspend:
        return 0;
      case FaxEntry::Resume:
        break;
    }
    Load();
    for (;;) {
      if (pos_ >= limit_ && !Refill()) return Suspend();
      int32_t outcome;
      switch (step_) {
        case StepEol:
        case StepEolThenTag:
          outcome = SearchEol();
          break;
        case StepTag:
          oneDimensional_ = int32_t(FaxPeek24(pos_, bit_) >> 23);
          Consume(1);
          step_ = StepLineStart;
          outcome = Continue;
          break;
        case StepLineStart:
          outcome = LineStart();
          break;
        case StepMode:
          outcome = Mode();
          break;
        case StepRun:
        case StepHorizontalFirst:
        case StepHorizontalSecond:
          outcome = RunCode();
          break;
        default:
          return -1;
      }
      if (outcome == Fatal) return -1;
      if (outcome == Stop) return Suspend();
    }
  }

 private:
  static constexpr bool G3 = C == Coding::G31D || C == Coding::G32D;
  static constexpr int32_t StepAfterLine = C == Coding::G31D   ? StepEol
                                           : C == Coding::G32D ? StepEolThenTag
                                                               : StepLineStart;
  enum Outcome : int32_t { Continue, Stop, Fatal };

  void Load() {
    pos_ = s_->inputPos;
    limit_ = s_->inputLimit;
    bit_ = s_->bitOffset;
    step_ = s_->step;
    a0_ = s_->a0;
    a1_ = s_->a1;
    colour_ = s_->colour;
    runLength_ = s_->runLength;
    curCount_ = s_->curCount;
    refCount_ = s_->refCount;
    refIndex_ = s_->refIndex;
    oneDimensional_ = s_->oneDimensional;
    cur_ = s_->curChanges;
    ref_ = s_->refChanges;
    width_ = s_->width;
  }
  void Save() {
    s_->inputPos = pos_;
    s_->inputLimit = limit_;
    s_->bitOffset = bit_;
    s_->step = step_;
    s_->a0 = a0_;
    s_->a1 = a1_;
    s_->colour = colour_;
    s_->runLength = runLength_;
    s_->curCount = curCount_;
    s_->refCount = refCount_;
    s_->refIndex = refIndex_;
    s_->oneDimensional = oneDimensional_;
    s_->curChanges = cur_;
    s_->refChanges = ref_;
  }
  int32_t Suspend() {
    Save();
    return done_;
  }

  // Past the limit: through the window or to the next strip.  False when
  // the decoder must return (the next strip is wanted, or the input ended).
  bool Refill() {
    Save();
    FaxInput input;
    do {
      input = FaxCrossBoundary(s_);
    } while (input == FaxInput::Go && s_->inputPos >= s_->inputLimit);
    pos_ = s_->inputPos;
    limit_ = s_->inputLimit;
    if (input == FaxInput::End && G3 && (step_ == StepEol || step_ == StepEolThenTag))
      s_->status = FaxStatusNoEol;
    return input == FaxInput::Go;
  }

  void Consume(int32_t bits) {
    bit_ += bits;
    pos_ += bit_ >> 3;
    bit_ &= 7;
  }

  Outcome Fail(FaxDecodeStatus status) {
    s_->status = status;
    return Stop;
  }

  // The change lists hold width + 1 entries, all a valid line can have.
  bool Append(int32_t position) {
    if (curCount_ > width_) return false;
    cur_[curCount_++] = position;
    return true;
  }

  Outcome CompleteLine() {
    FaxRunsToBits(s_->lines[done_], cur_, curCount_, width_, s_->radiometric != 0);
    done_++;
    step_ = StepAfterLine;
    return Continue;
  }

  Outcome SearchEol() {
    // Fill bits, garbage and the rest of a damaged line are skipped.
    while (pos_ < limit_) {
      if ((FaxPeek24(pos_, bit_) >> 12) == 1) {
        Consume(12);
        step_ = step_ == StepEolThenTag ? StepTag : StepLineStart;
        return Continue;
      }
      Consume(1);
    }
    return Continue;
  }

  Outcome LineStart() {
    if (done_ == s_->linesWanted) return Stop;
    if constexpr (C == Coding::TIFF2) {
      if (bit_) {
        bit_ = 0;
        pos_++;
      }
    }
    std::swap(cur_, ref_);
    refCount_ = curCount_;
    curCount_ = 0;
    a0_ = -1;
    colour_ = 0;
    refIndex_ = 0;
    runLength_ = 0;
    bool oneD = C == Coding::G31D || C == Coding::TIFF2 || (C == Coding::G32D && oneDimensional_);
    step_ = oneD ? StepRun : StepMode;
    return Continue;
  }

  // The first reference change right of a0 that changes to the colour
  // opposite a0's (even entries change to black), searched below bound.
  int32_t FindB1(int32_t bound) {
    int32_t i = refIndex_ > 0 ? refIndex_ - 1 : 0;
    while (i < bound && ref_[i] <= a0_) i++;
    if (i < bound && (i & 1) != colour_) i++;
    refIndex_ = i < bound ? i : 0;
    return i;
  }

  Outcome Mode() {
    FaxModeEntry mode = FaxModes[FaxPeek24(pos_, bit_) >> 16];
    if (mode.mode == FaxModeNone) {
      if constexpr (C == Coding::G32D) {
        // The unfinished line is dropped; the EOL search starts here so that
        // an EOL that cut the line short is found.
        step_ = StepEolThenTag;
        return Continue;
      }
      return Fail(FaxStatusNoModeCode);
    }
    Consume(mode.length);
    if (mode.mode == FaxModePass) return Pass();
    if (mode.mode == FaxModeHorizontal) {
      runLength_ = 0;
      step_ = StepHorizontalFirst;
      return Continue;
    }
    return Vertical(mode.mode - FaxModeV0);
  }

  Outcome Pass() {
    if (refCount_ == 0) return C == Coding::G32D ? Fatal : Fail(FaxStatusPassWithoutReference);
    int32_t i = FindB1(refCount_ - 1);
    if (i + 1 >= refCount_) return CompleteLine();
    int32_t b2 = ref_[i + 1];
    if (b2 >= width_) return C == Coding::G32D ? Fatal : Fail(FaxStatusBadPosition);
    a0_ = b2;
    return Continue;
  }

  Outcome Vertical(int32_t offset) {
    int32_t i = FindB1(refCount_);
    int32_t b1 = width_;
    if (i < refCount_) {
      b1 = ref_[i];
    } else if (offset > 0) {
      return C == Coding::G32D ? Fatal : Fail(FaxStatusNoModeCode);
    }
    int64_t a1 = int64_t(b1) + offset;
    if (a1 <= a0_ || a1 > width_) return Fail(FaxStatusBadPosition);
    if (a1 < width_) {
      if (!Append(int32_t(a1))) return Fail(FaxStatusPastLineEnd);
      a0_ = int32_t(a1);
      colour_ ^= 1;
      return Continue;
    }
    // A black run before the right edge reaches it.
    if ((curCount_ & 1) && !Append(width_)) return Fail(FaxStatusPastLineEnd);
    return CompleteLine();
  }

  int32_t RunStart() const {
    if (step_ == StepHorizontalSecond) return a1_;
    return a0_ < 0 ? 0 : a0_;
  }

  // One code of the current run.
  Outcome RunCode() {
    int32_t runColour = step_ == StepHorizontalSecond ? colour_ ^ 1 : colour_;
    uint32_t bits = FaxPeek24(pos_, bit_);
    uint32_t index = runColour ? bits >> 11 : bits >> 12;
    FaxRunEntry code = runColour ? FaxBlackRuns[index] : FaxWhiteRuns[index];
    if (code.run == FaxEolCode) return EolInRun();
    if (code.length == 0) return BrokenRun(index == 0);
    Consume(code.length);
    runLength_ += code.run;
    if (int64_t(RunStart()) + runLength_ > width_) return PastLineEnd();
    if (code.makeUp) return Continue;
    int32_t end = RunStart() + runLength_;
    runLength_ = 0;
    return RunEnded(end);
  }

  // The run ends at `end`, within the line.
  Outcome RunEnded(int32_t end) {
    if (!Append(end)) return Fail(FaxStatusPastLineEnd);
    if (step_ == StepHorizontalFirst) {
      a1_ = end;
      step_ = StepHorizontalSecond;
      return Continue;
    }
    bool blackRun = step_ == StepRun && colour_;
    a0_ = end;
    if (step_ == StepRun) colour_ ^= 1;
    if (end < width_) {
      step_ = step_ == StepRun ? StepRun : StepMode;
      return Continue;
    }
    Outcome o = CompleteLine();
    if (C == Coding::TIFF2 && blackRun && s_->status != FaxStatusOk) return Stop;
    return o;
  }

  // A run reaching past the width.  Group 3 lines end there, cut at the
  // width; the other codings fail.
  Outcome PastLineEnd() {
    if constexpr (G3) {
      runLength_ = 0;
      if (!Append(width_)) return Fail(FaxStatusPastLineEnd);
      return CompleteLine();
    }
    return Fail(FaxStatusPastLineEnd);
  }

  Outcome EolInRun() {
    if constexpr (C == Coding::TIFF2) return Fail(FaxStatusEolInData);
    Consume(12);
    int32_t end = RunStart() + runLength_;
    runLength_ = 0;
    if constexpr (C == Coding::G42D) return RunEnded(end);  // a run of 0
    // Group 3: the line ends early and the EOL just read begins the next.
    if (!Append(end)) return Fail(FaxStatusPastLineEnd);
    CompleteLine();
    step_ = C == Coding::G31D ? StepLineStart : StepTag;
    return Continue;
  }

  // Bits that begin no code where a run code was expected.  The run ends
  // with what its make-up codes gave it; no bits are consumed.
  Outcome BrokenRun(bool allZero) {
    if constexpr (C == Coding::TIFF2)
      return Fail(allZero && runLength_ == 0 ? FaxStatusZeroBits : FaxStatusNoTableEntry);
    int32_t end = RunStart() + runLength_;
    runLength_ = 0;
    if constexpr (C == Coding::G31D) {
      bool dropped = step_ == StepRun && colour_ == 0 && !allZero;
      if (!dropped && !Append(end)) return Fail(FaxStatusPastLineEnd);
      return CompleteLine();
    }
    if (C == Coding::G32D && allZero) {
      if (!Append(end)) return Fail(FaxStatusPastLineEnd);
      return CompleteLine();
    }
    return RunEnded(end);
  }

  FaxDecodeState *s_;
  const uint8_t *pos_ = nullptr;
  const uint8_t *limit_ = nullptr;
  int32_t bit_ = 0, step_ = 0, a0_ = 0, a1_ = 0, colour_ = 0, runLength_ = 0;
  int32_t curCount_ = 0, refCount_ = 0, refIndex_ = 0, oneDimensional_ = 0, width_ = 0;
  int32_t *cur_ = nullptr;
  int32_t *ref_ = nullptr;
  int32_t done_ = 0;
};

template <Coding C>
int32_t Decode(FaxDecodeState *state) {
  if (!state) return -1;
  return LineDecoder<C>(state).Run();
}

}  // namespace

int32_t DecodeG31DStrip(FaxDecodeState *state) { return Decode<Coding::G31D>(state); }
int32_t DecodeG32DStrip(FaxDecodeState *state) { return Decode<Coding::G32D>(state); }
int32_t DecodeG42DStrip(FaxDecodeState *state) { return Decode<Coding::G42D>(state); }
int32_t DecodeTIFF2Strip(FaxDecodeState *state) { return Decode<Coding::TIFF2>(state); }
