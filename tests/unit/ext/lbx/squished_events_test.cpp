// Events on their way to a proxied client: squished lengths by type, the
// motion throttle per proxy, and motion deltas made against each client's
// own previous motion event in the short and the long form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client.h"
#include "ext/lbx/lbx_internal.h"
#include "x_protocol.h"

namespace {

// The capturing functions are plain function pointers with no room for a test's state, so what
// they receive lands in these globals, which SetUp empties. They copy the bytes, since many of the
// events sent are temporaries.
std::vector<std::vector<uint8_t>> Written, WrittenUncompressed;

void Capture(ClientRecord *, int count, void *data) {
  auto *bytes = static_cast<uint8_t *>(data);
  Written.emplace_back(bytes, bytes + count);
}
void CaptureUncompressed(ClientRecord *, int count, void *data) {
  auto *bytes = static_cast<uint8_t *>(data);
  WrittenUncompressed.emplace_back(bytes, bytes + count);
}

// Two clients behind one proxy: the motion allowance and the squish switch belong to the proxy,
// the reference for motion deltas to the client.
struct ProxiedClients : ::testing::Test {
  LbxProxy proxy{};
  ClientRecord records[2]{};
  LbxClient clients[2]{};

  void SetUp() override {
    // Delta events carry this base plus 1 in the short form and plus 2 in the long one, hence the
    // 71 and 72 expected below.
    lbxEventBase = 70;
    proxy.squishMessages = 1;
    // High enough that the throttle holds nothing back in tests that do not set it themselves.
    proxy.motionAllowance = 1000;
    for (int i = 0; i < 2; i++) {
      records[i].index = 20 + i;
      records[i].state = ClientStateRunning;
      clients[i].client = &records[i];
      clients[i].proxy = &proxy;
      clients[i].id = i + 1;
      clients[i].savedWrite = Capture;
      clients[i].savedUncompressedWrite = CaptureUncompressed;
      lbxClientTable[records[i].index] = &clients[i];
    }
    Written.clear();
    WrittenUncompressed.clear();
  }
  void TearDown() override {
    // The global table would otherwise keep pointers to clients that end with the fixture.
    for (auto &r : records) lbxClientTable[r.index] = nullptr;
  }

