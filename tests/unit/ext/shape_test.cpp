// The SHAPE extension on the window test screen: its requests in both byte
// orders, the combine operations against a pixel model of regions, window
// clips against a pixel model of shaped windows, ShapeNotify, and the
// lifetimes of the selection records.
#include <random>
#include <vector>

#include "allocator.h"
#include "ext/extension_test_screen.h"
#include "ext/shape.h"
#include "gc.h"
#include "mi/region_model.h"
#include "privates.h"

namespace extension_test {
namespace {

using region_model::Pixels;
using window_test::RegionHas;

// Checks the SHAPE extension by sending real requests and comparing the result with simple pixel
// models kept apart from the region code. The helpers of the fixture build request bodies in the
// client's byte order and decode GetRectangles replies, while RectsOf and PixelsOf turn regions
// and rectangle lists into a form that can be compared. ExpectedShape predicts what a combine
// operation leaves, and ShapedOwnerAt predicts which window shows at a pixel, so that window clips
// can be verified after each change. The tests on selections follow the ShapeNotify records
// through the resource table, where they are reachable both from the window and from the selecting
// client.
enum ShapeMinor : uint8_t {
  MinorQueryVersion,
  MinorRectangles,
  MinorMask,
  MinorCombine,
  MinorOffset,
  MinorQueryExtents,
  MinorSelectInput,
  MinorInputSelected,
  MinorGetRectangles,
};

struct Rect {
  int x, y, w, h;
};

// Gives each test two sibling windows: a 30x30 one with a border of 2, whose default bounding and
// clip shapes therefore differ, and a 20x20 one without a border, where they coincide. They do not
// overlap, so reshaping one leaves the other's clip alone.
class ShapeTest : public ExtensionTestScreen {
 protected:
  void SetUp() override {
    ExtensionTestScreen::SetUp();
    window = MakeMapped(client(0), client(0).Id(1), root()->drawable.id, 4, 4, 30, 30, 2);
    other = MakeMapped(client(0), client(0).Id(2), root()->drawable.id, 40, 4, 20, 20, 0);
  }

  int SetRectangles(TestClient &c, uint32_t id, uint8_t op, uint8_t kind, const std::vector<Rect> &rects,
                    int dx = 0, int dy = 0, uint8_t ordering = OrderingUnsorted) {
    Wire body = Body(c);
    // Offsets and positions are signed on the wire, and the casts keep their two's complement
    // bits: -2 travels as 0xFFFE. The default ordering, unsorted, makes no promise about the
    // rectangles, so callers may list them in any order.
    body.Card8(op).Card8(kind).Card8(ordering).Pad(1).Card32(id).Card16(uint16_t(dx)).Card16(uint16_t(dy));
    for (const Rect &r : rects) body.Card16(uint16_t(r.x)).Card16(uint16_t(r.y)).Card16(r.w).Card16(r.h);
    return Run(c, "SHAPE", MinorRectangles, body);
  }
  int CombineFrom(TestClient &c, uint32_t destination, uint8_t op, uint8_t kind, uint32_t source,
                  uint8_t sourceKind, int dx = 0, int dy = 0) {
    // The kinds of destination and source are separate bytes, so a clip shape can be combined with
    // another window's bounding shape. The offset applies to the source before it is combined.
    Wire body = Body(c);
    body.Card8(op).Card8(kind).Card8(sourceKind).Pad(1).Card32(destination);
    body.Card16(uint16_t(dx)).Card16(uint16_t(dy)).Card32(source);
    return Run(c, "SHAPE", MinorCombine, body);
  }
  int OffsetBy(TestClient &c, uint32_t id, uint8_t kind, int dx, int dy) {
    Wire body = Body(c);
    body.Card8(kind).Pad(3).Card32(id).Card16(uint16_t(dx)).Card16(uint16_t(dy));
    return Run(c, "SHAPE", MinorOffset, body);
  }
  int Select(TestClient &c, uint32_t id, uint8_t enable) {
    Wire body = Body(c);
    body.Card32(id).Card8(enable).Pad(3);
    return Run(c, "SHAPE", MinorSelectInput, body);
  }
  // The rectangles GetRectangles reports, with its ordering.
  std::vector<Rect> Rectangles(TestClient &c, uint32_t id, uint8_t kind, uint8_t *ordering = nullptr) {
    Wire body = Body(c);
    body.Card32(id).Card8(kind).Pad(3);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    EXPECT_EQ(Run(c, "SHAPE", MinorGetRectangles, body), 0);
    WireReader r = Output(c);
    uint32_t count = r.Card32(8);
    // The length field counts 4-byte words beyond the first 32 bytes, and a rectangle takes 8
    // bytes: 3 rectangles give a length of 6.
    EXPECT_EQ(r.Card32(4), count * 2);
    if (ordering) *ordering = r.Card8(1);
    std::vector<Rect> rects;
    for (uint32_t i = 0; i < count; i++) {
      // Rectangle 0 starts at byte 32 and rectangle 1 at 40. Positions are read as signed and
      // sizes as unsigned, as they are on the wire.
      size_t at = 32 + i * 8;
      rects.push_back({r.Int16(at), r.Int16(at + 2), r.Card16(at + 4), r.Card16(at + 6)});
    }
    return rects;
  }

