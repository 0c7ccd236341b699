// The pixmap, image, rectangle-fill and ClearArea requests on an 8-bit
// frame-buffer screen: the order of their checks and the errors and error
// values they give, and what they draw or send.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client.h"
#include "drawing_requests.h"
#include "fb/cfb/cfb_test_screen.h"
#include "gc.h"
#include "request_capture.h"
#include "resource.h"
#include "window.h"

namespace {

// Builds raw request bodies, runs the pixmap, image, fill and clear handlers on them, and compares
// the error code, the error value and the pixels or reply bytes. The IDs lie in the range of
// client 1, whose resource table the fixture fills with an 8-bit pixmap, a matching GC and two
// zeroed windows. Handlers find their targets through that table, so a test names objects by ID as
// a real client would. Drawing goes into the pixmap and is read back from its memory, while
// replies collect in the capturing client.
constexpr uint32_t Base = 1u << ClientIdShift;
constexpr uint32_t PixmapId = Base | 1, GCId = Base | 2, NewId = Base | 3, InputOnlyId = Base | 4, WindowId = Base | 5;
constexpr uint32_t BitmapGCId = Base | 6;

// ClearArea on the screen is replaced by a counter, so a test can tell whether a request got past
// its checks to the drawing stage without needing a real window.
int clearAreaCalls;
void CountClearArea(WindowRecord *, int, int, int, int, bool) { ++clearAreaCalls; }

// A request body built from 8-, 16- and 32-bit fields.
struct Body {
  std::vector<uint8_t> bytes;
  Body &u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Low byte first, the client byte order these tests use; u32 builds on this and sends its low
  // half first.
  Body &u16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
  }
  Body &u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Body &pad(size_t n) {
    bytes.resize(bytes.size() + n);
    return *this;
  }
};

// Fixture with a prepared 8-bit screen, a server client at index 0 and the requesting client at
// index 1. Both need resource tables before anything can be added under an ID.
class Requests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.prepared);
    server.index = 0;
    client.record.index = 1;
    client.record.idBase = Base;
    ASSERT_TRUE(InitClientResourceTable(&server));
    ASSERT_TRUE(InitClientResourceTable(&client.record));
    // Depth 8 is the only depth the screen lists, so creating a pixmap of depth 16 or 7 must fail,
    // while depth 1 is accepted without being listed.
    s.screen.depthCount = 1;
    s.screen.depths = depths;
    s.screen.ClearArea = CountClearArea;
    pixmap = s.screen.CreatePixmap(&s.screen, 16, 8, 8);
    pixmap->drawable.id = PixmapId;
    ASSERT_TRUE(AddResource(PixmapId, ResourceTypePixmap, pixmap));
    gc = NewScratchGC(&s.screen, 8);
    ASSERT_TRUE(AddResource(GCId, ResourceTypeGC, gc));
    std::memset(static_cast<void *>(&inputOnly), 0, sizeof inputOnly);
    inputOnly.drawable.type = DrawableInputOnlyWindow;
    inputOnly.drawable.screen = &s.screen;
    ASSERT_TRUE(AddResource(InputOnlyId, ResourceTypeWindow, &inputOnly));
    // Zeroing leaves the window unrealized, which is what makes GetImage refuse it later.
    std::memset(static_cast<void *>(&window), 0, sizeof window);
    window.drawable.type = DrawableWindow;
    window.drawable.depth = 8;
    window.drawable.screen = &s.screen;
    ASSERT_TRUE(AddResource(WindowId, ResourceTypeWindow, &window));
    clearAreaCalls = 0;
  }
  void TearDown() override {
    // The windows are members of the fixture, not server allocations, so they are taken out of the
    // table by themselves before the rest of the client's resources are released.
    for (uint32_t id : {InputOnlyId, WindowId}) ReleaseResourceOfType(id, ResourceTypeWindow, true);
    ReleaseClientResources(&client.record);
    ReleaseClientResources(&server);
  }
  int Run(int (*handler)(ClientRecord *), uint8_t opcode, uint8_t data, const Body &body, int units = -1) {
    client.SetRequest(opcode, data, body.bytes, units);
    // Cleared for each request, so a value left by an earlier error cannot satisfy the next check.
    client.record.errorValue = 0;
    return handler(&client.record);
  }
  // The depth travels in the request header's data byte, not in the body.
  int CreatePixmap(uint32_t id, uint32_t drawable, uint16_t w, uint16_t h, uint8_t depth) {
    return Run(HandleCreatePixmap, OpCreatePixmap, depth, Body().u32(id).u32(drawable).u16(w).u16(h));
  }
  uint32_t ErrorValue() const { return client.record.errorValue; }
  // PutImage with an image of `dataBytes` bytes.
  int PutImage(uint8_t format, uint16_t w, uint16_t h, uint8_t leftPad, uint8_t depth, size_t dataBytes,
               int units = -1) {
    Body b;
    // These fields take 20 bytes, which with the 4-byte header makes the 6 units of a PutImage
    // without data. The image itself is all zeros, as the callers only look at the error code.
    b.u32(PixmapId).u32(GCId).u16(w).u16(h).u16(0).u16(0).u8(leftPad).u8(depth).pad(2).pad(dataBytes);
    return Run(HandlePutImage, OpPutImage, format, b, units);
  }
  int GetImage(uint8_t format, uint32_t drawable, int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t planes) {
    return Run(HandleGetImage, OpGetImage, format,
               Body().u32(drawable).u16(uint16_t(x)).u16(uint16_t(y)).u16(w).u16(h).u32(planes));
  }

  cfb_test::Screen<8> s;
  DepthRecord depths[1] = {{8, 0, nullptr}};
  ClientRecord server{};
  CapturingClient client;
  PixmapRecord *pixmap = nullptr;
  GCRecord *gc = nullptr;
  WindowRecord inputOnly, window;
};

