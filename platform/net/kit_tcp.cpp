// The kit's TCP socket records over non-blocking host sockets: passive opens
// that take one connection each from a shared host listener, active opens,
// buffered reads and writes, and the close that drains before it frees.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/net/kit_internal.h"

namespace {

// How long a closing connection may wait for the peer's close.
constexpr uint64_t CloseLingerMilliseconds = 10000;

std::vector<KitListenPort *> &ListenPorts() {
  static std::vector<KitListenPort *> ports;
  return ports;
}

KitListenPort *AcquireListenPort(uint16_t port) {
  for (KitListenPort *p : ListenPorts())
    if (p->port == port) {
      p->users++;
      return p;
    }
  int fd = KitOpenHostListener(port);
  if (fd < 0) return nullptr;
  auto *p = new KitListenPort{port, fd, 1};
  ListenPorts().push_back(p);
  return p;
}

void ReleaseListenPort(KitListenPort *p) {
  if (!p || --p->users > 0) return;
  KitCloseHostDescriptor(p->hostDescriptor);
  auto &ports = ListenPorts();
  ports.erase(std::remove(ports.begin(), ports.end(), p), ports.end());
  delete p;
}

const char *ErrorText(int error) {
  switch (error) {
    case ECONNREFUSED: return "Connection refused";
    case ETIMEDOUT: return "Connection timed out";
    case EHOSTUNREACH:
    case ENETUNREACH: return "Host unreachable";
    case ECONNRESET: return "Connection reset by peer";
    default: return "Connection failed";
  }
}

void ApplyNoDelay(KitSocket *s) {
  if (s->hostDescriptor < 0 || !s->noDelay) return;
  int one = 1;
  setsockopt(s->hostDescriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void DropHostConnection(KitSocket *s) {
  if (s->hostDescriptor >= 0) KitCloseHostDescriptor(s->hostDescriptor);
  s->hostDescriptor = -1;
}

// A record taken from a listener keeps its share of the host listener until
// it is released: a connection that breaks before the socket layer made the
// next listening record must not close the host listener under the peers
// waiting in its backlog.
void Finish(KitSocket *s) {
  DropHostConnection(s);
  s->state = KitTcpState::Closed;
}

// A connection that broke (a reset, an error on the host socket) is closed
// at once, and what either side had queued is dropped: the socket layer
// then sees it closed, never as one that would block or still has data.
void Break(KitSocket *s, int error) {
  s->error = ErrorText(error);
  s->transmit.Clear();
  s->receive.Clear();
  Finish(s);
}

bool TakeConnection(KitSocket *s) {
  int fd = accept4(s->listenPort->hostDescriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return false;
  s->hostDescriptor = fd;
  s->state = KitTcpState::Established;
  ApplyNoDelay(s);
  return true;
}

bool FinishOpen(KitSocket *s) {
  pollfd p{s->hostDescriptor, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  int error = 0;
  socklen_t len = sizeof error;
  getsockopt(s->hostDescriptor, SOL_SOCKET, SO_ERROR, &error, &len);
  if (error != 0) {
    s->error = ErrorText(error);
    Finish(s);
  } else {
    s->state = KitTcpState::Established;
    ApplyNoDelay(s);
  }
  return true;
}

bool Flush(KitSocket *s) {
  bool moved = false;
  while (!s->transmit.Empty()) {
    uint8_t chunk[KitBufferSize];
    size_t n = s->transmit.Peek(chunk, sizeof chunk);
    ssize_t sent = send(s->hostDescriptor, chunk, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent <= 0) {
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        Break(s, errno);
        return true;
      }
      break;
    }
    s->transmit.Drop(static_cast<size_t>(sent));
    moved = true;
  }
  return moved;
}

// Reads what the host holds into the receive ring, until a read comes back
// short (the host has no more); a closing record reads and discards, only
// to see the peer's close.
bool Receive(KitSocket *s) {
  bool moved = false;
  s->drained = false;
  for (;;) {
    uint8_t discard[2048];
    size_t room = sizeof discard;
    uint8_t *into = discard;
    if (s->state != KitTcpState::Closing) {
      into = s->receive.FreeRun(&room);
      if (room == 0) return moved;
    }
    ssize_t got = recv(s->hostDescriptor, into, room, MSG_DONTWAIT);
    if (got > 0) {
      if (s->state != KitTcpState::Closing) s->receive.Commit(static_cast<size_t>(got));
      moved = true;
      if (static_cast<size_t>(got) < room) {
        s->drained = true;
        return moved;
      }
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      s->drained = true;
      return moved;
    }
    if (got < 0) {
      Break(s, errno);
    } else if (s->state == KitTcpState::Closing) {
      Finish(s);
    } else {
      // The peer closed its half: what was received stays readable.
      s->state = KitTcpState::PeerClosed;
    }
    return true;
  }
}

bool StepClosing(KitSocket *s) {
  bool moved = Flush(s);
  if (s->state != KitTcpState::Closing) return true;
  if (s->transmit.Empty() && !s->sentClose) {
    shutdown(s->hostDescriptor, SHUT_WR);
    s->sentClose = true;
    moved = true;
  }
  if (s->sentClose) moved |= Receive(s);
  if (s->state == KitTcpState::Closing && KitMonotonicMilliseconds() >= s->closeDeadline) {
    Finish(s);
    moved = true;
  }
  return moved;
}

}  // namespace

KitSocket *KitNewTcpSocket() {
  auto *s = new KitSocket;
  KitSockets().push_back(s);
  return s;
}

void KitSetNoDelay(KitSocket *s) {
  s->noDelay = true;
  ApplyNoDelay(s);
}

bool KitListen(KitSocket *s, uint16_t port, uint32_t address) {
  if (!s->isTcp || s->state != KitTcpState::Unused) return false;
  if (address != 0 && !KitIsThisMachine(address)) return false;
  s->listenPort = AcquireListenPort(port);
  if (!s->listenPort) return false;
  s->listenAddress = address;
  s->state = KitTcpState::Listening;
  return true;
}

bool KitOpen(KitSocket *s, uint16_t localPort, uint32_t address, uint16_t port) {
  if (!s->isTcp || s->state != KitTcpState::Unused) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  s->portBusy = false;
  // Port 0 lets the host choose the port; the address is the kit's own.
  if (!KitBindHostPort(fd, localPort, localPort != 0)) {
    s->portBusy = errno == EADDRINUSE;
    s->error = s->portBusy ? "Address in use" : "Connection failed";
    close(fd);
    return false;
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(KitHostPort(port));
  remote.sin_addr.s_addr = htonl(KitHostAddress(address));
  int r = connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote);
  if (r < 0 && errno != EINPROGRESS) {
    // A local port still tied to an earlier connection to this peer.
    s->portBusy = errno == EADDRNOTAVAIL || errno == EADDRINUSE;
    s->error = ErrorText(errno);
    close(fd);
    return false;
  }
  s->hostDescriptor = fd;
  s->state = r == 0 ? KitTcpState::Established : KitTcpState::Opening;
  ApplyNoDelay(s);
  return true;
}

int KitWaitEstablished(KitSocket *s, unsigned seconds) {
  uint64_t deadline = KitMonotonicMilliseconds() + uint64_t(seconds) * 1000;
  for (;;) {
    KitPoll();
    if (s->state == KitTcpState::Established) return 1;
    if (s->state != KitTcpState::Opening) return -1;
    uint64_t now = KitMonotonicMilliseconds();
    if (now >= deadline) {
      s->error = ErrorText(ETIMEDOUT);
      return 0;
    }
    pollfd p{s->hostDescriptor, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(std::min<uint64_t>(deadline - now, 100)));
  }
}

const char *KitErrorText(const KitSocket *s) { return s->error; }

bool KitLocalPortBusy(const KitSocket *s) { return s->portBusy; }

bool KitIsEstablished(const KitSocket *s) { return s->state == KitTcpState::Established; }

bool KitIsPastEstablished(const KitSocket *s) {
  return s->state == KitTcpState::PeerClosed || s->state == KitTcpState::Closing ||
         s->state == KitTcpState::Closed;
}

bool KitIsClosed(const KitSocket *s) { return s->state == KitTcpState::Closed; }

size_t KitReceivedBytes(const KitSocket *s) { return s->receive.Used(); }

namespace {

// One receive from the host straight into `into`: the caller's buffer for a
// read as large as the ring, else the emptied ring.
size_t ReceiveDirect(KitSocket *s, uint8_t *into, size_t length) {
  if (s->state != KitTcpState::Established || s->hostDescriptor < 0 || length == 0 || s->drained) return 0;
  ssize_t got = recv(s->hostDescriptor, into, length, MSG_DONTWAIT);
  if (got > 0) {
    s->drained = static_cast<size_t>(got) < length;
    return static_cast<size_t>(got);
  }
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    s->drained = true;
    return 0;
  }
  if (got < 0)
    Break(s, errno);
  else
    s->state = KitTcpState::PeerClosed;
  return 0;
}

bool CanSend(const KitSocket *s) {
  return (s->state == KitTcpState::Established || s->state == KitTcpState::PeerClosed) && s->hostDescriptor >= 0;
}

}  // namespace

// Once the ring is empty, a read as large as the ring moves in one host
// call instead of a ring at a time; a smaller one refills the whole ring in
// one call, so a stream of small reads costs one host call a ring, not one
// a read.
size_t KitRead(KitSocket *s, void *buffer, size_t length) {
  auto *into = static_cast<uint8_t *>(buffer);
  size_t n = s->receive.Take(into, length);
  if (n == length || !s->receive.Empty()) return n;
  if (length - n >= s->receive.Capacity()) return n + ReceiveDirect(s, into + n, length - n);
  size_t room;
  uint8_t *ring = s->receive.FreeRun(&room);
  s->receive.Commit(ReceiveDirect(s, ring, room));
  return n + s->receive.Take(into + n, length - n);
}

size_t KitWrite(KitSocket *s, const void *data, size_t length) {
  KitPiece piece{data, length};
  return KitWriteGathered(s, &piece, 1);
}

// With nothing queued before them, the pieces go to the host in one call;
// what it does not take is queued in the ring, as far as the ring holds.
size_t KitWriteGathered(KitSocket *s, const KitPiece *pieces, int count) {
  if (!CanSend(s)) return 0;
  const bool direct = s->transmit.Empty();
  size_t sent = 0;
  if (direct) {
    iovec vector[KitMaxPieces];
    int n = 0;
    for (int i = 0; i < count && n < KitMaxPieces; i++)
      if (pieces[i].length) vector[n++] = {const_cast<void *>(pieces[i].data), pieces[i].length};
    msghdr message{};
    message.msg_iov = vector;
    message.msg_iovlen = size_t(n);
    ssize_t r = n ? sendmsg(s->hostDescriptor, &message, MSG_NOSIGNAL | MSG_DONTWAIT) : 0;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      Break(s, errno);
      return 0;
    }
    if (r > 0) sent = static_cast<size_t>(r);
  }
  // What the host did not take goes into the ring, in order.
  size_t offset = sent, queued = 0;
  for (int i = 0; i < count; i++) {
    if (offset >= pieces[i].length) {
      offset -= pieces[i].length;
      continue;
    }
    size_t want = pieces[i].length - offset;
    size_t put = s->transmit.Put(static_cast<const uint8_t *>(pieces[i].data) + offset, want);
    offset = 0;
    queued += put;
    if (put < want) break;
  }
  // A host that just refused more takes nothing now; a ring that was not
  // empty is flushed as before.
  if (queued && !direct) Flush(s);
  return sent + queued;
}

size_t KitTransmitSpace(const KitSocket *s) {
  if (s->state != KitTcpState::Established && s->state != KitTcpState::PeerClosed) return 0;
  return s->transmit.Free();
}

bool KitClose(KitSocket *s) {
  switch (s->state) {
    case KitTcpState::Established:
    case KitTcpState::PeerClosed:
      if (s->hostDescriptor < 0) break;
      s->state = KitTcpState::Closing;
      s->receive.Clear();
      s->closeDeadline = KitMonotonicMilliseconds() + CloseLingerMilliseconds;
      StepClosing(s);
      return s->state == KitTcpState::Closed;
    case KitTcpState::Closing:
      return false;
    default:
      break;
  }
  Finish(s);
  return true;
}

bool KitPeerAddress(const KitSocket *s, uint32_t *address, uint16_t *port) {
  if (s->hostDescriptor < 0) return false;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  if (getpeername(s->hostDescriptor, reinterpret_cast<sockaddr *>(&peer), &len) < 0) return false;
  *address = ntohl(peer.sin_addr.s_addr);
  *port = KitProgramPort(ntohs(peer.sin_port));
  return true;
}

bool KitLocalAddress(const KitSocket *s, uint32_t *address, uint16_t *port) {
  if (!s->isTcp) {
    *address = KitOwnAddress();
    *port = s->localPort;
    return true;
  }
  if (s->state == KitTcpState::Listening) {
    *address = KitOwnAddress();
    *port = s->listenPort->port;
    return true;
  }
  if (s->hostDescriptor < 0) return false;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (getsockname(s->hostDescriptor, reinterpret_cast<sockaddr *>(&local), &len) < 0) return false;
  *address = KitOwnAddress();
  *port = KitProgramPort(ntohs(local.sin_port));
  return true;
}

bool KitPollTcp(KitSocket *s) {
  switch (s->state) {
    case KitTcpState::Listening:
      return TakeConnection(s);
    case KitTcpState::Opening:
      return FinishOpen(s);
    case KitTcpState::Established:
      return Flush(s) | Receive(s);
    case KitTcpState::PeerClosed:
      return s->hostDescriptor >= 0 && Flush(s);
    case KitTcpState::Closing:
      return StepClosing(s);
    default:
      return false;
  }
}

short KitTcpWaitEvents(const KitSocket *s, int *descriptor) {
  *descriptor = s->hostDescriptor;
  switch (s->state) {
    case KitTcpState::Listening:
      *descriptor = s->listenPort->hostDescriptor;
      return POLLIN;
    case KitTcpState::Opening:
      return POLLOUT;
    case KitTcpState::Established:
      // The host is asked for more once half the ring is free; a read that
      // empties the ring asks it itself.
      return static_cast<short>((s->receive.Free() >= s->receive.Capacity() / 2 ? POLLIN : 0) |
                                (s->transmit.Empty() ? 0 : POLLOUT));
    case KitTcpState::PeerClosed:
      return s->transmit.Empty() || s->hostDescriptor < 0 ? 0 : POLLOUT;
    case KitTcpState::Closing:
      return static_cast<short>(POLLIN | (s->transmit.Empty() ? 0 : POLLOUT));
    default:
      return 0;
  }
}

void KitReleaseSocket(KitSocket *s) {
  if (!s) return;
  if (s->isTcp) {
    Finish(s);
    ReleaseListenPort(s->listenPort);
    s->listenPort = nullptr;
  } else if (s->datagramPort) {
    KitDatagramPort *p = s->datagramPort;
    if (--p->users == 0) {
      KitCloseHostDescriptor(p->hostDescriptor);
      auto &ports = KitDatagramPorts();
      ports.erase(std::remove(ports.begin(), ports.end(), p), ports.end());
      delete p;
    }
  }
  auto &all = KitSockets();
  all.erase(std::remove(all.begin(), all.end(), s), all.end());
  delete s;
}
