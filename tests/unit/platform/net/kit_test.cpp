// The kit stand-in: its byte rings, the mapping of privileged ports and of
// this machine's addresses onto the host, shared listeners bound to the own
// address, and datagram delivery to the oldest record that accepts the
// sender.
#include "platform/net/tcpip_kit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/net/byte_ring.h"
#include "platform/net/kit_internal.h"

namespace {

TEST(ByteRing, WrapsAndBoundsWhatItHolds) {
  ByteRing ring(8);
  EXPECT_EQ(ring.Put("abcdef", 6), 6u);
  char out[8];
  EXPECT_EQ(ring.Take(out, 4), 4u);
  EXPECT_EQ(ring.Put("ghijklmn", 8), 6u);  // only the free room
  EXPECT_EQ(ring.Used(), 8u);
  EXPECT_EQ(ring.Take(out, 8), 8u);
  EXPECT_EQ(std::string(out, 8), "efghijkl");
  EXPECT_TRUE(ring.Empty());
}

TEST(KitMapping, PrivilegedPortsMoveAndComeBack) {
  KitSetPortShift(40000);
  const struct {
    uint16_t program, host;
  } cases[] = {{177, 40177}, {512, 40512}, {514, 40514}, {1023, 41023}, {1024, 1024}, {6000, 6000}};
  for (const auto &c : cases) {
    EXPECT_EQ(KitHostPort(c.program), c.host) << c.program;
    EXPECT_EQ(KitProgramPort(c.host), c.program) << c.program;
  }
  KitSetPortShift(0);
  EXPECT_EQ(KitHostPort(177), 177);
}

TEST(KitMapping, ThisMachineAndBroadcastsGoToLoopback) {
  KitSettings settings;
  settings.ownAddress = 0x0A000005;
  settings.netmask = 0xFFFFFF00;
  KitMachine().ownAddress = settings.ownAddress;
  KitMachine().netmask = settings.netmask;
  EXPECT_TRUE(KitIsThisMachine(KitLoopbackAddress));
  EXPECT_TRUE(KitIsThisMachine(0x0A000005));
  EXPECT_FALSE(KitIsThisMachine(0x0A000006));
  EXPECT_EQ(KitHostAddress(0x0A000005), KitLoopbackAddress);
  EXPECT_EQ(KitHostAddress(0xFFFFFFFF), KitLoopbackAddress);
  EXPECT_EQ(KitHostAddress(0x0A0000FF), KitLoopbackAddress);  // the subnet's broadcast
  EXPECT_EQ(KitHostAddress(0x0A000006), 0x0A000006u);
  EXPECT_EQ(KitOwnAddress(), 0x0A000005u);
  KitMachine().ownAddress = 0;
  KitMachine().netmask = 0;
  EXPECT_EQ(KitOwnAddress(), KitLoopbackAddress);
}

TEST(KitTcp, TwoListenersOnOnePortShareTheHostListener) {
  KitSocket *a = KitNewTcpSocket();
  KitSocket *b = KitNewTcpSocket();
  uint16_t port = 23500;
  while (!KitListen(a, port, 0)) port++;
  EXPECT_TRUE(KitListen(b, port, 0));
  KitSocket *elsewhere = KitNewTcpSocket();
  EXPECT_FALSE(KitListen(elsewhere, port, 0x0A0A0A0A));  // not this machine
  KitReleaseSocket(elsewhere);
  KitSocket *peer = KitNewTcpSocket();
  ASSERT_TRUE(KitOpen(peer, 0, KitLoopbackAddress, port));
  ASSERT_EQ(KitWaitEstablished(peer, 5), 1);
  for (int i = 0; i < 100 && !KitIsEstablished(a); i++) {
    KitPoll();
    KitIdle(10);
  }
  EXPECT_TRUE(KitIsEstablished(a));  // the older record takes it
  EXPECT_FALSE(KitIsEstablished(b));
  KitReleaseSocket(peer);
  KitReleaseSocket(a);
  KitReleaseSocket(b);
}

// Whether a host client reaches the port at the address (host byte order).
bool HostReaches(uint32_t address, uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(address);
  bool reached = ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
  ::close(fd);
  return reached;
}

// Listeners are bound to the kit's own address on the host (the loopback
// when none is configured, or one the host lacks), never to every interface;
// the kit's own connections to its own address go there.
TEST(KitTcp, ListenersBindTheOwnAddressOnly) {
  const struct {
    uint32_t own, bound, other;
  } cases[] = {
      {0, KitLoopbackAddress, 0x7F000002},
      {0x0A000005, KitLoopbackAddress, 0x7F000002},  // the host has no such address
      {0x7F000003, 0x7F000003, KitLoopbackAddress},  // the host has it (loopback range)
  };
  for (const auto &c : cases) {
    KitMachine().ownAddress = c.own;
    KitSocket *listener = KitNewTcpSocket();
    uint16_t port = 23600;
    while (!KitListen(listener, port, 0)) port++;
    EXPECT_TRUE(HostReaches(c.bound, port)) << std::hex << c.own;
    EXPECT_FALSE(HostReaches(c.other, port)) << std::hex << c.own;
    KitSocket *peer = KitNewTcpSocket();
    ASSERT_TRUE(KitOpen(peer, 0, c.own ? c.own : KitLoopbackAddress, port));
    EXPECT_EQ(KitWaitEstablished(peer, 5), 1) << std::hex << c.own;
    KitReleaseSocket(peer);
    KitReleaseSocket(listener);
  }
  KitMachine().ownAddress = 0;
}

// A kit record connected to a host socket of the test's own.
struct HostPair {
  KitSocket *kit = nullptr;
  int host = -1;
  HostPair() {
    kit = KitNewTcpSocket();
    uint16_t port = 23700;
    while (!KitListen(kit, port, 0)) port++;
    host = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(KitLoopbackAddress);
    EXPECT_EQ(::connect(host, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    for (int i = 0; i < 200 && !KitIsEstablished(kit); i++) {
      KitPoll();
      KitIdle(10);
    }
    EXPECT_TRUE(KitIsEstablished(kit));
  }
  ~HostPair() {
    KitReleaseSocket(kit);
    if (host >= 0) ::close(host);
  }
};

std::string Pattern(size_t length, int seed) {
  std::string s(length, '\0');
  for (size_t i = 0; i < length; i++) s[i] = char((i * 7 + size_t(seed)) & 0xFF);
  return s;
}

// Gathered writes go to the host in one call while nothing is queued; what
// the host cannot take waits in the ring (no more than it holds), a full
// ring takes nothing without failing, and every byte arrives in order.
TEST(KitTcp, GatheredWritesTakeWhatTheHostAndTheRingHoldAndLoseNothing) {
  HostPair pair;
  int small = 4096;
  setsockopt(pair.host, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(pair.kit->hostDescriptor, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const std::string a = Pattern(300000, 1), b = Pattern(5, 2), c = Pattern(200000, 3);
  std::string all = a + b + c, sent;
  KitPiece pieces[] = {{a.data(), a.size()}, {b.data(), b.size()}, {c.data(), c.size()}};
  size_t first = KitWriteGathered(pair.kit, pieces, 3);
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, all.size());  // the host stops taking: a partial write
  sent = all.substr(0, first);
  EXPECT_EQ(KitTransmitSpace(pair.kit), 0u);  // the rest of the ring filled up
  const std::string more = Pattern(1000, 4);
  EXPECT_EQ(KitWrite(pair.kit, more.data(), more.size()), 0u);  // would block, not fail
  EXPECT_TRUE(KitIsEstablished(pair.kit));

  std::string received;
  size_t offset = first;
  while (received.size() < all.size()) {
    char buffer[65536];
    ssize_t n = ::recv(pair.host, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) received.append(buffer, size_t(n));
    KitPoll();
    if (offset < all.size()) {
      KitPiece rest{all.data() + offset, all.size() - offset};
      offset += KitWriteGathered(pair.kit, &rest, 1);
    }
    if (n <= 0) KitIdle(10);
  }
  EXPECT_TRUE(received == all);
}

// A read takes what the ring holds and then what the host holds, in one call.
TEST(KitTcp, ReadsTakeEverythingThatIsThereInOneCall) {
  HostPair pair;
  const std::string data = Pattern(100000, 5);
  ASSERT_EQ(::send(pair.host, data.data(), data.size(), 0), long(data.size()));
  for (int i = 0; i < 100 && KitReceivedBytes(pair.kit) == 0; i++) {
    KitIdle(10);
    KitPoll();
  }
  std::string got(data.size(), '\0');
  size_t n = KitRead(pair.kit, got.data(), got.size());
  EXPECT_GT(n, KitBufferSize);
  while (n < data.size()) {
    KitIdle(10);
    n += KitRead(pair.kit, got.data() + n, got.size() - n);
  }
  EXPECT_TRUE(got == data);
}

// A small read from an emptied ring refills the ring with all the host holds
// in one call; while more than half the ring is unread the poll leaves the
// host alone, and once half is free it takes what came meanwhile, nothing lost.
TEST(KitTcp, SmallReadsRefillTheWholeRingAndThePollWaitsForHalfOfItFree) {
  HostPair pair;
  // Room on the host for a whole ring of bytes that nobody reads yet.
  const int room = int(4 * KitReceiveRingSize);
  ASSERT_EQ(setsockopt(pair.kit->hostDescriptor, SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
  ASSERT_EQ(setsockopt(pair.host, SOL_SOCKET, SO_SNDBUF, &room, sizeof room), 0);
  const size_t ring = KitReceiveRingSize, first = ring / 2 + ring / 8, second = ring - first;
  const std::string data = Pattern(ring, 3);
  auto hostHolds = [&](size_t bytes) {
    int held = 0;
    for (int i = 0; i < 2000 && size_t(held) < bytes; i++) {
      if (ioctl(pair.kit->hostDescriptor, FIONREAD, &held) != 0) return false;
      if (size_t(held) < bytes) usleep(1000);
    }
    return size_t(held) == bytes;
  };
  ASSERT_EQ(::send(pair.host, data.data(), first, 0), ssize_t(first));
  ASSERT_TRUE(hostHolds(first));
  std::string got(data.size(), '\0');
  // A small read from the empty ring takes everything the host holds.
  size_t n = KitRead(pair.kit, got.data(), 100);
  ASSERT_EQ(n, 100u);
  EXPECT_EQ(KitReceivedBytes(pair.kit), first - 100);
  ASSERT_EQ(::send(pair.host, data.data() + first, second, 0), ssize_t(second));
  ASSERT_TRUE(hostHolds(second));
  // Less than half the ring free: the poll leaves the host's bytes there.
  KitPoll();
  EXPECT_EQ(KitReceivedBytes(pair.kit), first - 100);
  n += KitRead(pair.kit, got.data() + n, ring / 4);
  KitPoll();
  EXPECT_EQ(KitReceivedBytes(pair.kit), first - 100 - ring / 4 + second);
  n += KitRead(pair.kit, got.data() + n, got.size() - n);
  EXPECT_EQ(n, data.size());
  EXPECT_TRUE(got == data);
}

// A read that came back short means the host socket held no more: reads
// before the next poll or wait take only what the ring holds (no read that
// would be told to try again), and what arrives meanwhile comes with the
// next poll, or after a wait, with nothing lost.
TEST(KitTcp, AfterAShortReadTheNextBytesComeWithThePollOrAfterAWait) {
  HostPair pair;
  char got[64] = {};
  auto readAfterPoll = [&](const char *text) {
    ASSERT_EQ(::send(pair.host, text, 5, 0), 5);
    size_t n = 0;
    for (int i = 0; i < 100 && n == 0; i++) {
      KitIdle(10);
      KitPoll();
      n = KitRead(pair.kit, got, sizeof got);
    }
    EXPECT_EQ(std::string(got, n), text);
  };
  readAfterPoll("first");
  ASSERT_EQ(::send(pair.host, "later", 5, 0), 5);
  for (int i = 0; i < 20; i++) usleep(1000);
  EXPECT_EQ(KitRead(pair.kit, got, sizeof got), 0u);
  KitPoll();
  EXPECT_EQ(std::string(got, KitRead(pair.kit, got, sizeof got)), "later");
  // After a wait the kit asks the host straight away.
  ASSERT_EQ(::send(pair.host, "again", 5, 0), 5);
  KitIdle(20);
  EXPECT_EQ(std::string(got, KitRead(pair.kit, got, sizeof got)), "again");
}

// A peer that resets mid-stream: the record is closed, its queued bytes and
// unread data dropped, and writes take nothing with no room to report.
TEST(KitTcp, APeerResettingMidStreamClosesTheRecord) {
  HostPair pair;
  int small = 4096;
  setsockopt(pair.host, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(pair.kit->hostDescriptor, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const std::string data = Pattern(400000, 6);
  KitPiece piece{data.data(), data.size()};
  ASSERT_GT(KitWriteGathered(pair.kit, &piece, 1), 0u);
  ASSERT_EQ(KitTransmitSpace(pair.kit), 0u);  // bytes wait in the ring
  ASSERT_EQ(::send(pair.host, "unread", 6, 0), 6);
  linger abort{1, 0};
  setsockopt(pair.host, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(pair.host);
  pair.host = -1;
  for (int i = 0; i < 200 && !KitIsClosed(pair.kit); i++) {
    KitPoll();
    KitIdle(10);
  }
  EXPECT_TRUE(KitIsClosed(pair.kit));
  EXPECT_TRUE(KitIsPastEstablished(pair.kit));
  EXPECT_EQ(KitReceivedBytes(pair.kit), 0u);
  EXPECT_EQ(KitTransmitSpace(pair.kit), 0u);
  EXPECT_EQ(KitWrite(pair.kit, "x", 1), 0u);
  EXPECT_STRNE(KitErrorText(pair.kit), "");  // reset, or a broken pipe when a send saw it first
}

// A peer that resets before its connection is served: the record that took
// it closes, and the peer behind it in the host's backlog still reaches the
// next listening record.
TEST(KitTcp, AConnectionResetBeforeItIsServedLeavesTheListenerOpen) {
  KitSocket *first = KitNewTcpSocket();
  uint16_t port = 23800;
  while (!KitListen(first, port, 0)) port++;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(KitLoopbackAddress);
  int resetting = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(resetting, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  linger abort{1, 0};
  setsockopt(resetting, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(resetting);
  int waiting = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  for (int i = 0; i < 200 && !KitIsClosed(first); i++) {
    KitPoll();
    KitIdle(10);
  }
  ASSERT_TRUE(KitIsClosed(first));
  KitSocket *next = KitNewTcpSocket();
  ASSERT_TRUE(KitListen(next, port, 0));
  KitReleaseSocket(first);
  ASSERT_EQ(::send(waiting, "hello", 5, 0), 5);
  for (int i = 0; i < 200 && KitReceivedBytes(next) < 5; i++) {
    KitPoll();
    KitIdle(10);
  }
  char got[8];
  EXPECT_EQ(std::string(got, KitRead(next, got, sizeof got)), "hello");
  KitReleaseSocket(next);
  ::close(waiting);
}

TEST(KitUdp, DatagramsReachTheOldestRecordThatAcceptsTheSender) {
  // A datagram port of its own among parallel tests, per process: the case
  // may run in two test processes at once (alone and in the one-process run).
  KitSetPortShift(42000 + unsigned(getpid()) % 1000);
  KitSocket *any = KitNewUdpSocket();
  ASSERT_TRUE(KitUdpOpen(any, 177, 0, 0));
  KitSetReceiveBuffer(any, 10);
  KitSocket *sender = KitNewUdpSocket();
  ASSERT_TRUE(KitUdpOpen(sender, 177, KitLoopbackAddress, 177));
  EXPECT_TRUE(KitSendDatagram(sender, "12345678", 8));
  EXPECT_TRUE(KitSendDatagram(sender, "abcdefgh", 8));  // beyond the receive buffer: dropped
  for (int i = 0; i < 100 && !KitDatagramWaiting(any); i++) {
    KitPoll();
    KitIdle(10);
  }
  KitPoll();
  char buffer[16];
  uint32_t from = 0;
  uint16_t port = 0;
  EXPECT_EQ(KitReceiveDatagram(any, buffer, sizeof buffer, &from, &port), 8);
  EXPECT_EQ(from, KitLoopbackAddress);
  EXPECT_EQ(port, 177);
  EXPECT_EQ(KitReceiveDatagram(any, buffer, sizeof buffer, &from, &port), -1);
  EXPECT_FALSE(KitDatagramWaiting(sender));
  KitReleaseSocket(sender);
  KitReleaseSocket(any);
  KitSetPortShift(0);
}

}  // namespace
