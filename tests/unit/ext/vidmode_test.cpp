// Tessary-VidModeExtension on the window test screen with a driver record of
// its own: a ring of three modes, a monitor, and driver procedures that
// record what they are asked.  Requests in both byte orders, the mode-line
// checks against the monitor, mode switching and the clients' locks.
#include <cstring>
#include <vector>

#include "config_records.h"
#include "device_startup.h"
#include "privates.h"
#include "ext/extension_test_screen.h"
#include "screen_driver.h"
#include "viewport.h"

namespace extension_test {
namespace {

// Drives the mode-switching extension through encoded client requests and checks replies, errors
// and the state left in a hand-built driver record. SetUp links three modes into a ring, hangs the
// record off the screen's privates and installs driver procedures that answer or record through a
// static pointer to the running test. Each test builds a body with ScreenBody or ModBody, sends it
// with Run, then reads Output or the driver record. Enumerator order gives the minor numbers sent
// on the wire, so new entries cannot go in the middle.
enum VidModeMinor : uint8_t {
  QueryVersion, GetModeLine, ModModeLine, SwitchMode, GetMonitor, LockModeSwitch, GetPowerSaveTimes,
  SetPowerSaveTimes,
};

// Both arrays run in the order display, sync start, sync end, total; MakeMode and ModBody rely on
// that. Only ModBody uses the flags: a mode built by MakeMode starts with zero flags whatever the
// Timing holds.
struct Timing {
  int h[4], v[4];
  int32_t flags = 0;
};
const Timing Vga = {{640, 664, 760, 800}, {480, 491, 493, 525}};

class VidModeTest : public ExtensionTestScreen {
 protected:
  void SetUp() override {
    ExtensionTestScreen::SetUp();
    // Must be set before any request runs, because the driver procedures below reach the fixture
    // only through this pointer.
    current = this;
    // The index is a global shared with other tests, so its old value is kept for TearDown to put
    // back.
    savedIndex = ScreenInfoPrivateIndex;
    ScreenInfoPrivateIndex = NextScreenPrivateIndex();
    ASSERT_GE(ScreenInfoPrivateIndex, 0);
    screen.privates[ScreenInfoPrivateIndex] = &driver;
    MakeMode(modes[0], "640x480", 0, Vga);
    MakeMode(modes[1], "800x600", 1, {{800, 840, 968, 1056}, {600, 601, 605, 628}});
    MakeMode(modes[2], "1024x768", 2, {{1024, 1048, 1184, 1344}, {768, 771, 777, 806}});
    // The ring closes both ways: for i = 0 next is modes[1] and previous is modes[2].
    for (int i = 0; i < 3; i++) {
      modes[i].next = &modes[(i + 1) % 3];
      modes[i].previous = &modes[(i + 2) % 3];
    }
    monitor.model = model;
    monitor.bandwidth = 25.5f;
    monitor.hRangeCount = 2;
    // Ranges are given high limit first, here and for the vertical range; GetMonitor's reply is
    // expected to put the low limit in the lower half of the word.
    monitor.hRanges[0] = {82.0f, 31.5f};
    monitor.hRanges[1] = {35.2f, 35.2f};
    monitor.vRangeCount = 1;
    monitor.vRanges[0] = {90.0f, 50.0f};
    driver.monitor = &monitor;
    driver.modes = &modes[0];
    driver.clocks[0] = 25175, driver.clocks[1] = 40000, driver.clocks[2] = 65000;
    driver.clockCount = 3;
    driver.virtualX = 1024, driver.virtualY = 768;
    // A 640x480 viewport centred in the 1024x768 virtual screen with inclusive ends: (1024 - 640)
    // / 2 = 192 and 192 + 640 - 1 = 831, likewise 144 and 623 vertically.
    driver.frameX0 = 192, driver.frameX1 = 831, driver.frameY0 = 144, driver.frameY1 = 623;
    driver.suspendTime = 900000, driver.offTime = 1800000;
    driver.screenName = "test";
    // These lambdas capture nothing so that they convert to plain function pointers, which is why
    // they go through current.
    driver.ValidMode = [](ModeLine *) { return current->validModeAnswer; };
    driver.SwitchMode = [](ModeLine *mode) {
      current->switched.push_back(mode);
      return 1;
    };
    driver.AdjustFrame = [](int x, int y) { current->adjusted.push_back({x, y}); };
    SetModeSwitchLock(&screen, 0);
  }
  // The base class goes first, while the private index still leads to this driver record. The
  // private words are freed last; a test that frees them itself must null the pointer, or they
  // would be deleted twice here.
  void TearDown() override {
    ExtensionTestScreen::TearDown();  // the clients' locks go with their resources
    SetModeSwitchLock(&screen, 0);
    ScreenInfoPrivateIndex = savedIndex;
    for (auto &m : modes) delete[] m.privateSettings;
  }

