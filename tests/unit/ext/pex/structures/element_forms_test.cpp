// Output-command element forms: what parse builds for the cases whose
// fields a client cannot see, copies that own their blocks, rebuilding in
// place only when the new form fits, and allocation failures that leave
// nothing behind.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "allocator.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/protocol/pex_wire.h"
#include "x_protocol.h"

namespace {

// A command in the server's form; Done() fills in its length.
struct Command {
  std::vector<uint8_t> bytes;
  // The zero written after the type holds the place of the length, which Done() stores at byte 2
  // once the size is known.
  explicit Command(uint16_t type) { U16(type).U16(0); }
  Command &U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Values are appended with no alignment of their own, so a test has to write the padding slots
  // inside a command itself; Done() pads just the end.
  Command &U16(uint16_t v) {
    bytes.resize(bytes.size() + 2);
    PEXStore16(bytes.data() + bytes.size() - 2, v);
    return *this;
  }
  Command &U32(uint32_t v) {
    bytes.resize(bytes.size() + 4);
    PEXStore32(bytes.data() + bytes.size() - 4, v);
    return *this;
  }
  Command &F(float v) { return U32(std::bit_cast<uint32_t>(v)); }
  Command &Floats(std::initializer_list<float> vs) {
    for (float v : vs) F(v);
    return *this;
  }
  // The length counts 4-byte words and includes the header. A light state with lists of 3 and 1
  // takes 4 + 4 + 6 + 2 + 2 = 18 bytes, is padded to 20 and gets length 5.
  std::vector<uint8_t> Done() {
    bytes.resize(PEXPadded(bytes.size()), 0);
    PEXStore16(bytes.data() + 2, uint16_t(bytes.size() / 4));
    return bytes;
  }
};

// Parses a command the way the store does: the form, then the header.
ddElement *Parse(const std::vector<uint8_t> &command, int *result = nullptr) {
  ddElement *element = nullptr;
  int r = miOCProcsFor(PEXLoad16(command.data()))->parse(command.data(), &element);
  if (result) *result = r;
  // Parse leaves type and size to its caller. Inquire() and Destroy() find their procedures
  // through elementType, and Inquire() sizes its buffer from elementSize. After a failure there is
  // no element to fill in.
  if (r == 0) element->elementType = PEXLoad16(command.data()), element->elementSize = PEXLoad16(command.data() + 2);
  return element;
}

// The buffer starts as zeros, so padding that inquire doesn't write still compares equal to the
// zeros a Command puts there.
std::vector<uint8_t> Inquire(const ddElement *element) {
  std::vector<uint8_t> out(uint64_t(element->elementSize) * 4, 0);
  miOCProcsFor(element->elementType)->inquire(element, out.data());
  return out;
}

void Destroy(ddElement *element) { miOCProcsFor(element->elementType)->destroy(element); }

// The allocator, counting the blocks alive and failing from the nth call.
struct CountingHeap {
  static inline long live = 0, calls = 0, failFrom = -1;
  static void *Allocate(size_t n) {
    // With failFrom 2 the first two calls succeed and the third and later ones fail; -1 turns
    // failing off. The call is counted either way, which lets a test measure how many allocations
    // an operation makes.
    if (++calls > failFrom && failFrom >= 0) return nullptr;
    live++;
    return std::malloc(n);
  }
  static void *Resize(void *p, size_t n) {
    // A refused resize returns before realloc, so the old block stays valid, still belongs to the
    // caller and still counts as alive.
    if (++calls > failFrom && failFrom >= 0) return nullptr;
    // Resizing a null pointer creates a block, while resizing an existing one leaves the number
    // alive as it was.
    if (!p) live++;
    return std::realloc(p, n);
  }
  static void Release(void *p) {
    if (p) live--;
    std::free(p);
  }
};

// Puts the counting allocator in the server's place for the length of a test. TearDown expects no
// block alive, so a test has to destroy each element it parsed or copied, and a leak in the code
// under test shows there too.
class PexElementForms : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = ServerRuntimeHeap;
    ServerRuntimeHeap = {CountingHeap::Allocate, CountingHeap::Resize, CountingHeap::Release};
    CountingHeap::live = CountingHeap::calls = 0, CountingHeap::failFrom = -1;
  }
  void TearDown() override {
    ServerRuntimeHeap = saved;
    EXPECT_EQ(CountingHeap::live, 0);
  }
  // Restarting the count makes n relative to the next allocation: FailFrom(0) refuses that one,
  // FailFrom(3) lets three through.
  static void FailFrom(long n) { CountingHeap::calls = 0, CountingHeap::failFrom = n; }
  RuntimeHeap saved;
};

