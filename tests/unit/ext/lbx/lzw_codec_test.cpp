// The LZW coder of the proxy stream: packets coded and decoded back at
// both code widths, through a table that fills and clears, in reads of any
// size; codes the decoder could never have been sent are refused.
#include "ext/lbx/lbx_lzw_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> Mixed(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t seed = 12345;
  for (size_t i = 0; i < size; i++) {
    seed = seed * 1103515245 + 12345;
    size_t block = i / 512;
    if (block % 3 == 0) data[i] = uint8_t("the quick brown fox jumps over the lazy dog "[i % 44]);
    else if (block % 3 == 1) data[i] = uint8_t(seed >> 16);
    else data[i] = uint8_t(i / 37);
  }
  return data;
}

// Codes data in packets of at most 270 input bytes, then decodes each
// packet with reads of `room` bytes.
std::vector<uint8_t> RoundTrip(int width, const std::vector<uint8_t> &data, int room) {
  LbxLzwEncoder encoder(width);
  LbxLzwDecoder decoder(width);
  std::vector<uint8_t> out;
  for (size_t at = 0; at < data.size(); at += 270) {
    std::vector<uint8_t> payload;
    size_t n = std::min<size_t>(270, data.size() - at);
    encoder.add(data.data() + at, int(n), payload);
    encoder.close(payload);
    EXPECT_LE(payload.size(), 540u);
    decoder.startPacket(payload.data(), int(payload.size()));
    std::vector<uint8_t> buffer(static_cast<size_t>(room));
    for (;;) {
      int got = decoder.read(buffer.data(), room);
      EXPECT_GE(got, 0);
      if (got <= 0) break;
      out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_TRUE(decoder.packetDone());
  }
  return out;
}

TEST(LbxLzw, PacketsDecodeBackAtBothWidthsThroughFullTablesAndClears) {
  // 300 KB fills a 12-bit table many times over and passes its checkpoint.
  std::vector<uint8_t> data = Mixed(300000);
  for (int width : {12, 14}) EXPECT_EQ(RoundTrip(width, data, 4096), data) << width;
}

TEST(LbxLzw, AReaderWithOneByteOfRoomGetsEveryByteInOrder) {
  std::vector<uint8_t> data = Mixed(5000);
  EXPECT_EQ(RoundTrip(12, data, 1), data);
}

TEST(LbxLzw, RepeatedBytesCompressAndTheFirstCodeIsTheByte) {
  std::vector<uint8_t> data(100, 'Z');
  LbxLzwEncoder encoder(12);
  std::vector<uint8_t> payload;
  encoder.add(data.data(), 100, payload);
  encoder.close(payload);
  EXPECT_LT(payload.size(), 20u);
  int first = payload[0] | (payload[1] & 1) << 8;
  EXPECT_EQ(first, 'Z');
}

// A packet of 9-bit codes packed least significant bit first.
std::vector<uint8_t> Codes(std::initializer_list<int> codes) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int used = 0;
  for (int code : codes) {
    bits |= uint32_t(code) << used;
    used += 9;
    while (used >= 8) {
      out.push_back(uint8_t(bits));
      bits >>= 8;
      used -= 8;
    }
  }
  if (used) out.push_back(uint8_t(bits));
  return out;
}

TEST(LbxLzw, CodesBeyondTheNextFreeCodeAreRefused) {
  struct Case {
    const char *name;
    std::vector<uint8_t> packet;
  } cases[] = {
      {"first code beyond the literals", Codes({300})},
      {"the next free code as a packet's first code", Codes({257})},
      {"a code two beyond the next free one", Codes({'a', 'b', 260})},
  };
  for (const Case &c : cases) {
    LbxLzwDecoder decoder(12);
    decoder.startPacket(c.packet.data(), int(c.packet.size()));
    uint8_t buffer[64];
    int got = 0;
    while ((got = decoder.read(buffer, sizeof buffer)) > 0) {
    }
    EXPECT_EQ(got, -1) << c.name;
    EXPECT_TRUE(decoder.failed()) << c.name;
  }
}

TEST(LbxLzw, TheNextFreeCodeAfterAnotherCodeRepeatsTheString) {
  // a, then 257 = "a" + "a": the string a a a.
  std::vector<uint8_t> packet = Codes({'a', 257});
  LbxLzwDecoder decoder(12);
  decoder.startPacket(packet.data(), int(packet.size()));
  uint8_t buffer[8];
  EXPECT_EQ(decoder.read(buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 3), "aaa");
}

}  // namespace