  WindowRecord *window = nullptr;
  WindowRecord *other = nullptr;
};

// Converts half-open boxes to position and size: (-2, -2, 102, 52) becomes x -2, y -2, width 104,
// height 54. An empty region yields an empty list before its boxes are touched. The region stays
// the caller's to free.
std::vector<Rect> RectsOf(const BoxRegion *region) {
  std::vector<Rect> rects;
  if (miRegionIsEmpty(region)) return rects;
  const RegionBox *b = miRegionBoxArray(region);
  for (int i = 0; i < miRegionBoxCount(region); i++) rects.push_back({b[i].x1, b[i].y1, b[i].x2 - b[i].x1, b[i].y2 - b[i].y1});
  return rects;
}

// The offset moves the rectangles before they are drawn, so that a source shape can be compared as
// the request's own offset would place it.
Pixels PixelsOf(const std::vector<Rect> &rects, int dx = 0, int dy = 0) {
  Pixels p;
  for (const Rect &r : rects) p.AddBox(r.x + dx, r.y + dy, r.x + r.w + dx, r.y + r.h + dy);
  return p;
}

// ---------------------------------------------------------------------------
// Request checks
// ---------------------------------------------------------------------------

TEST_F(ShapeTest, RequestsCheckLengthObjectsAndValuesInOrder) {
  PixmapRecord deep{};
  // Only a depth of 1 is acceptable for a mask, so this depth-8 pixmap exists to be found and then
  // refused with BadMatch.
  deep.drawable = {DrawablePixmap, 0, 8, 8, client(0).Id(50), 0, 0, 8, 8, &screen, 0};
  ASSERT_TRUE(AddResource(client(0).Id(50), ResourceTypePixmap, &deep));
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    uint32_t w = window->drawable.id, bad = c.Id(77);
    using Case = FailingRequest;
    auto body = [&] { return Body(c); };
    // The list is rebuilt for each byte order because the bodies are encoded as they are written.
    // Lengths in the names count 4-byte words with the request header: "Mask of length 4" is 4 +
    // 12 bytes. The banded case claims the strictest ordering but sends y 10 before y 0. Operation
    // 5 is sent with no rectangles, so it must be refused even when there is nothing to combine.
    std::vector<Case> cases = {
        {"QueryVersion with a word too many", MinorQueryVersion, body().Pad(4), -1, ErrorBadLength, 0},
        {"Rectangles without its fixed part", MinorRectangles, body().Pad(8), -1, ErrorBadLength, 0},
        {"Rectangles on no window", MinorRectangles, body().Pad(4).Card32(bad).Pad(4), -1, ErrorBadWindow, bad},
        {"Rectangles of kind 2", MinorRectangles, body().Card8(0).Card8(2).Card8(0).Pad(1).Card32(w).Pad(4), -1,
         ErrorBadValue, 2},
        {"Rectangles ordered 4", MinorRectangles, body().Card8(0).Card8(0).Card8(4).Pad(1).Card32(w).Pad(4), -1,
         ErrorBadValue, 4},
        {"Rectangles with 12 bytes of rectangles", MinorRectangles,
         body().Pad(4).Card32(w).Pad(4).Card16(0).Card16(0).Card16(1).Card16(1).Pad(4), -1, ErrorBadLength, 0},
        {"Rectangles out of YXBanded order", MinorRectangles,
         body().Card8(0).Card8(0).Card8(3).Pad(1).Card32(w).Pad(4).Card16(0).Card16(10).Card16(5).Card16(5)
             .Card16(0).Card16(0).Card16(5).Card16(5),
         -1, ErrorBadMatch, 0},
        {"Rectangles with operation 5", MinorRectangles, body().Card8(5).Card8(0).Card8(0).Pad(1).Card32(w).Pad(4), -1,
         ErrorBadValue, 5},
        {"Mask of length 4", MinorMask, body().Pad(12), -1, ErrorBadLength, 0},
        {"Mask of no pixmap", MinorMask, body().Pad(4).Card32(w).Pad(4).Card32(bad), -1, ErrorBadPixmap, bad},
        {"Mask of a depth-8 pixmap", MinorMask, body().Pad(4).Card32(w).Pad(4).Card32(c.Id(50)), -1, ErrorBadMatch, 0},
        {"Combine onto no window", MinorCombine, body().Pad(4).Card32(bad).Pad(4).Card32(w), -1, ErrorBadWindow, bad},
        {"Combine from no window", MinorCombine, body().Pad(4).Card32(w).Pad(4).Card32(bad), -1, ErrorBadWindow, bad},
        {"Combine from kind 3", MinorCombine, body().Card8(0).Card8(0).Card8(3).Pad(1).Card32(w).Pad(4).Card32(w), -1,
         ErrorBadValue, 3},
        {"Offset of length 5", MinorOffset, body().Pad(16), -1, ErrorBadLength, 0},
        {"Offset of kind 2", MinorOffset, body().Card8(2).Pad(3).Card32(w).Pad(4), -1, ErrorBadValue, 2},
        {"QueryExtents of length 3", MinorQueryExtents, body().Card32(w).Pad(4), -1, ErrorBadLength, 0},
        {"QueryExtents of no window", MinorQueryExtents, body().Card32(bad), -1, ErrorBadWindow, bad},
        {"SelectInput enabling 2", MinorSelectInput, body().Card32(w).Card8(2).Pad(3), -1, ErrorBadValue, 2},
        {"InputSelected of no window", MinorInputSelected, body().Card32(bad), -1, ErrorBadWindow, bad},
        {"GetRectangles of kind 7", MinorGetRectangles, body().Card32(w).Card8(7).Pad(3), -1, ErrorBadValue, 7},
        {"minor opcode 9", uint8_t(9), body(), -1, ErrorBadRequest, 0},
    };
    for (const Case &k : cases) {
      EXPECT_EQ(Run(c, "SHAPE", k.minor, k.body, k.units), k.error) << k.what << (swapped ? " (swapped)" : "");
      // A value of 0 in a row means that its error has no offending value to compare, as with
      // BadLength and BadMatch.
      if (k.value) {
        EXPECT_EQ(c.record.errorValue, k.value) << k.what << (swapped ? " (swapped)" : "");
      }
      EXPECT_TRUE(c.output.empty()) << k.what;
    }
    // A refused request must leave the window unshaped, including those that fail late, after the
    // window has been found.
    EXPECT_EQ(WindowBoundingShape(window), nullptr);
    EXPECT_EQ(WindowClipShape(window), nullptr);
  }
  // The record lives on this function's stack, so its ID has to leave the table before the
  // function returns; otherwise the teardown would meet a dangling pointer.
  ReleaseResourceOfType(client(0).Id(50), ResourceTypePixmap, true);
}

TEST_F(ShapeTest, RepliesInBothByteOrders) {
  // A 100x50 window with a border of 2.
  WindowRecord *wide = MakeMapped(client(0), client(0).Id(3), root()->drawable.id, 1, 1, 100, 50, 2);
  for (bool swapped : {false, true}) {
    TestClient &c = client(1);
    c.record.swapped = swapped;
    ASSERT_EQ(Run(c, "SHAPE", MinorQueryVersion, Body(c)), 0);
    WireReader r = Output(c);
    ASSERT_EQ(c.output.size(), 32u);
    EXPECT_EQ(r.Card8(0), 1);
    EXPECT_EQ(r.Card16(2), uint16_t(c.record.sequence));
    EXPECT_EQ(r.Card16(8), 1);
    EXPECT_EQ(r.Card16(10), 0);

    ASSERT_EQ(Run(c, "SHAPE", MinorQueryExtents, Body(c).Card32(wide->drawable.id)), 0);
    // The reader made for the first reply is used again here, so it has to look at the client's
    // live output, which now holds the extents. Both flags are 0 as neither shape is set, and the
    // defaults are reported: 100 + 2 * 2 = 104 wide from -2 for bounding, 100 wide from 0 for
    // clip.
    EXPECT_EQ(r.Card8(8), 0);
    EXPECT_EQ(r.Card8(9), 0);
    EXPECT_EQ(r.Int16(12), -2);
    EXPECT_EQ(r.Int16(14), -2);
    EXPECT_EQ(r.Card16(16), 104);
    EXPECT_EQ(r.Card16(18), 54);
    EXPECT_EQ(r.Int16(20), 0);
    EXPECT_EQ(r.Int16(22), 0);
    EXPECT_EQ(r.Card16(24), 100);
    EXPECT_EQ(r.Card16(26), 50);

    uint8_t ordering = 0;
    auto rects = Rectangles(c, wide->drawable.id, ShapeBounding, &ordering);
    EXPECT_EQ(ordering, OrderingYXBanded);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, -2);
    EXPECT_EQ(rects[0].w, 104);
    ASSERT_EQ(Rectangles(c, wide->drawable.id, ShapeClip).size(), 1u);
  }
  // Subtracting a square from the unshaped bounding shape starts from the
  // default: (-2, -2, 102, 52) without (0, 0, 10, 10).
  ASSERT_EQ(SetRectangles(client(1), wide->drawable.id, ShapeSubtract, ShapeBounding, {{0, 0, 10, 10}}), 0);
  BoxRegion *shape = WindowBoundingShape(wide);
  ASSERT_NE(shape, nullptr);
  // The scan goes one pixel beyond the default shape on each side, so a region that is too large
  // fails as well as one that is too small.
  for (int y = -3; y < 53; y++)
    for (int x = -3; x < 103; x++) {
      // Right and lower edges are exclusive: x 101 belongs to the shape and 102 does not, while
      // (9, 9) is in the hole and (10, 9) is not.
      bool inside = x >= -2 && y >= -2 && x < 102 && y < 52 && !(x >= 0 && y >= 0 && x < 10 && y < 10);
      ASSERT_EQ(RegionHas(shape, x, y), inside) << x << "," << y;
    }
  // The hole lies inside, so the bounds must still be those of the uncut default.
  EXPECT_EQ(miRegionBounds(WindowBoundingShape(wide))->x2, 102);
  EXPECT_EQ(miRegionBounds(WindowBoundingShape(wide))->y2, 52);
}

