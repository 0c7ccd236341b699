// Requests that must wait for a path element: a test element type that
// answers "suspended" once, so that OpenFont,
// ListFonts, PolyText and ImageText go to sleep and finish from the work
// queue once signalled; the fonts the request named are used in order and every reference
// taken for the sleep is dropped, also when the drawable goes away meanwhile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocator.h"
#include "client_sleep.h"
#include "core/font_bench.h"
#include "core/font_internal.h"
#include "core/test_fonts.h"
#include "drawable.h"
#include "platform/dos/clock.h"
#include "gc.h"
#include "mi_gc.h"
#include "privates.h"
#include "screen.h"
#include "work_queue.h"

extern "C" {
// The library's headers use the C++ keyword private as a member name. The macro renames it while
// they are read, which leaves the layout alone, and is removed afterwards so that later classes
// can use the keyword.
#define private private_
#include <X11/fonts/fontstruct.h>
#include <X11/fonts/libxfont2.h>
#undef private
}

namespace {

// --- The element type that waits -------------------------------------------

struct Waiting {
  // The open and list counters also steer the element: a call that finds 0 answers "suspended".
  // SetUp replaces the whole record, so each test starts with a first call again.
  int openCalls = 0, listCalls = 0, loadCalls = 0, clientDied = 0;
  int loadsToSuspend = 0;  // glyph loads that answer "suspended" first
  FontPathEntry *element = nullptr;
  FontPathEntry *real = nullptr;  // the test directory, which really opens
};
// The element's functions are plain C callbacks without a context argument, so what they share
// lives at file scope.
Waiting waiting;

const char WaitPrefix[] = "wait:";

// The 5 is the length of the prefix. "wait:here" is claimed, while the test directory's path is
// left to the other types.
Bool WaitNameCheck(const char *name) { return std::strncmp(name, WaitPrefix, 5) == 0; }
int WaitInit(FontPathElementPtr fpe) {
  waiting.element = reinterpret_cast<FontPathEntry *>(fpe);
  return Successful;
}
int WaitFree(FontPathElementPtr) { return Successful; }
int WaitReset(FontPathElementPtr) { return Successful; }

// "slow-alias" waits once, then is an alias of the test font; "slow-glyphs"
// is the test font, opened by the directory, with glyphs this element loads.
int WaitOpen(void *client, FontPathElementPtr fpe, Mask, const char *name, int length, fsBitmapFormat,
             fsBitmapFormatMask, XID id, FontPtr *font, char **alias, FontPtr) {
  // The name comes with a length, so the string is built from exactly that many bytes and does not
  // count on a terminator.
  std::string n(name, size_t(length));
  if (n == "slow-alias") {
    // The increment happens after the comparison: the first call sees 0 and suspends, the repeated
    // one sees 1 and goes on to the alias.
    if (waiting.openCalls++ == 0) {
      return Suspended;
    }
    // The caller reads the alias after this function has returned, so the array has to be static.
    static char target[] = "corvane-alias";
    *alias = target;
    return FontNameAlias;
  }
  if (n == "slow-glyphs") {
    FontRecord *opened = nullptr;
    char *ignored = nullptr;
    // The directory does the real opening. The font's fpe is then pointed at this element, which
    // brings its glyph loads and its close to the functions here and not to the directory's.
    int status = FontElementOpenFont(static_cast<ClientRecord *>(client), waiting.real, FontLoadEverything,
                                     test_fonts::Cells(8).name.c_str(), int(test_fonts::Cells(8).name.size()),
                                     uint32_t(id), &opened, &ignored, nullptr);
    if (status != Successful) return status;
    *font = reinterpret_cast<FontPtr>(opened);
    (*font)->fpe = fpe;
    return Successful;
  }
  // Other names are declined, so the search moves on to the directory, the next element of the
  // path. The alias target and the ordinary test fonts are found that way.
  return BadFontName;
}
// Undoes what WaitOpen did: the font gets its real owner back before the directory closes it, so
// the directory sees the element that opened it.
void WaitClose(FontPathElementPtr, FontPtr font) {
  font->fpe = reinterpret_cast<FontPathElementPtr>(waiting.real);
  FontElementCloseFont(waiting.real, reinterpret_cast<FontRecord *>(font));
}
// Suspends on the first call and adds one name of 9 characters on later ones, whatever the
// pattern.
int WaitList(void *, FontPathElementPtr, const char *, int, int, FontNamesPtr names) {
  if (waiting.listCalls++ == 0) {
    return Suspended;
  }
  char name[] = "slow-name";
  return xfont2_add_font_names_name(names, name, 9);
}
int WaitStartInfo(void *, FontPathElementPtr, const char *, int, int, void **) { return BadFontName; }
int WaitNextInfo(void *, FontPathElementPtr, char **, int *, FontInfoPtr *, int *, void *) { return BadFontName; }
int WaitWakeup(FontPathElementPtr) { return Successful; }
void WaitClientDied(void *, FontPathElementPtr) { waiting.clientDied++; }
// Suspends as many loads as a test has asked for, then reports success. The glyphs are already
// there, because WaitOpen asks the directory to load everything.
int WaitLoadGlyphs(void *, FontPtr, Bool, unsigned, int, unsigned char *) {
  waiting.loadCalls++;
  if (waiting.loadsToSuspend > 0) {
    waiting.loadsToSuspend--;
    return Suspended;
  }
  return Successful;
}

// The table is handed over as the server's own type in SetUp, so it must stay alive as long as the
// type is registered. The three optional functions are left null.
const xfont2_fpe_funcs_rec WaitType = {
    .version = XFONT2_FPE_FUNCS_VERSION,
    .name_check = WaitNameCheck,
    .init_fpe = WaitInit,
    .free_fpe = WaitFree,
    .reset_fpe = WaitReset,
    .open_font = WaitOpen,
    .close_font = WaitClose,
    .list_fonts = WaitList,
    .start_list_fonts_with_info = WaitStartInfo,
    .list_next_font_with_info = WaitNextInfo,
    .wakeup_fpe = WaitWakeup,
    .client_died = WaitClientDied,
    .load_glyphs = WaitLoadGlyphs,
    .start_list_fonts_and_aliases = nullptr,
    .list_next_font_or_alias = nullptr,
    .set_path_hook = nullptr,
};

// --- A screen whose text operations note what they draw -----------------------

struct Drawn {
  // The font is kept as a bare pointer without a reference. It may be compared after the font is
  // closed but must not be followed.
  FontRecord *font;
  int x, y;
  std::string text;
  bool image;
};
std::vector<Drawn> drawn;

int NotePolyText8(DrawableHeader *, GCRecord *gc, int x, int y, int count, uint8_t *characters) {
  // The pad after the last item reads as an empty text element.
  if (count > 0) drawn.push_back({gc->font, x, y, std::string(reinterpret_cast<char *>(characters), size_t(count)), false});
  // A made-up advance of 8 per character, whatever the font. PolyText starts the next item from
  // this value, so the tests can work out positions without metrics: "AB" drawn at 5 returns 21.
  return x + 8 * count;
}
void NoteImageText8(DrawableHeader *, GCRecord *gc, int x, int y, int count, uint8_t *characters) {
  drawn.push_back({gc->font, x, y, std::string(reinterpret_cast<char *>(characters), size_t(count)), true});
}

// Validation does nothing, so a GC keeps the recording operations below.
void NoValidate(GCRecord *, uint32_t, DrawableHeader *) {}
GCFuncTable TestFuncs = {NoValidate,    miChangeGCNone, miCopyGCNone,    [](GCRecord *) {},
                         miReplaceClip, miRemoveClip,   miDuplicateClip, 0};
GCOpTable TestOps = [] {
  // All other operations stay null, so a request in these tests may draw through the two 8-bit
  // text calls and nothing else.
  GCOpTable t{};
  t.PolyText8 = NotePolyText8;
  t.ImageText8 = NoteImageText8;
  return t;
}();

// Builds a header without any storage for pixels. That is enough because the text operations above
// do not touch the drawable. The single reference belongs to the caller, which in SetUp passes it
// on to the resource table.
PixmapRecord *MakePixmap(ScreenRecord *screen, int width, int height, int depth) {
  auto *p = static_cast<PixmapRecord *>(ServerAllocZeroed(sizeof(PixmapRecord)));
  p->drawable = {DrawablePixmap, 0, uint8_t(depth), uint8_t(depth), 0, 0, 0, uint16_t(width), uint16_t(height), screen,
                 NextSerialNumber()};
  p->refCount = 1;
  return p;
}
bool DropPixmap(PixmapRecord *p) {
  if (--p->refCount == 0) ServerFree(p);
  return true;
}

class FontSleep : public font_bench::FontBench {
 protected:
  ScreenRecord screen{};
  DepthRecord depths[1] = {{8, 0, nullptr}};
  ScreenRecord *savedScreen = nullptr;
  int savedCount = 0;
  uint32_t pixmapId = 0, gcId = 0;