// A surface of order 2 both ways with 2 by 2 points, so 2 + 2 = 4 knots in each direction and four
// points of three floats. The command comes to 524 bytes, 131 words, without end padding.
std::vector<uint8_t> NurbSurface() {
  Command c(miOCNurbSurface);
  c.U16(1).U16(2).U16(2).U16(0).U32(4).U32(4).U16(2).U16(2).U32(2);
  c.Floats({0, 0, 1, 1, 0, 0, 1, 1});
  for (int i = 0; i < 4; i++) c.Floats({float(i), 0, 1});
  // Two loops of three curves: rational ones (u, v, w) of 2 points.
  for (int loop = 0; loop < 2; loop++) {
    c.U32(3);
    for (int k = 0; k < 3; k++) {
      // One curve is 68 bytes: 8 of small fields, three floats, two counts, then the four knots
      // and the two points they announce. The counts must match the floats that follow, since
      // parse reads on from them to the next curve.
      c.U8(1).U8(0).U16(2).U16(0).U16(1).Floats({0.5f, 0, 1}).U32(4).U32(2);
      c.Floats({0, 0, 1, 1}).Floats({0.25f * k, 0.5f, 1, 0.75f, float(loop), 1});
    }
  }
  return c.Done();
}

TEST_F(PexElementForms, WhatParseBuilds) {
  // A command that is just a header still has to give one list, holding no points, and not a form
  // without lists.
  ddElement *marker = Parse(Command(miOCMarker).Done());
  auto *set = miFormOf<miVertexListSet>(marker);
  EXPECT_EQ(set->numLists, 1u);
  EXPECT_EQ(set->lists[0].numPoints, 0u);
  Destroy(marker);

  // RGB16 colour and a normal: 12 + 8 + 12 bytes a vertex.
  Command polylineSet(miOCPolylineSet);
  polylineSet.U16(6).U16(3).U32(1).U32(2);
  for (int i = 0; i < 2; i++) polylineSet.Floats({1, 2, 3}).U16(1).U16(2).U16(3).U16(0).Floats({0, 0, 1});
  ddElement *polylines = Parse(polylineSet.Done());
  auto *polylineForm = miFormOf<miPolylineSetForm>(polylines);
  EXPECT_EQ(polylineForm->points.vertexType, DD_RGB16_POINT | DD_VERT_NORMAL);
  // The number is checked beside the named flags, so a change to the constants' values fails here
  // even if both sides of the line above move together.
  EXPECT_EQ(polylineForm->points.vertexType, 108);
  EXPECT_EQ(polylineForm->points.lists[0].bytesAllocated, 64u);
  Destroy(polylines);

  ddElement *fill =
      Parse(Command(miOCExtFillArea).U16(1).U8(0).U8(0).U16(3).U16(0).U16(0).U16(0).U32(1).Floats({1, 2, 3}).Done());
  // Without facet data the form still has a facet list to point at, one of type none with no
  // entries.
  auto *fillForm = miFormOf<miFillAreaForm>(fill);
  EXPECT_EQ(fillForm->facets->facetType, DD_FACET_NONE);
  EXPECT_EQ(fillForm->facets->numFacets, 0u);
  EXPECT_EQ(fillForm->facets->facets, nullptr);
  // Byte 8 is where the 16-bit 3 begins, after the 4-byte header, a 16-bit field and two single
  // bytes.
  EXPECT_EQ(Inquire(fill)[8], 3) << "the stored colour type goes back";
  Destroy(fill);

  // The 2D point and vector are widened when parsed: (1, 2) becomes (1, 2, 0, 1) and (0, 1)
  // becomes (0, 1, 0).
  ddElement *clip = Parse(Command(miOCModelClipVolume2D).U16(1).U16(1).Floats({1, 2, 0, 1}).Done());
  const ddHalfSpace &h = PEXTypedListItems<ddHalfSpace>(miFormOf<miModelClipVolumeForm>(clip)->halfSpaces)[0];
  EXPECT_EQ(std::vector<float>(h.origPoint, h.origPoint + 4), (std::vector<float>{1, 2, 0, 1}));
  EXPECT_EQ(std::vector<float>(h.origVector, h.origVector + 3), (std::vector<float>{0, 1, 0}));
  Destroy(clip);

  ddElement *gdp = Parse(
      Command(miOCGdp2D).U32(7).U32(2).U32(5).Floats({1, 2, 3, 4}).U8('a').U8('b').U8('c').U8('d').U8('e').Done());
  auto *gdpForm = miFormOf<miGdpForm>(gdp);
  // Two points of two floats make the 16 bytes, so the 2D points are kept without a third
  // coordinate. The five data bytes follow them directly in the command.
  EXPECT_EQ(std::memcmp(gdpForm->points.lists[0].points, std::vector<float>{1, 2, 3, 4}.data(), 16), 0);
  EXPECT_EQ(std::memcmp(gdpForm->data, "abcde", 5), 0);
  Destroy(gdp);

  Command sofas(miOCSetOfFillAreaSets);
  sofas.U16(1).U16(0).U16(0).U16(0).U16(0).U8(0).U8(0).U16(2).U16(1).U16(0).U16(1);
  sofas.Floats({0, 0, 0}).U16(0).U16(1).U16(1).U16(0);  // a set of no contours, then one of [0]
  ddElement *sets = Parse(sofas.Done());
  auto *setsForm = miFormOf<miSOFASForm>(sets);
  EXPECT_EQ(setsForm->sets[0].contours, nullptr);
  // The contour has a single 16-bit index, hence 2 bytes.
  EXPECT_EQ(setsForm->sets[1].contours[0].indexBytes, 2u);
  Destroy(sets);
}

