// A client connection's input: whole requests framed by their length field
// and handed to the dispatcher in place, the buffer grown for a large
// request and shrunk again, the fairness limit of ten requests a turn,
// requests placed in front of or behind the buffered input, and the input
// entry points of LBX.  Input buffers are recycled through a spare list.
#include <bit>
#include <cerrno>
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "generation.h"
#include "os/net/xtrans_server.h"
#include "os/client_buffer_pools.h"
#include "os_connection.h"
#include "wait_loop.h"

ClientRecord *CurrentReadClient = nullptr;

namespace {

InputBuffer *SpareInputBuffers = nullptr;
// The connection whose buffer its last request emptied exactly.
OsConnection *ReleasableInput = nullptr;
int RequestsThisTurn = 0;
OsConnection *LastReadConnection = nullptr;


InputBuffer *NewInputBuffer() {
  auto *b = static_cast<InputBuffer *>(ServerAlloc(sizeof(InputBuffer)));
  if (!b) return nullptr;
  b->data = static_cast<uint8_t *>(ServerAlloc(ClientBufferSize));
  if (!b->data) {
    ServerFree(b);
    return nullptr;
  }
  b->next = nullptr;
  b->current = b->data;
  b->held = b->lastLength = 0;
  b->size = ClientBufferSize;
  return b;
}

void FreeInputBuffer(InputBuffer *b) {
  ServerFree(b->data);
  ServerFree(b);
}

void GiveBackInput(OsConnection *c) {
  InputBuffer *b = c->input;
  c->input = nullptr;
  if (!b) return;
  if (b->size > SpareBufferLimit) return FreeInputBuffer(b);
  b->current = b->data;
  b->held = b->lastLength = 0;
  b->next = SpareInputBuffers;
  SpareInputBuffers = b;
}

// The common first steps: give back another connection's emptied buffer,
// attach a buffer, and consume the request last handed out.
inline bool TakeInput(OsConnection *c, bool releaseOther) {
  if (releaseOther) {
    if (ReleasableInput && ReleasableInput != c) GiveBackInput(ReleasableInput);
    ReleasableInput = nullptr;
  }
  if (!c->input) {
    if (SpareInputBuffers) {
      c->input = SpareInputBuffers;
      SpareInputBuffers = SpareInputBuffers->next;
      c->input->next = nullptr;
    } else {
      c->input = NewInputBuffer();
    }
    if (!c->input) return false;
  }
  InputBuffer *b = c->input;
  b->current += b->lastLength;
  b->lastLength = 0;
  return true;
}

int Unread(const InputBuffer *b) { return int(b->data + b->held - b->current); }

void Yield(OsConnection *c) {
  YieldFlag = true;
  RequestsThisTurn = 0;
  RemoveFromMask(BufferedInputClients, c->descriptor);
}

template <class Length>
bool WholeRequestAt(ClientRecord *client, Length length, const uint8_t *at, int available) {
  bool partial = false;
  int needed = length(at, client, available, &partial);
  if (needed == 0) needed = 4;
  return !partial && needed > 0 && needed <= available;
}

// Puts the descriptor in the buffered set when a whole request waits behind
// `at`, else yields.
void NoteBufferedRequest(ClientRecord *client, const uint8_t *at, int available) {
  OsConnection *c = client->connection;
  if (WholeRequestAt(client, client->RequestLengthOf, at, available))
    AddToMask(BufferedInputClients, c->descriptor);
  else
    Yield(c);
}

// Makes room for `needed` bytes from current: in place when they fit behind
// it, else with the unread bytes moved to the front and the buffer grown.
bool MakeRoom(InputBuffer *b, int unread, int needed) {
  if (unread > 0 && (b->current - b->data) + needed <= b->size) return true;
  if (unread > 0 && b->current != b->data) std::memmove(b->data, b->current, size_t(unread));
  if (b->size < needed) {
    auto *grown = static_cast<uint8_t *>(ServerRealloc(b->data, needed));
    if (!grown) return false;
    b->data = grown;
    b->size = needed;
  }
  b->current = b->data;
  b->held = unread;
  return true;
}

// A buffer grown for a large request goes back to the standard size once
// little is held.
void ShrinkIfLarge(InputBuffer *b, int needed) {
  if (b->size <= SpareBufferLimit || b->held > ClientBufferSize - 1 || needed > ClientBufferSize - 1) return;
  long offset = b->current - b->data;
  auto *smaller = static_cast<uint8_t *>(ServerRealloc(b->data, ClientBufferSize));
  if (!smaller) return;
  b->data = smaller;
  b->size = ClientBufferSize;
  b->current = b->data + offset;
}

int ReadThroughTransport(ClientRecord *, OsConnection *c, uint8_t *into, int room) {
  if (!c->transport) return -2;
  return _XSERVTransRead(c->transport, reinterpret_cast<char *>(into), room);
}

int ReadThroughHook(ClientRecord *client, OsConnection *c, uint8_t *into, int room) {
  CurrentReadClient = client;
  return int(c->readHook(c->descriptor, into, size_t(room)));
}

// The framing of both request paths; 0 means no whole request yet.  A
// template over the length and read procedures, so that the plain path's
// length field is read in line.
template <class Length, class Read>
[[gnu::noinline]] int Fetch(ClientRecord *client, Length length, Read readInto) {
  OsConnection *c = client->connection;
  if (!TakeInput(c, true)) return -1;
  if (c != LastReadConnection) {
    RequestsThisTurn = 0;
    LastReadConnection = c;
  }
  InputBuffer *b = c->input;
  int unread = Unread(b);
  bool headerMissing = false;
  int needed = length(b->current, client, unread, &headerMissing);
  if (needed < 0) return -1;
  if (!headerMissing) client->requestLength = uint32_t(needed) / 4;
  if (unread < needed) {
    if (!MakeRoom(b, unread, needed)) return -1;
    errno = 0;
    int got = readInto(client, c, b->data + b->held, b->size - b->held);
    if (got == -2 || got == 0) return -1;
    if (got < 0) {
      if (errno != sockets::ErrorWouldBlock && errno != sockets::ErrorNoConnection) return -1;
      Yield(c);
      return 0;
    }
    b->held += got;
    unread += got;
    ShrinkIfLarge(b, needed);
    if (headerMissing) {
      needed = length(b->current, client, unread, &headerMissing);
      if (needed < 0) return -1;
      if (headerMissing) {
        Yield(c);
        return 0;
      }
      client->requestLength = uint32_t(needed) / 4;
    }
    if (unread < needed) {
      Yield(c);
      return 0;
    }
  }
  if (needed == 0) needed = 4;  // a length field of 0 is a 4-byte request
  b->lastLength = needed;
  unread -= needed;
  if (WholeRequestAt(client, length, b->current + needed, unread)) {
    AddToMask(BufferedInputClients, c->descriptor);
  } else {
    if (unread == 0) ReleasableInput = c;
    Yield(c);
  }
  if (++RequestsThisTurn > 9) {
    YieldFlag = true;
    RequestsThisTurn = 0;
  }
  client->requestBuffer = b->current;
  return needed;
}

}  // namespace

