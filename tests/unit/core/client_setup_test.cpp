// Connection set-up and close-down: a new client's pseudo-request, the
// prefix in both byte orders, refusals, the set-up block's layout, the
// client limit and index reuse, and the reset when the last running client
// closes.
#include "connection_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocator.h"
#include "authorization.h"
#include "byte_swap.h"
#include "client.h"
#include "client_connections.h"
#include "connection_test_clients.h"
#include "dispatch.h"
#include "generation.h"
#include "generation_steps.h"
#include "options.h"
#include "resource.h"
#include "screen.h"
#include "test_input_devices.h"
#include "wait_loop.h"

namespace {

// Takes clients through connection, set-up and close without a real transport. Connect makes a
// client whose output goes to CaptureWrite, Feed appends input and runs whole requests, and Drain
// pushes the pending reply into Written, where the tests check it byte by byte. Written keeps
// growing until it is cleared, so offsets count from the first reply since then. The fixture swaps
// in its own client table and server record, and puts the saved globals back only after the
// clients are shut down.
std::string Written;

long CaptureWrite(int, const sockets::IoPiece *pieces, int count) {
  long total = 0;
  for (int i = 0; i < count; i++) {
    Written.append(static_cast<const char *>(pieces[i].base), pieces[i].length);
    total += long(pieces[i].length);
  }
  return total;
}

using connection_test::CookieData;
using connection_test::CookieName;

// Works on single bytes, so the host's byte order does not matter: 0x00 0x0B gives 11 when big is
// true and 0x0B00 when it is false.
uint16_t Get16(const std::string &s, size_t at, bool big) {
  auto b = [&](size_t i) { return uint16_t(uint8_t(s[at + i])); };
  return big ? uint16_t(b(0) << 8 | b(1)) : uint16_t(b(1) << 8 | b(0));
}
uint32_t Get32(const std::string &s, size_t at, bool big) {
  return big ? uint32_t(Get16(s, at, true)) << 16 | Get16(s, at + 2, true)
             : uint32_t(Get16(s, at + 2, false)) << 16 | Get16(s, at, false);
}

// The 12-byte prefix and the authorization, as a client sends them.
std::string Prefix(char order, uint16_t major, uint16_t minor, const std::string &name, const std::string &data) {
  bool big = order == 'B';
  std::string p(1, order);
  p += '\0';
  auto put16 = [&](uint16_t v) {
    p += char(big ? v >> 8 : v & 0xFF);
    p += char(big ? v & 0xFF : v >> 8);
  };
  put16(major);
  put16(minor);
  put16(uint16_t(name.size()));
  put16(uint16_t(data.size()));
  p += std::string(2, '\0');
  // The outer % 4 makes the padding 0 instead of 4 for a length that is already a multiple of 4. A
  // 19-byte name gets 1 byte and a 1-byte string gets 3; the length fields above hold the unpadded
  // sizes.
  p += name + std::string((4 - name.size() % 4) % 4, '\0');
  p += data + std::string((4 - data.size() % 4) % 4, '\0');
  return p;
}

class ClientSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of the values must follow the members of Saved, since they are matched by
    // position.
    saved = {ClientTable, ServerClient, ClientTableEnd, NextClientIndex, EstablishedClientCount, ScreenTable,
             RootWindows, TerminateAtReset, GenerationStopBits, AuthorizationFileName};
    ASSERT_TRUE(connection_test::InstallServerClient(table, server));
    GenerationStopBits = 0;
    RootWindows = nullptr;
    SetAuthorizationFile(nullptr);
    connection_test::InstallCookie();
    ScreenTable = {};
    Written.clear();
    input_test::MakeCoreDevices({.minKeyCode = 8, .maxKeyCode = 134, .motionBufferSize = 77});
  }
  void TearDown() override {
    ShutDownAllClients();
    // Closes whatever is still in the table after that call. The loop starts at 1 because slot 0
    // is the server, a fixture member whose resources are released separately.
    for (int i = 1; i < MaxClients; i++)
      if (table[i]) ShutDownClient(table[i]);
    ReleaseClientResources(&server);
    FreeConnectionSetupBlock();
    ClearAuthorizations();
    FreeSpareBuffers();
    CloseAllInputDevices();
    ClientTable = saved.table;
    ServerClient = saved.server;
    ClientTableEnd = saved.end;
    NextClientIndex = saved.next;
    EstablishedClientCount = saved.established;
    ScreenTable = saved.screens;
    RootWindows = saved.roots;
    TerminateAtReset = saved.terminate;
    GenerationStopBits = saved.stopBits;
    SetAuthorizationFile(saved.authFile);
    ClearMask(BufferedInputClients);
  }

  // A client on descriptor d, as the acceptance makes it (no transport:
  // its input is appended by the test).
  ClientRecord *Connect(int descriptor) {
    ClientRecord *c = CreateClientConnection(nullptr, descriptor, nullptr, CaptureWrite, CloseConnectionDescriptor);
    return c;
  }
  // Feeds bytes and runs every whole request through the client's vector;
  // returns the last handler result.
  int Feed(ClientRecord *c, const std::string &bytes) {
    if (!bytes.empty()) AppendClientRequest(c, reinterpret_cast<const uint8_t *>(bytes.data()), int(bytes.size()));
    int result = 0;
    // The loop ends when no further whole request is there. The vector is read afresh on each
    // pass, because set-up can change it: a big-endian client ends up with SwappedRequestVector.
    for (int size; (size = c->ReadRequest(c)) > 0;) {
      result = c->requestVector[c->requestBuffer[0]](c);
      if (result != 0) break;
    }
    return result;
  }
  static void Drain(ClientRecord *c) {
    // A closed client may have no connection left, and then there is nothing to drain.
    if (c->connection) DrainClientOutput(c, c->connection, nullptr, 0);
  }
  // A client that completed its set-up.
  ClientRecord *Established(int descriptor, char order = 'l') {
    ClientRecord *c = Connect(descriptor);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(Feed(c, Prefix(order, 11, 0, CookieName, CookieData)), 0);
    EXPECT_EQ(c->state, ClientStateRunning);
    Drain(c);
    return c;
  }

  struct Saved {
    ClientRecord **table;
    ClientRecord *server;
    int32_t end, next, established;
    ScreenTableRecord screens;
    WindowRecord **roots;
    bool terminate;
    uint32_t stopBits;
    const char *authFile;
  } saved;
  ClientRecord *table[MaxClients] = {};
  ClientRecord server;
};

