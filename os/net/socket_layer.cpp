// The socket layer's descriptor table and the calls that create, connect and
// close descriptors: socket, bind, listen, accept (which swaps the listener's
// kit record for a fresh one), connect, the address queries, ioctl and close.
#include "socket_layer.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdarg>

#include "diagnostics.h"
#include "os/net/socket_slots.h"
#include "platform/net/tcpip_kit.h"

namespace sockets {

SocketSlot SocketTable[SlotCount];
int ClosingCount = 0;
uint16_t ActiveOpenTimeout = 30;
bool SocketDebug = false;

namespace {

constexpr size_t UdpReceiveBuffer = 9072;

bool IsStream(const SocketSlot &s) { return s.type == TypeStream; }

void FillAddress(SocketAddress *out, int *length, uint32_t address, uint16_t port) {
  *out = SocketAddress{};
  out->family = FamilyInternet;
  out->port = htons(port);
  out->address = htonl(address);
  if (length) *length = sizeof(SocketAddress);
}

int OpenDatagram(int d) {
  KitSocket *k = KitNewUdpSocket();
  if (!k) {
    Debug("socket: error allocating memory\n");
    return -1;
  }
  if (!KitUdpOpen(k, DatagramPort, 0, DatagramPort)) {
    KitReleaseSocket(k);
    Debug("socket: error opening UDP socket\n");
    return -1;
  }
  KitSetReceiveBuffer(k, UdpReceiveBuffer);
  SocketSlot &s = SocketTable[d];
  s = SocketSlot{SlotDatagram, 0, TypeDatagram, k, DatagramPort, 0, 0xFFFFFFFF};
  Debug("socket: UDP FD returned = %d\n", d);
  return d;
}

}  // namespace

SocketSlot *SlotOf(int descriptor) {
  if (descriptor < 0 || descriptor >= SlotCount) return nullptr;
  return &SocketTable[descriptor];
}

int FreeDescriptor() {
  for (int d = FirstDescriptor; d <= LastDescriptor; d++)
    if (SocketTable[d].state == SlotFree) return d;
  return -1;
}

void ClearSlot(SocketSlot &slot) { slot = SocketSlot{SlotFree, 0, TypeNone, nullptr, 0, 0, 0}; }

int Fail(int error) {
  errno = error;
  return -1;
}

void Debug(const char *format, ...) {
  if (!SocketDebug) return;
  va_list args;
  va_start(args, format);
  VPrintError(format, args);
  va_end(args);
}

void ResetSocketSlots() {
  // A slot still holding a socket (one closing, say) lets it go: nothing
  // else would.
  for (int d = FirstDescriptor; d <= LastDescriptor; d++) {
    KitReleaseSocket(SocketTable[d].kitSocket);
    ClearSlot(SocketTable[d]);
  }
  ClosingCount = 0;
}

int socket(int family, int type, int /*protocol*/) {
  if (family != FamilyInternet) return Fail(ErrorBadFamily);
  if (type != TypeStream && type != TypeDatagram) return Fail(ErrorBadFamily);
  int d = FreeDescriptor();
  if (d < 0) return Fail(ErrorNoDescriptor);
  if (type == TypeDatagram) return OpenDatagram(d);
  SocketTable[d] = SocketSlot{SlotStream, 0, TypeStream, nullptr, 0, 0, 0};
  Debug("socket: TCP FD returned = %d\n", d);
  return d;
}

int bind(int descriptor, const SocketAddress *address, int length) {
  SocketSlot *s = SlotOf(descriptor);
  if (!s || s->state != SlotStream || !address || length < int(sizeof(SocketAddress))) {
    Debug("bind: error invalid descriptor %d\n", descriptor);
    return Fail(ErrorBadDescriptor);
  }
  s->localPort = ntohs(address->port);
  s->address = ntohl(address->address);
  s->state = SlotBound;
  Debug("bind: LPORT = 0x%x, INA   = 0x%x\n", s->localPort, s->address);
  return 0;
}

int listen(int descriptor, int /*backlog*/) {
  SocketSlot *s = SlotOf(descriptor);
  if (!s || s->state != SlotBound || !IsStream(*s)) {
    Debug("listen: error invalid descriptor %d\n", descriptor);
    return Fail(ErrorBadDescriptor);
  }
  KitSocket *k = KitNewTcpSocket();
  if (!k) {
    Debug("listen: error allocating memory\n");
    return -1;
  }
  if (!KitListen(k, s->localPort, s->address)) {
    // The port is taken on this machine.
    KitReleaseSocket(k);
    return Fail(ErrorBadDescriptor);
  }
  s->kitSocket = k;
  s->state = SlotListening;
  Debug("listen: descriptor %d listening on port %d\n", descriptor, s->localPort);
  return 0;
}

int accept(int descriptor, SocketAddress *address, int *length) {
  SocketSlot *s = SlotOf(descriptor);
  if (!s || s->state != SlotListening) {
    Debug("accept: error invalid descriptor %d\n", descriptor);
    return Fail(ErrorBadDescriptor);
  }
  KitPoll();
  if (!KitIsEstablished(s->kitSocket) && !KitIsPastEstablished(s->kitSocket)) {
    Debug("accept: no connection present on fd <%d>\n", descriptor);
    return Fail(ErrorNoConnection);
  }
  int d = FreeDescriptor();
  KitSocket *fresh = d < 0 ? nullptr : KitNewTcpSocket();
  if (!fresh) return Fail(ErrorNoDescriptor);
  if (!KitListen(fresh, s->localPort, s->address)) {
    KitReleaseSocket(fresh);
    return Fail(ErrorNoDescriptor);
  }
  SocketSlot &connection = SocketTable[d];
  connection = *s;
  connection.state = SlotConnected;
  KitSetNoDelay(connection.kitSocket);
  s->kitSocket = fresh;
  if (address) {
    uint32_t peer = 0;
    uint16_t port = 0;
    KitPeerAddress(connection.kitSocket, &peer, &port);
    FillAddress(address, length, peer, port);
  }
  Debug("accept: FD returned = %d\n", d);
  return d;
}

void SetConnectTimeout(unsigned seconds) { ActiveOpenTimeout = static_cast<uint16_t>(seconds); }

namespace {

// Starts the active open of a connect: the kit record, or null (errno set).
KitSocket *OpenActively(int descriptor, const SocketAddress *address, int length) {
  SocketSlot *s = SlotOf(descriptor);
  if (!s || (s->state != SlotStream && s->state != SlotBound) || !IsStream(*s) || !address ||
      length < int(sizeof(SocketAddress))) {
    Debug("connect: error invalid descriptor %d\n", descriptor);
    Fail(ErrorBadDescriptor);
    return nullptr;
  }
  KitSocket *k = KitNewTcpSocket();
  if (!k) {
    Debug("connect: error allocating memory\n");
    return nullptr;
  }
  if (!KitOpen(k, s->state == SlotBound ? s->localPort : 0, ntohl(address->address), ntohs(address->port))) {
    bool busy = KitLocalPortBusy(k);
    KitReleaseSocket(k);
    Debug("connect: open failed %d\n", descriptor);
    Fail(busy ? ErrorAddressInUse : ErrorRefused);
    return nullptr;
  }
  return k;
}

void EnterConnected(SocketSlot &s, KitSocket *k, const SocketAddress *address) {
  s.kitSocket = k;
  s.remotePort = ntohs(address->port);
  s.address = ntohl(address->address);
  s.state = SlotConnected;
}

}  // namespace

int connect(int descriptor, const SocketAddress *address, int length) {
  KitSocket *k = OpenActively(descriptor, address, length);
  if (!k) return -1;
  int r = KitWaitEstablished(k, ActiveOpenTimeout);
  if (r <= 0) {
    KitReleaseSocket(k);
    if (r == 0) {
      Debug("connect: connection timeout %d\n", descriptor);
      return Fail(ErrorTimedOut);
    }
    Debug("connect: open failed %d\n", descriptor);
    return Fail(ErrorRefused);
  }
  EnterConnected(SocketTable[descriptor], k, address);
  Debug("connect: descriptor %d connected\n", descriptor);
  return 0;
}

int StartConnect(int descriptor, const SocketAddress *address, int length) {
  KitSocket *k = OpenActively(descriptor, address, length);
  if (!k) return -1;
  SocketSlot &s = SocketTable[descriptor];
  EnterConnected(s, k, address);
  s.flags |= SlotNonBlocking;
  if (KitIsEstablished(k)) return 0;
  Debug("connect: descriptor %d connecting\n", descriptor);
  return Fail(ErrorInProgress);
}

int setsockopt(int, int, int, const void *, int) { return 0; }

int getpeername(int descriptor, SocketAddress *address, int *length) {
  SocketSlot *s = SlotOf(descriptor);
  if (!s || !s->kitSocket || !address) {
    Debug("getpeername: error invalid descriptor %d\n", descriptor);
    return -1;
  }
  uint32_t peer;
  uint16_t port;
  if (!KitPeerAddress(s->kitSocket, &peer, &port)) {
    Debug("getpeername: failed\n");
    return -1;
  }
  FillAddress(address, length, peer, port);
  return 0;
}

int getsockname(int descriptor, SocketAddress *address, int *length) {
  SocketSlot *s = SlotOf(descriptor);
  if (!s || !s->kitSocket || !address) {
    Debug("getsockname: error invalid descriptor %d\n", descriptor);
    return -1;
  }
  uint32_t own;
  uint16_t port;
  if (!KitLocalAddress(s->kitSocket, &own, &port)) {
    Debug("getsockname: failed\n");
    return -1;
  }
  FillAddress(address, length, own, port);
  return 0;
}

int ioctl(int descriptor, uint32_t request, void *argument) {
  SocketSlot *s = SlotOf(descriptor);
  if (!s || s->state != SlotConnected) {
    Debug("ioctl: error invalid descriptor %d\n", descriptor);
    return Fail(ErrorBadDescriptor);
  }
  if (request == RequestSetNonBlocking) {
    if (argument && *static_cast<int *>(argument) == 1) s->flags |= SlotNonBlocking;
    Debug("ioctl: set nodelay on descriptor %d\n", descriptor);
  } else if (request == RequestBytesAvailable && argument) {
    KitPoll();
    *static_cast<int *>(argument) = static_cast<int>(KitReceivedBytes(s->kitSocket));
    Debug("ioctl: bytes available on descriptor %d\n", descriptor);
  }
  return 0;
}

int close(int descriptor) {
  SocketSlot *s = SlotOf(descriptor);
  if (!s) {
    Debug("close: error invalid descriptor %d\n", descriptor);
    return Fail(ErrorBadDescriptor);
  }
  if (s->state == SlotFree) return 0;
  if (s->state == SlotClosing) return 0;  // already on its way out
  if (s->kitSocket && s->type == TypeStream) {
    if (!KitClose(s->kitSocket)) {
      s->state = SlotClosing;
      ClosingCount++;
      Debug("close: closing descr. %d\n", descriptor);
      return 0;
    }
  }
  KitReleaseSocket(s->kitSocket);
  ClearSlot(*s);
  Debug("close: descr. %d closed\n", descriptor);
  return 0;
}

}  // namespace sockets