  DosClockSource savedClock{};

  void SetUp() override {
    FontBench::SetUp();
    // The clock stands still: a font share never runs out in the middle of
    // a request, however slow the machine, so each request here finishes or
    // sleeps on the element alone.
    savedClock = DosClock;
    DosClock.read = [](DosTimeValue *now) { *now = {1000000, 0}; };
    // Both records are cleared before the element is registered and installed, so calls made while
    // the path is set up already count on fresh state.
    waiting = Waiting{};
    drawn.clear();
    ASSERT_GE(RegisterFontPathType(reinterpret_cast<const _xfont2_fpe_funcs *>(&WaitType)), 0);
    // The order matters: the waiting element is asked first, and the directory behind it catches
    // what it declines. That also makes FontPath[1] the directory which WaitOpen and WaitClose
    // pass their work to.
    std::string path = font_bench::Counted({"wait:here", dir.path});
    int bad = 0;
    ASSERT_EQ(InstallFontPathFromNames(2, reinterpret_cast<const uint8_t *>(path.data()), &bad), 0);
    waiting.real = FontPath[1];
    screen.depths = depths;
    screen.depthCount = 1;
    screen.rootDepth = 8;
    screen.gcRecordSize = sizeof(GCRecord);
    screen.CreateGC = [](GCRecord *gc) {
      gc->funcs = &TestFuncs;
      gc->ops = &TestOps;
      return true;
    };
    screen.CreatePixmap = MakePixmap;
    screen.FreePixmap = DropPixmap;
    // The screen table is global, so its first entry and its count are saved here and put back in
    // TearDown.
    savedScreen = ScreenTable.screens[0];
    savedCount = ScreenTable.screenCount;
    ScreenTable.screens[0] = &screen;
    ScreenTable.screenCount = 1;
    // Needs the test screen in the table and its CreateGC set, since the scratch GCs are made for
    // screen 0.
    ASSERT_TRUE(MakeScreenScratchGCs(0));
    pixmapId = Id(100);
    PixmapRecord *pixmap = MakePixmap(&screen, 64, 32, 8);
    pixmap->drawable.id = pixmapId;
    ASSERT_TRUE(AddResource(pixmapId, ResourceTypePixmap, pixmap));
  }
  void TearDown() override {
    // Resources go first, while the test screen is still installed, because freeing pixmaps and
    // GCs calls into it. The scratch GCs follow, and then the saved screen and clock return before
    // the base class takes down the rest.
    ReleaseAllResources();
    FreeScreenScratchGCs(0);
    ScreenTable.screens[0] = savedScreen;
    ScreenTable.screenCount = savedCount;
    DosClock = savedClock;
    FontBench::TearDown();
  }
  // Makes a GC on the test pixmap that holds a reference to the font, and leaves its ID in gcId,
  // where PolyText picks it up.
  GCRecord *MakeGC(uint32_t fontId) {
    gcId = Id(101);
    ErrorReport error;
    DrawableHeader *d = static_cast<DrawableHeader *>(FindResourceByType(pixmapId, ResourceTypePixmap));
    GCRecord *gc = NewGC(d, GCFont, &fontId, &error);
    EXPECT_EQ(error.error, 0);
    EXPECT_TRUE(AddResource(gcId, ResourceTypeGC, gc));
    return gc;
  }
  // Sends the items with the pixmap and GC at position 5, 20. When another client is given, it
  // borrows the request bytes of the usual one, so they must stay in place until the handler
  // returns.
  int PolyText(const std::string &items, ClientRecord *from = nullptr) {
    std::vector<uint8_t> body(12);
    std::memcpy(body.data(), &pixmapId, 4);
    std::memcpy(body.data() + 4, &gcId, 4);
    const int16_t x = 5, y = 20;
    std::memcpy(body.data() + 8, &x, 2);
    std::memcpy(body.data() + 10, &y, 2);
    for (char c : items) body.push_back(uint8_t(c));
    client.SetRequest(OpPolyText8, 0, body);
    if (!from) return HandlePolyText(&client.record);
    from->requestBuffer = client.record.requestBuffer;
    from->requestLength = client.record.requestLength;
    return HandlePolyText(from);
  }
  // The element has what the sleepers wait for: it signals them.
  void Wake() {
    // Goes through all client slots from 1 and passes over empty ones. Signalling just queues the
    // sleepers' work; the requests finish inside RunWorkQueue.
    for (int i = 1; i < ClientTableEnd; i++)
      if (table[i]) SignalSleepingClient(table[i]);
    RunWorkQueue();
  }
  // A length byte of 255 announces a font change. The ID follows with its high byte first,
  // whatever the client's byte order: 0x00400002 becomes FF 00 40 00 02.
  static std::string FontItem(uint32_t id) {
    return std::string{char(0xFF), char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
  }
  // The length, then the shift in x before the text is drawn: "CD" with 2 gives 02 02 43 44. The
  // text must stay shorter than 255, which would read as a font change.
  static std::string TextItem(const std::string &text, int delta) {
    return std::string{char(text.size()), char(delta)} + text;
  }
};

TEST_F(FontSleep, OpenFontSleepsOnTheElementAndFollowsItsAliasAfterTheWakeUp) {
  int packet = 0;
  // The handler returns 0 and sends no error although no font is open yet: falling asleep is not a
  // failure.
  ASSERT_EQ(Open(Id(1), "slow-alias", &packet), 0);
  EXPECT_EQ(packet, 0);
  EXPECT_TRUE(IsClientSleeping(&client.record));
  EXPECT_EQ(FontOf(Id(1)), nullptr);
  Wake();
  EXPECT_FALSE(IsClientSleeping(&client.record));
  ASSERT_NE(FontOf(Id(1)), nullptr);
  // Two calls for the slow name: the suspended one and the one that gave the alias. The search for
  // the alias target also passes the element but is not counted.
  EXPECT_EQ(waiting.openCalls, 2);
}

TEST_F(FontSleep, ListFontsSleepsAndThenListsEveryElement) {
  std::vector<std::string> names;
  EXPECT_EQ(Request(HandleListFonts, OpListFonts, 0, font_bench::Card16Then(100, 1, "*")), 0);
  // Nothing may be sent before the sleep, not even the names of an element that could answer at
  // once.
  EXPECT_TRUE(client.output.empty());
  EXPECT_TRUE(IsClientSleeping(&client.record));
  Wake();
  EXPECT_FALSE(IsClientSleeping(&client.record));
  ASSERT_GE(client.output.size(), 32u);
  EXPECT_EQ(client.output[0], 1);
  const int count = client.OutputCard16(8);
  // More than one name shows that the directory was listed as well after the waiting element. The
  // first name starts at byte 32 with its length, and belongs to the element at the head of the
  // path.
  EXPECT_GT(count, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&client.output[33]), client.output[32]), "slow-name");
}

