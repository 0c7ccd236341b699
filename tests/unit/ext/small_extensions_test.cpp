// The extension list and the two small extensions without windows of their
// own, XC-MISC and MIT-SUNDRY-NONSTANDARD, in both byte orders.
#include <string>
#include <vector>

#include "ext/extension_test_screen.h"
#include "options.h"
#include "resource.h"

namespace extension_test {
namespace {

class SmallExtensions : public ExtensionTestScreen {
 protected:
  // Marks IDs as used; only the IDs count.
  void Use(TestClient &c, std::vector<uint32_t> ns) {
    ResourceType type = AllocResourceType([](void *, ResourceId) { return 0; });
    for (uint32_t n : ns) ASSERT_TRUE(AddResource(c.Id(n), type, &c));
  }
};

TEST_F(SmallExtensions, TheListRegistersInItsFixedOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < ExtensionCount; i++) {
    names.push_back(Extensions[i]->name);
    EXPECT_EQ(Extensions[i]->majorOpcode, 128 + i);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SHAPE", "Multi-Buffering", "XTEST", "MIT-SUNDRY-NONSTANDARD",
                                              "MIT-SCREEN-SAVER", "XIE", "SYNC", "XC-MISC", "LBX",
                                              "Tessary-VidModeExtension"}));
  EXPECT_EQ(Named("SHAPE")->firstEvent, 64);
  EXPECT_EQ(Named("SHAPE")->endEvent, 65);
  EXPECT_EQ(Named("XC-MISC")->firstEvent, 0);
  EXPECT_EQ(Named("Multi-Buffering")->firstEvent, 65);
  EXPECT_EQ(Named("MIT-SCREEN-SAVER")->firstEvent, 67);

  // -tst leaves XTEST out; the others move up.
  ShutDownExtensions();
  XTestDisabled = true;
  RegisterExtensions(0, nullptr);
  XTestDisabled = false;
  EXPECT_EQ(Named("XTEST"), nullptr);
  EXPECT_EQ(Named("MIT-SUNDRY-NONSTANDARD")->majorOpcode, 130);
}

TEST_F(SmallExtensions, RequestsOfTheWrongLengthOrMinor) {
  struct Case {
    const char *extension;
    uint8_t minor;
    int units;
    int error;
  } cases[] = {
      {"XC-MISC", 0, 1, ErrorBadLength},   {"XC-MISC", 1, 2, ErrorBadLength},
      {"XC-MISC", 2, 1, ErrorBadLength},   {"XC-MISC", 3, 1, ErrorBadRequest},
      {"MIT-SUNDRY-NONSTANDARD", 0, 1, ErrorBadLength}, {"MIT-SUNDRY-NONSTANDARD", 1, 2, ErrorBadLength},
      {"MIT-SUNDRY-NONSTANDARD", 2, 1, ErrorBadRequest},
  };
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    for (const Case &k : cases) {
      EXPECT_EQ(Run(c, k.extension, k.minor, Body(c).Pad(8), k.units), k.error)
          << k.extension << " " << int(k.minor) << (swapped ? " swapped" : "");
      EXPECT_TRUE(c.output.empty());
    }
  }
}

TEST_F(SmallExtensions, XcMiscVersionAndRange) {
  TestClient &c = client(0);
  uint32_t used = c.Id(1);
  Use(c, {1});
  for (bool swapped : {false, true}) {
    c.record.swapped = swapped;
    ASSERT_EQ(Run(c, "XC-MISC", 0, Body(c).Card16(7).Card16(9)), 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card16(2), uint16_t(c.record.sequence));
    EXPECT_EQ(r.Card16(8), 1);
    EXPECT_EQ(r.Card16(10), 1);

    ASSERT_EQ(Run(c, "XC-MISC", 1, Body(c)), 0);
    uint32_t start = r.Card32(8), count = r.Card32(12);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(start & ~ResourceIdMask, c.record.idBase);
    EXPECT_EQ((start + count - 1) & ~ResourceIdMask, c.record.idBase);
    EXPECT_TRUE(used < start || used >= start + count);
  }
}