  void Send(int client, uint8_t *event) { lbxWriteToClient(&records[client], 32, event); }
};

std::vector<uint8_t> Motion(uint16_t sequence, uint32_t time, int16_t x, int16_t y, uint32_t child = 0) {
  std::vector<uint8_t> e(32, 0);
  e[0] = EventMotionNotify;
  std::memcpy(&e[2], &sequence, 2);
  std::memcpy(&e[4], &time, 4);
  uint32_t root = 0x29, window = 0x400001;
  std::memcpy(&e[8], &root, 4);
  std::memcpy(&e[12], &window, 4);
  std::memcpy(&e[16], &child, 4);
  // Root and window coordinates stay 100 apart, so a single x and y step describes the move of
  // both pairs.
  int16_t coordinates[4] = {int16_t(x + 100), int16_t(y + 100), x, y};
  std::memcpy(&e[20], coordinates, 8);
  e[30] = 1;
  return e;
}

TEST_F(ProxiedClients, EventsAreCutToTheirSquishedLengths) {
  // The 0x80 bit marks an event that a client sent: an Expose carrying it goes whole at 32 bytes
  // instead of 20.
  const std::pair<uint8_t, size_t> cases[] = {
      {EventExpose, 20},        {EventConfigureNotify, 28}, {EventClientMessage, 32}, {EventExpose | 0x80, 32},
      {EventFocusIn, 12},       {EventMapNotify, 16},       {EventSelectionNotify, 24}, {EventKeyPress, 32},
      {EventMappingNotify, 32}, {0, 32} /* an error */,
  };
  for (auto [type, length] : cases) {
    Written.clear();
    std::vector<uint8_t> e(32, 0x55);
    e[0] = type;
    Send(0, e.data());
    ASSERT_EQ(Written.size(), 1u);
    EXPECT_EQ(Written[0].size(), length) << int(type);
  }
  proxy.squishMessages = 0;
  Written.clear();
  std::vector<uint8_t> expose(32, 0);
  expose[0] = EventExpose;
  Send(0, expose.data());
  EXPECT_EQ(Written[0].size(), 32u);
}

TEST_F(ProxiedClients, MotionIsHeldBackUntilTheProxyAllowsIt) {
  proxy.motionAllowance = 0;
  for (int k = 0; k < 5; k++) Send(0, Motion(1, 10 + k, 5, 5).data());
  EXPECT_TRUE(Written.empty() && WrittenUncompressed.empty());
  proxy.motionAllowance = 3;
  for (int k = 0; k < 5; k++) Send(k % 2, Motion(1, 100 + k, k, 5).data());
  // A client's first motion goes whole and a later one may go as a delta, so both lists have to be
  // added up.
  EXPECT_EQ(Written.size() + WrittenUncompressed.size(), 3u);  // the allowance is the proxy's, shared
  EXPECT_EQ(proxy.motionAllowance, 0);
}

TEST_F(ProxiedClients, MotionGoesAsDeltasFromEachClientsOwnLastMotion) {
  Send(0, Motion(7, 1000, 10, 10).data());             // whole: the first reference
  Send(1, Motion(3, 5000, 300, 300).data());           // another client's motion is its own reference
  Send(0, Motion(7, 1255, 137, 10).data());            // 255 ms, 127 px: short form
  Send(0, Motion(7, 1511, 137, 10).data());            // 256 ms: long form
  Send(0, Motion(8, 1512, 137, 11).data());            // a new sequence number: long form
  Send(0, Motion(8, 1513, 265, 11).data());            // 128 px: whole
  Send(0, Motion(8, 1514, 266, 11, 0x400002).data());  // another child: whole, the new reference
  Send(0, Motion(8, 1515, 267, 11, 0x400002).data());  // short again from it
  ASSERT_EQ(Written.size(), 4u);
  ASSERT_EQ(WrittenUncompressed.size(), 4u);
  // Short form: type, milliseconds, x step, y step. Steps count from the client's previous motion
  // even if that went as a delta: the next event is 1511 - 1255 = 256 ms on, one too many for the
  // time byte.
  EXPECT_EQ(WrittenUncompressed[0], (std::vector<uint8_t>{71, 255, 127, 0}));
  // Long form: x and y steps in bytes 1 and 2, the time step in bytes 4 and 5 with the low byte
  // first (0, 1 is 256), the sequence step in bytes 6 and 7.
  EXPECT_EQ(WrittenUncompressed[1], (std::vector<uint8_t>{72, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(WrittenUncompressed[2], (std::vector<uint8_t>{72, 0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(WrittenUncompressed[3], (std::vector<uint8_t>{71, 1, 1, 0}));
  EXPECT_EQ(Written[1].size(), 32u);
}

TEST_F(ProxiedClients, ABackwardsStepInTimeGoesWhole) {
  Send(0, Motion(7, 1000, 10, 10).data());
  // The time step is 999 - 1000 = -1 ms, so no delta is made although the x step of 1 would fit.
  Send(0, Motion(7, 999, 11, 10).data());
  EXPECT_EQ(Written.size(), 2u);
  EXPECT_TRUE(WrittenUncompressed.empty());
}

TEST_F(ProxiedClients, RepliesPassWholeAcrossWrites) {
  std::vector<uint8_t> header(32, 0);
  header[0] = EventReply;
  // Two 4-byte words follow the 32-byte header, so the next write of 8 bytes still belongs to the
  // reply. Taken as a new event, its first byte would select the Expose length.
  uint32_t words = 2;
  std::memcpy(&header[4], &words, 4);
  lbxWriteToClient(&records[0], 32, header.data());
  uint8_t data[8] = {EventExpose, 1, 2, 3, 4, 5, 6, 7};  // looks like an event, but is reply data
  lbxWriteToClient(&records[0], 8, data);
  ASSERT_EQ(Written.size(), 2u);
  EXPECT_EQ(Written[1].size(), 8u);
  EXPECT_EQ(clients[0].replyBytesRemaining, 0);
}

}  // namespace

namespace {

TEST_F(ProxiedClients, TheMotionAllowanceSaturatesAndTakesNoSequenceNumber) {
  uint8_t request[8] = {128, 7, 2, 0};
  records[0].requestBuffer = request;
  records[0].requestLength = 2;
  // Each pair is a count and the allowance after it, carried from step to step: 0 grows to the
  // maximum, 5 more leaves it there, taking the maximum away gives 0, -5 stops at 0, and 3 gives
  // 3.
  const std::pair<int32_t, int32_t> steps[] = {
      {0x7FFFFFFF, 0x7FFFFFFF}, {5, 0x7FFFFFFF}, {-0x7FFFFFFF, 0}, {-5, 0}, {3, 3}};
  proxy.motionAllowance = 0;
  for (auto [count, allowance] : steps) {
    std::memcpy(request + 4, &count, 4);
    // Set again for each step, because the call takes one off.
    records[0].sequence = 10;
    EXPECT_EQ(lbxAllowMotion(&records[0]), 0);
    EXPECT_EQ(records[0].sequence, 9u);  // the dispatcher's increment is given back
    EXPECT_EQ(proxy.motionAllowance, allowance) << count;
  }
}

}  // namespace
