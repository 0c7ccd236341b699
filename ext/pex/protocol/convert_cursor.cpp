// The bounded conversion walk and the fixed-field request converter.
#include "ext/pex/protocol/convert_cursor.h"

#include "client_values.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "request_io.h"

// The one place where the cursor moves. A field that does not fit stops the walk for good and
// leaves at_ where it was: with 12 bytes and at_ at 10, a 4-byte take converts nothing, not even
// the 2 bytes present.
uint8_t *PEXConvertCursor::Take(uint64_t n) {
  if (!ok_ || !FitsWithin(at_, 1, n, size_)) {
    ok_ = false;
    return nullptr;
  }
  uint8_t *field = base_ + at_;
  at_ += n;
  return field;
}

uint16_t PEXConvertCursor::In16() {
  uint8_t *field = Take(2);
  // A stopped walk reads as 0, so counts taken after it drive no loops. A null swap slot leaves
  // the field as it is.
  if (!field) return 0;
  if (procs_.swap2) procs_.swap2(field);
  return PEXLoad16(field);
}

uint32_t PEXConvertCursor::In32() {
  uint8_t *field = Take(4);
  if (!field) return 0;
  if (procs_.swap4) procs_.swap4(field);
  return PEXLoad32(field);
}

uint16_t PEXConvertCursor::Out16() {
  uint8_t *field = Take(2);
  if (!field) return 0;
  uint16_t value = PEXLoad16(field);
  if (procs_.swap2) procs_.swap2(field);
  return value;
}

uint32_t PEXConvertCursor::Out32() {
  uint8_t *field = Take(4);
  if (!field) return 0;
  uint32_t value = PEXLoad32(field);
  if (procs_.swap4) procs_.swap4(field);
  return value;
}

void PEXConvertCursor::Float() {
  uint8_t *field = Take(4);
  if (field && procs_.convertFloat) procs_.convertFloat(field);
}

void PEXConvertCursor::Fields(const char *layout) {
  for (const char *f = layout; *f && ok_; f++) {
    switch (*f) {
      case 'l':
        In32();
        break;
      case 's':
        In16();
        break;
      case 'f':
        Float();
        break;
      default:
        Skip(1);
        break;
    }
  }
}

void PEXConvertCursor::Skip(uint64_t n) { Take(n); }

void PEXConvertCursor::Refuse(int error) {
  // The first reason stands: a walk already out of bytes keeps BadLength.
  if (!ok_) return;
  ok_ = false;
  error_ = error;
}

// Looks ahead without moving, so a caller can reject a whole list before changing its first item.
bool PEXConvertCursor::Holds(uint64_t count, uint64_t itemSize) {
  if (ok_ && !FitsWithin(at_, count, itemSize, size_)) ok_ = false;
  return ok_;
}

int PEXFinishConversion(PEXClientContext *context, uint8_t *request, const PEXConvertCursor &cursor) {
  // The handler must not see a half-converted request, so a stopped walk ends here with its error.
  if (!cursor.ok()) return FailRequest(context->client, cursor.error(), 0);
  return PEXOpcodes[request[1]].handler(context, request);
}

PEXConvertCursor PEXRequestCursor(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor(context->procs, request, context->currentRequestSize, 2);
  cursor.In16();
  return cursor;
}

PEXConvertCursor PEXReplyCursor(PEXClientContext *context, uint8_t *reply) {
  // The length word is read while still in the server's form; Out32 below converts it, after which
  // it could no longer size the walk.
  PEXConvertCursor cursor(context->replyProcs, reply, PEXReplyHeaderSize + 4 * uint64_t(PEXLoad32(reply + 4)), 2);
  cursor.Out16();
  cursor.Out32();
  return cursor;
}

int PEXConvertRequestFixedFields(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor = PEXRequestCursor(context, request);
  cursor.Fields(PEXOpcodes[request[1]].fields);
  return PEXFinishConversion(context, request, cursor);
}
