// A client connection read through the transport library: whole requests
// framed from a real loopback connection, and the peer's close.
#include <gtest/gtest.h>

#include "client.h"
#include "generation.h"
#include "os/net/net_test_support.h"
#include "os/net/xtrans_listener.h"
#include "os/net/xtrans_server.h"
#include "os_connection.h"

using namespace net_test;

namespace {

// Takes one connection from listen to close over loopback: a kit socket plays the peer, the
// accepted transport is wrapped in an OsConnection, and FetchClientRequest frames what the peer
// wrote. PollUntil waits for the connection, the data and the close before the step that depends
// on each.
TEST(ClientTransport, RequestsArriveWholeAndACloseEndsTheConnection) {
  sockets::ResetSocketSlots();
  int display = 0;
  XtransConnInfo listener = OpenFreeListener(&display);
  ASSERT_NE(listener, nullptr);
  KitSocket *peer = ConnectPeer(uint16_t(6000 + display));
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(PollUntil([&] { return KitIsEstablished(sockets::SocketTable[_XSERVTransGetConnectionNumber(listener)].kitSocket); }));
  int status = -1;
  XtransConnInfo transport = _XSERVTransAccept(listener, &status);
  ASSERT_NE(transport, nullptr);
  // The first fetch runs before anything is sent; on a blocking transport it could wait instead of
  // returning 0.
  _XSERVTransSetOption(transport, TRANS_NONBLOCKING, 1);

  OsConnection connection{};
  connection.descriptor = _XSERVTransGetConnectionNumber(transport);
  connection.transport = transport;
  ClientRecord client{};
  client.connection = &connection;
  client.RequestLengthOf = ClientRequestLength;

  EXPECT_EQ(FetchClientRequest(&client), 0);  // nothing sent yet
  // Bytes 2 and 3 of a request hold its length in 4-byte units, low byte first: 2 units make 8
  // bytes, 1 unit makes 4.
  const char requests[12] = {1, 0, 2, 0, 'a', 'b', 'c', 'd', 2, 0, 1, 0};
  KitWrite(peer, requests, 12);
  ASSERT_TRUE(PollUntil([&] { return KitReceivedBytes(sockets::SocketTable[connection.descriptor].kitSocket) == 12; }));
  EXPECT_EQ(FetchClientRequest(&client), 8);
  EXPECT_EQ(client.requestBuffer[0], 1);
  EXPECT_EQ(FetchClientRequest(&client), 4);
  EXPECT_EQ(client.requestBuffer[0], 2);

  KitClose(peer);
  ASSERT_TRUE(PollUntil([&] { return KitIsPastEstablished(sockets::SocketTable[connection.descriptor].kitSocket); }));
  EXPECT_EQ(FetchClientRequest(&client), -1);

  // Freeing a connection's buffers can keep them as spares, so the spares are freed second.
  FreeConnectionBuffers(&connection);
  FreeSpareBuffers();
  _XSERVTransClose(transport);
  _XSERVTransClose(listener);
  KitReleaseSocket(peer);
  sockets::ResetSocketSlots();  // lets every socket still open go
  YieldFlag = false;
}

}  // namespace