TEST_F(Requests, CreatePixmapChecksInOrder) {
  struct Case {
    uint32_t id, drawable;
    uint16_t w, h;
    uint8_t depth;
    int error;
    uint32_t value;
  };
  // The rows go through ID, drawable, size, depth and allocation in turn. Base - 1 lies just below
  // this client's range. The InputOnly window passes the drawable check and fails only on depth 7,
  // since it merely selects the screen.
  const Case cases[] = {
      {Base - 1, PixmapId, 4, 4, 8, ErrorBadIDChoice, Base - 1},
      {NewId, Base | 99, 4, 4, 8, ErrorBadDrawable, Base | 99},
      {NewId, PixmapId, 0, 4, 8, ErrorBadValue, 0},
      {NewId, PixmapId, 4, 0, 8, ErrorBadValue, 0},
      {NewId, PixmapId, 4, 4, 16, ErrorBadValue, 16},
      {NewId, InputOnlyId, 4, 4, 7, ErrorBadValue, 7},
      // 65535 x 65535 at 32 bits per pixel would wrap a 32-bit byte count.
      {NewId, PixmapId, 65535, 65535, 8, ErrorBadAlloc, NewId},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CreatePixmap(c.id, c.drawable, c.w, c.h, c.depth), c.error) << c.w << "x" << c.h;
    EXPECT_EQ(ErrorValue(), c.value);
    EXPECT_EQ(FindResourceByType(NewId, ResourceTypePixmap), nullptr);
  }
  // A valid body with one extra word: the length must match exactly, not just be large enough.
  EXPECT_EQ(Run(HandleCreatePixmap, OpCreatePixmap, 8, Body().u32(NewId).u32(PixmapId).u16(4).u16(4).u32(0)),
            ErrorBadLength);
}

