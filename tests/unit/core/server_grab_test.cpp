// The server grab with clients on connections: the grabbing client read
// alone, a second GrabServer put back and its client stopped until the
// grab ends, one waiter resumed per ungrab in turn, UngrabServer from a
// client without the grab, and the close of the grabber or of a resumed
// waiter, after which the next waiter runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authorization.h"
#include "callback_list.h"
#include "client.h"
#include "client_connections.h"
#include "connection_setup.h"
#include "connection_test_clients.h"
#include "dispatch.h"
#include "generation.h"
#include "os_connection.h"
#include "resource.h"
#include "screen.h"
#include "server_grab.h"
#include "test_input_devices.h"
#include "wait_loop.h"

namespace {

long DropWrite(int, const sockets::IoPiece *pieces, int count) {
  long total = 0;
  for (int i = 0; i < count; i++) total += long(pieces[i].length);
  return total;
}

using connection_test::CookieData;
using connection_test::CookieName;

std::vector<std::pair<int, int>> Changes;
void NoteChange(CallbackList **, void *, void *data) {
  auto *info = static_cast<ServerGrabInfo *>(data);
  Changes.push_back({info->client->index, info->state});
}

class ServerGrabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTable = ClientTable;
    savedServer = ServerClient;
    savedEnd = ClientTableEnd;
    ASSERT_TRUE(connection_test::InstallServerClient(table, server));
    connection_test::InstallCookie();
    ScreenTable = {};
    input_test::MakeCoreDevices();
    ASSERT_TRUE(BuildConnectionSetupBlock());
    ClearMask(ClientSockets);
    ClearMask(WatchedSockets);
    Changes.clear();
    RegisterCallback(&ServerGrabCallbacks, NoteChange, nullptr);
    for (int i = 0; i < 4; i++) clients.push_back(Connect(10 + i));
  }
  void TearDown() override {
    ShutDownAllClients();
    DestroyCallbackList(&ServerGrabCallbacks);
    ReleaseClientResources(&server);
    FreeConnectionSetupBlock();
    ClearAuthorizations();
    CloseAllInputDevices();
    FreeSpareBuffers();
    ClientTable = savedTable;
    ServerClient = savedServer;
    ClientTableEnd = savedEnd;
    GenerationStopBits = 0;
    ClearMask(BufferedInputClients);
    ClearMask(ClientSockets);
    ClearMask(WatchedSockets);
  }
  ClientRecord *Connect(int descriptor) {
    ClientRecord *c = CreateClientConnection(nullptr, descriptor, nullptr, DropWrite, CloseConnectionDescriptor);
    std::string prefix = {'l', 0, 11, 0, 0, 0, char(CookieName.size()), 0, char(CookieData.size()), 0, 0, 0};
    prefix += CookieName + std::string(2, '\0') + CookieData;
    EXPECT_EQ(Feed(c, prefix), 0);
    for (int turn = 0; turn < 3 && c->state != ClientStateRunning; turn++) EXPECT_EQ(Feed(c, ""), 0);
    EXPECT_EQ(c->state, ClientStateRunning);
    return c;
  }
  // Feeds bytes and serves the client as the dispatcher does: its whole
  // requests until it has none or one yields.
  int Feed(ClientRecord *c, const std::string &bytes) {
    if (!bytes.empty()) AppendClientRequest(c, reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()));
    YieldFlag = false;
    for (;;) {
      if (c->ReadRequest(c) <= 0) return 0;
      c->sequence++;
      if (int error = c->requestVector[c->requestBuffer[0]](c)) return error;
      if (YieldFlag) return 0;
    }
  }
  static std::string Request(uint8_t opcode) { return std::string{char(opcode), 0, 1, 0}; }
  bool Read(ClientRecord *c) const { return MaskHas(ClientSockets, c->connection->descriptor); }
  // The client's buffered request is offered to the dispatcher.
  bool Offered(ClientRecord *c) const { return MaskHas(BufferedInputClients, c->connection->descriptor); }

  ClientRecord *table[MaxClients] = {};
  ClientRecord server;
  ClientRecord **savedTable;
  ClientRecord *savedServer;
  int32_t savedEnd;
  std::vector<ClientRecord *> clients;
};

TEST_F(ServerGrabTest, OtherClientsAreNotReadDuringAGrab) {
  ClientRecord *a = clients[0], *b = clients[1];
  ASSERT_EQ(Feed(a, Request(OpGrabServer)), 0);
  EXPECT_EQ(ServerGrabState, ServerGrab::HeldThisPass) << "the pass ends after the grab";
  EXPECT_EQ(ServerGrabClient, a);
  EXPECT_TRUE(Read(a));
  EXPECT_FALSE(Read(b));
  EXPECT_TRUE(MaskHas(SavedClientSockets, b->connection->descriptor));
  // UngrabServer from a client that does not hold the grab does nothing.
  b->requestLength = 1;
  ASSERT_EQ(HandleUngrabServer(b), 0);
  EXPECT_EQ(ServerGrabClient, a);
  ASSERT_EQ(Feed(a, Request(OpUngrabServer)), 0);
  EXPECT_EQ(ServerGrabState, ServerGrab::None);
  EXPECT_TRUE(Read(b));
}