TEST_F(FontSleep, PolyTextDrawsEveryItemWithItsFontAfterTheWakeUpAndDropsItsReferences) {
  ASSERT_EQ(Open(Id(1), "slow-glyphs"), 0);
  ASSERT_EQ(Open(Id(2), test_fonts::Proportional().name), 0);
  FontRecord *slow = FontOf(Id(1)), *prop = FontOf(Id(2));
  GCRecord *gc = MakeGC(Id(1));
  // Taken after the GC is made, so the slow font's count covers both its ID and the GC. The
  // request ends by naming that font again, which is why the count can return to the same value.
  const int slowRefs = FontReferenceCount(slow), propRefs = FontReferenceCount(prop);
  waiting.loadsToSuspend = 1;
  ASSERT_EQ(PolyText(TextItem("AB", 0) + FontItem(Id(2)) + TextItem("CD", 2) + FontItem(Id(1)) + TextItem("E", 1)), 0);
  EXPECT_TRUE(drawn.empty()) << "the first item's glyphs are not there yet";
  EXPECT_TRUE(IsClientSleeping(&client.record));
  EXPECT_EQ(gc->font, slow) << "the request's GC already has the last font named";
  // The client closes the second font while it waits: its items still use it.
  const uint32_t id = Id(2);
  // This takes away the ID's reference. From here the font of "CD" is kept alive by what the
  // sleeping request holds.
  ASSERT_EQ(Request(HandleCloseFont, OpCloseFont, 0, {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)}), 0);
  Wake();
  EXPECT_FALSE(IsClientSleeping(&client.record));
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].font, slow);
  EXPECT_EQ(drawn[0].text, "AB");
  EXPECT_EQ(drawn[0].x, 5);
  EXPECT_EQ(drawn[1].font, prop);
  EXPECT_EQ(drawn[1].text, "CD");
  // "AB" starts at 5 and advances 16, and the item's own shift of 2 gives 23. "CD" adds another 16
  // and "E" a shift of 1, so the last item is drawn at 40.
  EXPECT_EQ(drawn[1].x, 5 + 16 + 2);
  EXPECT_EQ(drawn[2].font, slow);
  EXPECT_EQ(drawn[2].x, 5 + 16 + 2 + 16 + 1);
  // The second font may be freed by now, so its count is not read; the drawn records were compared
  // by address alone.
  EXPECT_EQ(FontReferenceCount(slow), slowRefs) << "the sleep's references are gone";
  (void)propRefs;
  EXPECT_EQ(FontOf(Id(2)), nullptr);
}