TEST_F(PexElementForms, LightStateListsAndTheirRebuildInPlace) {
  auto lights = [](std::vector<uint16_t> enable, std::vector<uint16_t> disable) {
    Command c(miOCLightState);
    c.U16(uint16_t(enable.size())).U16(uint16_t(disable.size()));
    for (uint16_t e : enable) c.U16(e);
    // An odd number of enabled lights is followed by an empty slot so that the disabled ones start
    // on a word boundary. Reading 7 as the first disabled light below shows that parse steps over
    // it.
    if (enable.size() & 1) c.U16(0);
    for (uint16_t d : disable) c.U16(d);
    return c.Done();
  };
  std::vector<uint8_t> first = lights({1, 2, 5}, {7});
  ddElement *element = Parse(first);
  auto *form = miFormOf<miLightStateForm>(element);
  EXPECT_EQ(PEXTypedListItems<uint16_t>(form->disable)[0], 7);
  EXPECT_EQ(Inquire(element), first) << "the padding slot comes back";
  // The counts go from 3 and 1 to 1 and 3, yet both commands are 5 words long. Inquire() depends
  // on that, because replace is called here without updating elementSize.
  std::vector<uint8_t> second = lights({4}, {6, 8, 9});
  ddElement *same = element;
  EXPECT_EQ(miOCProcsFor(miOCLightState)->replace(second.data(), &same), 0);
  EXPECT_EQ(same, element);
  EXPECT_EQ(Inquire(element), second);
  Destroy(element);
}

TEST_F(PexElementForms, AFormThatWouldNotFitIsNotRebuilt) {
  // One list of 5 points and four lists of one point are as long.
  auto polylines = [](uint32_t lists) {
    Command c(miOCPolylineSet);
    c.U16(0).U16(0).U32(lists);
    uint32_t points = lists == 1 ? 5 : 1;
    for (uint32_t i = 0; i < lists; i++) {
      c.U32(points);
      for (uint32_t p = 0; p < points; p++) c.Floats({float(i), float(p), 3});
    }
    return c.Done();
  };
  // Both take 76 bytes: a 12-byte start, then either 4 + 5 * 12 or 4 * (4 + 12). Equal length is
  // therefore not enough for a rebuild in place, since the second needs four list entries where
  // the first has one.
  std::vector<uint8_t> one = polylines(1), two = polylines(4);
  ASSERT_EQ(one.size(), two.size());
  ddElement *element = Parse(one);
  EXPECT_EQ(miOCProcsFor(miOCPolylineSet)->replace(two.data(), &element), ErrorBadAlloc);
  EXPECT_EQ(Inquire(element), one);
  Command bad(miOCPolylineSet);
  // The two points match their count, and the command differs in kind from the accepted ones just
  // by the 9 in its first field. A refusal has to come before anything in the element is
  // overwritten.
  std::vector<uint8_t> malformed = bad.U16(9).U16(0).U32(1).U32(2).Floats({0, 0, 0, 0, 0, 0}).Done();
  EXPECT_EQ(miOCProcsFor(miOCPolylineSet)->replace(malformed.data(), &element), miMalformed);
  EXPECT_EQ(Inquire(element), one);
  Destroy(element);
}

