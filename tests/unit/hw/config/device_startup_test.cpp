// Device start-up through SetUpScreens on the emulated card: the first
// generation's banner, probe, gamma tables and pixmap formats, a later
// generation without them, -probeonly, the wakeup hook's readers and the
// way back to text mode.
#include <gtest/gtest.h>

#include "device_info.h"
#include "device_options.h"
#include "device_startup.h"
#include "dos_glue.h"
#include "hw/svga/bringup_fixture.h"
#include "options.h"
#include "vbe.h"

namespace {

// Runs SetUpScreens against the emulated card and checks the log, the screen table, the gamma
// tables and the display state. The constructor saves the globals it or a test may change and
// requests the 640x480 mode, SetUp starts one server generation and returns what it wrote to
// stderr, and the destructor puts the globals back. Generation 1 has to run before generation 2,
// with TearDownScreens between them. The tests of the wakeup hook and the fatal signal need no
// card and stand outside the fixture.
struct DeviceStartupTest : BringupFixture {
  DeviceStartupTest() {
    savedDirectory = ConfigDirectory;
    savedConsole = ConsoleDescriptor;
    ConfigDirectory = DriverDirectory();
    Wanted("640x480");
    OptionSetAdd(SvgaScreenDriver.options, OptionLinear);
    savedExponents[0] = RedGammaExponent;
    savedExponents[1] = GreenGammaExponent;
    savedExponents[2] = BlueGammaExponent;
  }
  ~DeviceStartupTest() override {
    ConfigDirectory = savedDirectory;
    ConsoleDescriptor = savedConsole;
    RedGammaExponent = savedExponents[0];
    GreenGammaExponent = savedExponents[1];
    BlueGammaExponent = savedExponents[2];
    ProbeOnly = 0;
  }
  // This overload hides GoogleTest's own SetUp() by name without overriding it, so the framework
  // still calls the inherited one before the test body.
  std::string SetUp(uint32_t generation) {
    // Later generations need their records started afresh before the screens are set up.
    if (generation > 1) StartGenerationRecords();
    GenerationNumber = generation;
    testing::internal::CaptureStderr();
    SetUpScreens(ScreenTable, 0, nullptr);
    return testing::internal::GetCapturedStderr();
  }
  const char *savedDirectory;
  int savedConsole;
  double savedExponents[3];
};

TEST_F(DeviceStartupTest, GenerationsBringUpTheScreenAndOnlyTheFirstProbes) {
  GreenGammaExponent = 0.5;  // -ggamma 2.0
  std::string log = SetUp(1);
  EXPECT_NE(log.find("\nTessary Version 3.1.2 / X Window System\n"), std::string::npos) << log;
  EXPECT_NE(log.find("(--) SVGA: chipset:  VESA\n"), std::string::npos) << log;
  ASSERT_EQ(ScreenTable.screenCount, 1) << log;
  ScreenRecord *screen = ScreenTable.screens[0];
  EXPECT_EQ(screen->privates[ScreenInfoPrivateIndex], &SvgaScreenDriver);
  EXPECT_TRUE(Shown().graphics);
  EXPECT_EQ(Display(), "on");

  ASSERT_EQ(ScreenTable.pixmapFormatCount, 2);
  EXPECT_EQ(ScreenTable.pixmapFormats[0].depth, 1);
  EXPECT_EQ(ScreenTable.pixmapFormats[0].bitsPerPixel, 1);
  EXPECT_EQ(ScreenTable.pixmapFormats[1].depth, 8);
  EXPECT_EQ(ScreenTable.pixmapFormats[1].bitsPerPixel, 8);
  EXPECT_EQ(ScreenTable.pixmapFormats[1].scanlinePad, 32);
  EXPECT_EQ(ScreenTable.bitmapScanlineUnit, 32);
  EXPECT_EQ(ScreenTable.imageByteOrder, 0);

  // The red table maps these entries to themselves, which shows that the green exponent doesn't
  // leak into it.
  for (int i : {0, 1, 64, 200, 255}) EXPECT_EQ(RedGammaTable[i], i);
  EXPECT_EQ(GreenGammaTable[0], 0);
  // The entry is 255 * (64 / 255) ^ 0.5, about 127.75, rounded to 128. The ends 0 and 255 stay
  // fixed whatever the exponent.
  EXPECT_EQ(GreenGammaTable[64], 128);
  EXPECT_EQ(GreenGammaTable[255], 255);

  TearDownScreens();
  // The second generation must bring up the same screen and formats while printing neither banner
  // nor probe result.
  log = SetUp(2);
  EXPECT_EQ(log.find("Tessary Version"), std::string::npos) << log;
  EXPECT_EQ(log.find("chipset:"), std::string::npos) << log;
  ASSERT_EQ(ScreenTable.screenCount, 1);
  EXPECT_EQ(ScreenTable.pixmapFormatCount, 2);
  EXPECT_EQ(ScreenTable.screens[0]->privates[ScreenInfoPrivateIndex], &SvgaScreenDriver);
  EXPECT_EQ(Display(), "on");

  // After this the card must be back in text mode.
  AbortDisplayAndInput();
  EXPECT_FALSE(Shown().graphics);
}

TEST_F(DeviceStartupTest, ProbeOnlyEndsTheProgramAfterTheProbe) {
  ProbeOnly = 1;
  GenerationNumber = 1;
  // SetUpScreens is called directly because SetUp would capture stderr inside the child process,
  // and the death test needs that output to match its pattern.
  EXPECT_EXIT(SetUpScreens(ScreenTable, 0, nullptr), testing::ExitedWithCode(0), "chipset:  VESA");
}

// Plain functions with global counters, since the reader fields take function pointers that can't
// carry state.
int KeyboardReads, PointerReads;
void CountKeyboard() { KeyboardReads++; }
void CountPointer() { PointerReads++; }

TEST(ScreenWakeupHookTest, ReadsTheDevicesOnlyAfterASuccessfulWait) {
  DeviceInfoRecord saved = DeviceInfo;
  DeviceInfo.keyboardReader = CountKeyboard;
  DeviceInfo.pointerReader = CountPointer;
  KeyboardReads = PointerReads = 0;
  // A result of 0 or more counts as a successful wait, so the calls with 0 and 3 read both devices
  // and the call with -1 reads neither, making two reads each.
  ScreenWakeupHook(nullptr, 0, nullptr);
  ScreenWakeupHook(nullptr, 3, nullptr);
  ScreenWakeupHook(nullptr, -1, nullptr);
  EXPECT_EQ(KeyboardReads, 2);
  EXPECT_EQ(PointerReads, 2);
  // DeviceInfo is global, and without this the counting readers would stay installed for later
  // tests.
  DeviceInfo = saved;
}

}  // namespace

namespace {

// Where the platform delivers them, a fatal signal ends the server through
// the fatal path, which gives the display back and then aborts.
TEST(FatalSignalTest, ACaughtSignalEndsTheServerThroughTheFatalPath) {
  // The threadsafe style runs the test program anew for the child instead of continuing from a
  // fork. GoogleTest restores its flags after the test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(HandleFatalSignal(11), "Fatal server error:\nCaught signal 11\\.  Server aborting");
}

}  // namespace