// A client whose whole range is in use gets start 0 and count 1 at once;
// as IDs are freed, the range is the longest gap, the lowest of equal ones.
// A crowded client's range: every ID in use, then one gap at a time (each
// row's gap is taken back before the next), then two gaps at once, of
// which either may come back, whole.
TEST_F(SmallExtensions, XcMiscRangeOfACrowdedClientIsItsGap) {
  TestClient &c = client(0);
  ResourceType type = AllocResourceType([](void *, ResourceId) { return 0; });
  for (uint32_t n = 0; n <= ResourceIdMask; n++) ASSERT_TRUE(AddResource(c.Id(n), type, &c));
  const uint32_t top = ResourceIdMask;
  auto range = [&](const char *what) {
    EXPECT_EQ(Run(c, "XC-MISC", 1, Body(c)), 0) << what;
    WireReader r = Output(c);
    return std::pair<uint32_t, uint32_t>{r.Card32(8), r.Card32(12)};
  };
  struct Case {
    const char *what;
    uint32_t first, last;  // the gap, or none when first > last
  } cases[] = {
      {"every ID in use", 1, 0},
      {"the last ID", top, top},
      {"the first ID", 0, 0},
      {"two IDs low down", 500, 501},
      {"three IDs near the start", 6, 8},
      {"a gap that reaches the end of the range", top - 3, top},
  };
  for (const Case &k : cases) {
    for (uint32_t n = k.first; n <= k.last && k.first <= k.last; n++) ReleaseResource(c.Id(n), ResourceTypeNone);
    auto [start, count] = range(k.what);
    EXPECT_EQ(start, k.first <= k.last ? c.Id(k.first) : 0u) << k.what;
    EXPECT_EQ(count, k.first <= k.last ? k.last - k.first + 1 : 1u) << k.what;
    for (uint32_t n = k.first; n <= k.last && k.first <= k.last; n++) ASSERT_TRUE(AddResource(c.Id(n), type, &c));
  }
  for (uint32_t n : {7u, 8u, top - 1}) ReleaseResource(c.Id(n), ResourceTypeNone);
  auto [start, count] = range("two gaps");
  EXPECT_TRUE((start == c.Id(7) && count == 2) || (start == c.Id(top - 1) && count == 1)) << start << " " << count;
}

TEST_F(SmallExtensions, XcMiscListSkipsUsedIdsAndCapsTheCount) {
  TestClient &c = client(0);
  Use(c, {1, 2, 4});
  for (bool swapped : {false, true}) {
    c.record.swapped = swapped;
    ASSERT_EQ(Run(c, "XC-MISC", 2, Body(c).Card32(4)), 0);
    WireReader r = Output(c);
    ASSERT_EQ(c.output.size(), 32u + 16);
    EXPECT_EQ(r.Card32(4), 4u);
    EXPECT_EQ(r.Card32(8), 4u);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 4; i++) ids.push_back(r.Card32(32 + 4 * i));
    EXPECT_EQ(ids, (std::vector<uint32_t>{c.Id(0), c.Id(3), c.Id(5), c.Id(6)}));

    EXPECT_EQ(Run(c, "XC-MISC", 2, Body(c).Card32(0)), ErrorBadAlloc);
  }
  // A count beyond the client's range asks for no more than the range holds
  // (and never turns negative): every free ID of the range comes back.
  c.record.swapped = 0;
  ASSERT_EQ(Run(c, "XC-MISC", 2, Body(c).Card32(0xFFFFFFFF)), 0);
  WireReader r = Output(c);
  uint32_t free = ResourceIdMask + 1 - 3;
  EXPECT_EQ(r.Card32(8), free);
  EXPECT_EQ(r.Card32(4), free);
  EXPECT_EQ(c.output.size(), 32u + 4u * free);
  EXPECT_EQ(r.Card32(32 + 4 * (free - 1)), c.Id(ResourceIdMask));
}

TEST_F(SmallExtensions, BugModeIsSetReadAndRefused) {
  bool saved = BugCompatibility;
  BugCompatibility = false;
  for (bool swapped : {false, true}) {
    TestClient &c = client(1);
    c.record.swapped = swapped;
    ASSERT_EQ(Run(c, "MIT-SUNDRY-NONSTANDARD", 0, Body(c).Card8(1).Pad(3)), 0);
    EXPECT_TRUE(c.output.empty());
    ASSERT_EQ(Run(c, "MIT-SUNDRY-NONSTANDARD", 1, Body(c)), 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card8(1), 1);
    EXPECT_EQ(r.Card16(2), uint16_t(c.record.sequence));
    EXPECT_EQ(r.Card32(4), 0u);
    EXPECT_EQ(Run(c, "MIT-SUNDRY-NONSTANDARD", 0, Body(c).Card8(2).Pad(3)), ErrorBadValue);
    EXPECT_EQ(c.record.errorValue, 2u);
    EXPECT_TRUE(BugCompatibility);
    ASSERT_EQ(Run(c, "MIT-SUNDRY-NONSTANDARD", 0, Body(c).Card8(0).Pad(3)), 0);
    EXPECT_FALSE(BugCompatibility);
  }
  BugCompatibility = saved;
}

}  // namespace
}  // namespace extension_test