TEST_F(FontSleep, ADrawableGoneDuringTheSleepEndsTheRequestWithBadDrawable) {
  ASSERT_EQ(Open(Id(1), "slow-glyphs"), 0);
  ASSERT_EQ(Open(Id(2), test_fonts::Cells(6).name), 0);
  FontRecord *other = FontOf(Id(2));
  MakeGC(Id(1));
  const int otherRefs = FontReferenceCount(other);
  waiting.loadsToSuspend = 1;
  ASSERT_EQ(PolyText(TextItem("AB", 0) + FontItem(Id(2)) + TextItem("CD", 0)), 0);
  // This request names no font after the second one, so the GC stays on it and holds one reference
  // beside the sleep's.
  EXPECT_EQ(FontReferenceCount(other), otherRefs + 2) << "the request's GC and the sleep hold the font";
  ReleaseResource(pixmapId, ResourceTypeNone);
  // Emptied so that the 32 bytes counted below can be nothing but the error sent on waking.
  client.output.clear();
  Wake();
  EXPECT_TRUE(drawn.empty());
  ASSERT_EQ(client.output.size(), 32u);
  WireError e;
  std::memcpy(&e, client.output.data(), 32);
  EXPECT_EQ(e.errorCode, ErrorBadDrawable);
  // The error has to carry the ID from the request, although the pixmap behind it no longer
  // exists.
  EXPECT_EQ(e.resourceId, pixmapId);
  EXPECT_EQ(e.majorOpcode, OpPolyText8);
  EXPECT_EQ(FontReferenceCount(other), otherRefs + 1) << "only the request's GC holds it now";
}

