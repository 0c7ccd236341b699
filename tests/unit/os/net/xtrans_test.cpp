// The transport library over the socket layer: a listener opened through
// xtrans on a free port accepts a loopback connection and reads from it.
#include <gtest/gtest.h>

#include "net_test_support.h"
#include "xtrans_listener.h"

using namespace net_test;

namespace {

TEST(TransportLibrary, ListensAcceptsAndReadsThroughTheSocketLayer) {
  sockets::ResetSocketSlots();
  int display = 0;
  XtransConnInfo listener = OpenFreeListener(&display);
  ASSERT_NE(listener, nullptr);
  int fd = _XSERVTransGetConnectionNumber(listener);
  EXPECT_GE(fd, sockets::FirstDescriptor);
  EXPECT_LE(fd, sockets::LastDescriptor);

  KitSocket *peer = ConnectPeer(static_cast<uint16_t>(6000 + display));
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(PollUntil([&] {
    DescriptorMask ready{};
    AddToMask(ready, fd);
    return sockets::select(49, &ready, nullptr, nullptr, nullptr) == 1;
  }));
  int status = -1;
  XtransConnInfo client = _XSERVTransAccept(listener, &status);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(_XSERVTransSetOption(client, TRANS_NONBLOCKING, 1), 0);

  Xtransaddr *address = nullptr;
  int family = 0, length = 0;
  ASSERT_EQ(_XSERVTransGetPeerAddr(client, &family, &length, &address), 0);
  EXPECT_EQ(family, 2);
  free(address);

  char buffer[16];
  errno = 0;
  EXPECT_EQ(_XSERVTransRead(client, buffer, sizeof buffer), -1);  // nothing yet, no blocking
  EXPECT_EQ(errno, sockets::ErrorWouldBlock);
  KitWrite(peer, "l\0\13\0", 4);
  ASSERT_TRUE(PollUntil([&] { return KitReceivedBytes(sockets::SocketTable[_XSERVTransGetConnectionNumber(client)].kitSocket) == 4; }));
  EXPECT_EQ(_XSERVTransRead(client, buffer, sizeof buffer), 4);
  EXPECT_EQ(_XSERVTransWrite(client, const_cast<char *>("ok"), 2), 2);
  EXPECT_EQ(ReadAll(peer, 2), "ok");

  _XSERVTransClose(client);
  _XSERVTransClose(listener);
  KitReleaseSocket(peer);
  sockets::ResetSocketSlots();  // lets every socket still open go
}

}  // namespace