TEST_F(Requests, CreateAndFreePixmap) {
  ASSERT_EQ(CreatePixmap(NewId, InputOnlyId, 5, 3, 1), ErrorSuccess);  // depth 1 on any screen
  auto *made = static_cast<PixmapRecord *>(FindResourceByType(NewId, ResourceTypePixmap));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->drawable.id, NewId);
  EXPECT_EQ(made->drawable.depth, 1);
  EXPECT_EQ(made->drawable.width, 5);
  EXPECT_EQ(Run(HandleFreePixmap, OpFreePixmap, 0, Body().u32(NewId)), ErrorSuccess);
  EXPECT_EQ(FindResourceByType(NewId, ResourceTypePixmap), nullptr);
  EXPECT_EQ(Run(HandleFreePixmap, OpFreePixmap, 0, Body().u32(NewId)), ErrorBadPixmap);
  EXPECT_EQ(ErrorValue(), NewId);
  // NewId is already gone, so BadLength instead of BadPixmap shows that the length is checked
  // before the ID is looked up.
  EXPECT_EQ(Run(HandleFreePixmap, OpFreePixmap, 0, Body().u32(NewId).u32(0)), ErrorBadLength);
}

TEST_F(Requests, PutImageChecksFormatDepthPadAndLength) {
  struct Case {
    uint8_t format;
    uint16_t w, h;
    uint8_t leftPad, depth;
    size_t bytes;
    int units;
    int error;
  };
  // Rows are padded to 4 bytes, so 5 pixels of depth 8 take 8 bytes and 3 rows take 24. In the XY
  // formats the left pad counts as part of the row. The last two rows set the claimed length
  // directly: 6 units is the fixed part with no image data, and 5 is too short even for that.
  const Case cases[] = {
      {2, 5, 3, 0, 8, 24, -1, ErrorSuccess},     // rows of 8 bytes
      {2, 5, 3, 0, 8, 20, -1, ErrorBadLength},   // one row short
      {2, 5, 3, 0, 8, 28, -1, ErrorBadLength},   // too long
      {2, 5, 3, 1, 8, 24, -1, ErrorBadMatch},    // ZPixmap takes no left pad
      {2, 5, 3, 0, 1, 12, -1, ErrorBadMatch},    // depth of another drawable
      {0, 5, 3, 0, 8, 12, -1, ErrorBadMatch},    // XYBitmap needs depth 1
      {0, 30, 2, 7, 1, 16, -1, ErrorSuccess},    // 37 bits a row: 8 bytes
      {0, 5, 3, 32, 1, 12, -1, ErrorBadMatch},   // pad not below the scanline pad
      {1, 5, 2, 3, 8, 64, -1, ErrorSuccess},     // eight planes of two 4-byte rows
      {1, 5, 2, 3, 8, 60, -1, ErrorBadLength},
      {3, 5, 3, 0, 8, 24, -1, ErrorBadValue},
      {2, 65535, 65535, 0, 8, 0, 6, ErrorBadLength},  // the length cannot wrap to a small one
      {2, 5, 3, 0, 8, 0, 5, ErrorBadLength},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PutImage(c.format, c.w, c.h, c.leftPad, c.depth, c.bytes, c.units), c.error)
        << int(c.format) << " " << c.w << "x" << c.h << " pad " << int(c.leftPad) << " bytes " << c.bytes;
  }
  // Repeats the bad format on its own, because the loop does not look at the error value.
  EXPECT_EQ(PutImage(3, 5, 3, 0, 8, 24), ErrorBadValue);
  EXPECT_EQ(ErrorValue(), 3u);
}

