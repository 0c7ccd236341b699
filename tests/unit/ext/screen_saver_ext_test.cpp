// MIT-SCREEN-SAVER on the window test screen with a settable clock: its
// requests in both byte orders, the saver window built from a client's
// attributes when the core's saver calls the screen's hook, the events it
// sends and the lifetimes of its records.
#include <vector>

#include "ext/extension_test_screen.h"
#include "ext/screen_saver_ext.h"
#include "os/fake_clock.h"
#include "screen_saver.h"

namespace extension_test {
namespace {

// Drives the MIT-SCREEN-SAVER extension from both sides: clients send requests through Run, and
// Hook stands in for the core's saver calling the function that the extension installs in
// ScreenSavers[0].externalSaver. The fixture freezes time and overrides the core's saver globals,
// so that the times in replies can be compared exactly. The tests share one screen record, reached
// through saverScreenPrivate, which exists while some client has a selection or attributes on the
// screen and is gone again afterwards. Events are read from each client's captured output, which
// is why the tests clear it before an action whose events they count.
enum SaverMinor : uint8_t { QueryVersion, QueryInfo, SelectInput, SetAttributes, UnsetAttributes };
constexpr const char *Name = "MIT-SCREEN-SAVER";

class ScreenSaverExtension : public ExtensionTestScreen {
 protected:
  void SetUp() override {
    ExtensionTestScreen::SetUp();
    // The clock source is copied before its read function is replaced, since TearDown puts this
    // copy back for the tests that follow.
    savedClock = DosClock;
    DosClock.read = os_test::ReadFakeClock;
    os_test::FakeNow = 100000;
    CurrentServerTime = {0, 100000};
    // The last input lies 6000 ms before the fake present of 100000, which is the idle time
    // QueryInfo must report. The timeouts in the tests are chosen on either side of it.
    LastDeviceEventTime = {0, 94000};
    saved = {SaverTimeout, SaverBlanking, SaverState};
    SaverTimeout = 600000;
    SaverBlanking = 1;
    SaverState = SaverStateOff;
  }
  void TearDown() override {
    // The base fixture is torn down first, while the fake clock and the test's saver settings are
    // still in force; the globals go back afterwards.
    ExtensionTestScreen::TearDown();
    DosClock = savedClock;
    SaverTimeout = saved.timeout;
    SaverBlanking = saved.blanking;
    SaverState = saved.state;
  }

  uint32_t RootId() { return root()->drawable.id; }
  int Select(TestClient &c, uint32_t mask) { return Run(c, Name, SelectInput, Body(c).Card32(RootId()).Card32(mask)); }
  // SetAttributes with (bit, value) pairs in bit order.
  int Set(TestClient &c, int width, int height, uint8_t windowClass, std::vector<std::pair<uint32_t, uint32_t>> values = {},
          uint8_t depth = 0, int x = 1, int y = 2) {
    // The mask is gathered from the pairs and the values follow in the order given, so a caller
    // who lists them out of bit order would have them read as each other's attributes. For example
    // {CWBackPixel, 0x44}, {CWOverrideRedirect, 0} sends mask 0x202, then 0x44, then 0.
    uint32_t mask = 0;
    for (auto &v : values) mask |= v.first;
    Wire body = Body(c).Card32(RootId()).Card16(uint16_t(x)).Card16(uint16_t(y)).Card16(uint16_t(width));
    body.Card16(uint16_t(height)).Card16(0).Card8(windowClass).Card8(depth).Card32(0).Card32(mask);
    for (auto &v : values) body.Card32(v.second);
    return Run(c, Name, SetAttributes, body);
  }
  // The saver hook as the core's saver calls it.
  bool Hook(int action, bool forced = false) {
    // The hook is looked up on each call because the extension installs and removes it as its
    // screen record comes and goes. With no hook the result is false, the same answer the hook
    // gives when it has no window to show.
    auto hook = ScreenSavers[0].externalSaver;
    return hook && hook(&screen, action, forced);
  }
  // Finds the window by its ID instead of through the saverWindow pointer, so a window that has
  // been destroyed comes back as nullptr.
  WindowRecord *SaverWindow() { return Window(ScreenSavers[0].saverWindowId); }

