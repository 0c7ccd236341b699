// The fax and PackBits encoders: the state record an export element keeps
// for them, the coder records behind it, and their entry points.  An
// encoder is resumable: each call codes the input lines it is given into
// the output buffer it holds, and keeps its step and the bits of a partly
// written byte in the record when either runs out.
#pragma once
#include <cstdint>

#include "ext/xie/codecs/fax_technique.h"

struct FaxEncodeState;
// Input lines fully coded in this call, or -1 (the status tells why).
using FaxEncoder = int32_t (*)(FaxEncodeState *state);

// The output buffer handshake between the element and its encoder.
enum FaxOutState : int32_t {
  FaxOutNone = 0,
  FaxOutNew = 1,  // the element handed over a new buffer
  FaxOutInUse = 2,
  FaxOutFull = 3,  // the encoder wants another
};

enum FaxEncodeStatus : int32_t {
  FaxEncodeOk = 0,
  FaxEncodeNoBuffer = 2,   // resumed for a new buffer that was not given, or an unknown step
  FaxEncodeFirstCallNoBuffer = 7,
  FaxEncodeRunsNotWidth = 9,  // the line's runs do not sum to the width
};

// "CCITT-G31D" and "TIFF-2": the runs of the current line.
struct FaxRunCoder {
  int32_t *runs;  // width + 1 entries
  int32_t runCount;
  int32_t runIndex;
  int32_t alignEol;
};

// "CCITT-G32D" and "CCITT-G42D": the changes of the coding and reference
// lines (the end of each run, the last at the width), so that a1, a2, b1
// and b2 are read off directly.
struct Fax2DCoder {
  int32_t *curChanges;  // width + 1 entries each
  int32_t *refChanges;
  int32_t curCount;
  int32_t refCount;
  int32_t curIndex;  // where the searches for a1 and b1 resume
  int32_t refIndex;
  uint32_t kFactor;
  uint32_t lineNumber;
  int32_t alignEol;
  int32_t uncompressed;  // kept; uncompressed mode is never produced
  int32_t group4;
};

// "TIFF-PACKBITS": the current line as groups of equal bytes.
struct PackBitsCoder {
  uint8_t *values;  // width entries each
  int32_t *counts;
  int32_t groupCount;
  int32_t groupIndex;
  int32_t bytesLeft;  // of the current packet
  uint8_t header;
  int32_t repeat;  // the current packet repeats one byte
  int32_t restPending;  // the 1 or 2 bytes left of a group longer than 128
};

struct FaxEncodeState {
  FaxEncoder encoder;
  int32_t status;  // FaxEncodeStatus
  uint8_t **lines;
  int32_t linesDone;  // kept by the element
  int32_t lineCount;  // lines in `lines` for this call
  uint8_t *outBuffer;
  int32_t outSize;
  int32_t outState;  // FaxOutState
  int32_t wantsBuffer;
  int32_t started;
  uint8_t *outPos;
  uint8_t *outEnd;
  int32_t bitCount;  // bits waiting in bitBuffer
  void *coder;       // FaxRunCoder, Fax2DCoder or PackBitsCoder by technique
  int32_t step;
  int32_t a0, a1, a2;
  int32_t colour;  // of the run being coded: 0 white, 1 black
  int32_t width;   // PackBits: rounded up to a multiple of 8
  int32_t run;     // what is left of the run being coded
  uint32_t bitBuffer;  // the next output bit is the most significant
  int32_t radiometric;  // true: 1 bits are white
  int32_t notify;
  int32_t encodedOrder;  // 1 LSFirst (the element reverses each strip), 2 MSFirst
  uint16_t technique;
  const uint8_t *params;
  int32_t imageHeight;
  int32_t stripSize;
};

int32_t EncodeG31DStrip(FaxEncodeState *state);
int32_t EncodeG32DG42DStrip(FaxEncodeState *state);
int32_t EncodeTIFF2Strip(FaxEncodeState *state);
int32_t EncodePackBitsStrip(FaxEncodeState *state);

// The runs of a bit line (pixel x at bit x mod 32 of 32-bit word x / 32),
// white first, a line starting black with a white run of 0: their number,
// or -1 when they do not sum to `expected`.
int32_t FaxBitsToRuns(const uint8_t *line, int32_t width, int32_t *runs, bool radiometric, int32_t expected);
// The next code of a run: its length in bits, the code in *code (right-
// justified); *run keeps what is left, *complete is set by a terminating
// code.  -1 for a negative run.
int32_t FaxRunCode(int32_t colour, int32_t *run, uint32_t *code, int32_t *complete);

// Whether an encode technique's parameter bytes can be coded: "CCITT-G32D"
// needs a K factor (host order, bytes 4-7) of at least 1.
bool FaxEncodeParamsAccepted(uint16_t technique, const uint8_t *params);
// Clears the state and prepares it: the encoder, its coder record and lists
// (sized in 64 bits from the width), the parameters.  BadParameter when
// FaxEncodeParamsAccepted refuses them.
FaxSetupResult FaxPrepareEncodeState(FaxEncodeState *state, uint16_t technique, const uint8_t *params,
                                     int32_t width, int32_t height, int32_t stripSize);
void FaxReleaseEncodeState(FaxEncodeState *state);

// How many input lines a call may be given: those available and not yet
// coded, no more than the image has and no more than the element's
// line-pointer array holds.
int32_t FaxEncodeBatch(int64_t linesAvailable, int32_t imageHeight, int32_t linesDone, int32_t lineSlots);
