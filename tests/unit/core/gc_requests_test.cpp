// The GC requests: the order of their checks, their error codes and error
// values, and what they leave in the resource database.
#include <gtest/gtest.h>

#include <vector>

#include "client.h"
#include "gc.h"
#include "gc_test_screen.h"
#include "resource.h"

namespace gc_test {
namespace {

// Base puts client index 1 above ClientIdShift, so it has to agree with client.index and
// client.idBase in SetUp. IDs below Base, such as Base - 1, fall in the range of index 0, the
// server.
constexpr uint32_t Base = 1u << ClientIdShift;
constexpr uint32_t DrawableId = Base | 1, DeepId = Base | 2, BitmapId = Base | 3, InputOnlyId = Base | 4;
constexpr uint32_t GCId = Base | 10, OtherGCId = Base | 11, DeepGCId = Base | 12;

// The fixture calls the handlers directly, without a connection: Run builds the request in words,
// hands it to a handler through client, and the tests then read the returned code,
// client.errorValue and the GC found under an ID.
class GCRequests : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    server.index = 0;
    client.index = 1;
    client.idBase = Base;
    ASSERT_TRUE(InitClientResourceTable(&server));
    ASSERT_TRUE(InitClientResourceTable(&client));
    deep = CreatePixmap(&screen, 4, 4, 24);
    bitmap = CreatePixmap(&screen, 4, 4, 1);
    inputOnly.type = DrawableInputOnlyWindow;
    inputOnly.screen = &screen;
    AddResource(DrawableId, ResourceTypePixmap, target);
    AddResource(DeepId, ResourceTypePixmap, deep);
    AddResource(BitmapId, ResourceTypePixmap, bitmap);
    AddResource(InputOnlyId, ResourceTypeWindow, &inputOnly);
  }
  // GCs go first, while the pixmaps they may refer to still exist. The drawables' entries must
  // then go without their objects being freed: inputOnly is a member of the fixture, deep and
  // bitmap are freed just below, and target is freed by ScreenFixture::TearDown.
  void TearDown() override {
    for (uint32_t id : {GCId, OtherGCId, DeepGCId}) {
      if (FindResourceByType(id, ResourceTypeGC)) ReleaseResource(id, ResourceTypeNone);
    }
    for (uint32_t id : {DrawableId, DeepId, BitmapId}) ReleaseResourceOfType(id, ResourceTypePixmap, true);
    ReleaseResourceOfType(InputOnlyId, ResourceTypeWindow, true);
    ReleaseClientResources(&client);
    ReleaseClientResources(&server);
    FreePixmap(deep);
    FreePixmap(bitmap);
    ScreenFixture::TearDown();
  }

  // Runs a request given as 32-bit words after the header word.
  int Run(int (*handler)(ClientRecord *), uint8_t opcode, uint8_t data, std::vector<uint32_t> body) {
    // Word 0 is the header: opcode in byte 0, data in byte 1 and the length in bytes 2 and 3,
    // counted in 32-bit words with the header included. A CreateGC without values has a body of
    // three words and so a length of 4. The buffer is a member because client.requestBuffer still
    // points into it after Run returns; the next Run overwrites it.
    words.assign(1, 0);
    words.insert(words.end(), body.begin(), body.end());
    auto *bytes = reinterpret_cast<uint8_t *>(words.data());
    bytes[0] = opcode;
    bytes[1] = data;
    uint16_t length = static_cast<uint16_t>(words.size());
    std::memcpy(bytes + 2, &length, 2);
    client.requestBuffer = bytes;
    client.requestLength = length;
    // Cleared for each request so that a value left by an earlier refusal cannot satisfy a later
    // check.
    client.errorValue = 0;
    return handler(&client);
  }
  // Within the fixture this hides the drawing layer's CreateGC from gc_test_screen.h. The mask is
  // sent as given, whatever the number of values, so a test can make the two disagree.
  int CreateGC(uint32_t id, uint32_t drawable, uint32_t mask = 0, std::vector<uint32_t> values = {}) {
    std::vector<uint32_t> body = {id, drawable, mask};
    body.insert(body.end(), values.begin(), values.end());
    return Run(HandleCreateGC, OpCreateGC, 0, body);
  }
  // Two 16-bit fields in one word, lo in the first two bytes on a little-endian host. The cast of
  // lo drops its sign extension, which would otherwise overwrite hi: Pack(-1, 0) is 0x0000FFFF.
  // Pack(1, -2) is 0xFFFE0001.
  static uint32_t Pack(int lo, int hi) { return (static_cast<uint32_t>(hi) << 16) | static_cast<uint16_t>(lo); }
  GCRecord *GC(uint32_t id) { return static_cast<GCRecord *>(FindResourceByType(id, ResourceTypeGC)); }

  ClientRecord server{}, client{};
  PixmapRecord *deep = nullptr, *bitmap = nullptr;
  DrawableHeader inputOnly{};
  std::vector<uint32_t> words;
};

