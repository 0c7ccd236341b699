// Window creation, attributes and destruction through the request handlers,
// on the test screen.
#include "core/window_test_screen.h"
#include "window_requests.h"
#include "core/window_internal.h"

namespace window_test {
namespace {

// Sends hand-built requests to the window handlers and checks what they leave behind: the error
// code and value, the tree links, the events and the clip lists. Each test starts from the
// fixture's mapped root. Client 0 usually owns the windows, while client 1 selects events where a
// test needs a watcher, so that notifications gather apart from the owner's output. Refused
// requests are also checked for side effects, mainly that no window appears or moves.
class WindowTree : public WindowTestScreen {};

TEST_F(WindowTree, CreateWindowChecksItsRequest) {
  TestClient &c = client(0);
  uint32_t root = this->root()->drawable.id;
  // Each case breaks one rule and keeps the rest valid, so the error can be laid to that rule. The
  // last ID carries client 1's base and so lies outside the range of the client that asks.
  struct Case {
    const char *what;
    uint32_t id;
    int w, h, bw;
    unsigned windowClass;
    int error;
    uint32_t errorValue;
  } cases[] = {
      {"InputOnly with a border", c.Id(1), 10, 10, 1, WindowClassInputOnly, ErrorBadMatch, 0},
      {"class 3", c.Id(2), 10, 10, 0, 3, ErrorBadValue, 3},
      {"width 0", c.Id(3), 0, 10, 0, WindowClassInputOutput, ErrorBadValue, 0},
      {"another client's ID", client(1).Id(4), 10, 10, 0, WindowClassInputOutput, ErrorBadIDChoice,
       client(1).Id(4)},
  };
  for (const Case &k : cases) {
    // The width case expects the value 0, so a marker is set first to tell a written 0 from a
    // field left alone.
    c.record.errorValue = 0xDEAD;
    EXPECT_EQ(Create(c, k.id, root, 0, 0, k.w, k.h, k.bw, k.windowClass), k.error) << k.what;
    // BadMatch carries no value in the X protocol, so the field isn't compared for it.
    if (k.error != ErrorBadMatch) {
      EXPECT_EQ(c.record.errorValue, k.errorValue) << k.what;
    }
    EXPECT_EQ(Window(k.id), nullptr) << k.what;
  }
}

TEST_F(WindowTree, CreateWindowLengthMustMatchTheMask) {
  TestClient &c = client(0);
  // Eight words and a mask with one bit set, but no value.
  c.SetRequest(OpCreateWindow, 0,
               {c.Id(1), root()->drawable.id, 0, Pair(5, 5), Pair(0, 1), 0, CWBackPixel});
  // Seven words and the header make 8 units, while the one mask bit calls for a ninth.
  EXPECT_EQ(HandleCreateWindow(&c.record), ErrorBadLength);
  // The ID is free to use again, since the refused request made no window. Here the parent is
  // unknown, and its ID comes back as the error value.
  EXPECT_EQ(Create(c, c.Id(1), 0x1234567, 0, 0, 5, 5), ErrorBadWindow);
  EXPECT_EQ(c.record.errorValue, 0x1234567u);
}

TEST_F(WindowTree, WindowsNestNoDeeperThanTheLimit) {
  TestClient &c = client(0);
  // A chain MaxWindowNesting deep: the next level down is refused.
  uint32_t parent = root()->drawable.id;
  // Window n sits n levels below the root, so the last one made is exactly at the limit.
  for (uint32_t n = 1; n <= uint32_t(MaxWindowNesting); n++) {
    ASSERT_EQ(Create(c, c.Id(n), parent, 1, 1, 10, 10), 0) << n;
    parent = c.Id(n);
  }
  uint32_t deepest = parent;
  EXPECT_EQ(Create(c, c.Id(5000), deepest, 0, 0, 5, 5), ErrorBadAlloc);
  EXPECT_EQ(Window(c.Id(5000)), nullptr);
  // A window with one child may not move below the chain's last window but
  // one (two levels more), while a lone window may go below its parent.
  ASSERT_EQ(Create(c, c.Id(6000), root()->drawable.id, 0, 0, 5, 5), 0);
  ASSERT_EQ(Create(c, c.Id(6001), c.Id(6000), 0, 0, 5, 5), 0);
  // Window 6000 would land at level MaxWindowNesting, which is allowed, but its child 6001 would
  // be one past it. The check must therefore count the height of the moved subtree, not just its
  // top.
  c.SetRequest(OpReparentWindow, 0, {c.Id(6000), c.Id(MaxWindowNesting - 1), Pair(0, 0)});
  EXPECT_EQ(HandleReparentWindow(&c.record), ErrorBadAlloc);
  // A refused move must leave the window under its old parent.
  EXPECT_EQ(Window(c.Id(6000))->parent, root());
  c.SetRequest(OpReparentWindow, 0, {c.Id(6001), c.Id(MaxWindowNesting - 1), Pair(0, 0)});
  EXPECT_EQ(HandleReparentWindow(&c.record), 0);
  EXPECT_EQ(Window(c.Id(6001))->parent, Window(c.Id(MaxWindowNesting - 1)));
}

TEST_F(WindowTree, CreateNotifyGoesToSubstructureSelectors) {
  TestClient &wm = client(1);
  Select(wm, root()->drawable.id, EventMaskSubstructureNotify);
  ASSERT_EQ(Create(client(0), client(0).Id(1), root()->drawable.id, 3, 4, 20, 10, 2), 0);
  auto events = wm.EventsOfType(EventCreateNotify);
  ASSERT_EQ(events.size(), 1u);
  auto e = As<CreateNotifyEvent>(events[0]);
  EXPECT_EQ(e.parent, root()->drawable.id);
  EXPECT_EQ(e.window, client(0).Id(1));
  EXPECT_EQ(e.x, 3);
  EXPECT_EQ(e.y, 4);
  EXPECT_EQ(e.width, 20);
  EXPECT_EQ(e.borderWidth, 2);
  WindowRecord *w = Window(client(0).Id(1));
  // The event gives the outer corner, 3 and 4, while the drawable's origin is inside the border of
  // 2: 3 + 2 = 5 and 4 + 2 = 6.
  EXPECT_EQ(w->drawable.x, 5);
  EXPECT_EQ(w->drawable.y, 6);
  EXPECT_EQ(root()->firstChild, w);
}

TEST_F(WindowTree, NewChildGoesBelowTheSaverWindow) {
  WindowRecord *saver = MakeMapped(client(0), client(0).Id(9), root()->drawable.id, 0, 0, 64, 48);
  // The window counts as the saver once it is recorded for screen 0 and the state is on. A new
  // child would otherwise go to the top of the stack and cover it.
  ScreenSavers[0].saverWindow = saver;
  SaverState = SaverStateOn;
  ASSERT_EQ(Create(client(0), client(0).Id(1), root()->drawable.id, 0, 0, 5, 5), 0);
  EXPECT_EQ(root()->firstChild, saver);
  EXPECT_EQ(saver->nextSibling, Window(client(0).Id(1)));
  // TearDown restores neither of these, and the saver pointer would outlast the window it names.
  SaverState = SaverStateOff;
  ScreenSavers[0].saverWindow = nullptr;
}

TEST_F(WindowTree, BackgroundPixelWinsOverPixmapAndIsAloneReported) {
  TestClient &c = client(0);
  ASSERT_EQ(Create(c, c.Id(1), root()->drawable.id, 0, 0, 5, 5), 0);
  // Both backgrounds are given, pixmap 0 and then pixel 7, in the order of their mask bits.
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(1), CWBackPixmap | CWBackPixel, 0, 7});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  // The pixmap bit must be gone from the mask that reaches the screen procedure.
  EXPECT_EQ(lastAttributeMask, CWBackPixel);
  WindowRecord *w = Window(c.Id(1));
  EXPECT_EQ(w->backgroundKind, BackgroundPixel);
  EXPECT_EQ(w->background.pixel, 7u);
}

