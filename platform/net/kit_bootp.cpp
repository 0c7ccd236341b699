// The kit's BOOTP client: one request from the card's hardware address to
// the BOOTP server (broadcasts reach this machine), and the address,
// netmask, gateway and host name taken from the matching reply.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "packet_driver.h"
#include "platform/net/kit_internal.h"

namespace {

// Sends one BOOTP request over a host UDP socket and polls until a usable reply or the deadline.
// TakeReply checks a datagram against the request's transaction id, then stores the address, and
// TakeOptions adds the vendor options, all in the shared KitMachine state. The request is not sent
// again within a call, so a retry means calling again.
constexpr uint16_t ServerPort = 67;
constexpr uint16_t ClientPort = 68;
constexpr size_t MessageSize = 300;
constexpr size_t OptionsAt = 236;
const uint8_t MagicCookie[4] = {99, 130, 83, 99};

void BuildRequest(uint8_t *m, uint32_t xid, const uint8_t *hardware) {
  std::memset(m, 0, MessageSize);
  m[0] = 1;  // request
  m[1] = 1;  // Ethernet
  m[2] = 6;
  // The id is stored high byte first, matching the KitGet32 that reads it back from the reply.
  for (int i = 0; i < 4; i++) m[4 + i] = static_cast<uint8_t>(xid >> (24 - 8 * i));
  // Without a hardware address the field stays zero from the memset.
  if (hardware) std::memcpy(m + 28, hardware, 6);
  std::memcpy(m + OptionsAt, MagicCookie, 4);
  m[OptionsAt + 4] = 255;
}

// Vendor options: subnet mask (1), router (3), host name (12).
void TakeOptions(const uint8_t *o, size_t length) {
  KitHostState &m = KitMachine();
  if (length < 4 || std::memcmp(o, MagicCookie, 4) != 0) return;
  for (size_t i = 4; i < length;) {
    uint8_t code = o[i];
    if (code == 255) return;
    // Code 0 is padding and has no length byte, so it advances by one.
    if (code == 0) {
      i++;
      continue;
    }
    // The length byte must exist before it is read, and the value must end inside the buffer. With
    // i at 4 and a length of 4, the option ends at 10, so 10 bytes suffice and 9 stop the parse;
    // options already taken are kept.
    if (i + 1 >= length || i + 2 + o[i + 1] > length) return;
    uint8_t n = o[i + 1];
    const uint8_t *v = o + i + 2;
    if (code == 1 && n >= 4) m.netmask = KitGet32(v);
    if (code == 3 && n >= 4) m.gateway = KitGet32(v);
    if (code == 12 && n > 0) m.hostName.assign(reinterpret_cast<const char *>(v), n);
    i += 2u + n;
  }
}

bool TakeReply(const uint8_t *r, size_t length, uint32_t xid) {
  if (length < OptionsAt || r[0] != 2 || KitGet32(r + 4) != xid) return false;
  uint32_t address = KitGet32(r + 16);
  // A reply offering no address changes nothing in the machine state.
  if (address == 0) return false;
  KitMachine().ownAddress = address;
  TakeOptions(r + OptionsAt, length - OptionsAt);
  return true;
}

int OpenClientSocket() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!KitBindHostPort(fd, ClientPort, false)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool KitBootp() {
  int fd = OpenClientSocket();
  if (fd < 0) return false;
  uint32_t xid = static_cast<uint32_t>(std::rand()) ^ 0x5A3C0000u;
  uint8_t request[MessageSize];
  BuildRequest(request, xid, KitIsStarted() ? pkt_open_or_halt() : nullptr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(KitHostPort(ServerPort));
  // The default broadcast server address maps to the host's loopback here.
  server.sin_addr.s_addr = htonl(KitHostAddress(KitMachine().bootpServer));
  bool answered = false;
  uint64_t deadline = KitMonotonicMilliseconds() + uint64_t(KitMachine().bootpTimeoutSeconds) * 1000;
  if (sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&server), sizeof server) ==
      ssize_t(sizeof request)) {
    for (uint64_t now; !answered && (now = KitMonotonicMilliseconds()) < deadline;) {
      pollfd p{fd, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the clock test, which ends the loop. The
      // remaining time is above zero here, so the wait is never endless.
      if (poll(&p, 1, static_cast<int>(deadline - now)) <= 0) continue;
      uint8_t reply[1500];
      ssize_t got = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
      // A datagram that does not match is discarded and the wait goes on under the same deadline.
      if (got > 0) answered = TakeReply(reply, size_t(got), xid);
    }
  }
  close(fd);
  return answered;
}