  // The clock argument is an index into driver.clocks, not a frequency: index 0 is reported as
  // 25175. Clearing the mode first leaves privateSettings null, so TearDown can delete it even
  // when a test assigns no words.
  static void MakeMode(ModeLine &mode, const char *name, int clock, const Timing &t) {
    mode = {};
    mode.name = const_cast<char *>(name);
    mode.clock = clock;
    mode.hDisplay = t.h[0], mode.hSyncStart = t.h[1], mode.hSyncEnd = t.h[2], mode.hTotal = t.h[3];
    mode.vDisplay = t.v[0], mode.vSyncStart = t.v[1], mode.vSyncEnd = t.v[2], mode.vTotal = t.v[3];
  }

  // The second field's meaning depends on the request: a direction for SwitchMode, on or off for
  // LockModeSwitch, and filler elsewhere.
  Wire ScreenBody(TestClient &c, unsigned screenNumber = 0, unsigned second = 0) {
    return Body(c).Card16(screenNumber).Card16(second);
  }
  // With the request header the fixed part is 8 four-byte units, and each private word adds one
  // more.
  Wire ModBody(TestClient &c, const Timing &t, const std::vector<uint32_t> &privateWords = {},
               unsigned screenNumber = 0) {
    Wire body = ScreenBody(c, screenNumber);
    for (int v : t.h) body.Card16(unsigned(v));
    for (int v : t.v) body.Card16(unsigned(v));
    body.Card32(uint32_t(t.flags)).Card32(uint32_t(privateWords.size()));
    for (uint32_t w : privateWords) body.Card32(w);
    return body;
  }
  int ErrorBase() { return Named("Tessary-VidModeExtension")->firstError; }

