// The delta caches: the ring of recent messages, the search for the entry
// with the fewest differing bytes, and the rebuilding of a message from
// pairs, which keeps the index and the offsets within the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ext/lbx/lbx_internal.h"

namespace {

struct Cache {
  LbxDeltaCache cache{};
  Cache(int entries, int length) { EXPECT_EQ(lbxInitDeltaCache(&cache, entries, length), 0); }
  ~Cache() { lbxFreeDeltaCache(&cache); }
  void add(const std::string &m) { lbxAddDelta(&cache, reinterpret_cast<const uint8_t *>(m.data()), int(m.size())); }
  int find(const std::string &m, int most, int *differences) {
    return lbxFindDelta(&cache, reinterpret_cast<const uint8_t *>(m.data()), int(m.size()), most, differences);
  }
};

TEST(LbxDeltaCache, ATwoEntryRingKeepsTheNewestTwo) {
  Cache c(2, 64);
  c.add("AAAAAAAA");
  c.add("BBBBBBBB");
  c.add("CCCCCCCC");
  int differences = 0;
  EXPECT_EQ(c.find("CCCCCCCC", 3, &differences), 0);  // C took A's slot
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(c.find("BBBBBBBB", 3, &differences), 1);
  EXPECT_EQ(c.find("AAAAAAAA", 3, &differences), -1);
  EXPECT_EQ(c.cache.nextSlot, 1);
}

TEST(LbxDeltaCache, TheFewestDifferencesWinAndTheNewestAmongEqualOnes) {
  Cache c(4, 64);
  c.add("abcdefgh");
  c.add("abcdefgX");
  c.add("abcdefgY");
  int differences = 0;
  EXPECT_EQ(c.find("abcdefgZ", 3, &differences), 2);  // the newest of three with one difference
  EXPECT_EQ(differences, 1);
  EXPECT_EQ(c.find("XXXXefgh", 3, &differences), -1);  // four differences, three allowed
  EXPECT_EQ(c.find("abcdefg", 3, &differences), -1);   // no entry of that length
}

TEST(LbxDeltaCache, DifferencesPastByte255DoNotQualify) {
  Cache c(2, 400);
  std::string a(300, 'a');
  c.add(a);
  std::string b = a;
  b[299] = 'b';
  int differences = 0;
  EXPECT_EQ(c.find(b, 8, &differences), -1);
  b = a;
  b[255] = 'b';
  EXPECT_EQ(c.find(b, 8, &differences), 0);
}

TEST(LbxDeltaCache, PairsRebuildTheMessageIntoTheNextSlot) {
  Cache c(3, 64);
  c.add("12345678");
  uint8_t pairs[4];
  std::string target = "12345X7Y";
  lbxEncodeDelta(&c.cache, reinterpret_cast<const uint8_t *>(target.data()), 2, 0, pairs);
  const uint8_t *message = nullptr;
  EXPECT_EQ(lbxDecodeDelta(&c.cache, pairs, 2, 0, &message), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(message), 8), target);
  EXPECT_EQ(c.cache.nextSlot, 2);
}

TEST(LbxDeltaCache, NamingTheNextSlotRebuildsInPlace) {
  Cache c(1, 64);
  c.add("abcdefgh");
  uint8_t pair[2] = {0, 1};
  const uint8_t *message = nullptr;
  EXPECT_EQ(lbxDecodeDelta(&c.cache, pair, 1, 0, &message), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(message), 8), "bbcdefgh");
}

TEST(LbxDeltaCache, BadIndicesAndOffsetsAreRefused) {
  Cache c(2, 64);
  c.add("abcdefgh");
  const uint8_t *message = nullptr;
  uint8_t past[2] = {8, 1};
  EXPECT_EQ(lbxDecodeDelta(&c.cache, past, 1, 0, &message), -1);    // offset past the entry
  EXPECT_EQ(lbxDecodeDelta(&c.cache, past, 0, 2, &message), -1);    // index past the cache
  EXPECT_EQ(lbxDecodeDelta(&c.cache, past, 0, -1, &message), -1);
  LbxDeltaCache off{};
  EXPECT_EQ(lbxDecodeDelta(&off, past, 0, 0, &message), -1);        // a cache that is off
  EXPECT_EQ(c.cache.nextSlot, 1);                                   // nothing moved
}

}  // namespace