TEST_F(ClientSetupTest, SetUpBlockLayout) {
  // These records are static because ScreenTable still points at them while TearDown closes the
  // clients, after the test body has returned.
  static uint32_t ids[] = {0x21};
  static DepthRecord depths[] = {{8, 1, ids}, {1, 0, nullptr}};
  static VisualRecord visuals[] = {{0x21, VisualPseudoColor, 6, 256, 8, 0, 0, 0, 0, 0, 0}};
  static ScreenRecord screen;
  screen = ScreenRecord{};
  screen.width = 640;
  screen.height = 480;
  screen.widthMillimetres = 217;
  screen.heightMillimetres = 163;
  screen.depthCount = 2;
  screen.depths = depths;
  screen.rootDepth = 8;
  screen.rootVisual = 0x21;
  screen.defaultColormap = 0x20;
  screen.minInstalledColormaps = screen.maxInstalledColormaps = 1;
  screen.whitePixel = 1;
  // A value other than 0 and 1 shows whether the block holds a flag or a copy of the field: 1 is
  // expected at root[37].
  screen.saveUnderSupport = 3;
  screen.visualCount = 1;
  screen.visuals = visuals;
  ScreenTable.screenCount = 1;
  ScreenTable.screens[0] = &screen;
  ScreenTable.pixmapFormatCount = 2;
  ScreenTable.pixmapFormats[0] = {1, 1, 32};
  ScreenTable.pixmapFormats[1] = {8, 8, 32};
  ScreenTable.bitmapScanlineUnit = 32;
  ScreenTable.bitmapScanlinePad = 32;
  ASSERT_TRUE(BuildConnectionSetupBlock());

  ClientRecord *c = Established(5);
  // prefix 8, fixed 32, vendor 8, formats 16, root 40, depths 8 + 24 and 8
  ASSERT_EQ(Written.size(), 8u + 32 + 8 + 16 + 40 + 32 + 8);
  EXPECT_EQ(Written[0], 1);
  EXPECT_EQ(Get16(Written, 2, false), 11);
  // The length field counts 4-byte units after the 8-byte prefix: 144 bytes in all give 136 / 4 =
  // 34.
  EXPECT_EQ(Get16(Written, 6, false), (Written.size() - 8) / 4);
  const std::string b = Written.substr(8);
  EXPECT_EQ(Get32(b, 0, false), 3121u);
  EXPECT_EQ(Get32(b, 4, false), c->idBase);
  // The base and the mask below share no bits: index 1 gives 0x400000, while 0x3FFFFF covers the
  // 22 bits that the client picks itself.
  EXPECT_EQ(c->idBase, uint32_t(c->index) << 22);
  EXPECT_EQ(Get32(b, 8, false), 0x3FFFFFu);
  EXPECT_EQ(Get32(b, 12, false), 77u);  // the pointer's motion buffer
  EXPECT_EQ(Get16(b, 16, false), 6);
  EXPECT_EQ(Get16(b, 18, false), 65535);
  EXPECT_EQ(b[20], 1);
  EXPECT_EQ(b[21], 2);
  EXPECT_EQ(uint8_t(b[26]), 8);  // the keyboard's keycodes
  EXPECT_EQ(uint8_t(b[27]), 134);
  EXPECT_EQ(b.substr(32, 6), "Pelmar");
  // The 6-byte vendor string is padded to 8, so the formats start at 32 + 8 = 40 and each takes 8
  // bytes, beginning with depth, bits per pixel and scanline pad.
  EXPECT_EQ(b.substr(40, 3), std::string("\x01\x01\x20", 3));
  EXPECT_EQ(b.substr(48, 3), std::string("\x08\x08\x20", 3));
  const std::string root = b.substr(56, 40);
  EXPECT_EQ(Get32(root, 4, false), 0x20u);
  EXPECT_EQ(Get32(root, 8, false), 1u);
  EXPECT_EQ(Get16(root, 20, false), 640);
  EXPECT_EQ(Get16(root, 26, false), 163);
  EXPECT_EQ(Get32(root, 32, false), 0x21u);
  EXPECT_EQ(root[37], 1);  // save-unders as a flag
  EXPECT_EQ(root[38], 8);
  EXPECT_EQ(root[39], 2);
  const std::string depth = b.substr(96);
  EXPECT_EQ(depth[0], 8);
  EXPECT_EQ(Get16(depth, 2, false), 1);
  EXPECT_EQ(Get32(depth, 8, false), 0x21u);
  EXPECT_EQ(depth[12], VisualPseudoColor);
  EXPECT_EQ(depth[13], 6);
  EXPECT_EQ(Get16(depth, 14, false), 256);
  // The first depth takes 8 bytes plus one 24-byte visual, so the second starts at 32. It has no
  // visuals, and its count is 0.
  EXPECT_EQ(depth[32], 1);
  EXPECT_EQ(Get16(depth, 34, false), 0);
}