TEST_F(GCRequests, CreateGCChecksInOrder) {
  // The mask word is left out, so the length is 3 where the fixed part of the request needs 4.
  EXPECT_EQ(Run(HandleCreateGC, OpCreateGC, 0, {GCId, DrawableId}), ErrorBadLength);
  EXPECT_EQ(CreateGC(Base - 1, DrawableId), ErrorBadIDChoice);
  EXPECT_EQ(client.errorValue, Base - 1);
  // The GC ID is now acceptable and the drawable is unknown, so the error value moves from the one
  // ID to the other.
  EXPECT_EQ(CreateGC(GCId, Base | 99), ErrorBadDrawable);
  EXPECT_EQ(client.errorValue, Base | 99);
  EXPECT_EQ(CreateGC(GCId, InputOnlyId), ErrorBadMatch);
  // Two mask bits call for two values and only one follows.
  EXPECT_EQ(CreateGC(GCId, DrawableId, GCForeground | GCBackground, {1}), ErrorBadLength);
  EXPECT_EQ(CreateGC(GCId, DrawableId, GCFunction, {16}), ErrorBadValue);
  EXPECT_EQ(client.errorValue, 16u) << "the refused value, not the GC ID";
  // The GC refused for its function value must not stay behind under its ID, or the successful
  // create that follows would find the ID taken.
  EXPECT_EQ(GC(GCId), nullptr);
  // Values follow the mask bits from the lowest up: 9 goes to the foreground and 2 to the line
  // width.
  ASSERT_EQ(CreateGC(GCId, DrawableId, GCForeground | GCLineWidth, {9, 2}), ErrorSuccess);
  ASSERT_NE(GC(GCId), nullptr);
  EXPECT_EQ(GC(GCId)->foreground, 9u);
  EXPECT_EQ(GC(GCId)->lineWidth, 2);
  EXPECT_EQ(CreateGC(GCId, DrawableId), ErrorBadIDChoice) << "the ID is taken";
}

TEST_F(GCRequests, ChangeGCLooksUpPixmapsAndFontsByID) {
  ASSERT_EQ(CreateGC(GCId, DrawableId), ErrorSuccess);
  EXPECT_EQ(Run(HandleChangeGC, OpChangeGC, 0, {Base | 77, GCFunction, 3}), ErrorBadGC);
  EXPECT_EQ(client.errorValue, Base | 77);
  EXPECT_EQ(Run(HandleChangeGC, OpChangeGC, 0, {GCId, GCFunction | GCPlaneMask, 3}), ErrorBadLength);
  // The pixmap exists, but its depth is 24 and the GC was made for a drawable of depth 8.
  EXPECT_EQ(Run(HandleChangeGC, OpChangeGC, 0, {GCId, GCTile, DeepId}), ErrorBadMatch);
  EXPECT_EQ(Run(HandleChangeGC, OpChangeGC, 0, {GCId, GCStipple, Base | 55}), ErrorBadPixmap);
  EXPECT_EQ(client.errorValue, Base | 55);
  EXPECT_EQ(Run(HandleChangeGC, OpChangeGC, 0, {GCId, GCFont, Base | 56}), ErrorBadFont);
  EXPECT_EQ(client.errorValue, Base | 56);
  // The bitmap serves as stipple and as clip mask in one request. The clip mask is turned into a
  // region and its reference let go, so the count of 2 below is the fixture's reference plus the
  // stipple's.
  ASSERT_EQ(Run(HandleChangeGC, OpChangeGC, 0, {GCId, GCStipple | GCClipMask, BitmapId, BitmapId}), ErrorSuccess);
  EXPECT_EQ(GC(GCId)->stipple, bitmap);
  EXPECT_EQ(GC(GCId)->clipKind, ClipRegion);
  EXPECT_EQ(bitmap->refCount, 2u);
  // A clip mask of 0 means no clip, not a pixmap to look up, and takes away the region set above.
  ASSERT_EQ(Run(HandleChangeGC, OpChangeGC, 0, {GCId, GCClipMask, 0}), ErrorSuccess);
  EXPECT_EQ(GC(GCId)->clipKind, ClipNone);
}

// GCId and OtherGCId have depth 8 and DeepGCId has depth 24, all on one screen, so the mismatch
// tested here is one of depth.
TEST_F(GCRequests, CopyGCNeedsTheSameScreenAndDepth) {
  ASSERT_EQ(CreateGC(GCId, DrawableId, GCLineWidth, {4}), ErrorSuccess);
  ASSERT_EQ(CreateGC(OtherGCId, DrawableId), ErrorSuccess);
  ASSERT_EQ(CreateGC(DeepGCId, DeepId), ErrorSuccess);
  EXPECT_EQ(Run(HandleCopyGC, OpCopyGC, 0, {GCId, OtherGCId}), ErrorBadLength);
  EXPECT_EQ(Run(HandleCopyGC, OpCopyGC, 0, {GCId, Base | 70, GCLineWidth}), ErrorBadGC);
  EXPECT_EQ(client.errorValue, Base | 70);
  EXPECT_EQ(Run(HandleCopyGC, OpCopyGC, 0, {GCId, DeepGCId, GCLineWidth}), ErrorBadMatch);
  ASSERT_EQ(Run(HandleCopyGC, OpCopyGC, 0, {GCId, OtherGCId, GCLineWidth}), ErrorSuccess);
  EXPECT_EQ(GC(OtherGCId)->lineWidth, 4);
  // Both GCs are good and the mask holds a single bit that names no component; the mask comes back
  // as the error value.
  EXPECT_EQ(Run(HandleCopyGC, OpCopyGC, 0, {GCId, OtherGCId, 0x800000}), ErrorBadValue);
  EXPECT_EQ(client.errorValue, 0x800000u);
}

