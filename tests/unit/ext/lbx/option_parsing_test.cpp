// The StartProxy option list: each option's answer, the positions in the
// items, and the lists that are malformed as a whole.
#include <gtest/gtest.h>

#include <vector>

#include "ext/lbx/lbx_internal.h"

namespace {

struct Parsed {
  int written;
  LbxNegotiatedOptions options;
  std::vector<uint8_t> items;
};

Parsed Parse(int count, const std::vector<uint8_t> &list, int room = 256) {
  Parsed p{};
  lbxDefaultOptions(&p.options);
  p.items.resize(size_t(room));
  p.written = lbxParseOptions(&p.options, count, list.data(), int(list.size()), p.items.data(), room);
  if (p.written >= 0) p.items.resize(size_t(p.written));
  return p;
}

TEST(LbxOptions, EachOptionAnswersAsNegotiated) {
  Parsed p = Parse(4, {0, 8, 0, 0, 40, 0, 0, 32,    // proxy cache 40 entries of 128 bytes
                       1, 8, 0, 0, 3, 0, 0, 0,      // server cache off
                       9, 3, 0,                     // unknown: skipped
                       5, 3, 0});                   // squishing off
  ASSERT_EQ(p.written, 4 + 4 + 3);
  EXPECT_EQ(p.options.accepted, 3);
  EXPECT_EQ(p.options.proxyDeltaEntries, 40);
  EXPECT_EQ(p.options.proxyDeltaMaxLength, 128);
  EXPECT_EQ(p.options.serverDeltaEntries, 0);
  EXPECT_EQ(p.options.squishMessages, 0);
  EXPECT_EQ(p.items, (std::vector<uint8_t>{0, 4, 40, 32, 1, 4, 0, 0, 3, 3, 0}));
}

TEST(LbxOptions, TheFirstUsableLzwWidthIsChosen) {
  Parsed p = Parse(1, {2, 17, 2, 3, 'x', 'y', 'z', 2, 0, 3, 'l', 'z', 'w', 4, 2, 16, 14});
  ASSERT_EQ(p.written, 4);
  EXPECT_EQ(p.items, (std::vector<uint8_t>{0, 4, 1, 1}));  // second compressor, second width
  EXPECT_EQ(p.options.compressorWidth, 14);
  Parsed none = Parse(1, {2, 10, 1, 3, 'l', 'z', 'w', 3, 1, 16});
  EXPECT_EQ(none.written, 0);
  EXPECT_EQ(none.options.compressorInit, nullptr);
}

TEST(LbxOptions, MalformedListsAreRefusedWhole) {
  const std::vector<std::pair<int, std::vector<uint8_t>>> lists = {
      {1, {0, 8, 0, 0, 16, 0, 0, 4}},        // a 16-byte cache
      {1, {0, 5, 0, 0, 16}},                 // delta data short
      {1, {5, 2}},                           // squish without its byte
      {1, {5, 9, 1}},                        // longer than the list
      {1, {5}},                              // no length byte
      {2, {5, 3, 1}},                        // the second option is missing
      {1, {0, 0, 0}},                        // a 3-byte length cut off
      {1, {2, 9, 1, 3, 'l', 'z', 'w', 5, 1}},  // parameter block past the option
      {1, {2, 9, 1, 3, 'l', 'z', 'w', 2, 2}},  // width count and block disagree
  };
  for (const auto &[count, list] : lists) EXPECT_EQ(Parse(count, list).written, -1);
}

TEST(LbxOptions, ItemsThatWouldPassTheReplyAreRefused) {
  std::vector<uint8_t> list;
  for (int k = 0; k < 10; k++) list.insert(list.end(), {5, 3, 1});
  EXPECT_EQ(Parse(10, list, 32).written, 30);
  EXPECT_EQ(Parse(10, list, 29).written, -1);
}

}  // namespace