  ScreenDriver driver{};
  MonitorSection monitor{};
  ModeLine modes[3]{};
  char model[8] = "m1";
  int savedIndex = -1;
  // What the driver's ValidMode returns: 1 accepts a mode, 0 makes ModModeLine fail with the error
  // base plus 3.
  int validModeAnswer = 1;
  std::vector<ModeLine *> switched;
  std::vector<std::pair<int, int>> adjusted;
  static inline VidModeTest *current = nullptr;
};

TEST_F(VidModeTest, ScreenNumbersLengthsAndMinorsAreChecked) {
  struct Case {
    uint8_t minor;
    // Counted in four-byte units including the request header, so ScreenBody alone makes 2.
    int units;  // the right length
  } cases[] = {{GetModeLine, 2}, {ModModeLine, 8}, {SwitchMode, 2}, {GetMonitor, 2},
               {LockModeSwitch, 2}, {GetPowerSaveTimes, 2}, {SetPowerSaveTimes, 4}};
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    for (const Case &k : cases) {
      Wire body = ScreenBody(c, 1).Pad(size_t(k.units - 2) * 4);  // screen 1 of 1
      EXPECT_EQ(Run(c, "Tessary-VidModeExtension", k.minor, body), ErrorBadValue) << int(k.minor);
      EXPECT_EQ(c.record.errorValue, 1u);
      // Padding by units - 1 instead of units - 2 makes the request exactly one unit too long; the
      // bare body after it is too short.
      EXPECT_EQ(Run(c, "Tessary-VidModeExtension", k.minor, ScreenBody(c).Pad(size_t(k.units - 1) * 4)),
                ErrorBadLength)
          << int(k.minor);
      EXPECT_EQ(Run(c, "Tessary-VidModeExtension", k.minor, Body(c)), ErrorBadLength) << int(k.minor);
    }
    EXPECT_EQ(Run(c, "Tessary-VidModeExtension", QueryVersion, Body(c).Pad(4)), ErrorBadLength);
    // Minor 8 is one past SetPowerSaveTimes, the last known request.
    EXPECT_EQ(Run(c, "Tessary-VidModeExtension", 8, ScreenBody(c)), ErrorBadRequest);
    ASSERT_EQ(Run(c, "Tessary-VidModeExtension", QueryVersion, Body(c)), 0);
    EXPECT_EQ(Output(c).Card16(8), 0);
    EXPECT_EQ(Output(c).Card16(10), 4);
  }
  EXPECT_TRUE(switched.empty());
}

TEST_F(VidModeTest, GetModeLineReportsTheCurrentModeAndItsPrivateWords) {
  modes[0].privateSize = 4;
  modes[0].privateSettings = new int32_t[4]{0x0E, 1, 0x12345678, 0};
  for (bool swapped : {false, true}) {
    TestClient &c = client(1);
    c.record.swapped = swapped;
    ASSERT_EQ(Run(c, "Tessary-VidModeExtension", GetModeLine, ScreenBody(c)), 0);
    WireReader r = Output(c);
    // 36 fixed bytes plus four private words make 52; the length field counts units beyond the
    // first 32 bytes, (52 - 32) / 4 = 5.
    ASSERT_EQ(c.output.size(), 36u + 16);
    EXPECT_EQ(r.Card32(4), 5u);
    EXPECT_EQ(r.Card32(8), 25175u);
    const int expected[8] = {640, 664, 760, 800, 480, 491, 493, 525};
    for (int i = 0; i < 8; i++) EXPECT_EQ(r.Card16(12 + 2 * i), expected[i]);
    EXPECT_EQ(r.Card32(32), 4u);
    EXPECT_EQ(r.Card32(36 + 8), 0x12345678u);
  }
  // Fails if the reply to the swapped client were byte-swapped in the mode's own array instead of
  // in a copy.
  EXPECT_EQ(modes[0].privateSettings[2], 0x12345678);  // the mode's own words stay as they were
}

TEST_F(VidModeTest, ModModeLineChecksTimingsBeforeTheMonitorAndTheDriver) {
  // Changes one field of Vga: index 0 to 3 selects a horizontal value, 4 to 7 a vertical one.
  // with(6, 490) puts vsyncend just below the vsyncstart of 491.
  auto with = [](int index, int value) {
    Timing t = Vga;
    (index < 4 ? t.h[index] : t.v[index - 4]) = value;
    return t;
  };
  struct Case {
    const char *what;
    Timing timing;
    int error;  // negative: the error base plus that many
  } cases[] = {
      {"hsyncstart below hdisplay", with(1, 600), ErrorBadValue},
      {"vsyncend below vsyncstart", with(6, 490), ErrorBadValue},
      {"a horizontal total of 0", with(3, 0), ErrorBadValue},
      {"a vertical total of 0", with(7, 0), ErrorBadValue},
      {"no display width", with(0, 0), ErrorBadValue},
      {"no display height", with(4, 0), ErrorBadValue},
      {"a horizontal sync of 15.7 kHz", with(3, 1600), -1},
      {"a vertical refresh of 31 Hz", with(7, 1000), -2},
  };
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    for (const Case &k : cases) {
      // A case error of -2 becomes the error base plus 2. The two monitor cases follow from the
      // 25175 kHz clock: 25175 / 1600 is 15.7 kHz, and 31469 Hz / 1000 lines is 31 Hz, under the
      // 50 Hz limit.
      int error = k.error < 0 ? ErrorBase() - k.error : k.error;
      EXPECT_EQ(Run(c, "Tessary-VidModeExtension", ModModeLine, ModBody(c, k.timing)), error) << k.what;
    }
    validModeAnswer = 0;
    // Vga scans at 25175 / 800 = 31.47 kHz, slightly under the monitor's 31.5, yet the driver's
    // refusal is expected, so the monitor check has to let this small difference through.
    EXPECT_EQ(Run(c, "Tessary-VidModeExtension", ModModeLine, ModBody(c, Vga)), ErrorBase() + 3);
    validModeAnswer = 1;
    // Private words of the wrong count for a mode that has four.
    modes[0].privateSize = 4;
    modes[0].privateSettings = new int32_t[4]{1, 2, 3, 4};
    EXPECT_EQ(Run(c, "Tessary-VidModeExtension", ModModeLine, ModBody(c, Vga, {9, 9})), ErrorBadValue);
    // Eight fixed units and two private words make ten, so a length of 9 disagrees with the word
    // count and is reported ahead of the wrong count.
    EXPECT_EQ(Run(c, "Tessary-VidModeExtension", ModModeLine, ModBody(c, Vga, {9, 9}), 9), ErrorBadLength);
    delete[] modes[0].privateSettings;
    modes[0].privateSettings = nullptr;
    modes[0].privateSize = 0;
  }
  EXPECT_TRUE(switched.empty());
  // A refused request must leave the current mode's timings untouched.
  EXPECT_EQ(modes[0].hTotal, 800);
  EXPECT_EQ(modes[0].vTotal, 525);
}

