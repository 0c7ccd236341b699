// The fax and PackBits decoders: the state record an import element keeps
// for them, their entry points and the routine that paints a decoded line.
// A decoder is a resumable procedure: each call decodes what the strip and
// the output lines it is given allow and keeps its place in the record.
#pragma once
#include <cstdint>

#include "ext/xie/codecs/fax_technique.h"

struct FaxDecodeState;
// Lines completed into `lines` in this call, or -1 on a fatal error.
using FaxDecoder = int32_t (*)(FaxDecodeState *state);

// The strip handshake between the element and its decoder.
enum FaxStripState : int32_t {
  FaxStripNone = 0,
  FaxStripNew = 1,        // the element handed over a new strip
  FaxStripInUse = 2,
  FaxStripWantsNext = 3,  // the decoder is done with the strip
  FaxStripNoMore = 4,     // no further strip will come
};

// What ended decoding (`status`); the element reports status x 65536 + lines.
enum FaxDecodeStatus : int32_t {
  FaxStatusOk = 0,
  FaxStatusInputEnded = 1,      // read into the zeros after the last strip
  FaxStatusNoEol = 2,           // no EOL before the end of the input
  FaxStatusNoModeCode = 4,      // not a mode code, or a right vertical mode without b1
  FaxStatusNoStrip = 5,         // resumed without the strip it asked for
  FaxStatusFirstCallNoStrip = 6,
  FaxStatusPastLineEnd = 7,     // a run or packet passes the line's end, or too many changes
  FaxStatusNoTableEntry = 8,
  FaxStatusZeroBits = 10,       // all-zero bits where a run code should begin
  FaxStatusEolInData = 13,
  FaxStatusBadPosition = 14,    // a changing element outside the line or behind a0
  FaxStatusPassWithoutReference = 15,
};

// Bytes kept across a strip boundary: up to four unread bytes of the old
// strip (or of earlier short strips), then the start of the next strip or
// the zeros that stand for the end of the input.
inline constexpr int FaxWindowSize = 16;

struct FaxDecodeState {
  int32_t finalStrip;  // the strip now held is the image's last
  int32_t status;      // FaxDecodeStatus
  const uint8_t *strip;
  int32_t stripLength;
  int32_t stripState;  // FaxStripState
  int32_t inWindow;
  int32_t windowPending;  // the next call must refill the window
  uint8_t window[FaxWindowSize];
  int32_t windowFill;     // bytes of `window` that hold input
  int32_t windowOld;      // of those, the bytes from before the current strip
  int32_t stripInWindow;  // the whole current strip was copied into the window
  int32_t linesDone;      // kept by the element
  int32_t linesWanted;    // output lines of this call
  uint8_t **lines;        // the output lines of this call
  int32_t started;
  const uint8_t *inputPos;
  const uint8_t *inputLimit;
  int32_t bitOffset;  // 0-7 bits of *inputPos already read
  int32_t step;
  int32_t a0;         // position on the coding line (-1 before the first pixel)
  int32_t a1;         // horizontal mode: the end of its first run
  int32_t colour;     // colour at a0 (PackBits: the byte being repeated)
  int32_t refCount;
  int32_t *refChanges;
  int32_t curCount;
  int32_t *curChanges;
  int32_t refIndex;   // where the next search for b1 starts
  int32_t runLength;  // make-up codes summed so far (PackBits: bytes owed)
  int32_t width;
  int32_t oneDimensional;  // G3 two-dimensional: the tag bit after the last EOL
  int32_t radiometric;     // true: white pixels are 1
  int32_t imageWidth;
  int32_t imageHeight;
  int32_t linesPerStrip;
  FaxDecoder decoder;
  uint8_t encodedOrder;  // 1 LSFirst (the element reverses the input), 2 MSFirst
  int32_t normal;        // 0: the element reverses the bits of each output byte
  uint8_t *reverseBuffer;
  int32_t reverseBufferSize;
};

int32_t DecodeG31DStrip(FaxDecodeState *state);
int32_t DecodeG32DStrip(FaxDecodeState *state);
int32_t DecodeG42DStrip(FaxDecodeState *state);
int32_t DecodeTIFF2Strip(FaxDecodeState *state);
int32_t DecodePackBitsStrip(FaxDecodeState *state);

// Paints one line from its change list: pairs of entries bound the runs of
// the colour that is not white; positions are held to [0, width], empty
// pairs and an odd last entry paint nothing.  Writes every 32-bit word the
// line's width touches, the bits past the width cleared.
void FaxRunsToBits(uint8_t *line, const int32_t *changes, int32_t count, int32_t width, bool radiometric);

// Clears the state and prepares it for a technique and its parameter bytes
// (encoded order, normal, radiometric; PackBits: encoded order, normal):
// the decoder, its first step and the two change lists of width + 1 entries.
FaxSetupResult FaxPrepareDecodeState(FaxDecodeState *state, uint16_t technique, const uint8_t *params,
                                     int32_t width, int32_t height);
// Frees the change lists and the reverse buffer.
void FaxReleaseDecodeState(FaxDecodeState *state);
