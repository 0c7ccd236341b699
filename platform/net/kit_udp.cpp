// The kit's UDP socket records: records share one host datagram socket per
// local port, and each arriving datagram goes to the oldest record on that
// port that accepts its sender, into a receive buffer of bounded size.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/net/kit_internal.h"

namespace {

// Opens a host socket only when no record uses the port yet; otherwise it counts one more user.
// KitReleaseSocket takes that count back and closes the socket at zero.
KitDatagramPort *AcquireDatagramPort(uint16_t port) {
  for (KitDatagramPort *p : KitDatagramPorts())
    if (p->port == port) {
      p->users++;
      return p;
    }
  int fd = KitOpenHostDatagramSocket(port);
  if (fd < 0) return nullptr;
  auto *p = new KitDatagramPort{port, fd, 1};
  KitDatagramPorts().push_back(p);
  return p;
}

// A remote address of 0 or all ones accepts any sender, whatever remotePort says. With any other
// address the port must match too, unless remotePort is 0.
bool Accepts(const KitSocket *s, const KitDatagramPort *p, uint32_t from, uint16_t fromPort) {
  if (s->isTcp || s->datagramPort != p) return false;
  // Loopback and the machine's own address match each other here, as both mean this machine.
  bool addressOk = s->remoteAddress == 0 || s->remoteAddress == 0xFFFFFFFF ||
                   s->remoteAddress == from || (KitIsThisMachine(s->remoteAddress) && KitIsThisMachine(from));
  return addressOk && (s->remotePort == 0 || s->remotePort == fromPort || s->remoteAddress == 0xFFFFFFFF ||
                       s->remoteAddress == 0);
}

void Deliver(KitDatagramPort *p, const uint8_t *data, size_t length, uint32_t from, uint16_t fromPort) {
  for (KitSocket *s : KitSockets()) {
    if (!Accepts(s, p, from, fromPort)) continue;
    // The first accepting record decides alone: a full one loses the datagram, and no later record
    // is offered it. With a limit of 8192 and 8000 bytes queued, 192 more fit and 193 are dropped.
    if (s->queuedBytes + length > s->receiveBufferSize) return;  // no room: dropped
    s->datagrams.push_back({std::vector<uint8_t>(data, data + length), from, fromPort});
    s->queuedBytes += length;
    return;
  }
}

}  // namespace

std::vector<KitDatagramPort *> &KitDatagramPorts() {
  static std::vector<KitDatagramPort *> ports;
  return ports;
}

KitSocket *KitNewUdpSocket() {
  auto *s = new KitSocket;
  s->isTcp = false;
  KitSockets().push_back(s);
  return s;
}

bool KitUdpOpen(KitSocket *s, uint16_t localPort, uint32_t remoteAddress, uint16_t remotePort) {
  // A second open is refused, since replacing datagramPort would lose the count held on the first
  // port.
  if (s->isTcp || s->datagramPort) return false;
  s->datagramPort = AcquireDatagramPort(localPort);
  if (!s->datagramPort) return false;
  s->localPort = localPort;
  s->remoteAddress = remoteAddress;
  s->remotePort = remotePort;
  return true;
}

// A lower limit discards nothing already queued; it applies to the next arrival.
void KitSetReceiveBuffer(KitSocket *s, size_t bytes) { s->receiveBufferSize = bytes; }

bool KitDatagramWaiting(const KitSocket *s) { return !s->datagrams.empty(); }

// A return of 0 is an empty datagram, distinct from -1 for none waiting.
long KitReceiveDatagram(KitSocket *s, void *buffer, size_t length, uint32_t *fromAddress,
                        uint16_t *fromPort) {
  if (s->datagrams.empty()) return -1;
  KitDatagram &d = s->datagrams.front();
  size_t n = std::min(length, d.data.size());
  std::copy_n(d.data.begin(), n, static_cast<uint8_t *>(buffer));
  if (fromAddress) *fromAddress = d.fromAddress;
  if (fromPort) *fromPort = d.fromPort;
  // The whole datagram leaves the count even when the buffer was shorter: reading 40 bytes of 100
  // returns 40, discards 60 and frees 100. This must precede the pop, which destroys d.
  s->queuedBytes -= d.data.size();
  s->datagrams.pop_front();
  return static_cast<long>(n);
}

bool KitSendDatagram(KitSocket *s, const void *data, size_t length) {
  if (s->isTcp || !s->datagramPort) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(KitHostPort(s->remotePort));
  to.sin_addr.s_addr = htonl(KitHostAddress(s->remoteAddress));
  ssize_t sent = sendto(s->datagramPort->hostDescriptor, data, length, MSG_DONTWAIT,
                        reinterpret_cast<sockaddr *>(&to), sizeof to);
  return sent == static_cast<ssize_t>(length);
}

bool KitPollDatagramPort(KitDatagramPort *p) {
  bool moved = false;
  for (;;) {
    uint8_t datagram[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t got = recvfrom(p->hostDescriptor, datagram, sizeof datagram, MSG_DONTWAIT,
                           reinterpret_cast<sockaddr *>(&from), &len);
    // Only a negative result ends the loop, because an empty datagram arrives as 0.
    if (got < 0) return moved;
    Deliver(p, datagram, static_cast<size_t>(got), ntohl(from.sin_addr.s_addr),
            KitProgramPort(ntohs(from.sin_port)));
    // Set even when Deliver dropped the datagram.
    moved = true;
  }
}