TEST_F(PexElementForms, ANurbSurfaceCopyOwnsItsTrimCurves) {
  std::vector<uint8_t> command = NurbSurface();
  ddElement *source = Parse(command);
  EXPECT_EQ(Inquire(source), command);
  EXPECT_EQ(Inquire(source), command) << "inquiring changes nothing";
  ddElement *copy = nullptr;
  ASSERT_EQ(miOCProcsFor(miOCNurbSurface)->copy(source, &copy), 0);
  // Copy, like parse, leaves the header to its caller, and the calls below look up their
  // procedures through it.
  copy->elementType = source->elementType, copy->elementSize = source->elementSize;
  auto *a = miFormOf<miNurbSurfaceForm>(source), *b = miFormOf<miNurbSurfaceForm>(copy);
  for (int l = 0; l < 2; l++)
    for (int k = 0; k < 3; k++) {
      EXPECT_NE(a->trimLoops[l].curves[k].knots, b->trimLoops[l].curves[k].knots);
      EXPECT_NE(a->trimLoops[l].curves[k].points, b->trimLoops[l].curves[k].points);
    }
  // With the source gone first, a curve block shared between the two would be read after its
  // release, and released twice.
  Destroy(source);
  EXPECT_EQ(Inquire(copy), command);
  Destroy(copy);
}

TEST_F(PexElementForms, AllocationFailuresLeaveNothingBehind) {
  std::vector<uint8_t> command = NurbSurface();
  CountingHeap::calls = 0;
  ddElement *element = Parse(command);
  long parseCalls = CountingHeap::calls;
  EXPECT_EQ(parseCalls, 1 + 2 * (1 + 3 * 2)) << "the block, a curve block per loop, knots and points per curve";
  // Each allocation of the parse, then of a copy, fails in turn.
  for (long n = 0; n < parseCalls; n++) {
    // Allocation n + 1 is refused, so the 15 rounds stop the parse at each of its allocations,
    // including halfway through a loop's curves.
    FailFrom(n);
    int result = -1;
    ddElement *failed = Parse(command, &result);
    CountingHeap::failFrom = -1;
    EXPECT_EQ(result, ErrorBadAlloc) << n;
    EXPECT_EQ(failed, nullptr) << n;
  }
  // The parsed element is still alive and makes up this baseline. Blocks lost by the failed parses
  // would be part of it as well, and would show in TearDown instead.
  long live = CountingHeap::live;
  // The bound is inclusive because a copy makes at least one allocation more than the parse: with
  // 15 calls let through it must still fail.
  for (long n = 0; n <= parseCalls; n++) {
    FailFrom(n);
    ddElement *copy = nullptr;
    EXPECT_EQ(miOCProcsFor(miOCNurbSurface)->copy(element, &copy), ErrorBadAlloc) << n;
    CountingHeap::failFrom = -1;
    EXPECT_EQ(CountingHeap::live, live) << n;
  }
  Destroy(element);
}

TEST_F(PexElementForms, TheRowsOfTheProcedureTable) {
  EXPECT_EQ(miOCProcsFor(0), nullptr);
  EXPECT_EQ(miOCProcsFor(105), nullptr);
  EXPECT_EQ(miOCProcsFor(0x7FFF), nullptr);
  // Row 0 is reached through 0x8001, while type 0 itself finds nothing; the loop below therefore
  // starts at row 1.
  EXPECT_EQ(miOCProcsFor(0x8001), &miOCProcTables[0]);
  for (int type = 1; type < miOCTypeCount; type++) {
    const miOCProcs &row = miOCProcTables[type];
    EXPECT_TRUE(row.parse && row.destroy && row.copy && row.inquire && row.replace) << type;
    // These two types own blocks beyond the element's own, so they need their own destroy and the
    // nested replace. The comparisons hold in both directions: a flat type with a special destroy
    // fails too.
    bool nested = type == miOCSetOfFillAreaSets || type == miOCNurbSurface;
    EXPECT_EQ(row.destroy != miFreeOCGeneric, nested) << type;
    EXPECT_EQ(row.replace == miReplaceOCNested, nested) << type;
    EXPECT_EQ(row.parse == miParseOCGeneric, row.inquire == miInquireOCGeneric) << type;
  }
}

}  // namespace
