// A bounded walk over a request or reply that converts its fields in place
// through a context's conversion slots.  Every step first checks that the
// field lies inside the buffer; a step that would not stops the walk
// (ok() turns false and nothing more is read or written), so a converter
// never goes past the end whatever the counts say.  A walk that meets a
// value giving no layout (a colour type outside 0-6) stops with that
// value's error instead of BadLength.
#pragma once
#include <cstdint>

#include "ext/pex/protocol/pex_protocol.h"
#include "x_protocol.h"

class PEXConvertCursor {
 public:
  PEXConvertCursor(const PEXConvertProcs &procs, uint8_t *base, uint64_t size, uint64_t at = 0)
      : procs_(procs), base_(base), size_(size), at_(at), error_(ErrorBadLength) {}

  // Request direction: the field is converted, then its value (now in the
  // server's form) is returned, so counts steer the walk in server form.
  uint16_t In16();
  uint32_t In32();
  // Reply direction: the value is read in the server's form, then the field
  // is converted.
  uint16_t Out16();
  uint32_t Out32();
  // A float in either direction (the slot holds the direction's mapping).
  void Float();
  // Fields by layout: 'l' 32-bit, 's' 16-bit, 'f' float, 'x' a byte left
  // alone (request direction for counts; the others have no value).
  void Fields(const char *layout);
  void Skip(uint64_t n);
  // Whether count items of itemSize bytes lie ahead; false stops the walk.
  bool Holds(uint64_t count, uint64_t itemSize);
  // Stops the walk with an X error code of its own.
  void Refuse(int error);

  bool ok() const { return ok_; }
  // Why the walk stopped: BadLength unless Refuse said otherwise.
  int error() const { return error_; }
  uint64_t at() const { return at_; }
  uint8_t *here() const { return base_ + at_; }

 private:
  uint8_t *Take(uint64_t n);

  const PEXConvertProcs &procs_;
  uint8_t *base_;
  uint64_t size_;
  uint64_t at_;
  bool ok_ = true;
  int error_;
};

// A walk over a request that has converted its length and stands at byte 4.
PEXConvertCursor PEXRequestCursor(PEXClientContext *context, uint8_t *request);
// A walk over the whole reply (of the length the server wrote) that has
// converted the sequence number and the length and stands at byte 8.
PEXConvertCursor PEXReplyCursor(PEXClientContext *context, uint8_t *reply);

// The generic converter of the fixed-field family: the length, then the
// fields of the opcode row's layout, then the native handler.
int PEXConvertRequestFixedFields(PEXClientContext *context, uint8_t *request);
// The end of every request converter: the walk's error when it stopped,
// else the native handler's result.
int PEXFinishConversion(PEXClientContext *context, uint8_t *request, const PEXConvertCursor &cursor);