  DosClockSource savedClock{};
  // SetUp fills this by position from the core's globals, so the order timeout, blanking, state
  // has to stay in step with that initializer.
  struct {
    int32_t timeout, blanking;
    int state;
  } saved{};
};

TEST_F(ScreenSaverExtension, VersionInfoAndMinorsInBothByteOrders) {
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    ASSERT_EQ(Run(c, Name, QueryVersion, Body(c).Card8(1).Card8(0).Pad(2)), 0);
    EXPECT_EQ(Output(c).Card16(8), 1);
    EXPECT_EQ(Output(c).Card16(10), 0);
    // The minors run from 0 to 4, so 5 is the first one that must be refused.
    EXPECT_EQ(Run(c, Name, 5, Body(c).Pad(4)), ErrorBadRequest);
    EXPECT_EQ(Run(c, Name, QueryInfo, Body(c).Card32(c.Id(5))), ErrorBadDrawable);
    EXPECT_EQ(c.record.errorValue, c.Id(5));
    // Twelve bytes of body fit none of these four requests: SelectInput takes 8 and the others 4.
    // SetAttributes is left out because its length depends on its value mask; the order-of-checks
    // test covers it.
    for (uint8_t minor : {QueryVersion, QueryInfo, SelectInput, UnsetAttributes})
      EXPECT_EQ(Run(c, Name, minor, Body(c).Pad(12)), ErrorBadLength) << int(minor);

    struct Case {
      int state;
      int32_t timeout;
      int32_t blanking;
      uint8_t expectState;
      uint32_t tilOrSince;
      uint8_t kind;
    } cases[] = {
        {SaverStateOff, 600000, 1, SaverReportOff, 594000, 0},
        {SaverStateOff, 5000, 0, SaverReportOff, 0, 1},  // overdue
        {SaverStateOn, 5000, 1, SaverReportOn, 1000, 0},
        {SaverStateOff, 0, 1, SaverReportDisabled, 0, 0},
    };
    // While the saver is off the time field counts down to activation: 600000 - 6000 = 594000, and
    // 0 when the 5000 ms timeout has already passed. While it is on the field counts up from
    // activation: 6000 - 5000 = 1000. A timeout of 0 reports the saver as disabled.
    for (const Case &k : cases) {
      SaverState = k.state;
      SaverTimeout = k.timeout;
      SaverBlanking = k.blanking;
      ASSERT_EQ(Run(c, Name, QueryInfo, Body(c).Card32(RootId())), 0);
      WireReader r = Output(c);
      EXPECT_EQ(r.Card8(1), k.expectState);
      EXPECT_EQ(r.Card32(8), ScreenSavers[0].saverWindowId);
      EXPECT_EQ(r.Card32(12), k.tilOrSince);
      EXPECT_EQ(r.Card32(16), 6000u);
      EXPECT_EQ(r.Card8(24), k.kind);
    }
    SaverState = SaverStateOff;
  }
}

TEST_F(ScreenSaverExtension, SelectionsComeAndGoWithTheirClients) {
  EXPECT_EQ(Select(client(0), 0), 0);  // nothing to drop: nothing made
  EXPECT_EQ(saverScreenPrivate(&screen), nullptr);
  EXPECT_EQ(ScreenSavers[0].externalSaver, nullptr);
  ASSERT_EQ(Select(client(0), SaverNotifyMask), 0);
  // Selecting the same mask again must reuse the client's record; comparing the pointers shows
  // that no second one was put at the head of the list.
  SaverSelection *first = saverScreenPrivate(&screen)->selections;
  ASSERT_EQ(Select(client(0), SaverNotifyMask), 0);
  EXPECT_EQ(saverScreenPrivate(&screen)->selections, first);
  ASSERT_EQ(Select(client(1), SaverNotifyMask | SaverCycleMask), 0);
  ASSERT_EQ(Run(client(1), Name, QueryInfo, Body(client(1)).Card32(RootId())), 0);
  EXPECT_EQ(Output(client(1)).Card32(20), SaverNotifyMask | SaverCycleMask);
  EXPECT_NE(ScreenSavers[0].externalSaver, nullptr);
  // The two selections end in different ways, client 0's by a zero mask and client 1's by the
  // release of its resources. Only when both are gone may the screen record and the hook
  // disappear.
  ASSERT_EQ(Select(client(0), 0), 0);
  ReleaseClientResources(&client(1).record);
  ASSERT_TRUE(InitClientResourceTable(&client(1).record));
  EXPECT_EQ(saverScreenPrivate(&screen), nullptr);
  EXPECT_EQ(ScreenSavers[0].externalSaver, nullptr);
}

TEST_F(ScreenSaverExtension, SetAttributesChecksInOrder) {
  TestClient &c = client(0);
  struct Case {
    const char *what;
    int width, height;
    uint8_t windowClass;
    std::vector<std::pair<uint32_t, uint32_t>> values;
    int error;
    uint32_t value;
  } cases[] = {
      {"width 0 before a bad class", 0, 10, 5, {}, ErrorBadValue, 0},
      {"class 3", 10, 10, 3, {}, ErrorBadValue, 3},
      {"InputOnly with a depth", 10, 10, WindowClassInputOnly, {}, ErrorBadMatch, 0},
      {"a bit gravity of 11", 10, 10, 1, {{CWBitGravity, 11}}, ErrorBadValue, 11},
      {"override-redirect 2", 10, 10, 1, {{CWOverrideRedirect, 2}}, ErrorBadValue, 2},
      {"no such pixmap", 10, 10, 1, {{CWBackPixmap, c.Id(70)}}, ErrorBadPixmap, c.Id(70)},
      {"no such colormap", 10, 10, 1, {{CWColormap, c.Id(71)}}, ErrorBadColor, c.Id(71)},
      {"no such cursor", 10, 10, 1, {{CWCursor, c.Id(72)}}, ErrorBadCursor, c.Id(72)},
      {"an unknown bit", 10, 10, 1, {{0x8000, 0}}, ErrorBadValue, 0x8000},
  };
  for (bool swapped : {false, true}) {
    c.record.swapped = swapped;
    for (const Case &k : cases) {
      // The InputOnly row needs a nonzero depth to provoke its BadMatch; the other rows send 0, so
      // that depth cannot be the reason they fail.
      uint8_t depth = k.windowClass == WindowClassInputOnly ? 8 : 0;
      EXPECT_EQ(Set(c, k.width, k.height, k.windowClass, k.values, depth), k.error) << k.what;
      // BadMatch carries no offending value, so errorValue is compared only for the other errors.
      // In the first row it proves the order of checks: the width 0 is reported, not the class 5.
      if (k.error != ErrorBadMatch) {
        EXPECT_EQ(c.record.errorValue, k.value) << k.what;
      }
    }
    // The wrong number of values for the mask.
    c.CapturingClient::SetRequest(uint8_t(Named(Name)->majorOpcode), SetAttributes,
                                  Body(c).Card32(RootId()).Pad(16).Card32(CWBackPixel).bytes);
    // The request was only stored in the client, so its handler is fetched from the table for the
    // client's byte order and called directly. The mask announces a background pixel that the body
    // does not contain.
    RequestHandler handler = (swapped ? SwappedRequestVector : RequestVector)[Named(Name)->majorOpcode];
    EXPECT_EQ(handler(&c.record), ErrorBadLength);
  }
  EXPECT_EQ(saverScreenPrivate(&screen), nullptr);  // nothing kept of the failures
}

TEST_F(ScreenSaverExtension, OneClientOwnsAScreensAttributes) {
  ASSERT_EQ(Set(client(0), 10, 10, 1), 0);
  EXPECT_EQ(Set(client(1), 10, 10, 1), ErrorBadAccess);
  ASSERT_EQ(Set(client(0), 20, 30, 1), 0);  // the owner replaces its own
  EXPECT_EQ(saverScreenPrivate(&screen)->attributes->width, 20);
  ASSERT_EQ(Run(client(1), Name, UnsetAttributes, Body(client(1)).Card32(RootId())), 0);  // not its own
  EXPECT_NE(saverScreenPrivate(&screen)->attributes, nullptr);
  ASSERT_EQ(Run(client(0), Name, UnsetAttributes, Body(client(0)).Card32(RootId())), 0);
  EXPECT_EQ(saverScreenPrivate(&screen), nullptr);
  ASSERT_EQ(Set(client(1), 10, 10, 1), 0);
}

TEST_F(ScreenSaverExtension, TheCoresSaverShowsTheClientsWindowAndTellsTheSelectingClients) {
  // Client 1 reads in the opposite byte order, so the event fields checked below also prove that
  // events are swapped for their receiver.
  client(1).record.swapped = 1;
  ASSERT_EQ(Select(client(1), SaverNotifyMask), 0);
  ASSERT_EQ(Select(client(2), SaverCycleMask), 0);
  ASSERT_EQ(Set(client(0), 30, 20, 1, {{CWBackPixel, 0x44}, {CWOverrideRedirect, 0}}, 0, 5, 6), 0);
  client(1).output.clear();
  client(2).output.clear();

  // As the checks in this test show, action 0 turns the saver on, 3 cycles it and 1 turns it off.
  // A true result tells the core that the client's window is in use.
  ASSERT_TRUE(Hook(0, true));
  WindowRecord *window = SaverWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->mapped);
  EXPECT_TRUE(window->overrideRedirect);  // though the client asked for False
  EXPECT_EQ(window->origin.x, 5);
  EXPECT_EQ(window->drawable.width, 30);
  EXPECT_EQ(window->background.pixel, 0x44u);
  EXPECT_EQ(ScreenSavers[0].saverWindow, window);
  ASSERT_EQ(client(1).output.size(), 32u);
  WireReader r = Output(client(1));
  EXPECT_EQ(r.Card8(0), Named(Name)->firstEvent);
  EXPECT_EQ(r.Card8(1), SaverReportOn);
  EXPECT_EQ(r.Card16(2), uint16_t(client(1).record.sequence));
  EXPECT_EQ(r.Card32(8), RootId());
  EXPECT_EQ(r.Card32(12), ScreenSavers[0].saverWindowId);
  EXPECT_EQ(r.Card8(16), 2);  // External
  EXPECT_EQ(r.Card8(17), 1);
  EXPECT_TRUE(client(2).output.empty());

