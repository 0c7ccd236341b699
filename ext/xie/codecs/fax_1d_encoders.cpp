// The one-dimensional encoders: "CCITT-G31D" (every line after an EOL, one
// more EOL after the last line) and "TIFF-2" (no EOLs, every row padded to
// a byte boundary).  Each step writes at most one code, so a full buffer
// leaves the encoder between two codes.
#include "ext/xie/codecs/fax_codes.h"
#include "ext/xie/codecs/fax_encode.h"
#include "ext/xie/codecs/fax_encode_output.h"

namespace {

enum class Coding { G31D, TIFF2 };

enum Step : int32_t {
  StepLineStart = 1,  // G31D: the EOL before the line
  StepLine,
  StepRunCode,
};

template <Coding C>
int32_t Encode1D(FaxEncodeState *s) {
  if (!s || !FaxEnterEncoder(s)) return -1;
  auto *coder = static_cast<FaxRunCoder *>(s->coder);
  int32_t done = 0;
  for (;;) {
    if (!FaxFlushBits(s)) return done;
    switch (s->step) {
      case StepLineStart:
        if constexpr (C == Coding::G31D) {
          if (coder->alignEol) FaxAlignEol(s);
          FaxPutBits(s, FaxEol.bits, FaxEol.length);
        }
        s->step = StepLine;
        break;
      case StepLine: {
        if (done == s->lineCount) return done;
        int32_t n = FaxBitsToRuns(s->lines[done], s->width, coder->runs, s->radiometric != 0, s->width);
        if (n < 0) {
          s->status = FaxEncodeRunsNotWidth;
          return -1;
        }
        coder->runCount = n;
        coder->runIndex = 0;
        s->colour = 0;
        s->run = n ? coder->runs[0] : 0;
        s->step = StepRunCode;
        break;
      }
      case StepRunCode: {
        if (coder->runIndex == coder->runCount) {
          if constexpr (C == Coding::TIFF2) FaxPadToByte(s);
          done++;
          s->step = C == Coding::G31D ? StepLineStart : StepLine;
          break;
        }
        if (FaxPutRunCode(s, s->colour) && ++coder->runIndex < coder->runCount) {
          s->colour ^= 1;
          s->run = coder->runs[coder->runIndex];
        }
        break;
      }
      default:
        s->status = FaxEncodeNoBuffer;
        return -1;
    }
  }
}

}  // namespace

int32_t EncodeG31DStrip(FaxEncodeState *state) { return Encode1D<Coding::G31D>(state); }
int32_t EncodeTIFF2Strip(FaxEncodeState *state) { return Encode1D<Coding::TIFF2>(state); }