TEST_F(VidModeTest, AnAcceptedModeLineIsProgrammedAndReadBack) {
  modes[2].privateSize = 4;
  modes[2].privateSettings = new int32_t[4]{0, 0, 0, 0};
  driver.modes = &modes[2];
  // 65000 kHz / 1344 is 48.4 kHz, and over 449 lines that gives 107.7 Hz, above the 90 Hz limit.
  // Double scanning halves it to 53.9 Hz, so the mode passes only if the flag is taken into
  // account.
  Timing doubled = {{1024, 1048, 1184, 1344}, {400, 412, 414, 449}, ModeDoubleScan};
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    switched.clear();
    ASSERT_EQ(Run(c, "Tessary-VidModeExtension", ModModeLine, ModBody(c, doubled, {1, 2, 3, 4})), 0);
    // The driver gets the ring's own mode, edited in place, not a temporary copy.
    ASSERT_EQ(switched, (std::vector<ModeLine *>{&modes[2]}));
    EXPECT_EQ(modes[2].vDisplay, 400);
    // The crtc values count scanned lines, so they are twice the requested ones: 400 becomes 800
    // and 449 becomes 898.
    EXPECT_EQ(modes[2].crtcVDisplay, 800);
    EXPECT_EQ(modes[2].crtcVTotal, 898);
    EXPECT_EQ(modes[2].crtcHTotal, 1344);
    EXPECT_EQ(modes[2].crtcVAdjusted, 1);
    EXPECT_EQ(modes[2].privateSettings[3], 4);
    ASSERT_EQ(Run(c, "Tessary-VidModeExtension", GetModeLine, ScreenBody(c)), 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card32(8), 65000u);
    EXPECT_EQ(r.Card16(20), 400);
    EXPECT_EQ(r.Card16(26), 449);
    EXPECT_EQ(r.Card32(28), uint32_t(ModeDoubleScan));
  }
}

