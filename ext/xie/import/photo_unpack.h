// The unpacking of uncompressed image data that ImportClientPhoto (from
// PutClientData) and ImportPhotomap (from a photomap's stored stream)
// share: the per-band unpack records chosen at start-up from the decode
// parameters, and the line loops that turn the bytes of an input band into
// canonical lines of the output bands, a line at a time as its bytes are
// all there.
#pragma once
#include <cstdint>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/flo/uncompressed_unpack.h"

// One stream band (single-band and band-by-plane data) or one field of
// band-by-pixel data.
struct UnpackBandState {
  XieSingleUnpack unpack;
  XieTripleUnpack tripleUnpack;  // record 0 of band-by-pixel data read by the general routine
  XieFieldUnpack fieldUnpack;    // band-by-pixel data read field by field
  XieFieldPlace place;
  uint8_t outBand;  // the output band this stream band or field fills
  uint8_t leftPad;  // bits
  uint8_t lineBit;  // bit of the input's `current` byte where the line begins
  uint8_t general;  // record 0: band-by-pixel data through the general routine
  uint8_t decode;   // the stream band is unpacked (not passed on as stored)
};

// The private area of the single-band and triple-band vectors.
struct PhotoUnpackState {
  UnpackBandState bands[3];
  uint8_t fieldDepths[3];  // band-by-pixel: the depth of each field's output band
  uint8_t notify;          // DecodeNotify when the data ends early
  uint16_t technique;      // the decode technique the event names
};

// The orders and pads of the decode parameters of UNCOMPRESSED-SINGLE (8
// bytes) or UNCOMPRESSED-TRIPLE (16 bytes).
struct UncompressedLayout {
  uint8_t fillOrder, pixelOrder, bandOrder;
  uint8_t leftPad[3];
};
// The state cleared with the notify byte at `notifyOffset` of the
// definition and the source's decode technique, and the layout of its
// decode parameters; 0 with FloImplementation when they are missing.
int XiePrepareUnpack(Photoflo *flo, FloElement *element, uint32_t notifyOffset, PhotoUnpackState *state,
                     UncompressedLayout *layout);

// Records for the single-band vector: stream band i fills output band i,
// or 2 - i for band-by-plane data in MSFirst band order.  Bands of `mask`
// are decoded; each must have the size and depth of the output band it
// fills (FloMatch) and a routine for its depth (FloImplementation).
int XieInitSingleUnpack(Photoflo *flo, FloElement *element, PhotoUnpackState *state, const UncompressedLayout &layout,
                        uint8_t mask);
// Records for band-by-pixel data: field i fills output band i (2 - i in
// MSFirst band order) through a byte-aligned routine where one fits, else
// the general routine.
int XieInitTripleUnpack(Photoflo *flo, FloElement *element, PhotoUnpackState *state, const UncompressedLayout &layout);

// Why a line loop stopped.
enum class UnpackStop {
  NeedData,     // the next line's bytes are not all there
  OutputWaits,  // a consumer became ready (a strip was forwarded)
  OutputDone,   // every line of the output is made
  Failed,       // a flo error is recorded
};
// Unpacks lines of the input band into the output band of the record.
UnpackStop XieUnpackSingleLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *in, UnpackBandState &record);
// Unpacks band-by-pixel lines of input band 0 into the three outputs.
UnpackStop XieUnpackTripleLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *in, PhotoUnpackState &state);

// Data that ended before the output band's last line: DecodeNotify for
// band `band` when asked for (aborted, the lines made so far), then
// FloValue with the band's height.  Returns 0 for the activate to return.
int XieDecodeEndedEarly(Photoflo *flo, ElementPrivate *ep, const ElementBandState &out, uint8_t band,
                        const PhotoUnpackState &state);