// ---------------------------------------------------------------------------
// Combine operations against the region model
// ---------------------------------------------------------------------------

// What an operation leaves, from the old shape (null: none), the default
// shape and the source.
Pixels ExpectedShape(uint8_t op, const Pixels *old, const Pixels &fallback, const Pixels &source, bool *shaped) {
  Pixels result;
  *shaped = true;
  switch (op) {
    case ShapeSet: return source;
    case ShapeUnion:
      // A missing shape already stands for the whole window, so a union leaves the window
      // unshaped. The default is returned because that is what GetRectangles reports for it.
      if (!old) {
        *shaped = false;
        return fallback;
      }
      for (size_t i = 0; i < result.bit.size(); i++) result.bit[i] = old->bit[i] | source.bit[i];
      return result;
    case ShapeIntersect:
      // For intersection a missing shape sets no limit, not even the default box, so the source is
      // taken as it is.
      if (!old) return source;
      for (size_t i = 0; i < result.bit.size(); i++) result.bit[i] = old->bit[i] & source.bit[i];
      return result;
    case ShapeSubtract: {
      // Subtraction needs something to cut from, so here the default shape takes the place of a
      // missing one.
      const Pixels &base = old ? *old : fallback;
      // Each element of the model holds one pixel as 0 or 1, which is what lets the logical !
      // serve as its complement: 1 & !1 is 0, 1 & !0 is 1.
      for (size_t i = 0; i < result.bit.size(); i++) result.bit[i] = base.bit[i] & !source.bit[i];
      return result;
    }
    default:  // Invert
      // Inverting means the source without the old shape. With no old shape nothing of the source
      // remains, and the window ends up with an empty shape, which is different from having none.
      if (!old) return result;
      for (size_t i = 0; i < result.bit.size(); i++) result.bit[i] = source.bit[i] & !old->bit[i];
      return result;
  }
}