TEST_F(VidModeTest, SwitchModeMovesAroundTheRingUnlessSomeClientLocksIt) {
  client(1).record.swapped = 1;
  ASSERT_EQ(Run(client(1), "Tessary-VidModeExtension", SwitchMode, ScreenBody(client(1), 0, 1)), 0);
  EXPECT_EQ(driver.modes, &modes[1]);
  // The old centre is (192 + 831) / 2 = 511, so an 800-wide frame starts at 511 - 400 = 111 and
  // ends at 111 + 799 = 910.
  EXPECT_EQ(driver.frameX0, 111);  // recentred on the old viewport
  EXPECT_EQ(driver.frameX1, 910);
  // 0xFFFF acts as -1 and steps backwards; a forward step from modes[1] would end on modes[2].
  ASSERT_EQ(Run(client(0), "Tessary-VidModeExtension", SwitchMode, ScreenBody(client(0), 0, 0xFFFF)), 0);
  EXPECT_EQ(driver.modes, &modes[0]);

  // Two clients lock; one unlocks, the other goes away: only then is
  // switching free again.
  for (int i : {1, 2}) ASSERT_EQ(Run(client(i), "Tessary-VidModeExtension", LockModeSwitch, ScreenBody(client(i), 0, 1)), 0);
  // A repeated lock by the same client must not count twice, since a single unlock has to release
  // it.
  ASSERT_EQ(Run(client(1), "Tessary-VidModeExtension", LockModeSwitch, ScreenBody(client(1), 0, 1)), 0);
  EXPECT_EQ(ModeSwitchLocked, 1);
  ASSERT_EQ(Run(client(1), "Tessary-VidModeExtension", LockModeSwitch, ScreenBody(client(1), 0, 0)), 0);
  EXPECT_EQ(ModeSwitchLocked, 1);
  // A locked switch still reports success; only the unchanged mode shows that it was ignored.
  ASSERT_EQ(Run(client(0), "Tessary-VidModeExtension", SwitchMode, ScreenBody(client(0), 0, 1)), 0);
  EXPECT_EQ(driver.modes, &modes[0]);
  client(2).record.gone = 1;
  ReleaseClientResources(&client(2).record);
  ASSERT_TRUE(InitClientResourceTable(&client(2).record));
  client(2).record.gone = 0;
  EXPECT_EQ(ModeSwitchLocked, 0);
  ASSERT_EQ(Run(client(0), "Tessary-VidModeExtension", SwitchMode, ScreenBody(client(0), 0, 1)), 0);
  EXPECT_EQ(driver.modes, &modes[1]);
}

TEST_F(VidModeTest, GetMonitorDescribesTheMonitor) {
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    ASSERT_EQ(Run(c, "Tessary-VidModeExtension", GetMonitor, ScreenBody(c)), 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card8(8), 0);  // no VendorName
    EXPECT_EQ(r.Card8(9), 2);
    EXPECT_EQ(r.Card8(10), 2);
    EXPECT_EQ(r.Card8(11), 1);
    EXPECT_EQ(r.Card32(12), 25500000u);
    // Three sync ranges take a word each, and the model name "m1" is padded to one more.
    ASSERT_EQ(r.Card32(4), 3u + 1);
    ASSERT_EQ(c.output.size(), 32u + 16);
    // Limits travel in hundredths: 31.5 becomes 3150 in the low half and 82.0 becomes 8200 in the
    // high half.
    EXPECT_EQ(r.Card32(32), 3150u | 8200u << 16);
    EXPECT_EQ(r.Card32(36), 3520u | 3520u << 16);
    EXPECT_EQ(r.Card32(40), 5000u | 9000u << 16);
    EXPECT_EQ(std::memcmp(c.output.data() + 44, "m1\0\0", 4), 0);
  }
}

TEST_F(VidModeTest, PowerSaveTimesAreStoredAndReadBack) {
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    ASSERT_EQ(Run(c, "Tessary-VidModeExtension", SetPowerSaveTimes, ScreenBody(c).Card32(60000).Card32(120000)), 0);
    EXPECT_EQ(driver.suspendTime, 60000);
    EXPECT_EQ(driver.offTime, 120000);
    ASSERT_EQ(Run(c, "Tessary-VidModeExtension", GetPowerSaveTimes, ScreenBody(c)), 0);
    EXPECT_EQ(Output(c).Card32(8), 60000u);
    EXPECT_EQ(Output(c).Card32(12), 120000u);
    // Overwrites the stored time so that the second pass cannot succeed on the value left by the
    // first.
    driver.suspendTime = 1;
  }
}

}  // namespace
}  // namespace extension_test
