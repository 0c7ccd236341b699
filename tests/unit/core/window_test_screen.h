// A test screen for the window code: one 64x48 screen at depth 8 over a
// memory frame buffer of its own, with the machine-independent window-tree
// and region procedures in its slots, painting procedures that write the
// frame buffer, test clients that keep the events they are sent, and a
// pixel model of the window tree to check clip lists against.
#pragma once
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "client.h"
#include "event_delivery.h"
#include "exposures.h"
#include "generation_steps.h"
#include "privates.h"
#include "property.h"
#include "request_capture.h"
#include "resource.h"
#include "screen.h"
#include "screen_saver.h"
#include "selections.h"
#include "window.h"
#include "window_events.h"
#include "window_requests.h"
#include "window_validation.h"
#include "x_protocol.h"

namespace window_test {

// Stands up a one-screen window system in memory and gives tests the means to drive and check it.
// SetUp saves the server's globals, points them at the fixture's own members, fills the screen's
// procedure slots, then creates and maps a root window. Helpers such as Create and Configure lay
// out request bytes in a client and call the real handler, whose screen calls come back through
// the static current pointer to the frame buffer and the call log. Events land in each client's
// output, where they are decoded and compared. Clip lists are checked against ownership worked out
// afresh from the window tree.
constexpr int ScreenWidth = 64;
constexpr int ScreenHeight = 48;
constexpr uint32_t RootVisual = 0x21;
constexpr uint32_t DefaultColormapId = 0x20;

// A client that keeps every event and reply written to it.
struct TestClient : CapturingClient {
  // The 32-byte packets written so far.
  std::vector<WireEvent> Packets() const {
    // An incomplete tail is dropped: a 44-byte reply gives one packet. The output is cut every 32
    // bytes from its start, so packets that follow a longer reply would be cut at the wrong
    // places.
    std::vector<WireEvent> packets(output.size() / 32);
    if (!packets.empty()) std::memcpy(packets.data(), output.data(), packets.size() * 32);
    return packets;
  }
  std::vector<WireEvent> EventsOfType(int type) const {
    std::vector<WireEvent> result;
    // The top bit of the type is masked off because the X protocol sets it in events that came
    // from SendEvent.
    for (const WireEvent &e : Packets())
      if ((e.type & 0x7F) == type) result.push_back(e);
    return result;
  }
  // Lays out a request of 32-bit words after the 4-byte header.
  void SetRequest(uint8_t opcode, uint8_t data, const std::vector<uint32_t> &words, int units = -1) {
    // The words are copied in the machine's own byte order, so handlers read them without
    // swapping. The units argument goes on to the base unchanged; a test can state a length that
    // disagrees with the body.
    std::vector<uint8_t> body(words.size() * 4);
    if (!words.empty()) std::memcpy(body.data(), words.data(), body.size());
    CapturingClient::SetRequest(opcode, data, body, units);
  }
  // The base comes from InstallTestClients, so IDs are right only after it has run. The number
  // must stay below the bits of the base, or it would run into another client's range.
  uint32_t Id(uint32_t n) const { return record.idBase | n; }
};
// With the record at offset 0, the address of a ClientRecord inside a test client is also the
// address of the whole test client.
static_assert(offsetof(TestClient, record) == 0);

template <typename T>
T As(const WireEvent &event) {
  // The copy avoids reading the packet through a pointer of another type. T must be a plain
  // structure no larger than the 32-byte packet, since sizeof t bytes are read from it.
  T t;
  std::memcpy(&t, &event, sizeof t);
  return t;
}

inline uint16_t Pack16(int a) { return uint16_t(a); }
// Each half is cut to 16 bits before it is widened, which keeps a negative low half from spilling
// into the high one: Pair(3, 4) is 0x00040003 and Pair(-1, 2) is 0x0002FFFF.
inline uint32_t Pair(int low, int high) { return uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16; }

// The pixel model: which window shows at each pixel, and whether there in
// its inside or its border; computed from the tree alone.
struct PixelOwner {
  WindowRecord *window = nullptr;
  bool border = false;
};

// Boxes are half-open, so a box from 0 to 10 holds pixel 0 but not 10, and boxes that touch share
// no pixel.
inline bool InBox(int px, int py, long x1, long y1, long x2, long y2) {
  return px >= x1 && px < x2 && py >= y1 && py < y2;
}

// Walks down from the root, at each level moving into the first viewable child whose outer box
// holds the pixel, until no child does. For a window with inner x 5, width 20 and border 2, pixels
// 3, 4, 25 and 26 are border, and 5 to 24 are inside.
inline PixelOwner OwnerAt(WindowRecord *root, int px, int py) {
  PixelOwner owner{root, false};
  WindowRecord *w = root;
  for (;;) {
    WindowRecord *hit = nullptr;
    for (WindowRecord *c = w->firstChild; c; c = c->nextSibling) {
      // Skipping a child here skips its whole subtree too.
      if (!c->viewable) continue;
      const DrawableHeader &d = c->drawable;
      long bw = c->borderWidth;
      if (InBox(px, py, d.x - bw, d.y - bw, long(d.x) + d.width + bw, long(d.y) + d.height + bw)) {
        hit = c;
        // Siblings are linked from top to bottom, so the first hit hides those after it.
        break;
      }
    }
    if (!hit) return owner;
    const DrawableHeader &d = hit->drawable;
    // A border pixel ends the walk, because children are clipped to the inside of their parent and
    // cannot show there.
    if (!InBox(px, py, d.x, d.y, long(d.x) + d.width, long(d.y) + d.height)) return {hit, true};
    owner = {hit, false};
    w = hit;
  }
}

// A window counts as its own ancestor. The walk ends at the null parent above the root.
inline bool IsAncestorOrSelf(WindowRecord *ancestor, WindowRecord *w) {
  for (; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

inline bool RegionHas(BoxRegion *region, int x, int y) {
  RegionBox box;
  return miRegionHasPoint(region, x, y, &box);
}

// Checks every viewable window's clip list and border clip against the
// model (or another one, such as a model of shaped windows), pixel by pixel
// over the screen.
using PixelOwnerModel = PixelOwner (*)(WindowRecord *root, int px, int py);
inline void ExpectClipsMatchModel(WindowRecord *root, PixelOwnerModel ownerAt = OwnerAt) {
  std::vector<WindowRecord *> windows;
  // A lambda without captures is needed for the plain callback, so the vector travels through the
  // data pointer. Windows that aren't viewable are gathered as well, since their regions must
  // prove empty.
  VisitWindowTree(
      root,
      [](WindowRecord *w, void *data) {
        static_cast<std::vector<WindowRecord *> *>(data)->push_back(w);
        return VisitDescend;
      },
      &windows);
  for (int y = 0; y < ScreenHeight; y++) {
    for (int x = 0; x < ScreenWidth; x++) {
      PixelOwner owner = ownerAt(root, x, y);
      for (WindowRecord *w : windows) {
        // The clip list holds the pixels where the window's own inside shows. The border clip also
        // takes in its border and everything its inferiors show, so a child's pixels are in the
        // parent's border clip but not in its clip list.
        bool clip = w->viewable && owner.window == w && !owner.border;
        bool border = w->viewable && IsAncestorOrSelf(w, owner.window);
        // A failed ASSERT returns from this helper at the first wrong pixel, which keeps the
        // output short; the calling test itself carries on.
        ASSERT_EQ(RegionHas(&w->clipList, x, y), clip)
            << "clip list of " << std::hex << w->drawable.id << std::dec << " at " << x << "," << y;
        ASSERT_EQ(RegionHas(&w->borderClip, x, y), border)
            << "border clip of " << std::hex << w->drawable.id << std::dec << " at " << x << "," << y;
      }
    }
  }
}

// The pixels of a window's clip list in window coordinates.
using PixelSet = std::set<std::pair<int, int>>;
// Subtracting the window's origin gives the coordinates that Expose events use, so the result
// compares directly with ExposedPixels.
inline PixelSet ClipPixels(WindowRecord *w) {
  PixelSet pixels;
  for (int y = 0; y < ScreenHeight; y++)
    for (int x = 0; x < ScreenWidth; x++)
      if (RegionHas(&w->clipList, x, y)) pixels.insert({x - w->drawable.x, y - w->drawable.y});
  return pixels;
}

// The pixels that Expose events reported for a window (window coordinates).
inline PixelSet ExposedPixels(const TestClient &client, uint32_t window) {
  // A set makes the result independent of how the area was split into rectangles or of any overlap
  // between them.
  PixelSet pixels;
  for (const WireEvent &e : client.EventsOfType(EventExpose)) {
    auto ex = As<ExposeEvent>(e);
    if (ex.window != window) continue;
    for (int y = ex.y; y < ex.y + ex.height; y++)
      for (int x = ex.x; x < ex.x + ex.width; x++) pixels.insert({x, y});
  }
  return pixels;
}

inline PixelSet Minus(const PixelSet &a, const PixelSet &b) {
  PixelSet r;
  for (auto &p : a)
    if (!b.count(p)) r.insert(p);
  return r;
}

// Makes the client table of the server client (at 0) and the test clients
// after it, each with its resource table.
inline void InstallTestClients(ClientRecord &server, ClientRecord **table, TestClient *clients, int count) {
  // The globals keep pointers to the arguments, so these must outlive their use, and the table
  // needs count + 1 entries.
  ClientTable = table;
  server.index = 0;
  server.idBase = 0;
  ServerClient = &server;
  table[0] = &server;
  for (int i = 0; i < count; i++) {
    ClientRecord &c = clients[i].record;
    // Index 0 belongs to the server, so clients[0] gets index 1 and the ID base 1 <<
    // ClientIdShift.
    c.index = i + 1;
    c.idBase = uint32_t(i + 1) << ClientIdShift;
    c.WriteOutput = TestClient::Capture;
    table[i + 1] = &c;
  }
  // One past the last used index: three clients give 4.
  ClientTableEnd = count + 1;
  ASSERT_TRUE(InitClientResourceTable(&server));
  for (int i = 0; i < count; i++) ASSERT_TRUE(InitClientResourceTable(&clients[i].record));
}

// The screen and the global state the window code runs on.
class WindowTestScreen : public ::testing::Test {
 protected:
  // Screen procedures are plain function pointers with no room for a context, so they find the
  // running fixture here. It is valid from SetUp to TearDown, for one fixture at a time.
  static inline WindowTestScreen *current = nullptr;

  ScreenRecord screen{};
  DepthRecord depths[2]{};
  uint32_t depth8Visuals[1] = {RootVisual};
  uint8_t frame[ScreenHeight][ScreenWidth]{};
  ClientRecord server{};
  ClientRecord *table[MaxClients]{};
  WindowRecord *roots[MaxScreens]{};
  TestClient clients[3];
  std::vector<std::string> calls;  // screen procedures called, in order
  uint32_t lastAttributeMask = 0;

  // The globals as they stood before the test, put back by TearDown.
  ClientRecord **savedTable = nullptr;
  ClientRecord *savedServer = nullptr;
  int32_t savedEnd = 0;
  WindowRecord **savedRoots = nullptr;
  ScreenTableRecord savedScreenTable{};

  WindowRecord *root() { return roots[0]; }
  TestClient &client(int i) { return clients[i]; }

  void SetUp() override {
    current = this;
    savedTable = ClientTable;
    savedServer = ServerClient;
    savedEnd = ClientTableEnd;
    savedRoots = RootWindows;
    savedScreenTable = ScreenTable;
    // MakeRootWindow must find the fixture's array here, because root() reads roots[0].
    RootWindows = roots;
    InstallTestClients(server, table, clients, 3);
    SetUpScreenTable();
    SetUpScreenRecord();
    // The saver state and save-under counts are globals that another test may have left changed.
    SaverState = SaverStateOff;
    ViewableSaveUnderCount = 0;
    ViewableSaveUnderTotal = 0;
    ASSERT_TRUE(MakeRootWindow(&screen));
    DoMapWindow(root(), &server);
    // Mapping the root can log painting calls; clearing them lets a test see just its own.
    calls.clear();
  }

  void TearDown() override {
    // Resources go first, while the tables, the screen and current still belong to the fixture:
    // destroying windows calls screen procedures that need them. Restoring the globals earlier
    // would run those calls against the wrong state.
    ReleaseAllResources();
    ClearSelections();
    ClientTable = savedTable;
    ServerClient = savedServer;
    ClientTableEnd = savedEnd;
    RootWindows = savedRoots;
    ScreenTable = savedScreenTable;
    current = nullptr;
  }

  void SetUpScreenTable() {
    ScreenTable.bitmapBitOrder = 0;
    ScreenTable.bitmapScanlinePad = 32;
    ScreenTable.bitmapScanlineUnit = 32;
    ScreenTable.pixmapFormatCount = 2;
    ScreenTable.pixmapFormats[0] = {1, 1, 32};
    ScreenTable.pixmapFormats[1] = {8, 8, 32};
    ScreenTable.screenCount = 1;
    ScreenTable.screens[0] = &screen;
  }

  void SetUpScreenRecord() {
    screen.index = 0;
    screen.width = ScreenWidth;
    screen.height = ScreenHeight;
    screen.rootDepth = 8;
    // Windows use depth 8 with its single visual. Depth 1 has no visual and is there for bitmaps.
    depths[0] = {8, 1, depth8Visuals};
    depths[1] = {1, 0, nullptr};
    screen.depths = depths;
    screen.depthCount = 2;
    screen.rootVisual = RootVisual;
    screen.defaultColormap = DefaultColormapId;
    screen.whitePixel = 1;
    screen.blackPixel = 0;
    screen.windowRecordSize = sizeof(WindowRecord);
    // The screen saver blanks the screen; cursors need nothing of it.
    screen.BlankScreen = [](ScreenRecord *, int) { return true; };
    screen.PrepareCursor = [](ScreenRecord *, CursorRecord *) { return true; };
    screen.ReleaseCursorImage = [](ScreenRecord *, CursorRecord *) { return true; };
    // These hooks do nothing but report success, so the handlers go on to the tree and region work
    // in the mi procedures.
    screen.CreateWindow = [](WindowRecord *) { return true; };
    screen.DestroyWindow = [](WindowRecord *) { return true; };
    screen.WindowMoved = [](WindowRecord *, int, int) { return true; };
    screen.ChangeWindowAttributes = [](WindowRecord *, uint32_t mask) {
      // Each call overwrites the mask, so a test sees the one from the latest attribute change.
      current->lastAttributeMask = mask;
      return true;
    };
    screen.MapWindow = [](WindowRecord *) { return true; };
    screen.UnmapWindow = [](WindowRecord *) { return true; };
    screen.WindowTreeRevalidate = miWindowTreeRevalidate;
    screen.WindowExposeRegion = miWindowExposeRegion;
    screen.PaintBackground = PaintBackground;
    screen.PaintBorder = PaintBorder;
    screen.CopyWindowBits = CopyWindowBits;
    screen.ClearArea = miClearArea;
    screen.FreePixmap = FreePixmap;
    screen.MarkForValidate = miWindowMarkForValidate;
    screen.MarkOverlaps = miWindowMarkOverlaps;
    screen.SaveUnderChange = miWindowSaveUnderChange;
    screen.SaveUnderAfter = miWindowSaveUnderAfter;
    // The wrapper logs its name before passing the call on, which lets a test tell which slot a
    // handler chose.
    screen.WindowRelocate = [](WindowRecord *w, int x, int y, WindowRecord *next, TreeChangeKind kind) {
      current->calls.push_back("WindowRelocate");
      miWindowRelocate(w, x, y, next, kind);
    };
    screen.WindowMoveResize = [](WindowRecord *w, int x, int y, unsigned width, unsigned height,
                                 WindowRecord *next) {
      current->calls.push_back("WindowMoveResize");
      miWindowMoveResize(w, x, y, width, height, next);
    };
    screen.WindowLayerOf = miWindowLayerOf;
    screen.ExposeAfterValidate = miWindowExposeAfterValidate;
    screen.WindowReshape = miWindowReshape;
    screen.SetBorderWidth = [](WindowRecord *w, unsigned width) {
      current->calls.push_back("SetBorderWidth");
      miWindowSetBorderWidth(w, width);
    };
    screen.MarkUnmapped = miWindowMarkUnmapped;
  }

  // Painting writes the frame buffer: the background pixel, or 0xEE for a
  // pixmap; borders with their pixel, or 0xBB for a pixmap.
  static void FillRegion(BoxRegion *region, uint8_t value) {
    const RegionBox *boxes = miRegionBoxArray(region);
    // Pixels off the screen are skipped, so a region may reach past the frame buffer.
    for (int i = 0; i < miRegionBoxCount(region); i++)
      for (int y = boxes[i].y1; y < boxes[i].y2; y++)
        for (int x = boxes[i].x1; x < boxes[i].x2; x++)
          if (x >= 0 && y >= 0 && x < ScreenWidth && y < ScreenHeight) current->frame[y][x] = value;
  }
  static void PaintBackground(WindowRecord *w, BoxRegion *region, int) {
    // Logged once for each level of the parent-relative recursion, so one such window on a plain
    // parent leaves two entries.
    current->calls.push_back("PaintBackground");
    // A window with no background matches no case, and the frame keeps its old pixels.
    switch (w->backgroundKind) {
      // The region is in screen coordinates and so passes to the parent unshifted.
      case BackgroundParentRelative: PaintBackground(w->parent, region, 0); return;
      case BackgroundPixel: FillRegion(region, uint8_t(w->background.pixel)); return;
      case BackgroundPixmap: FillRegion(region, 0xEE); return;
    }
  }
  static void PaintBorder(WindowRecord *w, BoxRegion *region, int) {
    current->calls.push_back("PaintBorder");
    FillRegion(region, w->borderPixelSet ? uint8_t(w->border.pixel) : 0xBB);
  }
  // The region arrives at the window's old position and is left shifted and clipped for the
  // caller. A move of the origin from 5 to 8 gives dx 3, so the new pixel 10 is read from 7.
  static void CopyWindowBits(WindowRecord *w, WirePoint oldOrigin, BoxRegion *region) {
    current->calls.push_back("CopyWindowBits");
    int dx = w->drawable.x - oldOrigin.x, dy = w->drawable.y - oldOrigin.y;
    // Old and new areas can overlap, so pixels are read from a snapshot; copying in place could
    // read ones already overwritten.
    uint8_t copy[ScreenHeight][ScreenWidth];
    std::memcpy(copy, current->frame, sizeof copy);
    miRegionShift(region, dx, dy);
    // Limits the copy to where the window now shows. The loop has no bounds check of its own and
    // relies on the border clip staying on the screen.
    miRegionIntersect(region, region, &w->borderClip);
    const RegionBox *boxes = miRegionBoxArray(region);
    for (int i = 0; i < miRegionBoxCount(region); i++)
      for (int y = boxes[i].y1; y < boxes[i].y2; y++)
        for (int x = boxes[i].x1; x < boxes[i].x2; x++) current->frame[y][x] = copy[y - dy][x - dx];
  }
  static bool FreePixmap(PixmapRecord *pixmap) {
    // Just drops a reference, stopping at 0; the memory stays with whoever made the pixmap.
    if (pixmap->refCount > 0) pixmap->refCount--;
    return true;
  }

  // Creates a window through the request handler; returns the error.
  int Create(TestClient &c, uint32_t id, uint32_t parent, int x, int y, int w, int h, int bw = 0,
             unsigned windowClass = WindowClassInputOutput, uint32_t mask = 0,
             std::vector<uint32_t> values = {}, uint8_t depth = 0, uint32_t visual = 0);
  WindowRecord *Window(uint32_t id) {
    // Null when the ID names no window, which tests use to show that a creation was refused or a
    // window destroyed.
    return static_cast<WindowRecord *>(FindResourceByType(id, ResourceTypeWindow));
  }
  // A window of client c with the given geometry, mapped, selecting mask.
  WindowRecord *MakeMapped(TestClient &c, uint32_t id, uint32_t parent, int x, int y, int w, int h, int bw = 0,
                           uint32_t eventMask = 0);
  int Configure(TestClient &c, uint32_t id, uint32_t mask, std::vector<uint32_t> values);
  void Select(TestClient &c, uint32_t id, uint32_t mask);
  uint8_t Pixel(int x, int y) const { return frame[y][x]; }
};

inline int WindowTestScreen::Create(TestClient &c, uint32_t id, uint32_t parent, int x, int y, int w, int h,
                                    int bw, unsigned windowClass, uint32_t mask, std::vector<uint32_t> values,
                                    uint8_t depth, uint32_t visual) {
  // Seven fixed words plus the header make 8 units, and the values follow. They must stand in the
  // order of the mask bits, lowest first, one for each bit; the depth travels in the header's data
  // byte.
  std::vector<uint32_t> words = {id, parent, Pair(x, y), Pair(w, h), Pair(bw, int(windowClass)), visual, mask};
  words.insert(words.end(), values.begin(), values.end());
  c.SetRequest(OpCreateWindow, depth, words);
  return HandleCreateWindow(&c.record);
}

inline WindowRecord *WindowTestScreen::MakeMapped(TestClient &c, uint32_t id, uint32_t parent, int x, int y,
                                                  int w, int h, int bw, uint32_t eventMask) {
  // The event mask is appended last because its bit is the highest of the three. Pixel 0x55
  // differs from the 0xEE and 0xBB that stand for pixmaps, so this background is easy to tell in
  // the frame.
  std::vector<uint32_t> values = {0x55, 0};  // background pixel, border pixel
  uint32_t mask = CWBackPixel | CWBorderPixel;
  if (eventMask) {
    mask |= CWEventMask;
    values.push_back(eventMask);
  }
  // EXPECT is used because ASSERT returns without a value and would not compile in a function that
  // returns a pointer.
  EXPECT_EQ(Create(c, id, parent, x, y, w, h, bw, WindowClassInputOutput, mask, values), 0);
  WindowRecord *window = Window(id);
  // Maps directly rather than through a MapWindow request.
  DoMapWindow(window, &c.record);
  return window;
}

inline int WindowTestScreen::Configure(TestClient &c, uint32_t id, uint32_t mask, std::vector<uint32_t> values) {
  std::vector<uint32_t> words = {id, mask};
  words.insert(words.end(), values.begin(), values.end());
  c.SetRequest(OpConfigureWindow, 0, words);
  return HandleConfigureWindow(&c.record);
}

inline void WindowTestScreen::Select(TestClient &c, uint32_t id, uint32_t mask) {
  // This replaces the client's earlier selection on the window; other clients keep theirs.
  c.SetRequest(OpChangeWindowAttributes, 0, {id, CWEventMask, mask});
  ASSERT_EQ(HandleChangeWindowAttributes(&c.record), 0);
}

}  // namespace window_test
