// The socket layer over the kit, against loopback peers: descriptors, the
// listener swap in accept, select, non-blocking and blocking I/O, error
// numbers, close and reaping, datagrams.
#include "socket_layer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "net_test_support.h"

using namespace net_test;

namespace {

class SocketLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    KitSetPortShift(PortShift);
    sockets::ResetSocketSlots();
  }
  void TearDown() override {
    sockets::ResetSocketSlots();  // lets every socket still open go
    for (KitSocket *k : peers) KitReleaseSocket(k);
  }
  KitSocket *Peer(uint16_t port) {
    KitSocket *k = ConnectPeer(port);
    if (k) peers.push_back(k);
    return k;
  }
  // Listens, connects a peer and accepts it; returns the connection.
  int Accepted(KitSocket **peer) {
    int listener = -1;
    uint16_t port = ListenOnFreePort(&listener);
    *peer = Peer(port);
    if (!*peer) return -1;
    PollUntilReadable(listener);
    return sockets::accept(listener, nullptr, nullptr);
  }
  std::vector<KitSocket *> peers;
};

// Tests that bind the datagram port each move it elsewhere, so that test
// programs running side by side do not share it.
TEST_F(SocketLayer, SocketKindsAndFamilies) {
  KitSetPortShift(41000);
  struct Case {
    int family, type, result, error;
  } cases[] = {
      {2, 1, 3, 0},                          // stream
      {2, 2, 4, 0},                          // datagram on the XDMCP port
      {1, 1, -1, sockets::ErrorBadFamily},   // not internet
      {2, 3, -1, sockets::ErrorBadFamily},   // neither stream nor datagram
  };
  for (const Case &c : cases) {
    errno = 0;
    EXPECT_EQ(sockets::socket(c.family, c.type, 0), c.result) << c.family << "," << c.type;
    if (c.result < 0) {
      EXPECT_EQ(errno, c.error);
    }
  }
  EXPECT_EQ(sockets::SocketTable[4].state, sockets::SlotDatagram);
  EXPECT_EQ(sockets::SocketTable[4].localPort, 177);
}

TEST_F(SocketLayer, AcceptMovesTheConnectionAndTheListenerListensAgain) {
  int listener = -1;
  uint16_t port = ListenOnFreePort(&listener);
  ASSERT_EQ(listener, 3);
  KitSocket *before = sockets::SocketTable[3].kitSocket;
  errno = 0;
  EXPECT_EQ(sockets::accept(3, nullptr, nullptr), -1);
  EXPECT_EQ(errno, sockets::ErrorNoConnection);

  ASSERT_NE(Peer(port), nullptr);
  ASSERT_TRUE(PollUntil([&] {
    DescriptorMask ready{};
    AddToMask(ready, 3);
    return sockets::select(49, &ready, nullptr, nullptr, nullptr) == 1 && MaskHas(ready, 3);
  }));
  sockets::SocketAddress peer{};
  int length = sizeof peer;
  EXPECT_EQ(sockets::accept(3, &peer, &length), 4);
  EXPECT_EQ(peer.address, __builtin_bswap32(KitLoopbackAddress));
  EXPECT_EQ(sockets::SocketTable[4].state, sockets::SlotConnected);
  EXPECT_EQ(sockets::SocketTable[4].kitSocket, before);
  EXPECT_EQ(sockets::SocketTable[3].state, sockets::SlotListening);
  EXPECT_NE(sockets::SocketTable[3].kitSocket, before);

  // The fresh record takes the next connection.
  ASSERT_NE(Peer(port), nullptr);
  ASSERT_TRUE(PollUntil([&] { return KitIsEstablished(sockets::SocketTable[3].kitSocket); }));
  EXPECT_EQ(sockets::accept(3, nullptr, nullptr), 5);
}

