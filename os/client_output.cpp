// A client connection's output: replies, events and errors queued with
// their pads, drained through the connection's write hook, kept for later
// when the write would block (a client whose unsent output grows too large
// is not read until it drains), and recycled through a spare list; the
// output chain of LBX connections, whose buffers go out with compression
// switched off and on around the uncompressed ones.
#include <cerrno>
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "generation.h"
#include "os/client_buffer_pools.h"
#include "os/net/xtrans_server.h"
#include "os_connection.h"
#include "wait_loop.h"

int ClientByOutputDescriptor[64];
ClientRecord *CurrentWriteClient = nullptr;

namespace {

OutputBuffer *SpareOutputBuffers = nullptr;
bool UrgentOutputPending = false;
// Unsent output above which a client's requests are no longer read (a
// client that does not read its replies costs bounded memory), and the level
// to which it must drain before they are read again.
constexpr long OutputBacklogLimit = 4L << 20;
constexpr long OutputBacklogResume = OutputBacklogLimit / 2;
constexpr long LargestOutputBuffer = 0x7FFFFFFFL;
constexpr int PadLength[4] = {0, 3, 2, 1};
const uint8_t Zeros[4] = {};

OutputBuffer *NewOutputBuffer(int32_t size, int32_t uncompressed) {
  auto *o = static_cast<OutputBuffer *>(ServerAlloc(sizeof(OutputBuffer)));
  if (!o) return nullptr;
  o->data = static_cast<uint8_t *>(ServerAlloc(size));
  if (!o->data) {
    ServerFree(o);
    return nullptr;
  }
  o->next = nullptr;
  o->size = size;
  o->count = 0;
  o->uncompressed = uncompressed;
  return o;
}

void FreeOutputBuffer(OutputBuffer *o) {
  ServerFree(o->data);
  ServerFree(o);
}

void KeepOrFree(OutputBuffer *o) {
  if (o->size > SpareBufferLimit) return FreeOutputBuffer(o);
  o->count = 0;
  o->uncompressed = 0;
  o->next = SpareOutputBuffers;
  SpareOutputBuffers = o;
}

OutputBuffer *TakeOutputBuffer() {
  if (OutputBuffer *o = SpareOutputBuffers) {
    SpareOutputBuffers = o->next;
    o->next = nullptr;
    return o;
  }
  return NewOutputBuffer(ClientBufferSize, 0);
}

// A connection that cannot take its output any more is closed.
void FailConnection(ClientRecord *client, OsConnection *c) {
  if (c->transport) {
    _XSERVTransClose(c->transport);
    c->transport = nullptr;
  }
  MarkClientForClose(client);
}

void NoteOutputPending(OsConnection *c) {
  OutputWaiting = true;
  AddToMask(OutputPendingClients, c->descriptor);
}

void NoteDrained(OsConnection *c) {
  RemoveFromMask(OutputThrottledClients, c->descriptor);
  if (!AnyWriteBlocked) return;
  RemoveFromMask(WriteBlockedClients, c->descriptor);
  if (MaskIsEmpty(WriteBlockedClients)) AnyWriteBlocked = false;
}

// Stops reading a client whose unsent output passed the limit, and reads it
// again once it has drained far enough.
void ThrottleOnBacklog(OsConnection *c, long unsent) {
  if (unsent > OutputBacklogLimit) {
    if (!MaskHas(OutputThrottledClients, c->descriptor)) YieldFlag = true;
    AddToMask(OutputThrottledClients, c->descriptor);
  } else if (unsent <= OutputBacklogResume) {
    RemoveFromMask(OutputThrottledClients, c->descriptor);
  }
}

// The room a blocked buffer grows to: at least double, so that a client that
// does not read costs each queued byte a bounded number of copies.
long GrownSize(long size, long unsent) {
  long grown = size * 2;
  if (grown < unsent + ClientBufferSize) grown = unsent + ClientBufferSize;
  if (grown > LargestOutputBuffer && unsent + ClientBufferSize <= LargestOutputBuffer) grown = LargestOutputBuffer;
  return grown;
}

// The pieces still to write: the queued bytes, the extra bytes and the pad,
// from `written` on.
int BuildPieces(const OutputBuffer *o, const uint8_t *extra, int extraCount, int pad, long written,
                sockets::IoPiece *pieces) {
  struct Part {
    const uint8_t *base;
    long length;
  } parts[3] = {{o->data, o->count}, {extra, extraCount}, {Zeros, pad}};
  int n = 0;
  for (const Part &p : parts) {
    if (written >= p.length) {
      written -= p.length;
      continue;
    }
    pieces[n++] = {const_cast<uint8_t *>(p.base + written), size_t(p.length - written)};
    written = 0;
  }
  return n;
}

// Keeps what a blocked write left: the unsent queued bytes at the front,
// then the unsent extra bytes and pad.
int KeepUnsent(ClientRecord *client, OsConnection *c, const uint8_t *extra, int extraCount, long written,
               long unsent) {
  OutputBuffer *o = c->output;
  AddToMask(WriteBlockedClients, c->descriptor);
  AnyWriteBlocked = true;
  long extraOffset = 0;
  if (written < o->count) {
    std::memmove(o->data, o->data + written, size_t(o->count - written));
    o->count -= int32_t(written);
  } else {
    extraOffset = written - o->count;
    o->count = 0;
  }
  if (o->size < unsent) {
    const long size = GrownSize(o->size, unsent);
    auto *grown = size <= LargestOutputBuffer ? static_cast<uint8_t *>(ServerRealloc(o->data, size)) : nullptr;
    if (!grown) {
      FailConnection(client, c);
      o->count = 0;
      return -1;
    }
    o->data = grown;
    o->size = int32_t(size);
  }
  if (extraOffset < extraCount) {
    std::memcpy(o->data + o->count, extra + extraOffset, size_t(extraCount - extraOffset));
    o->count += int32_t(extraCount - extraOffset);
  }
  std::memset(o->data + o->count, 0, size_t(unsent - o->count));
  o->count = int32_t(unsent);
  ThrottleOnBacklog(c, unsent);
  return extraCount;
}

void AppendToChain(OsConnection *c, OutputBuffer *o) {
  o->next = nullptr;
  if (c->chainTail)
    c->chainTail->next = o;
  else
    c->chainHead = o;
  c->chainTail = o;
}

}  // namespace