TEST_F(ShapeTest, CombineOperationsMatchTheRegionModel) {
  // The fixed seed repeats the same trials from run to run, so the trial number in a failure
  // message is enough to find the case again.
  std::mt19937 rng(2801);
  std::uniform_int_distribution<int> offset(-4, 4), coin(0, 1);
  TestClient &c = client(0);
  uint32_t w = window->drawable.id, source = other->drawable.id;
  for (int trial = 0; trial < 400; trial++) {
    // Ten consecutive trials cover both kinds with all five operations; trial 7, for instance, has
    // kind 1 and operation 7 / 2 % 5 = 3, a subtraction. Over 400 trials each pair comes up 40
    // times.
    uint8_t kind = uint8_t(trial % 2), op = uint8_t(trial / 2 % 5);
    bool hasOld = coin(rng), viaCombine = coin(rng);
    // Three shares no factor with the cycle of ten above, so each pair of kind and operation is
    // met in both byte orders.
    c.record.swapped = trial % 3 == 0;
    // Start unshaped (Set with no pixmap removes the shape), or shaped.
    ASSERT_EQ(Run(c, "SHAPE", MinorMask, Body(c).Card8(ShapeSet).Card8(kind).Pad(2).Card32(w).Pad(4).Card32(0)), 0);
    BoxRegion *oldRegion = region_model::RandomRegion(rng, 6);
    std::vector<Rect> oldRects = RectsOf(oldRegion);
    // The random region belongs to the test and is freed as soon as its rectangles are copied;
    // from here on only the copies are used.
    miRegionFree(oldRegion);
    Pixels old = PixelsOf(oldRects);
    if (hasOld) {
      ASSERT_EQ(SetRectangles(c, w, ShapeSet, kind, oldRects), 0);
    }

    BoxRegion *sourceRegion = region_model::RandomRegion(rng, 6);
    std::vector<Rect> sourceRects = RectsOf(sourceRegion);
    miRegionFree(sourceRegion);
    int dx = offset(rng), dy = offset(rng);
    if (viaCombine) {
      // The same source takes one of two routes, as another window's bounding shape or as plain
      // rectangles, and both must match the same prediction. Set replaces whatever shape an
      // earlier trial left on the source window.
      ASSERT_EQ(SetRectangles(c, source, ShapeSet, ShapeBounding, sourceRects), 0);
      ASSERT_EQ(CombineFrom(c, w, op, kind, source, ShapeBounding, dx, dy), 0);
    } else {
      ASSERT_EQ(SetRectangles(c, w, op, kind, sourceRects, dx, dy), 0);
    }
    // These functions hand back a new region, freed below. For this window the bounding default is
    // 34x34 from (-2, -2) and the clip default 30x30 from (0, 0).
    BoxRegion *fallbackRegion = kind == ShapeBounding ? shapeDefaultBounding(window) : shapeDefaultClip(window);
    Pixels fallback = PixelsOf(RectsOf(fallbackRegion));
    miRegionFree(fallbackRegion);
    bool shaped;
    Pixels expected = ExpectedShape(op, hasOld ? &old : nullptr, fallback, PixelsOf(sourceRects, dx, dy), &shaped);

    BoxRegion *shape = shapeOfKind(window, kind);
    // Whether a shape exists is checked apart from its pixels, because an unshaped window and one
    // shaped exactly like its default give the same GetRectangles reply.
    ASSERT_EQ(shape != nullptr, shaped) << "trial " << trial;
    if (shape) {
      ASSERT_EQ(region_model::Violation(shape), "") << "trial " << trial;
    }
    ASSERT_TRUE(PixelsOf(Rectangles(c, w, kind)) == expected) << "trial " << trial << " op " << int(op);
  }
}

