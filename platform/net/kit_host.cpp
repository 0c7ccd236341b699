// The kit's view of the machine: its own address and host name, the DNS
// client, the mapping of the PC's ports and addresses onto the host's, and
// the host socket helpers the TCP and UDP records share.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/console.h"
#include "platform/net/kit_internal.h"

namespace {

unsigned PortShift = 0;

bool IsPrivileged(uint16_t port) { return port > 0 && port < 1024; }

}  // namespace

KitHostState &KitMachine() {
  static KitHostState state;
  return state;
}

void KitSetPortShift(unsigned shift) { PortShift = shift < 64000 ? shift : 0; }

uint16_t KitHostPort(uint16_t port) {
  return IsPrivileged(port) ? static_cast<uint16_t>(port + PortShift) : port;
}

uint16_t KitProgramPort(uint16_t hostPort) {
  if (PortShift != 0 && hostPort > PortShift && hostPort < PortShift + 1024)
    return static_cast<uint16_t>(hostPort - PortShift);
  return hostPort;
}

uint32_t KitOwnAddress() {
  uint32_t own = KitMachine().ownAddress;
  return own != 0 ? own : KitLoopbackAddress;
}

bool KitIsThisMachine(uint32_t address) {
  return address == KitLoopbackAddress || (KitMachine().ownAddress != 0 && address == KitMachine().ownAddress);
}

uint32_t KitHostBindAddress() {
  // The own address is looked up on the host once per value: a probe bind
  // tells whether the host has it.
  static uint32_t probed = 0, result = KitLoopbackAddress;
  uint32_t own = KitMachine().ownAddress;
  if (own == 0 || own == KitLoopbackAddress) return KitLoopbackAddress;
  if (own == probed) return result;
  probed = own;
  result = KitLoopbackAddress;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(own);
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0) result = own;
    close(fd);
  }
  return result;
}

uint32_t KitHostAddress(uint32_t address) {
  const KitHostState &m = KitMachine();
  bool broadcast = address == 0xFFFFFFFF ||
                   (m.netmask != 0 && m.netmask != 0xFFFFFFFF && (address & ~m.netmask) == ~m.netmask &&
                    (address & m.netmask) == (m.ownAddress & m.netmask));
  // The own address is where the kit's sockets are; the loopback address
  // and broadcasts reach the other programs of this host, as peers on the
  // network (a display manager, say) are reached.
  if (m.ownAddress != 0 && address == m.ownAddress) return KitHostBindAddress();
  return address == KitLoopbackAddress || broadcast || address == 0 ? KitLoopbackAddress : address;
}

bool KitHostName(char *buffer, size_t size) {
  if (size == 0) return false;
  std::string name = KitMachine().hostName;
  if (name.empty()) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) name = host;
  }
  if (name.size() + 1 > size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return true;
}

uint32_t KitResolveName(const char *name) {
  if (!name || !*name) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo *result = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return 0;
  uint32_t address = ntohl(reinterpret_cast<sockaddr_in *>(result->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(result);
  return address;
}

void KitConsolePrint(const char *text) { DosConsoleWrite(text, std::strlen(text)); }

int KitDebugLevel() { return KitMachine().debugLevel; }

bool KitBindHostPort(int descriptor, uint16_t port, bool reuseAddress) {
  if (reuseAddress) {
    int one = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(KitHostPort(port));
  local.sin_addr.s_addr = htonl(KitHostBindAddress());
  return bind(descriptor, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
}

bool KitPortIsFree(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  bool free = KitBindHostPort(fd, port, true);
  close(fd);
  return free;
}

int KitOpenHostListener(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The host keeps the connections the kit's one-connection listeners have
  // not taken yet; a deep queue lets a burst of them wait there instead of
  // being turned away by the host.
  if (!KitBindHostPort(fd, port, true) || listen(fd, SOMAXCONN) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A datagram port binds the kit's own host address too, so that another
// program on the host, such as a display manager, can hold the same port on
// an address of its own, as a peer on the network would.
// A port that cannot be had (another program holds it on that address) is
// reported with the address and port, which the user can change.
int KitOpenHostDatagramSocket(uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!KitBindHostPort(fd, port, false)) {
    const int error = errno;
    in_addr address{htonl(KitHostBindAddress())};
    std::fprintf(stderr, "UDP port %u on %s cannot be had (host port %u): %s\n", port, inet_ntoa(address),
                 KitHostPort(port), std::strerror(error));
    close(fd);
    return -1;
  }
  return fd;
}

void KitCloseHostDescriptor(int descriptor) {
  if (descriptor < 0) return;
  KitForgetHostDescriptor(descriptor);
  close(descriptor);
}

uint64_t KitMonotonicMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}