namespace {

// The length field of the request at `request` in words, read whole (at
// least 4 bytes there) as one 16-bit load: a swapped client sends it most
// significant byte first.
inline unsigned LengthWords(const uint8_t *request, bool swapped) {
  uint16_t field;
  std::memcpy(&field, request + 2, 2);
  if constexpr (std::endian::native == std::endian::big) field = __builtin_bswap16(field);
  return swapped ? __builtin_bswap16(field) : field;
}

// The length field of the request at `request` in bytes (4 while the header
// is not whole), in the client's byte order.
inline int LengthField(const uint8_t *request, const ClientRecord *client, int available, bool *partial) {
  *partial = available <= 3;
  if (*partial) return 4;
  return int(LengthWords(request, client->swapped)) * 4;
}

}  // namespace

int ClientRequestLength(const uint8_t *request, ClientRecord *client, int available, bool *partial) {
  return LengthField(request ? request : client->requestBuffer, client, available, partial);
}

int FetchClientRequest(ClientRecord *client) {
  // The common case in line: the connection read last, nothing to give
  // back, and both this request and the next one whole in the buffer (the
  // same steps as Fetch takes for it).
  OsConnection *c = client->connection;
  InputBuffer *b = c->input;
  if (b && c == LastReadConnection && (!ReleasableInput || ReleasableInput == c)) {
    uint8_t *current = b->current + b->lastLength;
    const long unread = b->data + b->held - current;
    // The first request's header is whole when the next one's is (its
    // length at least 4).
    const bool swapped = client->swapped;
    const unsigned words = unread >= 8 ? LengthWords(current, swapped) : 0;
    const long needed = long(words) * 4, after = unread - needed;
    if (words != 0 && after >= 4 && long(LengthWords(current + needed, swapped)) * 4 <= after) {
      ReleasableInput = nullptr;
      b->current = current;
      b->lastLength = int(needed);
      client->requestLength = words;
      AddToMask(BufferedInputClients, c->descriptor);
      if (++RequestsThisTurn > 9) {
        YieldFlag = true;
        RequestsThisTurn = 0;
      }
      client->requestBuffer = current;
      return int(needed);
    }
  }
  return Fetch(
      client,
      [](const uint8_t *request, ClientRecord *c, int available, bool *partial) {
        return LengthField(request, c, available, partial);
      },
      ReadThroughTransport);
}