// ---------------------------------------------------------------------------
// Window clips
// ---------------------------------------------------------------------------

bool InShape(WindowRecord *w, BoxRegion *shape, int px, int py) {
  // Shapes are stored relative to the window's inside corner, so the screen pixel is moved there
  // first: with drawable.x at 6, pixel 4 becomes -2, the outer edge of a border of 2. A missing
  // shape cuts nothing.
  return !shape || RegionHas(shape, px - w->drawable.x, py - w->drawable.y);
}

// Which window shows at a pixel, and whether in its border: each window is
// its outer box cut by its bounding shape, its inside is its inside box cut
// by both shapes, and children show only inside their parent's inside.
window_test::PixelOwner ShapedOwnerAt(WindowRecord *root, int px, int py) {
  window_test::PixelOwner owner{root, false};
  for (WindowRecord *w = root;;) {
    WindowRecord *hit = nullptr;
    // Children are linked from the top of the stack down, so the first one that contains the pixel
    // hides those after it. A pixel cut away by a bounding shape is no hit, and the search goes on
    // to the siblings below.
    for (WindowRecord *c = w->firstChild; c && !hit; c = c->nextSibling) {
      const DrawableHeader &d = c->drawable;
      // Kept as long so that box edges near the 16-bit limits are added without wrapping.
      long bw = c->borderWidth;
      if (c->viewable &&
          window_test::InBox(px, py, d.x - bw, d.y - bw, long(d.x) + d.width + bw, long(d.y) + d.height + bw) &&
          InShape(c, WindowBoundingShape(c), px, py))
        hit = c;
    }
    if (!hit) return owner;
    const DrawableHeader &d = hit->drawable;
    // A pixel within the bounding shape but outside the inside box or the clip shape counts as
    // border, and the search ends there since children cannot show in it.
    if (!window_test::InBox(px, py, d.x, d.y, long(d.x) + d.width, long(d.y) + d.height) ||
        !InShape(hit, WindowClipShape(hit), px, py))
      return {hit, true};
    // The pixel is inside this window, so it becomes the owner unless one of its own children,
    // searched next, covers the pixel.
    owner = {hit, false};
    w = hit;
  }
}