TEST_F(Requests, PutImageDrawsAndGetImageStreamsItBack) {
  Body b;
  b.u32(PixmapId).u32(GCId).u16(6).u16(2).u16(1).u16(1).u8(0).u8(8).pad(2);
  // Two rows of 8 bytes, each with 6 pixels and 2 bytes of padding. The second row therefore
  // starts at 0x18, and its last pixel, at (6, 2), is 0x18 + 5 = 0x1D.
  for (int i = 0; i < 16; ++i) b.u8(uint8_t(0x10 + i));
  ASSERT_EQ(Run(HandlePutImage, OpPutImage, 2, b), ErrorSuccess);
  EXPECT_EQ(cfb_test::Get<8>(pixmap, 1, 1), 0x10u);
  EXPECT_EQ(cfb_test::Get<8>(pixmap, 6, 2), 0x1Du);
  ASSERT_EQ(GetImage(2, PixmapId, 1, 1, 6, 2, 0xFF), ErrorSuccess);
  ASSERT_EQ(client.output.size(), 32u + 16u);
  EXPECT_EQ(client.output[0], 1);
  EXPECT_EQ(client.output[1], 8);
  EXPECT_EQ(client.OutputCard32(4), 4u);
  EXPECT_EQ(client.OutputCard32(8), 0u);  // a pixmap has no visual
  for (int x = 0; x < 6; ++x) EXPECT_EQ(client.output[32 + x], 0x10 + x);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(client.output[32 + 8 + x], 0x18 + x);
  // XYPixmap: one plane per selected bit.
  ASSERT_EQ(GetImage(1, PixmapId, 1, 1, 6, 2, 0x11), ErrorSuccess);
  EXPECT_EQ(client.OutputCard32(4), 4u);
  EXPECT_EQ(client.output.size(), 32u + 16u);
}

TEST_F(Requests, GetImageChecks) {
  EXPECT_EQ(GetImage(0, PixmapId, 0, 0, 1, 1, ~0u), ErrorBadValue);
  EXPECT_EQ(ErrorValue(), 0u);
  EXPECT_EQ(GetImage(3, PixmapId, 0, 0, 1, 1, ~0u), ErrorBadValue);
  EXPECT_EQ(ErrorValue(), 3u);
  EXPECT_EQ(GetImage(2, Base | 77, 0, 0, 1, 1, ~0u), ErrorBadDrawable);
  EXPECT_EQ(ErrorValue(), Base | 77);
  EXPECT_EQ(GetImage(2, InputOnlyId, 0, 0, 1, 1, ~0u), ErrorBadMatch);
  // The area must lie wholly inside the 16-wide pixmap: 12 + 5 = 17 runs one pixel over the right
  // edge, and the next case starts one pixel before the left edge.
  EXPECT_EQ(GetImage(2, PixmapId, 12, 0, 5, 1, ~0u), ErrorBadMatch);
  EXPECT_EQ(GetImage(2, PixmapId, -1, 0, 2, 1, ~0u), ErrorBadMatch);
  EXPECT_EQ(GetImage(2, WindowId, 0, 0, 1, 1, ~0u), ErrorBadMatch);  // not realized
  // No failed request may have sent any part of a reply, so the checks have to be finished before
  // the header is written.
  EXPECT_TRUE(client.output.empty());
  EXPECT_EQ(Run(HandleGetImage, OpGetImage, 2, Body().u32(PixmapId).u32(0).u32(0)), ErrorBadLength);
}

TEST_F(Requests, GetImageChunksAreWholeWords) {
  // 100-byte lines: 81 lines per chunk (8100 bytes).
  PixmapRecord *wide = s.screen.CreatePixmap(&s.screen, 100, 200, 8);
  ASSERT_TRUE(AddResource(NewId, ResourceTypePixmap, wide));
  std::vector<int> writes;
  // Static, so the lambda can reach it without a capture and still be stored as a plain function
  // pointer.
  static std::vector<int> *sizes;
  sizes = &writes;
  client.record.WriteOutput = [](ClientRecord *, int count, void *) { sizes->push_back(count); };
  ASSERT_EQ(GetImage(2, NewId, 0, 0, 100, 200, ~0u), ErrorSuccess);
  // The 32-byte reply header comes first, then 81 + 81 + 38 = 200 lines, the last chunk being 38 *
  // 100 = 3800 bytes.
  EXPECT_EQ(writes, (std::vector<int>{32, 8100, 8100, 3800}));
}