TEST_F(ClientSetupTest, BigEndianClientsGetTheBlockSwapped) {
  ASSERT_TRUE(BuildConnectionSetupBlock());
  ClientRecord *c = Established(5, 'B');
  EXPECT_TRUE(c->swapped);
  EXPECT_EQ(c->requestVector, SwappedRequestVector);
  EXPECT_EQ(Get16(Written, 2, true), 11);
  EXPECT_EQ(Get16(Written, 6, true), (Written.size() - 8) / 4);
  EXPECT_EQ(Get32(Written, 8, true), 3121u);
  EXPECT_EQ(Get32(Written, 12, true), c->idBase);
  EXPECT_EQ(Get32(Written, 16, true), 0x3FFFFFu);
  EXPECT_EQ(Get16(Written, 26, true), 65535);
  // A big-endian NoOperation is read with its own length field.
  EXPECT_EQ(Feed(c, std::string("\x7f\0\0\x02\0\0\0\0", 8)), 0);
  // The length bytes 00 02 mean 2 units here; read in little-endian order they would be 512.
  EXPECT_EQ(c->requestLength, 2u);
}

TEST_F(ClientSetupTest, RefusalsCarryTheirReason) {
  ASSERT_TRUE(BuildConnectionSetupBlock());
  struct Case {
    std::string prefix;
    std::string reason;
    bool big;
  } cases[] = {
      {Prefix('l', 11, 1, CookieName, CookieData), "Protocol version mismatch", false},
      {Prefix('B', 10, 0, CookieName, CookieData), "Protocol version mismatch", true},
      {Prefix('l', 11, 0, CookieName, "fedcba9876543210"), "Invalid MIT-MAGIC-COOKIE-1 key", false},
      {Prefix('l', 11, 0, "", ""), "Client is not authorized to connect to Server", false},
      {Prefix('B', 11, 0, "XDM-AUTHORIZATION-1", "x"), "Client is not authorized to connect to Server", true},
  };
  for (const Case &k : cases) {
    Written.clear();
    ClientRecord *c = Connect(6);
    ASSERT_NE(c, nullptr);
    // A refusal returns -1 and marks the client for closing, but the reason still goes out when
    // the output is drained.
    EXPECT_EQ(Feed(c, k.prefix), -1);
    EXPECT_EQ(c->closeRequested, -1);
    EXPECT_EQ(c->state, ClientStateInitial);
    Drain(c);
    ASSERT_GE(Written.size(), 8u);
    EXPECT_EQ(Written[0], 0);
    EXPECT_EQ(size_t(uint8_t(Written[1])), k.reason.size());
    EXPECT_EQ(Get16(Written, 2, k.big), 11);
    // The 25 characters of "Protocol version mismatch" round up to 7 units, so 28 bytes follow the
    // 8-byte prefix. The length byte above holds the unpadded 25.
    EXPECT_EQ(Get16(Written, 6, k.big), (k.reason.size() + 3) / 4);
    EXPECT_EQ(Written.size(), 8 + (k.reason.size() + 3) / 4 * 4);
    EXPECT_EQ(Written.substr(8, k.reason.size()), k.reason);
    ShutDownClient(c);
  }
  EXPECT_EQ(GenerationStopBits, 0u);  // refused clients never ran
}

