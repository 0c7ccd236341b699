// The packet-driver interface against the emulated driver: the driver
// search, registration, receive modes, send retries, the eight receive
// buffers and the hand-over in arrival order.
#include "packet_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/net/emulated_packet_driver.h"

namespace {

// Builds raw frames, lets them arrive at the emulated driver and checks what the packet interface
// hands up or sends. A test installs the emulated driver with Open, then calls pkt_driver_open,
// and only then lets frames arrive; a frame taken with pkt_next_received holds a buffer until
// pkt_free_buffer returns it. The frames are filled with a tag, so the byte at offset 34, just
// past the link and IP headers, tells which frame came up. PacketDriverVector and the emulated
// driver are shared by the tests, so Open sets them anew and TearDown removes the driver.
std::vector<uint8_t> Frame(uint16_t type, size_t length, uint8_t tag, uint16_t ipId = 0) {
  std::vector<uint8_t> f(length, tag);
  f[12] = uint8_t(type >> 8);
  f[13] = uint8_t(type);
  if (type == 0x0800 && length >= 34) {
    f[14] = 0x45;
    f[18] = uint8_t(ipId >> 8);
    f[19] = uint8_t(ipId);
    // The tag fill would otherwise stand in the fragment field: tag 1 gives 0x0101, a nonzero
    // offset, and the frame would be held for reassembly.
    f[20] = f[21] = 0;  // not a fragment
  }
  return f;
}

void Arrive(const std::vector<uint8_t> &f) { EmulatedPacketDriverArrive(f.data(), f.size()); }

// The tags of every frame handed up, in order, each released after.
std::vector<uint8_t> DrainTags() {
  std::vector<uint8_t> tags;
  while (uint8_t *frame = pkt_next_received()) {
    tags.push_back(frame[20 + 14]);
    // The interface hands up the start of the link header but takes back the address just past it,
    // so the header length has to be added.
    pkt_free_buffer(frame + PacketLinkHeaderLength());
  }
  return tags;
}

class PacketDriverInterface : public ::testing::Test {
 protected:
  void Open(EmulatedPacketDriverOptions options = {}) {
    InstallEmulatedPacketDriver(options);
    // The search starts here and leaves the vector it found behind, such as 0x62, so it must be
    // reset for the next search.
    PacketDriverVector = 0x60;
  }
  void TearDown() override {
    // Closing comes first because it still needs the driver to release handles and restore the
    // receive mode. It also runs after tests that never opened a driver or already closed it.
    pkt_driver_close();
    RemoveEmulatedPacketDriver();
  }
};

TEST_F(PacketDriverInterface, FindsTheDriverPastEmptyVectors) {
  EmulatedPacketDriverOptions options;
  options.vector = 0x62;
  Open(options);
  ASSERT_EQ(pkt_driver_open(), 0);
  EXPECT_EQ(PacketDriverVector, 0x62);
  EXPECT_EQ(PacketLinkHeaderLength(), 14u);
  EXPECT_EQ(EmulatedPacketDriverOpenHandles(), 2);  // IP and ARP
}

TEST_F(PacketDriverInterface, NoDriverAndWrongClassFail) {
  PacketDriverVector = 0x60;
  EXPECT_EQ(pkt_driver_open(), 1);
  PacketDriverVector = 0x81;
  EXPECT_EQ(pkt_driver_open(), 1);

  EmulatedPacketDriverOptions tokenRing;
  tokenRing.interfaceClass = 2;
  Open(tokenRing);
  EXPECT_EQ(pkt_driver_open(), 1);
  // A driver refused for its class must not be left with handles open.
  EXPECT_EQ(EmulatedPacketDriverOpenHandles(), 0);
}

TEST_F(PacketDriverInterface, ProbesADriverWithoutDriverInfo) {
  struct Case {
    uint8_t interfaceClass;
    size_t linkHeader;
  } cases[] = {{1, 14}, {6, 0}};
  for (const Case &c : cases) {
    EmulatedPacketDriverOptions options;
    options.answersDriverInfo = false;
    options.interfaceClass = c.interfaceClass;
    options.interfaceType = 9;
    Open(options);
    ASSERT_EQ(pkt_driver_open(), 0) << int(c.interfaceClass);
    EXPECT_EQ(PacketLinkClass(), c.interfaceClass);
    EXPECT_EQ(PacketLinkHeaderLength(), c.linkHeader);
    // Closes here so that the next case installs its driver with none still open.
    pkt_driver_close();
  }
}

TEST_F(PacketDriverInterface, ReceiveModeWidenedAndRestored) {
  EmulatedPacketDriverOptions options;
  options.receiveMode = 2;
  Open(options);
  ASSERT_EQ(pkt_driver_open(), 0);
  EXPECT_EQ(EmulatedPacketDriverReceiveMode(), 3);
  pkt_driver_close();
  EXPECT_EQ(EmulatedPacketDriverReceiveMode(), 2);
  EXPECT_EQ(EmulatedPacketDriverOpenHandles(), 0);
}

TEST_F(PacketDriverInterface, SendRetriesFiveTimes) {
  Open();
  ASSERT_EQ(pkt_driver_open(), 0);
  std::vector<uint8_t> f = Frame(0x0800, 60, 1);
  struct Case {
    // Five calls is the limit: after four refusals the fifth call succeeds, while five refusals
    // use up the calls and the send fails.
    int refusals, result, calls;
  } cases[] = {{0, 0, 1}, {4, 0, 5}, {5, 1, 5}};
  for (const Case &c : cases) {
    EmulatedPacketDriverRefuseSends(c.refusals);
    int before = EmulatedPacketDriverSendCalls();
    EXPECT_EQ(pkt_send(f.data(), f.size()), c.result) << c.refusals;
    EXPECT_EQ(EmulatedPacketDriverSendCalls() - before, c.calls) << c.refusals;
  }
  // One byte over the 2100-byte limit.
  std::vector<uint8_t> tooLong(2101);
  EXPECT_EQ(pkt_send(tooLong.data(), tooLong.size()), 1);
}

TEST_F(PacketDriverInterface, SentFramesComeBackThroughTheLoopback) {
  Open();
  ASSERT_EQ(pkt_driver_open(), 0);
  std::vector<uint8_t> f = Frame(0x0800, 1514, 42, 7);
  ASSERT_EQ(pkt_send(f.data(), f.size()), 0);
  EXPECT_EQ(pkt_next_received(), nullptr);  // still on the wire
  EXPECT_EQ(EmulatedPacketDriverDeliverLoopback(), 1);
  uint8_t *got = pkt_next_received();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(got, got + f.size()), f);
  pkt_free_buffer(got + 14);
  EXPECT_EQ(pkt_next_received(), nullptr);
}