int FetchRequestViaHooks(ClientRecord *client) {
  return Fetch(client, client->RequestLengthOf, ReadThroughHook);
}

int InjectClientRequest(ClientRecord *client, const uint8_t *bytes, int count) {
  OsConnection *c = client->connection;
  if (!TakeInput(c, true)) return 0;
  InputBuffer *b = c->input;
  int unread = Unread(b);
  int room = int(b->current - b->data);
  if (room < count) {
    if (b->size < unread + count) {
      auto *grown = static_cast<uint8_t *>(ServerRealloc(b->data, unread + count));
      if (!grown) return 0;
      b->current = grown + (b->current - b->data);
      b->data = grown;
      b->size = unread + count;
    }
    std::memmove(b->current + (count - room), b->current, size_t(unread));
    b->current += count - room;
    b->held += count - room;
  }
  b->current -= count;
  std::memcpy(b->current, bytes, size_t(count));
  NoteBufferedRequest(client, b->current, unread + count);
  return 1;
}

int AppendClientRequest(ClientRecord *client, const uint8_t *bytes, int count) {
  OsConnection *c = client->connection;
  if (!TakeInput(c, false)) return 0;
  InputBuffer *b = c->input;
  int unread = Unread(b);
  if (b->data + b->size - (b->current + unread) < count) {
    if (unread > 0) std::memmove(b->data, b->current, size_t(unread));
    b->current = b->data;
    b->held = unread;
    if (b->size < unread + count) {
      auto *grown = static_cast<uint8_t *>(ServerRealloc(b->data, unread + count));
      if (!grown) return 0;
      b->data = b->current = grown;
      b->size = unread + count;
    }
  }
  std::memcpy(b->data + b->held, bytes, size_t(count));
  b->held += count;
  NoteBufferedRequest(client, b->current, unread + count);
  return 1;
}

void RewindClientRequest(ClientRecord *client) {
  OsConnection *c = client->connection;
  if (ReleasableInput == c) ReleasableInput = nullptr;
  InputBuffer *b = c->input;
  if (!b) return;
  b->lastLength = 0;
  if (!WholeRequestAt(client, client->RequestLengthOf, b->current, Unread(b))) return Yield(c);
  AddToMask(MaskHas(ClientSockets, c->descriptor) ? BufferedInputClients : IgnoredWithInput, c->descriptor);
  YieldFlag = true;
  RequestsThisTurn = 0;
}

bool ClientHasWholeRequest(ClientRecord *client) {
  InputBuffer *b = client->connection->input;
  if (!b) return false;
  if (!WholeRequestAt(client, client->RequestLengthOf, b->current + b->lastLength, Unread(b) - b->lastLength))
    return false;
  AddToMask(BufferedInputClients, client->connection->descriptor);
  return true;
}

int SwitchClientInput(ClientRecord *client, ClientRecord *other) {
  ClientByInputDescriptor[client->connection->descriptor] = client->index;
  YieldFlag = true;
  RequestsThisTurn = 0;
  ClientHasWholeRequest(other);
  return 1;
}

int ClientInputBytes(ClientRecord *client) {
  InputBuffer *b = client->connection->input;
  return b ? Unread(b) - b->lastLength : 0;
}

void SkipClientInput(ClientRecord *client, int bytes, int nextLength) {
  InputBuffer *b = client->connection->input;
  if (!b) return;
  if (bytes < 0 || bytes > Unread(b)) bytes = Unread(b);
  b->current += bytes;
  b->lastLength = nextLength < 0 || nextLength > Unread(b) ? Unread(b) : nextLength;
}

void FreeConnectionInput(OsConnection *c) {
  if (ReleasableInput == c) ReleasableInput = nullptr;
  if (LastReadConnection == c) LastReadConnection = nullptr;
  InputBuffer *b = c->input;
  c->input = nullptr;
  if (!b) return;
  if (SpareInputBuffers || b->size > SpareBufferLimit) return FreeInputBuffer(b);
  b->next = nullptr;
  b->current = b->data;
  b->held = b->lastLength = 0;
  SpareInputBuffers = b;
}

void FreeSpareInputBuffers() {
  while (InputBuffer *b = SpareInputBuffers) {
    SpareInputBuffers = b->next;
    FreeInputBuffer(b);
  }
}