// Clients still read during a grab (an LBX proxy's) that ask for it wait:
// their GrabServer is put back and they stop until the grab ends, then one
// of them repeats it.
TEST_F(ServerGrabTest, WaitersRunOneAtATimeAfterEachUngrab) {
  ClientRecord *a = clients[0], *b = clients[1], *c = clients[2];
  for (ClientRecord *w : {b, c}) ExemptClientFromGrab(w);
  ASSERT_EQ(Feed(a, Request(OpGrabServer)), 0);
  uint32_t sequence = b->sequence;
  ASSERT_EQ(Feed(b, Request(OpGrabServer)), 0);
  ASSERT_EQ(Feed(c, Request(OpGrabServer)), 0);
  EXPECT_EQ(b->sequence, sequence) << "the GrabServer runs again later";
  EXPECT_FALSE(Offered(b));
  EXPECT_FALSE(Offered(c));
  ASSERT_EQ(Feed(a, Request(OpUngrabServer)), 0);
  EXPECT_TRUE(Offered(b)) << "one waiter is resumed with its GrabServer";
  EXPECT_FALSE(Offered(c));
  ASSERT_EQ(Feed(b, ""), 0);
  EXPECT_EQ(ServerGrabClient, b);
  EXPECT_EQ(b->sequence, sequence + 1);
  ASSERT_EQ(Feed(b, Request(OpUngrabServer)), 0);
  EXPECT_TRUE(Offered(c));
  ASSERT_EQ(Feed(c, ""), 0);
  EXPECT_EQ(ServerGrabClient, c);
  std::vector<std::pair<int, int>> grabs;
  for (auto change : Changes)
    if (change.second == ServerGrabbed || change.second == ServerUngrabbed) grabs.push_back(change);
  EXPECT_EQ(grabs, (std::vector<std::pair<int, int>>{{a->index, ServerGrabbed},
                                                     {a->index, ServerUngrabbed},
                                                     {b->index, ServerGrabbed},
                                                     {b->index, ServerUngrabbed},
                                                     {c->index, ServerGrabbed}}));
}

TEST_F(ServerGrabTest, AClosingGrabberOrResumedWaiterHandsOnTheTurn) {
  ClientRecord *a = clients[0], *b = clients[1], *c = clients[2], *d = clients[3];
  for (ClientRecord *w : {b, c, d}) ExemptClientFromGrab(w);
  ASSERT_EQ(Feed(a, Request(OpGrabServer)), 0);
  for (ClientRecord *w : {b, c, d}) ASSERT_EQ(Feed(w, Request(OpGrabServer)), 0);
  ShutDownClient(a);
  EXPECT_EQ(ServerGrabState, ServerGrab::None);
  EXPECT_TRUE(Offered(b));
  // B is closed before its GrabServer runs again: C gets the turn.
  ShutDownClient(b);
  EXPECT_TRUE(Offered(c));
  EXPECT_FALSE(Offered(d));
  ASSERT_EQ(Feed(c, ""), 0);
  EXPECT_EQ(ServerGrabClient, c);
  // A waiter that closes just leaves the queue.
  ClientRecord *e = Connect(20);
  ExemptClientFromGrab(e);
  ASSERT_EQ(Feed(e, Request(OpGrabServer)), 0);
  ShutDownClient(e);
  ShutDownClient(c);
  EXPECT_TRUE(Offered(d));
  ASSERT_EQ(Feed(d, ""), 0);
  EXPECT_EQ(ServerGrabClient, d);
}

TEST_F(ServerGrabTest, ExemptClientsAreReadDuringAGrab) {
  ClientRecord *a = clients[0], *b = clients[1];
  ExemptClientFromGrab(b);
  ASSERT_EQ(Feed(a, Request(OpGrabServer)), 0);
  EXPECT_TRUE(Read(b));
  SubjectClientToGrab(b);
  EXPECT_FALSE(Read(b));
  ASSERT_EQ(Feed(a, Request(OpUngrabServer)), 0);
  EXPECT_TRUE(Read(b));
  EXPECT_EQ(Changes, (std::vector<std::pair<int, int>>{{b->index, ClientExempted},
                                                       {a->index, ServerGrabbed},
                                                       {b->index, ClientSubjectedToGrab},
                                                       {a->index, ServerUngrabbed}}));
}

}  // namespace