TEST_F(WindowTree, AttributeErrors) {
  TestClient &c = client(0);
  ASSERT_EQ(Create(c, c.Id(1), root()->drawable.id, 0, 0, 5, 5), 0);
  ASSERT_EQ(Create(c, c.Id(2), root()->drawable.id, 0, 0, 5, 5, 0, WindowClassInputOnly), 0);
  // The root has no parent to copy a border from. The values 11, 3 and 2 are each one past the
  // protocol's range for their attribute, and 0x777 names no resource at all.
  struct Case {
    const char *what;
    uint32_t window, mask, value;
    int error;
  } cases[] = {
      {"border CopyFromParent on the root", root()->drawable.id, CWBorderPixmap, 0, ErrorBadMatch},
      {"bit gravity 11", c.Id(1), CWBitGravity, 11, ErrorBadValue},
      {"backing store 3", c.Id(1), CWBackingStore, 3, ErrorBadValue},
      {"override-redirect 2", c.Id(1), CWOverrideRedirect, 2, ErrorBadValue},
      {"unknown pixmap", c.Id(1), CWBackPixmap, 0x777, ErrorBadPixmap},
      {"unknown colormap", c.Id(1), CWColormap, 0x777, ErrorBadColor},
      {"unknown cursor", c.Id(1), CWCursor, 0x777, ErrorBadCursor},
      {"background on InputOnly", c.Id(2), CWBackPixel, 1, ErrorBadMatch},
  };
  for (const Case &k : cases) {
    c.SetRequest(OpChangeWindowAttributes, 0, {k.window, k.mask, k.value});
    EXPECT_EQ(HandleChangeWindowAttributes(&c.record), k.error) << k.what;
  }
  // Bit 0x8000 is one above the last attribute the protocol defines. One value is sent for it, so
  // the length is right and the mask itself is at fault.
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(1), 0x8000, 0});
  EXPECT_EQ(HandleChangeWindowAttributes(&c.record), ErrorBadValue);
  EXPECT_EQ(c.record.errorValue, 0x8000u);
}