void QueueClientOutput(ClientRecord *client, int count, void *bytes) {
  if (count <= 0) return;
  OsConnection *c = client->connection;
  if (!c->output && !(c->output = TakeOutputBuffer())) return FailConnection(client, c);
  OutputBuffer *o = c->output;
  int pad = PadLength[count & 3];
  if (long(count) + pad + o->count > o->size) {
    RemoveFromMask(OutputPendingClients, c->descriptor);
    // Other connections' queued output still wants its drain.
    if (MaskIsEmpty(OutputPendingClients)) UrgentOutputPending = OutputWaiting = false;
    c->flushHook(client, c, static_cast<const uint8_t *>(bytes), count);
    return;
  }
  NoteOutputPending(c);
  std::memcpy(o->data + o->count, bytes, size_t(count));
  std::memset(o->data + o->count + count, 0, size_t(pad));  // no stale memory goes out
  o->count += count + pad;
  if (o->count > OutputBacklogLimit) ThrottleOnBacklog(c, o->count);
}

// A long reply streamed through a small buffer would otherwise overflow the
// standard output buffer with every piece and cost one write each.  The
// grown buffer is given back as soon as it drains, like any oversized one;
// without the memory the pieces simply take the ordinary path.
void ReserveClientOutput(ClientRecord *client, long bytes) {
  if (client->WriteOutput != QueueClientOutput) return;
  OsConnection *c = client->connection;
  const long room = bytes < LongReplyRoom ? bytes : LongReplyRoom;
  if (room <= ClientBufferSize) return;
  OutputBuffer *o = c->output;
  const long size = (o ? o->count : 0) + room;
  // A buffer already grown (for an earlier part of the reply, or by a
  // blocked write) is left as it is: it drains when full.
  if (o && (o->size >= size || o->size > SpareBufferLimit)) return;
  if (!o) {
    c->output = NewOutputBuffer(int32_t(size), 0);
    return;
  }
  if (auto *grown = static_cast<uint8_t *>(ServerRealloc(o->data, size))) {
    o->data = grown;
    o->size = int32_t(size);
  }
}

int DrainClientOutput(ClientRecord *client, OsConnection *c, const uint8_t *extra, int extraCount) {
  OutputBuffer *o = c->output;
  if (!o) return 0;
  int pad = PadLength[extraCount & 3];
  long unsent = long(o->count) + extraCount + pad;
  long written = 0;
  while (unsent > 0) {
    sockets::IoPiece pieces[3];
    int n = BuildPieces(o, extra, extraCount, pad, written, pieces);
    errno = 0;
    CurrentWriteClient = client;
    long sent = c->writeHook(c->descriptor, pieces, n);
    if (sent > 0) {
      written += sent;
      unsent -= sent;
      continue;
    }
    if (sent == 0 || errno == sockets::ErrorWouldBlock || errno == sockets::ErrorNoConnection)
      return KeepUnsent(client, c, extra, extraCount, written, unsent);
    FailConnection(client, c);
    o->count = 0;
    return -1;
  }
  NoteDrained(c);
  c->output = nullptr;
  KeepOrFree(o);
  return extraCount;
}

void DrainAllClientOutput() {
  if (!OutputWaiting) return;
  UrgentOutputPending = OutputWaiting = false;
  for (int w = 0; w < DescriptorMaskWords; w++) {
    uint32_t word = OutputPendingClients.words[w];
    OutputPendingClients.words[w] = 0;
    for (; word; word &= word - 1) {
      int d = w * 32 + __builtin_ctz(word);
      int index = ClientByOutputDescriptor[d];
      ClientRecord *client = index > 0 && ClientTable && index < MaxClients ? ClientTable[index] : nullptr;
      // A descriptor whose client has already lost its connection has
      // nothing left to drain.
      if (!client || client->gone || !client->connection) continue;
      if (MaskHas(BufferedInputClients, d) && !MaskHas(OutputThrottledClients, d)) {
        // Its replies can wait for the requests it will be served next.
        NoteOutputPending(client->connection);
        continue;
      }
      client->connection->flushHook(client, client->connection, nullptr, 0);
    }
  }
}