TEST_F(ClientSetupTest, BadOrIncompletePrefixes) {
  ASSERT_TRUE(BuildConnectionSetupBlock());
  ClientRecord *bad = Connect(5);
  EXPECT_EQ(Feed(bad, Prefix('x', 11, 0, "", "")), -1);
  Drain(bad);
  EXPECT_EQ(Written, "");  // closed without a word

  ClientRecord *slow = Connect(6);
  std::string prefix = Prefix('l', 11, 0, CookieName, CookieData);
  EXPECT_EQ(Feed(slow, prefix.substr(0, 5)), 0);  // not whole yet
  EXPECT_EQ(slow->state, ClientStateInitial);
  // 25 bytes are there now: the whole 12-byte prefix and 13 bytes of the authorization that its
  // length fields announce.
  EXPECT_EQ(Feed(slow, prefix.substr(5, 20)), 0);  // the prefix, not the cookie
  EXPECT_EQ(slow->state, ClientStateInitial);
  EXPECT_EQ(Feed(slow, prefix.substr(25)), 0);
  EXPECT_EQ(slow->state, ClientStateRunning);
}

TEST_F(ClientSetupTest, ClientIndicesAreReusedLowestFirstUpToTheLimit) {
  ASSERT_TRUE(BuildConnectionSetupBlock());
  std::vector<ClientRecord *> clients;
  // The server holds index 0, so these six clients get 1 to 6 and ClientTableEnd is one past the
  // last, 7.
  for (int i = 0; i < 6; i++) clients.push_back(Connect(10 + i));
  EXPECT_EQ(clients[4]->index, 5);
  EXPECT_EQ(ClientTableEnd, 7);
  ShutDownClient(clients[4]);
  EXPECT_EQ(table[5], nullptr);
  EXPECT_EQ(Connect(20)->index, 5);
  // Closing the highest index lowers the table's end to one past the highest client still in use,
  // 5 + 1 = 6.
  ShutDownClient(clients[5]);
  EXPECT_EQ(ClientTableEnd, 6);
  // Makes the table look full without connecting that many clients; the refused connection must
  // leave descriptor 21 without a client.
  NextClientIndex = MaxClients;
  EXPECT_EQ(Connect(21), nullptr);
  EXPECT_EQ(ClientByInputDescriptor[21], 0);
}