TEST_F(FontSleep, AClientThatGoesAwayWhileAsleepLeavesNoReferencesBehind) {
  ASSERT_EQ(Open(Id(1), "slow-glyphs"), 0);
  ASSERT_EQ(Open(Id(2), test_fonts::Cells(6).name), 0);
  FontRecord *other = FontOf(Id(2));
  MakeGC(Id(1));
  // Another client draws with the first one's pixmap, GC and fonts.
  auto *visitor = static_cast<ClientRecord *>(ServerAllocZeroed(sizeof(ClientRecord)));
  visitor->index = 2;
  visitor->idBase = 2u << ClientIdShift;
  visitor->WriteOutput = CapturingClient::Capture;
  visitor->state = ClientStateRunning;
  table[2] = visitor;
  ClientTableEnd = 3;
  ASSERT_TRUE(InitClientResourceTable(visitor));
  const int otherRefs = FontReferenceCount(other);
  waiting.loadsToSuspend = 1;
  // The last item sets the GC back to its first font, so the one extra reference counted below can
  // come from the sleep alone, unlike the two in the test before.
  ASSERT_EQ(PolyText(TextItem("AB", 0) + FontItem(Id(2)) + TextItem("CD", 0) + FontItem(Id(1)), visitor), 0);
  EXPECT_TRUE(IsClientSleeping(visitor));
  EXPECT_EQ(FontReferenceCount(other), otherRefs + 1) << "held for the sleep";
  ShutDownClient(visitor);  // signals the sleeper itself
  // The queue has to run before the checks: the sleeper's cleanup is work queued by the shutdown.
  // It must drop the references without drawing.
  RunWorkQueue();
  EXPECT_EQ(table[2], nullptr) << "the client is gone";
  EXPECT_TRUE(drawn.empty());
  EXPECT_GE(waiting.clientDied, 1);
  EXPECT_EQ(FontReferenceCount(other), otherRefs) << "the sleep's reference is dropped";
}