TEST_F(WindowTree, BackgroundNoneRestoresNothingOnAChild) {
  TestClient &c = client(0);
  MakeMapped(c, c.Id(1), root()->drawable.id, 0, 0, 10, 10);
  // Pixmap 0 means None. MakeMapped gave the window a background pixel, so the kind really has to
  // change.
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(1), CWBackPixmap, 0});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  EXPECT_EQ(Window(c.Id(1))->backgroundKind, BackgroundNone);
}

TEST_F(WindowTree, GetWindowAttributesReportsState) {
  TestClient &c = client(0);
  MakeMapped(c, c.Id(1), root()->drawable.id, 0, 0, 10, 10, 0, EventMaskExposure);
  ASSERT_EQ(Create(c, c.Id(2), c.Id(1), 0, 0, 4, 4), 0);
  WindowRecord *unmapped = Window(c.Id(2));
  // The fields are set directly on the record. The reply must then show backing store 0, keeping
  // the forced setting from the client.
  unmapped->backingStore = BackingStoreWhenMapped;
  unmapped->forcedBackingStore = 1;
  // Map state 2 means viewable and 0 unmapped. The mask is the asking client's own selection,
  // which is 0 on the second window.
  struct Case {
    uint32_t id;
    uint8_t mapState, backingStore;
    uint32_t yourMask;
  } cases[] = {{c.Id(1), 2, 0, EventMaskExposure}, {c.Id(2), 0, 0, 0}};
  for (const Case &k : cases) {
    c.SetRequest(OpGetWindowAttributes, 0, {k.id});
    ASSERT_EQ(HandleGetWindowAttributes(&c.record), 0);
    // The 32-byte reply is followed by three more words, 44 bytes in all. The offsets read below
    // are those of the protocol's reply.
    ASSERT_EQ(c.output.size(), 44u);
    EXPECT_EQ(c.output[0], 1);
    EXPECT_EQ(c.output[1], k.backingStore);
    EXPECT_EQ(c.output[26], k.mapState);
    uint32_t visual, yourMask;
    std::memcpy(&visual, &c.output[8], 4);
    std::memcpy(&yourMask, &c.output[36], 4);
    EXPECT_EQ(visual, RootVisual);
    EXPECT_EQ(yourMask, k.yourMask);
  }
  // The request is 2 units long but claims 3.
  c.SetRequest(OpGetWindowAttributes, 0, {c.Id(1)}, 3);
  EXPECT_EQ(HandleGetWindowAttributes(&c.record), ErrorBadLength);
}

TEST_F(WindowTree, DestroyWindowOfTheRootChangesNothing) {
  TestClient &c = client(0);
  c.SetRequest(OpDestroyWindow, 0, {root()->drawable.id});
  // The request succeeds without effect, as the protocol asks for a root window.
  EXPECT_EQ(HandleDestroyWindow(&c.record), 0);
  EXPECT_NE(Window(root()->drawable.id), nullptr);
}