TEST_F(ClientSetupTest, ClosingTheLastRunningClientEndsTheGeneration) {
  ASSERT_TRUE(BuildConnectionSetupBlock());
  struct Case {
    bool terminate;
    uint32_t bit;
  } cases[] = {{false, GenerationStopReset}, {true, GenerationStopTerminate}};
  for (const Case &k : cases) {
    GenerationStopBits = 0;
    TerminateAtReset = k.terminate;
    ClientRecord *a = Established(5);
    ClientRecord *b = Established(6);
    ClientRecord *unfinished = Connect(7);
    EXPECT_EQ(EstablishedClientCount, 2);
    ShutDownClient(a);
    EXPECT_EQ(GenerationStopBits, 0u);
    ShutDownClient(unfinished);
    EXPECT_EQ(GenerationStopBits, 0u);
    // This is the last established client, as the unfinished one never counted, so only this close
    // sets a stop bit, and TerminateAtReset picks which one.
    ShutDownClient(b);
    EXPECT_EQ(GenerationStopBits, k.bit);
    EXPECT_EQ(EstablishedClientCount, 0);
    EXPECT_EQ(ClientTableEnd, 1);
  }
}

TEST_F(ClientSetupTest, RetainedClientsKeepTheirRecordAndIndex) {
  ASSERT_TRUE(BuildConnectionSetupBlock());
  ClientRecord *keeper = Established(5);
  Established(6);
  keeper->closeDownMode = CloseDownRetainTemporary;
  ShutDownClient(keeper);
  EXPECT_EQ(table[1], keeper);
  EXPECT_EQ(keeper->state, ClientStateRetained);
  EXPECT_TRUE(keeper->gone);
  EXPECT_EQ(keeper->connection, nullptr);
  EXPECT_EQ(ClientByInputDescriptor[5], 0);
  // Index 1 is still held by the retained client and 2 is in use, so 3 is the lowest free one.
  EXPECT_EQ(Connect(7)->index, 3);
  KillTemporaryRetainedClients();
  EXPECT_EQ(table[1], nullptr);
  EXPECT_EQ(GenerationStopBits, 0u);  // its close as a running client was counted already
}

TEST_F(ClientSetupTest, NoOperationChecksItsLength) {
  // The handler is called on a bare record, without a table or connection. One unit is the header
  // alone, the smallest valid length.
  ClientRecord c = {};
  c.requestLength = 0;
  EXPECT_EQ(HandleNoOperation(&c), ErrorBadLength);
  c.requestLength = 1;
  EXPECT_EQ(HandleNoOperation(&c), 0);
  c.closeRequested = -1;
  EXPECT_EQ(HandleNoOperation(&c), -1);
}

}  // namespace
