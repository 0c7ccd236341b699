// Reading and writing connected descriptors: blocking and non-blocking read
// and write in chunks the kit can take, the gathered forms, and the free
// transmit space.  A non-blocking call moves what can be moved now in one
// call to the kit (which reads and writes the host directly), without a
// poll of its own: the wait loop's select polls once per pass.
#include <algorithm>
#include <cerrno>

#include "os/net/socket_slots.h"
#include "platform/net/tcpip_kit.h"

namespace sockets {

namespace {

constexpr size_t MaxChunk = 32767;
constexpr unsigned BlockedWaitMilliseconds = 10;

SocketSlot *Connected(int descriptor, const char *call) {
  SocketSlot *s = SlotOf(descriptor);
  if (s && s->state == SlotConnected) return s;
  Debug("%s: error invalid descriptor %d\n", call, descriptor);
  Fail(ErrorBadDescriptor);
  return nullptr;
}

// Waits until the chunk has arrived whole, or the peer closed.
long ReadChunkBlocking(KitSocket *k, uint8_t *buffer, size_t length) {
  size_t got = 0;
  while (got < length) {
    KitPoll();
    size_t n = KitRead(k, buffer + got, length - got);
    got += n;
    if (n == 0) {
      if (KitIsPastEstablished(k)) break;
      KitIdle(BlockedWaitMilliseconds);
    }
  }
  return static_cast<long>(got);
}

long WriteChunkBlocking(KitSocket *k, const uint8_t *data, size_t length) {
  size_t put = 0;
  while (put < length) {
    size_t n = KitWrite(k, data + put, length - put);
    put += n;
    KitPoll();
    if (n == 0) {
      if (KitIsPastEstablished(k) && KitTransmitSpace(k) == 0) break;
      KitIdle(BlockedWaitMilliseconds);
    }
  }
  return static_cast<long>(put);
}

// A non-blocking write of what the kit takes now: a connection the kit
// closed is a bad descriptor, one that is only full would block.
long WriteNow(SocketSlot *s, const KitPiece *pieces, int count) {
  size_t n = KitWriteGathered(s->kitSocket, pieces, count);
  if (n > 0) return static_cast<long>(n);
  if (KitIsPastEstablished(s->kitSocket) && KitTransmitSpace(s->kitSocket) == 0) return Fail(ErrorBadDescriptor);
  return Fail(ErrorWouldBlock);
}

}  // namespace

long read(int descriptor, void *buffer, size_t length) {
  SocketSlot *s = Connected(descriptor, "read");
  if (!s) return -1;
  if (length == 0) return 0;
  auto *into = static_cast<uint8_t *>(buffer);
  long total = 0;
  if (s->flags & SlotNonBlocking) {
    total = static_cast<long>(KitRead(s->kitSocket, into, length));
    if (total == 0) {
      // A peer that closed with nothing left to read: end of stream.
      if (KitIsPastEstablished(s->kitSocket)) return 0;
      Debug("read: no data ready on descr. %d\n", descriptor);
      return Fail(ErrorWouldBlock);
    }
  } else {
    while (size_t(total) < length) {
      size_t chunk = std::min(length - size_t(total), MaxChunk);
      long n = ReadChunkBlocking(s->kitSocket, into + total, chunk);
      total += n;
      if (size_t(n) < chunk) break;
    }
  }
  Debug("read: length %ld on descr. %d\n", total, descriptor);
  return total;
}

long write(int descriptor, const void *data, size_t length) {
  SocketSlot *s = Connected(descriptor, "write");
  if (!s) return -1;
  if (length == 0) return 0;
  Debug("write: length %ld on descr. %d\n", long(length), descriptor);
  const auto *from = static_cast<const uint8_t *>(data);
  if (s->flags & SlotNonBlocking) {
    KitPiece piece{from, std::min(length, MaxChunk)};
    return WriteNow(s, &piece, 1);
  }
  long total = 0;
  while (size_t(total) < length) {
    size_t chunk = std::min(length - size_t(total), MaxChunk);
    long n = WriteChunkBlocking(s->kitSocket, from + total, chunk);
    total += n;
    if (size_t(n) < chunk) break;
  }
  if (total == 0) return Fail(ErrorBadDescriptor);
  return total;
}

namespace {

template <typename Piece, typename Move>
long Gather(int descriptor, const IoPiece *pieces, int count, Move move) {
  errno = 0;
  long total = 0;
  for (int i = 0; i < count; i++) {
    auto *base = static_cast<Piece *>(pieces[i].base);
    size_t done = 0;
    while (done < pieces[i].length) {
      long n = move(descriptor, base + done, pieces[i].length - done);
      if (n <= 0) return total > 0 ? total : (n < 0 ? -1 : 0);
      errno = 0;
      done += size_t(n);
      total += n;
    }
  }
  return total;
}

}  // namespace

long readv(int descriptor, const IoPiece *pieces, int count) {
  return Gather<uint8_t>(descriptor, pieces, count, [](int d, uint8_t *p, size_t n) { return read(d, p, n); });
}

long writev(int descriptor, const IoPiece *pieces, int count) {
  SocketSlot *s = SlotOf(descriptor);
  if (s && s->state == SlotConnected && (s->flags & SlotNonBlocking) && count <= KitMaxPieces) {
    // One flush, one call, as far as the socket takes it.
    errno = 0;
    KitPiece gathered[KitMaxPieces];
    size_t length = 0;
    for (int i = 0; i < count; i++) {
      gathered[i] = {pieces[i].base, pieces[i].length};
      length += pieces[i].length;
    }
    if (length == 0) return 0;
    Debug("write: length %ld on descr. %d\n", long(length), descriptor);
    return WriteNow(s, gathered, count);
  }
  return Gather<const uint8_t>(descriptor, pieces, count,
                               [](int d, const uint8_t *p, size_t n) { return write(d, p, n); });
}

long space_left(int descriptor) {
  SocketSlot *s = Connected(descriptor, "space_left");
  if (!s) return -1;
  // A connection that broke takes nothing ever again; one the peer only
  // half closed still does.
  if (KitIsClosed(s->kitSocket)) return Fail(ErrorBadDescriptor);
  return static_cast<long>(KitTransmitSpace(s->kitSocket));
}

}  // namespace sockets