  // Cycling reaches client 2, which selected it, while client 1 stays at the 32 bytes of its first
  // event. Each client thus gets the kinds it asked for and no others.
  EXPECT_TRUE(Hook(3));
  EXPECT_EQ(client(1).output.size(), 32u);
  ASSERT_EQ(client(2).output.size(), 32u);
  EXPECT_EQ(Output(client(2)).Card8(1), SaverReportCycle);

  EXPECT_TRUE(Hook(1));
  EXPECT_EQ(SaverWindow(), nullptr);
  EXPECT_EQ(ScreenSavers[0].saverWindow, nullptr);
  // Client 1's output was not cleared in between, so its second event starts at byte 32 and the
  // state is read at 32 + 1 = 33.
  ASSERT_EQ(client(1).output.size(), 64u);
  EXPECT_EQ(Output(client(1)).Card8(33), SaverReportOff);
  EXPECT_FALSE(Hook(1));  // nothing shown: the core's own saver goes off
}

TEST_F(ScreenSaverExtension, WithoutAttributesTheCoreShowsItsOwnSaver) {
  ASSERT_EQ(Select(client(0), SaverNotifyMask), 0);
  client(0).output.clear();
  // The hook returns false because there is no client window to show, yet the selecting client is
  // still told that the saver went on.
  EXPECT_FALSE(Hook(0));
  EXPECT_EQ(SaverWindow(), nullptr);
  ASSERT_EQ(client(0).output.size(), 32u);
  EXPECT_EQ(Output(client(0)).Card8(16), 0);  // Blanked
}

TEST_F(ScreenSaverExtension, TheOwnersCloseTakesItsWindowAway) {
  ASSERT_EQ(Set(client(0), 30, 20, 1, {{CWBackPixel, 0x44}}), 0);
  ASSERT_TRUE(Hook(0));
  ASSERT_NE(SaverWindow(), nullptr);
  // The client is marked as gone before its resources are released, so the release runs as it
  // would when a connection closes. The flag is cleared and the table rebuilt afterwards, leaving
  // the fixture a usable client.
  client(0).record.gone = 1;
  ReleaseClientResources(&client(0).record);
  ASSERT_TRUE(InitClientResourceTable(&client(0).record));
  client(0).record.gone = 0;
  // Either outcome is accepted at this point, a record without attributes or no record, because
  // reading attributes through a null record would crash the test.
  EXPECT_EQ(saverScreenPrivate(&screen) ? saverScreenPrivate(&screen)->attributes : nullptr, nullptr);
  // The reset the close forces on the core's saver takes the window away at
  // once, and with it the last of the screen's record.
  EXPECT_EQ(SaverWindow(), nullptr);
  EXPECT_EQ(saverScreenPrivate(&screen), nullptr);
}

}  // namespace
}  // namespace extension_test
