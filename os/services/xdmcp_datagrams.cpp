// XDMCP datagrams through the socket layer: the UDP descriptor (opened once,
// allowed to broadcast), sendto and recvfrom.  libXdmcp only fills and reads
// the packet buffers; the socket layer carries them.
#include "diagnostics.h"
#include "os/services/xdmcp_state.h"

namespace {

int OpenSocketDatagrams() {
  int descriptor = sockets::socket(sockets::FamilyInternet, sockets::TypeDatagram, 0);
  if (descriptor < 0) {
    PrintError("XDMCP warning: %s\n", "UDP socket creation failed");
    return -1;
  }
  // SO_BROADCAST; the socket layer takes every option.
  int on = 1;
  if (sockets::setsockopt(descriptor, 1, 6, &on, sizeof on) < 0)
    PrintError("XDMCP warning: %s\n", "UDP set broadcast socket-option failed");
  return descriptor;
}

bool SendSocketDatagram(int descriptor, const uint8_t *data, int length, const sockets::SocketAddress &to) {
  return sockets::sendto(descriptor, data, size_t(length), 0, &to, sizeof to) == length;
}

int ReceiveSocketDatagram(int descriptor, uint8_t *buffer, int size, sockets::SocketAddress *from) {
  int fromLength = sizeof *from;
  long n = sockets::recvfrom(descriptor, buffer, size_t(size), 0, from, &fromLength);
  return n > 0 ? int(n) : 0;
}

}  // namespace

const XdmcpDatagramProcs XdmcpSocketDatagrams = {
    .open = OpenSocketDatagrams,
    .send = SendSocketDatagram,
    .receive = ReceiveSocketDatagram,
};
XdmcpDatagramProcs XdmcpDatagrams = XdmcpSocketDatagrams;