TEST_F(PacketDriverInterface, EightBuffersTooLongFramesDropped) {
  Open();
  ASSERT_EQ(pkt_driver_open(), 0);
  // Must not use up a buffer, or fewer than eight of the next nine frames would be kept. The ninth
  // finds none free and is lost.
  Arrive(Frame(0x0800, 2101, 99));  // longer than a buffer
  for (uint8_t i = 1; i <= 9; i++) Arrive(Frame(0x0800, 100, i, i));
  EXPECT_EQ(DrainTags(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  Arrive(Frame(0x0800, 2100, 10, 10));  // a full buffer fits
  EXPECT_EQ(DrainTags(), (std::vector<uint8_t>{10}));
}

TEST_F(PacketDriverInterface, FramesGoUpInArrivalOrder) {
  Open();
  ASSERT_EQ(pkt_driver_open(), 0);
  // Identification fields in falling order must not reorder the stream.
  std::vector<uint8_t> arp = Frame(0x0806, 60, 1);
  arp[34] = 1;
  Arrive(arp);
  Arrive(Frame(0x0800, 60, 2, 0x0300));
  Arrive(Frame(0x0800, 60, 3, 0x0200));
  // Free buffer 0 and refill it: index order is no longer arrival order.
  uint8_t *first = pkt_next_received();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[34], 1);
  pkt_free_buffer(first + 14);
  Arrive(Frame(0x0800, 60, 4, 0x0100));
  EXPECT_EQ(DrainTags(), (std::vector<uint8_t>{2, 3, 4}));
}

TEST_F(PacketDriverInterface, FragmentsAreReassembled) {
  Open();
  ASSERT_EQ(pkt_driver_open(), 0);
  // Offsets count blocks of eight bytes: the first piece carries 16 bytes, so the second starts at
  // block 2.
  auto fragment = [](uint16_t offsetBlocks, bool more, size_t data, uint8_t fill) {
    std::vector<uint8_t> f = Frame(0x0800, 34 + data, fill, 0x4242);
    uint16_t ipLength = uint16_t(20 + data);
    f[16] = uint8_t(ipLength >> 8);
    f[17] = uint8_t(ipLength);
    uint16_t flags = uint16_t((more ? 0x2000 : 0) | offsetBlocks);
    f[20] = uint8_t(flags >> 8);
    f[21] = uint8_t(flags);
    f[23] = 17;  // the same datagram: protocol, source and destination
    // Set explicitly because the two pieces have different fills, and differing addresses would
    // make them separate datagrams.
    for (int i = 26; i < 34; i++) f[i] = uint8_t(i);
    return f;
  };
  Arrive(fragment(0, true, 16, 0xAA));
  EXPECT_EQ(pkt_next_received(), nullptr);
  Arrive(fragment(2, false, 8, 0xBB));
  uint8_t *whole = pkt_next_received();
  ASSERT_NE(whole, nullptr);
  // The header must be rewritten for the whole datagram: 20 header bytes plus 16 and 8 of data
  // make 44.
  EXPECT_EQ(whole[16] << 8 | whole[17], 20 + 24);
  EXPECT_EQ(whole[34], 0xAA);
  EXPECT_EQ(whole[34 + 16], 0xBB);
  pkt_free_buffer(whole + 14);
  EXPECT_EQ(pkt_next_received(), nullptr);
}

TEST_F(PacketDriverInterface, ClearBuffersEmptiesEverything) {
  Open();
  ASSERT_EQ(pkt_driver_open(), 0);
  for (uint8_t i = 1; i <= 3; i++) Arrive(Frame(0x0800, 60, i, i));
  // Drops the three waiting frames without their being taken or freed one by one.
  pkt_clear_buffers();
  EXPECT_EQ(pkt_next_received(), nullptr);
}

}  // namespace