void DrainUrgentOutput() {
  if (UrgentOutputPending) DrainAllClientOutput();
}

void MarkUrgentOutput() { UrgentOutputPending = true; }

void FreeConnectionBuffers(OsConnection *c) {
  FreeConnectionInput(c);
  if (OutputBuffer *o = c->output) {
    c->output = nullptr;
    if (SpareOutputBuffers || o->size > SpareBufferLimit) {
      FreeOutputBuffer(o);
    } else {
      o->next = nullptr;
      o->count = o->uncompressed = 0;
      SpareOutputBuffers = o;
    }
  }
  while (OutputBuffer *o = c->chainHead) {
    c->chainHead = o->next;
    FreeOutputBuffer(o);
  }
  c->chainTail = nullptr;
}

void FreeSpareBuffers() {
  FreeSpareInputBuffers();
  while (OutputBuffer *o = SpareOutputBuffers) {
    SpareOutputBuffers = o->next;
    FreeOutputBuffer(o);
  }
}

void AttachClientOutput(ClientRecord *, ClientRecord *client) {
  ClientByOutputDescriptor[client->connection->descriptor] = client->index;
  if (ClientHasQueuedOutput(client)) NoteOutputPending(client->connection);
}

bool ClientHasQueuedOutput(ClientRecord *client) {
  const OsConnection *c = client->connection;
  return (c->output && c->output->count > 0) || c->chainHead;
}

void MarkClientWriteBlocked(ClientRecord *client) {
  AddToMask(WriteBlockedClients, client->connection->descriptor);
  AnyWriteBlocked = true;
}

OutputBuffer *NewChainBuffer(int32_t size) {
  return NewOutputBuffer(size > ClientBufferSize ? size : ClientBufferSize, 1);
}

bool GrowOutputBuffer(OutputBuffer *o, int32_t length) {
  auto *grown = static_cast<uint8_t *>(ServerRealloc(o->data, long(length) + ClientBufferSize));
  if (!grown) return false;
  o->data = grown;
  o->size = length + ClientBufferSize;
  return true;
}

void QueueOutputInChain(ClientRecord *client, int count, void *bytes) {
  if (count <= 0) return;
  OsConnection *c = client->connection;
  int padded = count + PadLength[count & 3];
  OutputBuffer *target = nullptr;
  if (c->output && c->output->count > 0) {
    AppendToChain(c, c->output);
    c->output = nullptr;
    target = NewChainBuffer(padded);
  } else if (c->chainTail && c->chainTail->uncompressed && c->chainTail->size - c->chainTail->count >= padded) {
    target = c->chainTail;
  } else {
    target = NewChainBuffer(padded);
  }
  if (!target) return FailConnection(client, c);
  std::memcpy(target->data + target->count, bytes, size_t(count));
  std::memset(target->data + target->count + count, 0, size_t(padded - count));
  target->count += padded;
  if (target != c->chainTail) AppendToChain(c, target);
  NoteOutputPending(c);
}

int DrainOutputChain(ClientRecord *client, OsConnection *c, const uint8_t *extra, int extraCount) {
  if (!c->chainHead) return DrainClientOutput(client, c, extra, extraCount);
  if (c->output) {
    AppendToChain(c, c->output);
    c->output = nullptr;
  }
  bool extraHandedOver = false;
  while (OutputBuffer *b = c->chainHead) {
    bool tail = b == c->chainTail;
    c->chainHead = b->next;
    if (!c->chainHead) c->chainTail = nullptr;
    b->next = nullptr;
    c->output = b;
    bool uncompressed = b->uncompressed != 0;
    if (uncompressed && c->compressOffHook) c->compressOffHook(c->descriptor);
    int r = tail ? DrainClientOutput(client, c, extra, extraCount) : DrainClientOutput(client, c, nullptr, 0);
    extraHandedOver |= tail;
    if (uncompressed && c->compressOnHook) c->compressOnHook(c->descriptor);
    if (r < 0) return -1;
    if (c->output) {  // blocked: this buffer heads the chain again
      c->output = nullptr;
      b->next = c->chainHead;
      c->chainHead = b;
      if (!c->chainTail) c->chainTail = b;
      break;
    }
  }
  if (extraHandedOver || extraCount <= 0) return extraCount;
  OutputBuffer *t = c->chainTail;
  int pad = PadLength[extraCount & 3];
  if (!GrowOutputBuffer(t, t->count + extraCount + pad)) {
    FailConnection(client, c);
    return -1;
  }
  std::memcpy(t->data + t->count, extra, size_t(extraCount));
  std::memset(t->data + t->count + extraCount, 0, size_t(pad));
  t->count += extraCount + pad;
  return extraCount;
}