TEST_F(WindowTree, DestroySubwindowsUnmapsAllBeforeDestroyingFromTheBottom) {
  TestClient &c = client(0);
  TestClient &watcher = client(1);
  WindowRecord *parent = MakeMapped(c, c.Id(1), root()->drawable.id, 0, 0, 40, 40);
  for (uint32_t n = 2; n <= 4; n++) MakeMapped(c, c.Id(n), c.Id(1), int(n), int(n), 10, 10);
  MakeMapped(c, c.Id(5), c.Id(2), 0, 0, 3, 3);
  // Selected after the mapping, so no map events mix into the packets. The selection is on window
  // 1 and covers its direct children, so window 5, a child of 2, isn't reported.
  Select(watcher, c.Id(1), EventMaskSubstructureNotify);
  c.SetRequest(OpDestroySubwindows, 0, {c.Id(1)});
  ASSERT_EQ(HandleDestroySubwindows(&c.record), 0);
  std::vector<std::pair<int, uint32_t>> seen;
  for (const WireEvent &e : watcher.Packets()) {
    // Unmap and destroy events hold the window ID in the same place, so one structure reads both.
    auto d = As<DestroyNotifyEvent>(e);
    seen.push_back({e.type, d.window});
  }
  // Children were created 2, 3, 4, so 4 is on top and 2 at the bottom.
  std::vector<std::pair<int, uint32_t>> expected = {
      {EventUnmapNotify, c.Id(2)},   {EventUnmapNotify, c.Id(3)},   {EventUnmapNotify, c.Id(4)},
      {EventDestroyNotify, c.Id(2)}, {EventDestroyNotify, c.Id(3)}, {EventDestroyNotify, c.Id(4)},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(parent->firstChild, nullptr);
  EXPECT_EQ(Window(c.Id(5)), nullptr);
  // The area the children covered must have gone back to their parent.
  ExpectClipsMatchModel(root());
}

TEST_F(WindowTree, DestroyingAWindowTearsDownItsInferiorsFirst) {
  TestClient &c = client(0);
  TestClient &watcher = client(1);
  MakeMapped(c, c.Id(1), root()->drawable.id, 0, 0, 40, 40);
  MakeMapped(c, c.Id(2), c.Id(1), 0, 0, 20, 20);
  MakeMapped(c, c.Id(3), c.Id(2), 0, 0, 10, 10);
  MakeMapped(c, c.Id(4), c.Id(1), 20, 20, 10, 10);
  // Each window is watched itself, so the order shows across levels of the tree.
  for (uint32_t n = 1; n <= 4; n++) Select(watcher, c.Id(n), EventMaskStructureNotify);
  c.SetRequest(OpDestroyWindow, 0, {c.Id(1)});
  ASSERT_EQ(HandleDestroyWindow(&c.record), 0);
  std::vector<uint32_t> destroyed;
  for (const WireEvent &e : watcher.EventsOfType(EventDestroyNotify))
    destroyed.push_back(As<DestroyNotifyEvent>(e).window);
  // Window 4 was created last and is the top child of 1, so it goes first. Window 3 goes before
  // its parent 2, and 1 comes last.
  std::vector<uint32_t> expected = {c.Id(4), c.Id(3), c.Id(2), c.Id(1)};
  EXPECT_EQ(destroyed, expected);
  for (uint32_t n = 1; n <= 4; n++) EXPECT_EQ(Window(c.Id(n)), nullptr);
  EXPECT_EQ(root()->firstChild, nullptr);
  ExpectClipsMatchModel(root());
}

TEST_F(WindowTree, OptionalRecordsComeAndGo) {
  TestClient &c = client(0);
  ASSERT_EQ(Create(c, c.Id(1), root()->drawable.id, 0, 0, 5, 5), 0);
  WindowRecord *w = Window(c.Id(1));
  // A window whose settings all match the defaults carries no optional record.
  EXPECT_EQ(w->optional, nullptr);
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(1), CWBackingPlanes, 0xFF});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  ASSERT_NE(w->optional, nullptr);
  EXPECT_EQ(EffectiveBackingPlanes(w), 0xFFu);
  // All planes set is the default again, so nothing is left to store and the record must go.
  c.SetRequest(OpChangeWindowAttributes, 0, {c.Id(1), CWBackingPlanes, ~0u});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
  EXPECT_EQ(w->optional, nullptr);
  // Without a record, the visual and colormap are found through the ancestors, here the root.
  EXPECT_EQ(EffectiveVisual(w), RootVisual);
  EXPECT_EQ(EffectiveColormap(w), DefaultColormapId);
}

}  // namespace
}  // namespace window_test