TEST_F(Requests, PolyFillRectangleChecksAndFills) {
  EXPECT_EQ(Run(HandlePolyFillRectangle, OpPolyFillRectangle, 0, Body().u32(PixmapId)), ErrorBadLength);
  EXPECT_EQ(Run(HandlePolyFillRectangle, OpPolyFillRectangle, 0, Body().u32(Base | 50).u32(GCId)),
            ErrorBadDrawable);
  EXPECT_EQ(ErrorValue(), Base | 50);
  EXPECT_EQ(Run(HandlePolyFillRectangle, OpPolyFillRectangle, 0, Body().u32(PixmapId).u32(Base | 51)), ErrorBadGC);
  EXPECT_EQ(ErrorValue(), Base | 51);
  // A depth 16 GC against the depth 8 pixmap: both IDs are valid, but the pair does not match.
  GCRecord *other = NewScratchGC(&s.screen, 16);
  ASSERT_TRUE(AddResource(BitmapGCId, ResourceTypeGC, other));
  EXPECT_EQ(Run(HandlePolyFillRectangle, OpPolyFillRectangle, 0, Body().u32(PixmapId).u32(BitmapGCId)),
            ErrorBadMatch);
  // A rectangle takes 8 bytes, so 4 bytes after the GC are half a rectangle and the whole request
  // is refused.
  EXPECT_EQ(Run(HandlePolyFillRectangle, OpPolyFillRectangle, 0, Body().u32(PixmapId).u32(GCId).u32(0)),
            ErrorBadLength);
  uint32_t fg[] = {0x5A};
  ChangeGCValues(gc, GCForeground, fg);
  ASSERT_EQ(Run(HandlePolyFillRectangle, OpPolyFillRectangle, 0,
                Body().u32(PixmapId).u32(GCId).u16(2).u16(3).u16(4).u16(1)),
            ErrorSuccess);
  // The rectangle starts at x 2 and is 4 wide, so it covers x 2 to 5. The pixels at 1 and 6 must
  // stay 0, which catches a fill that is off by one at either end.
  EXPECT_EQ(cfb_test::Get<8>(pixmap, 1, 3), 0u);
  for (int x = 2; x < 6; ++x) EXPECT_EQ(cfb_test::Get<8>(pixmap, x, 3), 0x5Au);
  EXPECT_EQ(cfb_test::Get<8>(pixmap, 6, 3), 0u);
}

TEST_F(Requests, ClearAreaChecks) {
  EXPECT_EQ(Run(HandleClearArea, OpClearArea, 0, Body().u32(Base | 60).u32(0).u32(0)), ErrorBadWindow);
  EXPECT_EQ(Run(HandleClearArea, OpClearArea, 0, Body().u32(InputOnlyId).u32(0).u32(0)), ErrorBadMatch);
  EXPECT_EQ(ErrorValue(), InputOnlyId);
  EXPECT_EQ(Run(HandleClearArea, OpClearArea, 2, Body().u32(WindowId).u32(0).u32(0)), ErrorBadValue);
  EXPECT_EQ(ErrorValue(), 2u);
  EXPECT_EQ(Run(HandleClearArea, OpClearArea, 1, Body().u32(WindowId).u32(0)), ErrorBadLength);
  // None of the refused requests reached the screen procedure; the valid one that follows calls it
  // exactly once, even with a width and height of 0.
  EXPECT_EQ(clearAreaCalls, 0);
  EXPECT_EQ(Run(HandleClearArea, OpClearArea, 1, Body().u32(WindowId).u32(0).u32(0)), ErrorSuccess);
  EXPECT_EQ(clearAreaCalls, 1);
}

}  // namespace
