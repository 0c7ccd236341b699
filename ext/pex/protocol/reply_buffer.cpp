// The shared reply buffer and the reply protocol.  Every byte a reply sends
// is written by its handler or zeroed here (the header at the start, each
// appended run, the pad at the end), so nothing of an earlier reply, which
// may have gone to another client, leaves in a later one.
#include "ext/pex/protocol/reply_buffer.h"

#include <cstring>

#include "allocator.h"
#include "client_values.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "ext/pex/protocol/pex_wire.h"
#include "request_io.h"

// A reply is built in the one buffer at PEX.replyBuffer: PEXStartReply rewinds it, PEXReplyAppend
// extends it and PEXSendReply pads, stamps, converts and writes it. dataLength leaves out the 32
// header bytes, while writePosition counts from the start of data. Growing may move the block, so
// a pointer from an earlier append can go stale at the next one.
PEXReplyBuffer *PEXAllocReplyBuffer() {
  auto *buffer = static_cast<PEXReplyBuffer *>(ServerAlloc(sizeof(PEXReplyBuffer)));
  if (!buffer) return nullptr;
  buffer->data = static_cast<uint8_t *>(ServerAlloc(PEXReplyBufferStartSize));
  if (!buffer->data) {
    ServerFree(buffer);
    return nullptr;
  }
  buffer->size = PEXReplyBufferStartSize;
  buffer->dataLength = 0;
  buffer->writePosition = buffer->data;
  return buffer;
}

void PEXFreeReplyBuffer(PEXReplyBuffer *buffer) {
  if (!buffer) return;
  ServerFree(buffer->data);
  ServerFree(buffer);
}

// The new size is exactly the bytes used plus n, with no slack: 1000 used and n = 100 give 1100.
int PEXGrowReplyBuffer(PEXReplyBuffer *buffer, uint64_t n) {
  uint64_t used = uint64_t(buffer->writePosition - buffer->data);
  CheckedSize wanted = CheckedSize(used) + n;
  void *block = wanted.fits(PEXMaxReplyBytes) ? ServerRealloc(buffer->data, long(wanted.value())) : nullptr;
  if (!block) {
    buffer->dataLength = 0;
    return ErrorBadAlloc;
  }
  buffer->data = static_cast<uint8_t *>(block);
  buffer->size = uint32_t(wanted.value());
  // The position is rebuilt from its offset, since the old pointer may lie in a freed block.
  buffer->writePosition = buffer->data + used;
  return ErrorSuccess;
}

PEXReplyBuffer *PEXStartReply() {
  PEXReplyBuffer *buffer = PEX.replyBuffer;
  std::memset(buffer->data, 0, PEXReplyHeaderSize);
  buffer->writePosition = buffer->data + PEXReplyHeaderSize;
  buffer->dataLength = 0;
  return buffer;
}

uint8_t *PEXReplyAppend(PEXReplyBuffer *buffer, uint64_t n) {
  uint64_t left = buffer->size - uint64_t(buffer->writePosition - buffer->data);
  if (left < n && PEXGrowReplyBuffer(buffer, n) != ErrorSuccess) return nullptr;
  uint8_t *at = buffer->writePosition;
  std::memset(at, 0, n);
  buffer->writePosition += n;
  buffer->dataLength += uint32_t(n);
  return at;
}

int PEXSendReply(PEXClientContext *context) {
  ClientRecord *client = context->client;
  PEXReplyBuffer *buffer = PEX.replyBuffer;
  // With dataLength 5 the pad is 3; the append raises dataLength to 8, so the length field below
  // is exactly 2.
  uint32_t pad = uint32_t(PEXPadded(buffer->dataLength) - buffer->dataLength);
  if (pad && !PEXReplyAppend(buffer, pad)) return FailRequest(client, ErrorBadAlloc, 0);
  // Read only after the pad, whose append may have moved the block.
  uint8_t *data = buffer->data;
  data[0] = EventReply;
  PEXStore16(data + 2, uint16_t(client->sequence));
  PEXStore32(data + 4, buffer->dataLength / 4);
  const uint8_t *request = context->currentRequest;
  PEXReplyConverter convert = PEXOpcodes[request[1]].replyConverter;
  // Conversion comes last because converters read the length and counts in the server's byte
  // order; the write below takes its size from dataLength, not from the converted header.
  if (context->path == PEXRequestPath::Converting && convert) convert(context, request, data);
  client->WriteOutput(client, int(PEXReplyHeaderSize + buffer->dataLength), data);
  return FinishRequest(client, ErrorSuccess);
}