void ExpectShapedClipsMatchModel(WindowRecord *root) { window_test::ExpectClipsMatchModel(root, ShapedOwnerAt); }

TEST_F(ShapeTest, WindowClipsFollowBoundingAndClipShapes) {
  TestClient &c = client(0);
  uint32_t w = window->drawable.id;
  // A child of the shaped window, and a window below it that shows where the
  // bounding shape leaves a hole.
  WindowRecord *child = MakeMapped(c, c.Id(10), w, 10, 10, 30, 12, 1);
  WindowRecord *below = MakeMapped(c, c.Id(11), root()->drawable.id, 0, 0, 50, 40, 0);
  // A new window starts on top of its siblings. Without this step it would cover the shaped
  // window, and the holes would never have anything to show through them.
  Configure(c, below->drawable.id, CWStackMode, {StackBelow});
  ExpectShapedClipsMatchModel(root());

  // The two rectangles form an L: a left strip over x -2 to 12 and a foot over x 12 to 32, y 20 to
  // 32. The missing upper right part runs across the child, so the child has to be cut by its
  // parent's shape as well.
  ASSERT_EQ(SetRectangles(c, w, ShapeSet, ShapeBounding, {{-2, -2, 14, 34}, {12, 20, 20, 12}}), 0);
  ExpectShapedClipsMatchModel(root());
  // The clip shape leaves two separate patches for the inside, with the rest of the L turning to
  // border.
  ASSERT_EQ(SetRectangles(c, w, ShapeSet, ShapeClip, {{2, 2, 8, 8}, {14, 12, 10, 14}}), 0);
  ExpectShapedClipsMatchModel(root());
  // Now the child has a shape of its own, its full outer height of 14 but only its first 6
  // columns, and both windows' shapes must apply together.
  ASSERT_EQ(SetRectangles(c, child->drawable.id, ShapeSet, ShapeBounding, {{-1, -1, 6, 14}}), 0);
  ExpectShapedClipsMatchModel(root());
  ASSERT_EQ(OffsetBy(c, w, ShapeBounding, 3, -1), 0);
  ExpectShapedClipsMatchModel(root());
  // Shapes are relative to their window, so a move has to carry them along and recompute the clips
  // without any new SHAPE request.
  Configure(c, w, CWX | CWY, {9, 2});
  ExpectShapedClipsMatchModel(root());

  // Invert on a window without a clip shape empties the clip: the inside
  // shows nothing, the bounding shape is all border.
  ASSERT_EQ(SetRectangles(c, other->drawable.id, ShapeInvert, ShapeClip, {{0, 0, 5, 5}}), 0);
  // The shape must exist and be empty; a null pointer here would mean unshaped, and the whole
  // inside would show.
  EXPECT_TRUE(miRegionIsEmpty(WindowClipShape(other)));
  EXPECT_FALSE(miRegionHasArea(&other->clipList));
  ExpectShapedClipsMatchModel(root());
}

// ---------------------------------------------------------------------------
// ShapeNotify and selections
// ---------------------------------------------------------------------------