TEST_F(SocketLayer, NonBlockingReadTakesWhatIsThere) {
  KitSocket *peer = nullptr;
  int d = Accepted(&peer);
  ASSERT_GE(d, 0);
  int one = 1;
  ASSERT_EQ(sockets::ioctl(d, sockets::RequestSetNonBlocking, &one), 0);
  char buffer[100];
  errno = 0;
  EXPECT_EQ(sockets::read(d, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, sockets::ErrorWouldBlock);

  std::string forty(40, 'x');
  ASSERT_EQ(KitWrite(peer, forty.data(), forty.size()), 40u);
  int available = 0;
  ASSERT_TRUE(PollUntil([&] {
    sockets::ioctl(d, sockets::RequestBytesAvailable, &available);
    return available == 40;
  }));
  EXPECT_EQ(sockets::read(d, buffer, sizeof buffer), 40);
  EXPECT_EQ(sockets::read(d, buffer, 0), 0);
}

TEST_F(SocketLayer, BlockingWriteSendsEverything) {
  KitSocket *peer = nullptr;
  int d = Accepted(&peer);
  ASSERT_GE(d, 0);
  std::string data(40000, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = char(i * 7);
  EXPECT_EQ(sockets::write(d, data.data(), data.size()), 40000);
  EXPECT_EQ(ReadAll(peer, data.size()), data);
}

TEST_F(SocketLayer, GatheredWriteAndRead) {
  KitSocket *peer = nullptr;
  int d = Accepted(&peer);
  ASSERT_GE(d, 0);
  char a[] = "abc", b[] = "defgh";
  sockets::IoPiece out[] = {{a, 3}, {b, 5}};
  EXPECT_EQ(sockets::writev(d, out, 2), 8);
  EXPECT_EQ(ReadAll(peer, 8), "abcdefgh");

  KitWrite(peer, "12345678", 8);
  char x[3], y[5];
  sockets::IoPiece in[] = {{x, 3}, {y, 5}};
  EXPECT_EQ(sockets::readv(d, in, 2), 8);  // blocking: waits for both pieces
  EXPECT_EQ(std::string(x, 3) + std::string(y, 5), "12345678");
}

TEST_F(SocketLayer, DataThatArrivesWithTheCloseIsReportedFirst) {
  KitSocket *peer = nullptr;
  int d = Accepted(&peer);
  ASSERT_GE(d, 0);
  KitWrite(peer, "request", 7);
  KitClose(peer);
  ASSERT_TRUE(PollUntil([&] { return KitIsPastEstablished(sockets::SocketTable[d].kitSocket); }));

  DescriptorMask ready{};
  AddToMask(ready, d);
  EXPECT_EQ(sockets::select(49, &ready, nullptr, nullptr, nullptr), 1);
  char buffer[16];
  EXPECT_EQ(sockets::read(d, buffer, 7), 7);

  ready = {};
  AddToMask(ready, d);
  errno = 0;
  EXPECT_EQ(sockets::select(49, &ready, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(errno, sockets::ErrorBadDescriptor);
  EXPECT_TRUE(MaskIsEmpty(ready));
}

TEST_F(SocketLayer, CloseWaitsForTheFinalSegmentsThenSelectReaps) {
  KitSocket *peer = nullptr;
  int d = Accepted(&peer);
  ASSERT_GE(d, 0);
  EXPECT_EQ(sockets::close(d), 0);
  EXPECT_EQ(sockets::SocketTable[d].state, sockets::SlotClosing);
  EXPECT_EQ(sockets::ClosingCount, 1);

  ASSERT_TRUE(PollUntil([&] { return KitIsPastEstablished(peer); }));
  KitClose(peer);
  ASSERT_TRUE(PollUntil([&] {
    sockets::select(49, nullptr, nullptr, nullptr, nullptr);
    return sockets::SocketTable[d].state == sockets::SlotFree;
  }));
  EXPECT_EQ(sockets::ClosingCount, 0);
}

TEST_F(SocketLayer, ErrorNumbers) {
  int stream = sockets::socket(2, 1, 0);
  char byte;
  struct Case {
    const char *what;
    std::function<long()> call;
  } cases[] = {
      {"read unconnected", [&] { return sockets::read(stream, &byte, 1); }},
      {"write unconnected", [&] { return sockets::write(stream, &byte, 1); }},
      {"listen unbound", [&] { return sockets::listen(stream, 1); }},
      {"accept not listening", [&] { return sockets::accept(stream, nullptr, nullptr); }},
      {"ioctl unconnected", [&] { return sockets::ioctl(stream, sockets::RequestSetNonBlocking, nullptr); }},
      {"space_left unconnected", [&] { return sockets::space_left(stream); }},
      {"bind twice", [&] {
         sockets::SocketAddress a = Address(0, 23999);
         sockets::bind(stream, &a, sizeof a);
         return sockets::bind(stream, &a, sizeof a);
       }},
      {"close beyond the table", [&] { return sockets::close(50); }},
  };
  for (const Case &c : cases) {
    errno = 0;
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(errno, sockets::ErrorBadDescriptor) << c.what;
  }

  DescriptorMask ready{};
  AddToMask(ready, 20);  // free
  errno = 0;
  EXPECT_EQ(sockets::select(49, &ready, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(errno, sockets::ErrorBadDescriptor);

  // Nothing ready: select returns at once, whatever its time-out.
  DescriptorMask none{};
  AddToMask(none, stream);
  WaitTime five{5, 0};
  EXPECT_EQ(sockets::select(49, &none, nullptr, nullptr, &five), 0);
}

// Bytes that come in while select waits wake it, and that same select
// reports the descriptor ready (a host peer sends while the wait runs).
TEST_F(SocketLayer, DataThatWakesAWaitingSelectIsReportedByThatSelect) {
  int listener = -1;
  const uint16_t port = ListenOnFreePort(&listener);
  int host = -1;
  const int d = AcceptHostPeer(listener, port, &host);
  ASSERT_GE(d, 0);
  std::thread sender([host] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::send(host, "wake", 4, 0);
  });
  DescriptorMask ready{};
  AddToMask(ready, d);
  const WaitTime two{2, 0};
  const int found = sockets::select(49, &ready, nullptr, nullptr, &two);
  sender.join();
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(MaskHas(ready, d));
  char buffer[4];
  EXPECT_EQ(sockets::read(d, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "wake");
  ::close(host);
}

// A select that may wait but finds bytes already in the kit for one
// connection still looks at the host first once the kit's last look is a
// millisecond old: another connection's bytes, waiting only in the host's
// socket, are reported by the same call.
TEST_F(SocketLayer, SelectWithBytesInTheKitStillReportsTheHostsOthers) {
  int listener = -1;
  const uint16_t port = ListenOnFreePort(&listener);
  int hostA = -1, hostB = -1;
  const int a = AcceptHostPeer(listener, port, &hostA), b = AcceptHostPeer(listener, port, &hostB);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Four bytes for a moved into the kit; two read, two left there.
  ASSERT_EQ(::send(hostA, "abcd", 4, 0), 4);
  ASSERT_TRUE(PollUntilReadable(a));
  char buffer[4];
  ASSERT_EQ(sockets::read(a, buffer, 2), 2);
  // b's byte reaches the host socket only.
  ASSERT_EQ(::send(hostB, "x", 1, 0), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  DescriptorMask ready{};
  AddToMask(ready, a);
  AddToMask(ready, b);
  const WaitTime two{2, 0};
  EXPECT_EQ(sockets::select(49, &ready, nullptr, nullptr, &two), 2);
  EXPECT_TRUE(MaskHas(ready, a));
  EXPECT_TRUE(MaskHas(ready, b));
  EXPECT_EQ(sockets::read(b, buffer, 1), 1);
  EXPECT_EQ(buffer[0], 'x');
  ::close(hostA);
  ::close(hostB);
}

TEST_F(SocketLayer, ConnectRefusedAndEstablished) {
  int listener = -1;
  uint16_t port = ListenOnFreePort(&listener);
  int client = sockets::socket(2, 1, 0);
  sockets::SocketAddress to = Address(KitLoopbackAddress, port);
  EXPECT_EQ(sockets::connect(client, &to, sizeof to), 0);
  EXPECT_EQ(sockets::SocketTable[client].state, sockets::SlotConnected);

  int other = sockets::socket(2, 1, 0);
  sockets::SocketAddress nowhere = Address(KitLoopbackAddress, 1);  // nothing listens there
  errno = 0;
  EXPECT_EQ(sockets::connect(other, &nowhere, sizeof nowhere), -1);
  EXPECT_EQ(errno, sockets::ErrorRefused);
  EXPECT_EQ(sockets::SocketTable[other].state, sockets::SlotStream);

  // The kit says why, for the rexec starter's message.
  KitSocket *k = KitNewTcpSocket();
  ASSERT_TRUE(KitOpen(k, 0, KitLoopbackAddress, 1));
  EXPECT_EQ(KitWaitEstablished(k, 5), -1);
  EXPECT_STREQ(KitErrorText(k), "Connection refused");
  KitReleaseSocket(k);
}

TEST_F(SocketLayer, AcceptWithoutFreeDescriptorWaitsForOne) {
  int listener = -1;
  uint16_t port = ListenOnFreePort(&listener);
  std::vector<int> filler;
  for (int d; (d = sockets::socket(2, 1, 0)) >= 0;) filler.push_back(d);
  EXPECT_EQ(errno, sockets::ErrorNoDescriptor);
  EXPECT_EQ(filler.size(), 45u);  // 46 usable, one is the listener

  ASSERT_NE(Peer(port), nullptr);
  ASSERT_TRUE(PollUntil([&] { return KitIsEstablished(sockets::SocketTable[listener].kitSocket); }));
  errno = 0;
  EXPECT_EQ(sockets::accept(listener, nullptr, nullptr), -1);
  EXPECT_EQ(errno, sockets::ErrorNoDescriptor);
  // The connection waits in the kit, and the listener is not reported
  // ready while it cannot be accepted: nobody retries in a busy loop.
  DescriptorMask ready{};
  AddToMask(ready, listener);
  EXPECT_EQ(sockets::select(49, &ready, nullptr, nullptr, nullptr), 0);

  sockets::close(filler.back());
  ready = {};
  AddToMask(ready, listener);
  EXPECT_EQ(sockets::select(49, &ready, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(sockets::accept(listener, nullptr, nullptr), filler.back());
}

// A peer that resets its connection while its data waits unread: the
// connection is closed at once, its data dropped, and every call reports it
// closed (error 6 or end of stream), never as one that would block.
TEST_F(SocketLayer, ResetConnectionIsClosedNotBlocked) {
  int listener = -1;
  uint16_t port = ListenOnFreePort(&listener);
  int host = -1;
  const int d = AcceptHostPeer(listener, port, &host);
  ASSERT_GE(d, 0);
  int on = 1;
  sockets::ioctl(d, sockets::RequestSetNonBlocking, &on);
  std::string requests(6000, 'r');
  ASSERT_EQ(::send(host, requests.data(), requests.size(), 0), long(requests.size()));
  ASSERT_TRUE(PollUntil([&] { return KitReceivedBytes(sockets::SocketTable[d].kitSocket) > 0; }));
  linger abort{1, 0};
  setsockopt(host, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(host);
  ASSERT_TRUE(PollUntil([&] { return KitIsClosed(sockets::SocketTable[d].kitSocket); }));

  EXPECT_EQ(KitReceivedBytes(sockets::SocketTable[d].kitSocket), 0u);
  for (bool forWriting : {false, true}) {
    DescriptorMask asked{};
    AddToMask(asked, d);
    errno = 0;
    EXPECT_EQ(sockets::select(49, forWriting ? nullptr : &asked, forWriting ? &asked : nullptr, nullptr, nullptr),
              -1)
        << forWriting;
    EXPECT_EQ(errno, sockets::ErrorBadDescriptor) << forWriting;
  }
  char buffer[16];
  EXPECT_EQ(sockets::read(d, buffer, sizeof buffer), 0);
  errno = 0;
  EXPECT_EQ(sockets::write(d, "reply", 5), -1);
  EXPECT_EQ(errno, sockets::ErrorBadDescriptor);
  EXPECT_EQ(sockets::close(d), 0);
  EXPECT_EQ(sockets::SocketTable[d].state, sockets::SlotFree);  // nothing left to linger for
}

TEST_F(SocketLayer, DatagramsGoOutAndComeBack) {
  KitSetPortShift(42000);
  int d = sockets::socket(2, 2, 0);
  ASSERT_GE(d, 0);
  sockets::SocketAddress self = Address(KitLoopbackAddress, sockets::DatagramPort);
  EXPECT_EQ(sockets::sendto(d, "hello", 5, 0, &self, sizeof self), 5);
  ASSERT_TRUE(PollUntil([&] {
    DescriptorMask ready{};
    AddToMask(ready, d);
    return sockets::select(49, &ready, nullptr, nullptr, nullptr) == 1;
  }));
  char buffer[16];
  sockets::SocketAddress from{};
  int fromLength = sizeof from;
  EXPECT_EQ(sockets::recvfrom(d, buffer, sizeof buffer, 0, &from, &fromLength), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(from.address, __builtin_bswap32(KitLoopbackAddress));
  EXPECT_EQ(from.port, uint16_t(177 << 8 | 177 >> 8));
  EXPECT_EQ(sockets::recvfrom(d, buffer, sizeof buffer, 0, &from, &fromLength), 0);  // none waiting
  EXPECT_EQ(sockets::close(d), 0);
  EXPECT_EQ(sockets::SocketTable[d].state, sockets::SlotFree);
}

TEST_F(SocketLayer, HostEntries) {
  sockets::HostEntry *e = sockets::gethostbyname("10.0.0.7");
  ASSERT_NE(e->addresses[0], nullptr);
  EXPECT_EQ(std::string(e->name), "10.0.0.7");
  const uint8_t *b = reinterpret_cast<const uint8_t *>(e->addresses[0]);
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[3], 7);
  // A name that does not resolve gives no address rather than 0.0.0.0.
  e = sockets::gethostbyname("1.2.3");
  EXPECT_EQ(e->addresses[0], nullptr);
}

}  // namespace
