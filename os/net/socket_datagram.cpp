// Datagrams through the socket layer: sendto through a temporary kit UDP
// record, and recvfrom from a datagram descriptor's receive buffer.
#include <arpa/inet.h>

#include "os/net/socket_slots.h"
#include "platform/net/tcpip_kit.h"

namespace sockets {

long sendto(int /*descriptor*/, const void *data, size_t length, int /*flags*/, const SocketAddress *to,
            int toLength) {
  if (!to || toLength < int(sizeof(SocketAddress))) return Fail(ErrorBadFamily);
  KitSocket *k = KitNewUdpSocket();
  if (!k) {
    Debug("sendto: error allocating memory\n");
    return -1;
  }
  uint16_t port = ntohs(to->port);
  if (!KitUdpOpen(k, port, ntohl(to->address), port)) {
    KitReleaseSocket(k);
    Debug("sendto: error opening UDP socket\n");
    return -1;
  }
  bool sent = KitSendDatagram(k, data, length);
  KitReleaseSocket(k);
  if (!sent) return -1;
  Debug("sendto: send UDP message\n");
  return static_cast<long>(length);
}

long recvfrom(int descriptor, void *buffer, size_t length, int /*flags*/, SocketAddress *from,
              int *fromLength) {
  SocketSlot *s = SlotOf(descriptor);
  if (!s || s->state != SlotDatagram) {
    Debug("recvfrom: error invalid descriptor %d\n", descriptor);
    return Fail(ErrorBadDescriptor);
  }
  if (length == 0) return 0;
  KitPoll();
  uint32_t address = 0;
  uint16_t port = 0;
  long n = KitReceiveDatagram(s->kitSocket, buffer, length, &address, &port);
  if (n < 0) return 0;
  if (from) {
    *from = SocketAddress{};
    from->family = FamilyInternet;
    from->port = htons(port);
    from->address = htonl(address);
    if (fromLength) *fromLength = sizeof(SocketAddress);
  }
  Debug("recvfrom: read %ld bytes from fd = %d. IP = %x\n", n, descriptor, address);
  return n;
}

}  // namespace sockets