TEST_F(ShapeTest, SelectingClientsGetShapeNotify) {
  uint32_t w = window->drawable.id;
  client(2).record.swapped = 1;
  ASSERT_EQ(Select(client(1), w, 1), 0);
  ASSERT_EQ(Select(client(1), w, 1), 0);  // a second selection keeps one node
  ASSERT_EQ(Select(client(2), w, 1), 0);
  ASSERT_EQ(Select(client(0), w, 0), 0);  // disabling without a node
  // Output is emptied after the selections so that the sizes below count events alone.
  client(1).output.clear();
  client(2).output.clear();
  CurrentServerTime = {0, 123456};

  // Union on an unshaped window changes nothing but still notifies.
  ASSERT_EQ(SetRectangles(client(0), w, ShapeUnion, ShapeBounding, {{0, 0, 5, 5}}), 0);
  ASSERT_EQ(SetRectangles(client(0), w, ShapeSet, ShapeClip, {{1, 2, 10, 20}}), 0);
  for (int i : {1, 2}) {
    TestClient &c = client(i);
    // Two shape changes give two events of 32 bytes for each client. Had the repeated selection of
    // client 1 added a second node, it would have received four.
    ASSERT_EQ(c.output.size(), 64u) << i;
    WireReader r = Output(c);
    for (size_t at : {size_t(0), size_t(32)}) {
      EXPECT_EQ(r.Card8(at), Named("SHAPE")->firstEvent);
      EXPECT_EQ(r.Card16(at + 2), uint16_t(c.record.sequence));
      EXPECT_EQ(r.Card32(at + 4), w);
      // Compared with at-least because the server's clock may move on between setting the time and
      // sending the event.
      EXPECT_GE(r.Card32(at + 16), 123456u);
    }
    EXPECT_EQ(r.Card8(1), ShapeBounding);
    // The first event describes the default bounding box, from -2 and 30 + 2 * 2 = 34 wide, since
    // the union left the window unshaped. The fields of the second event sit 32 bytes further on:
    // its kind at 33, x at 40 and the shaped flag at 52.
    EXPECT_EQ(r.Int16(8), -2);
    EXPECT_EQ(r.Card16(12), 34);
    EXPECT_EQ(r.Card8(20), 0);  // still unshaped
    EXPECT_EQ(r.Card8(33), ShapeClip);
    EXPECT_EQ(r.Int16(40), 1);
    EXPECT_EQ(r.Int16(42), 2);
    EXPECT_EQ(r.Card16(44), 10);
    EXPECT_EQ(r.Card16(46), 20);
    EXPECT_EQ(r.Card8(52), 1);

    // Asked only after the events have been checked, because the reply takes their place in the
    // client's output.
    ASSERT_EQ(Run(c, "SHAPE", MinorInputSelected, Body(c).Card32(w)), 0);
    EXPECT_EQ(Output(c).Card8(1), 1);
  }
  ASSERT_EQ(Run(client(0), "SHAPE", MinorInputSelected, Body(client(0)).Card32(w)), 0);
  EXPECT_EQ(Output(client(0)).Card8(1), 0);
  // A single reply and nothing else: the client that changed the shapes never selected, so it gets
  // no events for its own requests.
  EXPECT_TRUE(client(0).output.size() == 32u);

  // Offset notifies even without a shape of that kind to move.
  ASSERT_EQ(Select(client(1), w, 0), 0);
  client(1).output.clear();
  client(2).output.clear();
  // Nobody selected on this window, so of the two offsets only the next one may produce an event,
  // and only for client 2.
  ASSERT_EQ(OffsetBy(client(0), other->drawable.id, ShapeBounding, 1, 1), 0);
  ASSERT_EQ(OffsetBy(client(0), w, ShapeBounding, 1, 1), 0);
  EXPECT_TRUE(client(1).output.empty());
  EXPECT_EQ(client(2).output.size(), 32u);
}

TEST_F(ShapeTest, SelectionsGoWithTheirClientOrTheirWindow) {
  uint32_t w = window->drawable.id;
  for (int i : {1, 2}) ASSERT_EQ(Select(client(i), w, 1), 0);
  // The client goes first: its node leaves the window's list.
  ReleaseClientResources(&client(1).record);
  // The fresh table is needed further down, where the same client selects again.
  ASSERT_TRUE(InitClientResourceTable(&client(1).record));
  client(2).output.clear();
  // Notifying walks the window's list, so this request would run into the departed client's node
  // if it had stayed linked.
  ASSERT_EQ(SetRectangles(client(0), w, ShapeSet, ShapeBounding, {{0, 0, 4, 4}}), 0);
  EXPECT_TRUE(client(1).output.empty());
  EXPECT_EQ(client(2).output.size(), 32u);
  // The window goes first: the remaining nodes and their IDs go with it.
  ASSERT_EQ(Select(client(1), w, 1), 0);
  std::vector<uint32_t> nodes;
  // The list head is itself a resource, stored under the window's ID, and its value points to the
  // first node. The nodes' IDs are collected now because the nodes are gone once the window is
  // released.
  for (auto *node = *static_cast<ShapeSelection **>(FindResourceByType(w, Shape.eventType)); node; node = node->next)
    nodes.push_back(node->resource);
  // One node each for clients 1 and 2; the node client 1 had before its release must not be
  // counted.
  ASSERT_EQ(nodes.size(), 2u);
  ReleaseResource(w, ResourceTypeNone);
  EXPECT_EQ(FindResourceByType(w, Shape.eventType), nullptr);
  for (uint32_t id : nodes) EXPECT_EQ(FindResourceByType(id, Shape.clientType), nullptr);
}