TEST_F(GCRequests, SetDashesChecksLengthThenCountThenGC) {
  ASSERT_EQ(CreateGC(GCId, DrawableId), ErrorSuccess);
  // Five dash bytes are padded to two words, and only one word is sent.
  EXPECT_EQ(Run(HandleSetDashes, OpSetDashes, 0, {GCId, Pack(0, 5), 0x01010101}), ErrorBadLength);
  // The count is 0 and the GC is unknown as well. Getting BadValue shows that the count is looked
  // at before the GC; the next request mends the count and gets BadGC.
  EXPECT_EQ(Run(HandleSetDashes, OpSetDashes, 0, {Base | 80, Pack(0, 0)}), ErrorBadValue);
  EXPECT_EQ(client.errorValue, 0u);
  EXPECT_EQ(Run(HandleSetDashes, OpSetDashes, 0, {Base | 80, Pack(0, 1), 1}), ErrorBadGC);
  // On a little-endian host the dash bytes of 0x0100 are 0 and 1, and a dash of 0 is refused.
  EXPECT_EQ(Run(HandleSetDashes, OpSetDashes, 0, {GCId, Pack(0, 2), 0x0100}), ErrorBadValue);
  EXPECT_EQ(client.errorValue, 0u);
  // The bytes are 1, 2, 3 and a padding byte. An odd list is stored twice over, so three dashes
  // give a dashCount of 6.
  ASSERT_EQ(Run(HandleSetDashes, OpSetDashes, 0, {GCId, Pack(7, 3), 0x030201}), ErrorSuccess);
  EXPECT_EQ(GC(GCId)->dashCount, 6);
  EXPECT_EQ(GC(GCId)->dashOffset, 7);
}

TEST_F(GCRequests, SetClipRectanglesChecksOrderingThenGCThenLength) {
  ASSERT_EQ(CreateGC(GCId, DrawableId), ErrorSuccess);
  // The ordering travels in the header's data byte. 4 is no ordering, and it is reported although
  // the GC ID is unknown too.
  EXPECT_EQ(Run(HandleSetClipRectangles, OpSetClipRectangles, 4, {Base | 90, 0}), ErrorBadValue);
  EXPECT_EQ(client.errorValue, 4u);
  EXPECT_EQ(Run(HandleSetClipRectangles, OpSetClipRectangles, 0, {Base | 90, 0}), ErrorBadGC);
  // A rectangle takes two words, position and size; here the size is missing.
  EXPECT_EQ(Run(HandleSetClipRectangles, OpSetClipRectangles, 0, {GCId, 0, Pack(0, 0)}), ErrorBadLength);
  // The rectangles are 2x2 at (0, 0) and 2x3 at (4, 0). They start on the same row but differ in
  // height, so they do not form a band.
  EXPECT_EQ(Run(HandleSetClipRectangles, OpSetClipRectangles, OrderingYXBanded,
                {GCId, Pack(1, 2), Pack(0, 0), Pack(2, 2), Pack(4, 0), Pack(2, 3)}),
            ErrorBadMatch);
  ASSERT_EQ(Run(HandleSetClipRectangles, OpSetClipRectangles, OrderingUnsorted,
                {GCId, Pack(1, -2), Pack(0, 0), Pack(2, 2)}),
            ErrorSuccess);
  GCRecord *gc = GC(GCId);
  EXPECT_EQ(gc->clipKind, ClipRegion);
  EXPECT_EQ(gc->clipOrigin.x, 1);
  EXPECT_EQ(gc->clipOrigin.y, -2);
}

TEST_F(GCRequests, FreeGCReleasesTheResource) {
  ASSERT_EQ(CreateGC(GCId, DrawableId), ErrorSuccess);
  // The request has a fixed length, so an extra word is refused even though the GC exists, and the
  // GC survives it.
  EXPECT_EQ(Run(HandleFreeGC, OpFreeGC, 0, {GCId, 0}), ErrorBadLength);
  EXPECT_EQ(Run(HandleFreeGC, OpFreeGC, 0, {Base | 91}), ErrorBadGC);
  EXPECT_EQ(client.errorValue, Base | 91);
  // Comparing with the count before the request pins the layer's Free call to this one release.
  int freed = calls.free;
  ASSERT_EQ(Run(HandleFreeGC, OpFreeGC, 0, {GCId}), ErrorSuccess);
  EXPECT_EQ(GC(GCId), nullptr);
  EXPECT_EQ(calls.free, freed + 1);
}

}  // namespace
}  // namespace gc_test
