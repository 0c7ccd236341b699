// The transport library's socket calls, translated for the socket layer:
// host socket-address records become the socket layer's 16-byte records,
// I/O vectors become its piece lists, and the host's fcntl and ioctl
// requests for non-blocking mode and pending bytes become its own.
#include "os/net/xtrans_sockets.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "socket_layer.h"

namespace {

using sockets::SocketAddress;

bool FromHost(const sockaddr *host, unsigned length, SocketAddress *out) {
  if (!host || length < sizeof(sockaddr_in)) return false;
  const auto *in = reinterpret_cast<const sockaddr_in *>(host);
  if (in->sin_family != AF_INET) return false;
  *out = SocketAddress{};
  out->family = sockets::FamilyInternet;
  out->port = in->sin_port;
  out->address = in->sin_addr.s_addr;
  return true;
}

void ToHost(const SocketAddress &address, sockaddr *host, void *length) {
  if (!host || !length) return;
  auto *hostLength = static_cast<socklen_t *>(length);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = address.port;
  in.sin_addr.s_addr = address.address;
  std::memcpy(host, &in, std::min<size_t>(*hostLength, sizeof in));
  *hostLength = sizeof in;
}

std::vector<sockets::IoPiece> Pieces(const iovec *pieces, int count) {
  std::vector<sockets::IoPiece> list;
  for (int i = 0; i < count; i++) list.push_back({pieces[i].iov_base, pieces[i].iov_len});
  return list;
}

using AddressQuery = int (*)(int, SocketAddress *, int *);

int QueryAddress(AddressQuery query, int descriptor, sockaddr *address, void *length) {
  SocketAddress a{};
  int n = sizeof a;
  if (query(descriptor, &a, &n) < 0) return -1;
  ToHost(a, address, length);
  return 0;
}

}  // namespace

extern "C" {

int XtransSocket(int family, int type, int protocol) { return sockets::socket(family, type, protocol); }

int XtransBind(int descriptor, const sockaddr *address, unsigned length) {
  SocketAddress a;
  if (!FromHost(address, length, &a)) {
    errno = sockets::ErrorBadFamily;
    return -1;
  }
  return sockets::bind(descriptor, &a, sizeof a);
}

int XtransListen(int descriptor, int backlog) { return sockets::listen(descriptor, backlog); }

int XtransAccept(int descriptor, sockaddr *address, void *length) {
  SocketAddress a{};
  int n = sizeof a;
  int d = sockets::accept(descriptor, &a, &n);
  if (d >= 0) ToHost(a, address, length);
  return d;
}

int XtransSetsockopt(int descriptor, int level, int option, const void *value, unsigned length) {
  return sockets::setsockopt(descriptor, level, option, value, static_cast<int>(length));
}

// The socket layer keeps no options to read back.
int XtransGetsockopt(int, int, int, void *, void *) {
  errno = sockets::ErrorBadFamily;
  return -1;
}

int XtransGetsockname(int descriptor, sockaddr *address, void *length) {
  return QueryAddress(sockets::getsockname, descriptor, address, length);
}

int XtransGetpeername(int descriptor, sockaddr *address, void *length) {
  return QueryAddress(sockets::getpeername, descriptor, address, length);
}

// The close that follows does the shut-down.
int XtransShutdown(int, int) { return 0; }

ssize_t XtransRead(int descriptor, void *buffer, size_t length) { return sockets::read(descriptor, buffer, length); }

ssize_t XtransReadv(int descriptor, const iovec *pieces, int count) {
  auto list = Pieces(pieces, count);
  return sockets::readv(descriptor, list.data(), count);
}

ssize_t XtransWrite(int descriptor, const void *data, size_t length) {
  return sockets::write(descriptor, data, length);
}

ssize_t XtransWritev(int descriptor, const iovec *pieces, int count) {
  auto list = Pieces(pieces, count);
  return sockets::writev(descriptor, list.data(), count);
}

int XtransClose(int descriptor) { return sockets::close(descriptor); }

int XtransIoctl(int descriptor, unsigned long request, void *argument) {
  if (request == FIONREAD) return sockets::ioctl(descriptor, sockets::RequestBytesAvailable, argument);
  if (request == FIONBIO) return sockets::ioctl(descriptor, sockets::RequestSetNonBlocking, argument);
  return sockets::ioctl(descriptor, static_cast<uint32_t>(request), argument);
}

int XtransFcntl(int descriptor, int command, long argument) {
  sockets::SocketSlot *s = descriptor >= 0 && descriptor < sockets::SlotCount ? &sockets::SocketTable[descriptor] : nullptr;
  if (!s || s->state == sockets::SlotFree) {
    errno = sockets::ErrorBadDescriptor;
    return -1;
  }
  switch (command) {
    case F_GETFL:
      return (s->flags & sockets::SlotNonBlocking) ? O_NONBLOCK : 0;
    case F_SETFL: {
      // Only connections can block; listeners and datagram sockets never do.
      if (!(argument & O_NONBLOCK) || s->state != sockets::SlotConnected) return 0;
      int one = 1;
      return sockets::ioctl(descriptor, sockets::RequestSetNonBlocking, &one);
    }
    case F_SETFD:
      return 0;
    default:
      errno = sockets::ErrorBadFamily;
      return -1;
  }
}

}  // extern "C"