TEST_F(ShapeTest, DeleteProceduresTolerateNodesThatWereNeverLinked) {
  uint32_t w = window->drawable.id;
  ASSERT_EQ(Select(client(1), w, 1), 0);
  auto **head = static_cast<ShapeSelection **>(FindResourceByType(w, Shape.eventType));
  ASSERT_NE(head, nullptr);
  ShapeSelection *linked = *head;
  // A node that never made it into the list, of a window with a list and
  // of a window without one.
  for (uint32_t window : {w, other->drawable.id}) {
    // Allocated with ServerAlloc and not freed here, because the delete procedure takes the node
    // over. The loop variable hides the fixture's member of the same name and holds an ID.
    auto *stray = static_cast<ShapeSelection *>(ServerAlloc(sizeof(ShapeSelection)));
    *stray = {nullptr, &client(2).record, window, client(2).Id(99)};
    EXPECT_EQ(shapeFreeClientSelection(stray, stray->resource), 0);
  }
  // The client's real node must still be first and alone: failing to find the stray one must not
  // unlink a neighbour or change the head.
  EXPECT_EQ(*head, linked);
  EXPECT_EQ(linked->next, nullptr);
}

// ---------------------------------------------------------------------------
// Coordinates near the 16-bit limits
// ---------------------------------------------------------------------------

TEST_F(ShapeTest, OffsetsAndEdgesSaturateAndKeepBandsValid) {
  TestClient &c = client(0);
  uint32_t w = window->drawable.id;
  // Edges past the limit stop at it; an empty rectangle adds nothing.
  ASSERT_EQ(SetRectangles(c, w, ShapeSet, ShapeBounding, {{32000, 0, 2000, 4}, {0, 10, 0, 5}, {-32768, 20, 40, 2}}), 0);
  BoxRegion *shape = WindowBoundingShape(window);
  EXPECT_EQ(region_model::Violation(shape), "");
  // The first rectangle would end at 32000 + 2000 = 34000 and is cut at the limit, the second has
  // width 0 and vanishes, and the third starts at the lowest coordinate. That leaves two boxes.
  EXPECT_EQ(miRegionBoxCount(shape), 2);
  EXPECT_EQ(miRegionBounds(shape)->x2, RegionCoordinateMax);
  EXPECT_EQ(miRegionBounds(shape)->x1, RegionCoordinateMin);

  // Repeated large offsets push the shape against the limit and then out
  // of the range, never round to the far side.
  ASSERT_EQ(SetRectangles(c, w, ShapeSet, ShapeBounding, {{0, 0, 8, 8}, {10, 0, 4, 4}, {2, 12, 3, 3}}), 0);
  for (int step = 0; step < 4; step++) {
    ASSERT_EQ(OffsetBy(c, w, ShapeBounding, 32767, 16000), 0);
    // Fetched again after each offset so that the checks look at the region the window holds now;
    // the check after the loop uses the last one.
    shape = WindowBoundingShape(window);
    ASSERT_EQ(region_model::Violation(shape), "") << step;
    // Wrapping would show up as a negative coordinate: 8 + 32767 = 32775 would become -32761 in 16
    // bits.
    for (const Rect &r : RectsOf(shape)) {
      EXPECT_GE(r.x, 0) << step;
      EXPECT_GE(r.y, 0) << step;
      EXPECT_LE(r.x + r.w, RegionCoordinateMax) << step;
    }
  }
  EXPECT_TRUE(miRegionIsEmpty(shape));
  // Moving back must not bring anything back, since the parts pushed out of range are lost for
  // good. The window keeps an empty shape and does not become unshaped again.
  ASSERT_EQ(OffsetBy(c, w, ShapeBounding, -32768, -32768), 0);
  EXPECT_TRUE(miRegionIsEmpty(WindowBoundingShape(window)));
  ExpectShapedClipsMatchModel(root());

  // A shape offset by the request's own offset at the limit, then back.
  ASSERT_EQ(SetRectangles(c, w, ShapeSet, ShapeClip, {{0, 0, 30, 30}}, 32767, -32768), 0);
  // Here and after the move back, the region is checked for its structure. Which pixels survive is
  // not spelled out; the final comparison reads the shape as stored and requires the window clips
  // to agree with it.
  EXPECT_EQ(region_model::Violation(WindowClipShape(window)), "");
  ASSERT_EQ(OffsetBy(c, w, ShapeClip, -32767, 32767), 0);
  EXPECT_EQ(region_model::Violation(WindowClipShape(window)), "");
  ExpectShapedClipsMatchModel(root());
}

}  // namespace
}  // namespace extension_test