TEST_F(FontSleep, ImageTextWaitsForItsGlyphsAndDrawsFromACopy) {
  ASSERT_EQ(Open(Id(1), "slow-glyphs"), 0);
  MakeGC(Id(1));
  waiting.loadsToSuspend = 1;
  std::vector<uint8_t> body(12);
  std::memcpy(body.data(), &pixmapId, 4);
  std::memcpy(body.data() + 4, &gcId, 4);
  const int16_t x = 3, y = 12;
  std::memcpy(body.data() + 8, &x, 2);
  std::memcpy(body.data() + 10, &y, 2);
  for (char c : std::string("hello")) body.push_back(uint8_t(c));
  // The 5 is the number of characters, which ImageText8 carries in the request header and not in
  // the body.
  client.SetRequest(OpImageText8, 5, body);
  ASSERT_EQ(HandleImageText8(&client.record), 0);
  EXPECT_TRUE(IsClientSleeping(&client.record));
  // Text read from the request after the wake-up would come out as zeros, so "hello" below proves
  // that the sleep kept its own bytes.
  std::fill(client.request.begin(), client.request.end(), 0);  // the request buffer is reused
  Wake();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "hello");
  EXPECT_EQ(drawn[0].x, 3);
  EXPECT_TRUE(drawn[0].image);
  // One load that was suspended and one that succeeded after the signal.
  EXPECT_EQ(waiting.loadCalls, 2);
}

}  // namespace
