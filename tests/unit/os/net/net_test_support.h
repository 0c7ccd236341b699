// Helpers for the socket-layer tests: loopback peers made of the kit's own
// records or host sockets, and a free port to listen on.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "platform/net/tcpip_kit.h"
#include "socket_layer.h"

namespace net_test {

constexpr unsigned PortShift = 40000;  // 177 -> 40177, away from the real services

inline sockets::SocketAddress Address(uint32_t address, uint16_t port) {
  sockets::SocketAddress a{};
  a.family = sockets::FamilyInternet;
  a.port = static_cast<uint16_t>(port << 8 | port >> 8);
  a.address = __builtin_bswap32(address);
  return a;
}

// A stream descriptor bound and listening on a free port; returns the port.
inline uint16_t ListenOnFreePort(int *descriptor) {
  for (uint16_t port = 23100; port < 23400; port++) {
    int d = sockets::socket(2, 1, 0);
    sockets::SocketAddress a = Address(0, port);
    if (sockets::bind(d, &a, sizeof a) == 0 && sockets::listen(d, 1) == 0) {
      *descriptor = d;
      return port;
    }
    sockets::close(d);
  }
  return 0;
}

// A peer on this machine, connected to port.
inline KitSocket *ConnectPeer(uint16_t port) {
  KitSocket *k = KitNewTcpSocket();
  if (!KitOpen(k, 0, KitLoopbackAddress, port) || KitWaitEstablished(k, 5) != 1) {
    KitReleaseSocket(k);
    return nullptr;
  }
  return k;
}

// Polls until the condition holds, a bounded number of times.
template <typename Condition>
bool PollUntil(Condition condition) {
  for (int i = 0; i < 500; i++) {
    KitPoll();
    if (condition()) return true;
    KitIdle(10);
  }
  return false;
}

// Polls until select reports the descriptor readable (a listener: one to
// accept), a bounded number of times.
inline bool PollUntilReadable(int descriptor) {
  return PollUntil([&] {
    DescriptorMask mask{};
    AddToMask(mask, descriptor);
    return sockets::select(49, &mask, nullptr, nullptr, nullptr) > 0;
  });
}

// A host socket connected to the listener on port, and the descriptor the
// listener accepted for it (-1 when either failed).
inline int AcceptHostPeer(int listener, uint16_t port, int *host) {
  *host = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(*host, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) return -1;
  return PollUntilReadable(listener) ? sockets::accept(listener, nullptr, nullptr) : -1;
}

inline std::string ReadAll(KitSocket *k, size_t wanted) {
  std::string got;
  PollUntil([&] {
    char buffer[4096];
    size_t n = KitRead(k, buffer, sizeof buffer);
    got.append(buffer, n);
    return got.size() >= wanted;
  });
  return got;
}

}  // namespace net_test
