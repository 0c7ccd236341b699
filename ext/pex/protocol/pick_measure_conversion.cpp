// Conversion of the pick device and pick measure requests that carry more
// than fixed fields (ChangePickDevice's attribute list, UpdatePickMeasure's
// record) and of the GetPickDevice and GetPickMeasure replies, for clients
// on the converting path.
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_requests.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "ext/pex/protocol/search_pick_conversion.h"

namespace {

constexpr uint64_t DeviceMaskAt = 12;   // GetPickDevice's item mask
constexpr uint64_t MeasureMaskAt = 8;   // GetPickMeasure's item mask
constexpr uint32_t HitBoxBytes = 8;     // x, y, distance
constexpr uint32_t HitVolumeBytes = 24; // six floats

// A cursor over the whole reply that has converted the sequence number and
// the length and stands at the reply's data.
PEXConvertCursor AtReplyData(PEXClientContext *context, uint8_t *reply) {
  PEXConvertCursor cursor(context->replyProcs, reply, PEXReplyHeaderSize + 4 * uint64_t(PEXLoad32(reply + 4)), 2);
  cursor.Out16();
  cursor.Out32();
  cursor.Skip(PEXReplyHeaderSize - cursor.at());
  return cursor;
}

}  // namespace

int PEXConvertChangePickDevice(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor(context->procs, request, context->currentRequestSize, 2);
  cursor.In16();
  cursor.Fields("sxxlsxx");  // format, workstation, device type
  uint32_t mask = cursor.In32();
  if (cursor.ok()) PEXConvertRequestPickDeviceAttributes(cursor, mask);
  return PEXFinishConversion(context, request, cursor);
}

// The record's form follows its byte count; no other count is a record.
int PEXConvertUpdatePickMeasure(PEXClientContext *context, uint8_t *request) {
  PEXConvertCursor cursor(context->procs, request, context->currentRequestSize, 2);
  cursor.In16();
  cursor.Fields("l");  // measure
  uint32_t bytes = cursor.In32();
  if (bytes == HitBoxBytes)
    cursor.Fields("ssf");
  else if (bytes == HitVolumeBytes)
    cursor.Fields("ffffff");
  else if (cursor.ok())
    cursor.Refuse(ErrorBadLength);
  return PEXFinishConversion(context, request, cursor);
}

void PEXConvertReplyGetPickDevice(PEXClientContext *context, const uint8_t *request, uint8_t *reply) {
  PEXConvertCursor cursor = AtReplyData(context, reply);
  PEXConvertReplyPickDeviceAttributes(cursor, PEXLoad32(request + DeviceMaskAt));
}

void PEXConvertReplyGetPickMeasure(PEXClientContext *context, const uint8_t *request, uint8_t *reply) {
  PEXConvertCursor cursor = AtReplyData(context, reply);
  PEXConvertReplyPickMeasureAttributes(cursor, PEXLoad32(request + MeasureMaskAt));
}
