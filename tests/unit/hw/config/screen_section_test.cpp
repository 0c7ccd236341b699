// The Screen section, its Display subsections, the monitor's mode filter and
// the probe pass's ordering of screen drivers.
#include <gtest/gtest.h>

#include <string>

#include "config_fixture.h"
#include "device_options.h"
#include "hw/config/config_sections.h"
#include "mode_validation.h"
#include "options.h"
#include "screen_driver.h"

namespace {

// Most tests here put this text ahead of a Screen section, which then names "MyCard" and "Mon".
// The monitor takes the single line rate 31.5 kHz, so its three modes cover three outcomes:
// "640x480" runs at 25175 / 800 = 31.47 kHz and just fits the tolerance, "fast" runs at 65000 /
// 1344 = 48.36 kHz and is dropped, and "low" has sizes but no clock or totals and is kept.
const char Declarations[] =
    "Section \"Device\" Identifier \"MyCard\" Chipset \"vesa\" Clocks 25.175 28.322 VideoRam 1024 "
    "MemBase 0xE0000000 EndSection\n"
    "Section \"Monitor\" Identifier \"Mon\" HorizSync 31.5 VertRefresh 50-70\n"
    " ModeLine \"640x480\" 25.175 640 664 760 800 480 491 493 525\n"
    " ModeLine \"fast\" 65 1024 1048 1184 1344 768 771 777 806\n"
    " Mode \"low\" HTimings 320 VTimings 200 EndMode\n"
    "EndSection\n";

// Parsing a Screen section writes process-wide settings, so the fixture saves the saver time and
// the default visual and restores them afterwards. A test added here that changes another global
// must make sure it does not leak into the next test.
class ScreenSectionTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    savedSaver = DefaultSaverTimeout;
    savedVisual = DefaultVisualClass;
    DefaultVisualClass = -1;
    VerbosityLevel = 0;
  }
  void TearDown() override {
    DefaultSaverTimeout = savedSaver;
    DefaultVisualClass = savedVisual;
    ConfigTest::TearDown();
  }
  // The body lands after the Driver, Device and Monitor lines, and the displays text follows it. A
  // Display subsection is supplied by default because a section without one is fatal. The result
  // refers to the one global SVGA record, so a second call overwrites what an earlier reference
  // sees; copy values out before parsing again.
  ScreenDriver &Screen(const std::string &body, const std::string &displays = "SubSection \"Display\" Modes \"640x480\" EndSubSection\n") {
    Load(std::string(Declarations) + "Section \"Screen\"\n Driver \"svga\"\n Device \"MyCard\"\n Monitor \"Mon\"\n" +
         body + "\n" + displays + "EndSection\n");
    ParseConfigSections();
    return SvgaScreenDriver;
  }
  int32_t savedSaver = 0;
  int32_t savedVisual = 0;
};

TEST_F(ScreenSectionTest, FillsTheDriverRecordFromDeviceMonitorAndDisplay) {
  ScreenDriver &r = Screen("ScreenNo 2\nBlankTime 10\nSuspendTime 0\nOffTime 3",
                           "SubSection \"Display\" Depth 8 Modes \"640x480\" \"low\" Virtual 800 600 ViewPort 0 0 "
                           "Visual \"PseudoColor\" Black 64 128 255 White 1 2 3 Option \"power_saver\" EndSubSection\n");
  EXPECT_EQ(ScreensConfigured, 1);
  EXPECT_EQ(r.configured, 1);
  EXPECT_EQ(r.screenIndex, 2);
  EXPECT_EQ(r.driverIndex, 0);
  EXPECT_STREQ(r.chipset, "vesa");
  EXPECT_EQ(r.clockCount, 2);
  // Clocks are written in MHz and stored in kHz: 28.322 becomes 28322.
  EXPECT_EQ(r.clocks[1], 28322);
  EXPECT_EQ(r.videoRam, 1024);
  // The address does not fit a positive int32_t, so the field holds the same 32 bits as a negative
  // number and the expected value needs the cast.
  EXPECT_EQ(r.memBase, static_cast<int32_t>(0xE0000000u));
  EXPECT_EQ(r.biosBase, 0xC0000);  // not given: the record keeps its own
  // Times are given in minutes and kept in milliseconds: 10 * 60000 = 600000 here, and OffTime 3
  // gives 180000 below.
  EXPECT_EQ(DefaultSaverTimeout, 600000);
  EXPECT_EQ(r.suspendTime, 0);
  EXPECT_EQ(r.offTime, 180000);
  EXPECT_EQ(r.depth, 8);
  EXPECT_EQ(r.virtualX, 800);
  EXPECT_EQ(r.frameY0, 0);
  EXPECT_EQ(r.defaultVisual, 3);
  EXPECT_EQ(DefaultVisualClass, 3);
  // Only the low six bits of a colour value survive: 64 and 128 become 0, 255 becomes 63, and the
  // small white values stay as they are. Clamping would give 63 for all three black values.
  EXPECT_EQ(r.blackColour[0], 0);
  EXPECT_EQ(r.blackColour[1], 0);
  EXPECT_EQ(r.blackColour[2], 63);
  EXPECT_EQ(r.whiteColour[2], 3);
  EXPECT_TRUE(OptionSetHas(r.options, 93));
  EXPECT_TRUE(OptionSetHas(r.givenFlags, GivenVirtual));
  EXPECT_TRUE(OptionSetHas(r.givenFlags, GivenClocks));
  ASSERT_NE(r.modes, nullptr);
  EXPECT_STREQ(r.modes->name, "640x480");
  EXPECT_STREQ(r.modes->next->name, "low");
  // The driver's mode list is a ring: with two modes, the second one's next is the first again.
  // Loops over it must stop at the starting mode, whereas the monitor's list checked below ends in
  // a null pointer.
  EXPECT_EQ(r.modes->next->next, r.modes);
  EXPECT_EQ(r.modes->previous, r.modes->next);
  // The monitor copy keeps the modes the monitor accepts: 1024x768 at 65 MHz
  // needs 48.4 kHz, outside the single value 31.5.
  ASSERT_NE(r.monitor, nullptr);
  EXPECT_STREQ(r.monitor->identifier, "Mon");
  ASSERT_NE(r.monitor->modes, nullptr);
  EXPECT_STREQ(r.monitor->modes->name, "640x480");
  ASSERT_NE(r.monitor->modes->next, nullptr);
  EXPECT_STREQ(r.monitor->modes->next->name, "low");
  EXPECT_EQ(r.monitor->modes->next->next, nullptr);
}

// Both sections name the same driver, so they fill the same record, and the later ScreenNo 1
// replaces 4.
TEST_F(ScreenSectionTest, ALaterScreenSectionReconfiguresTheRecord) {
  auto screen = [](const char *number) {
    return std::string("Section \"Screen\" Driver \"svga\" Device \"MyCard\" Monitor \"Mon\" ScreenNo ") + number +
           " SubSection \"Display\" Modes \"640x480\" EndSubSection EndSection\n";
  };
  std::string first = screen("4"), second = screen("1");
  Load(std::string(Declarations) + first + second);
  ParseConfigSections();
  // Releasing before the checks shows that the record's monitor and its modes remain readable once
  // the parsed sections are gone.
  ReleaseConfigSections();
  EXPECT_EQ(SvgaScreenDriver.screenIndex, 1);
  ASSERT_NE(SvgaScreenDriver.monitor, nullptr);
  EXPECT_STREQ(SvgaScreenDriver.monitor->modes->name, "640x480");
}

// BlankTime 10 would otherwise store 600000; with the command-line flag set, the value 123 stays.
TEST_F(ScreenSectionTest, SaverTimeFromTheCommandLineWins) {
  SaverTimeOnCommandLine = 1;
  DefaultSaverTimeout = 123;
  Screen("BlankTime 10");
  EXPECT_EQ(DefaultSaverTimeout, 123);
}

// A section without ScreenNo gets a negative index, below any explicit number from 0 up, and each
// further one gets the next higher index. The count carries on across ReleaseConfigSections, so
// the second parse yields first + 1.
TEST_F(ScreenSectionTest, ScreensWithoutNumberComeFirstInFileOrder) {
  int first = Screen("").screenIndex;
  ReleaseConfigSections();
  int second = Screen("").screenIndex;
  EXPECT_LT(first, 0);
  EXPECT_EQ(second, first + 1);
}

TEST_F(ScreenSectionTest, DriverNamesIgnoreCase) {
  for (const char *name : {"VGA256", "Svga"}) {
    // The counter is cleared for each name so that the expected 1 stems from this round's parse
    // alone.
    ScreensConfigured = 0;
    Load(std::string(Declarations) + "Section \"Screen\" Driver \"" + name +
         "\" Device \"MyCard\" Monitor \"Mon\" SubSection \"display\" EndSubSection EndSection\n");
    ParseConfigSections();
    EXPECT_EQ(ScreensConfigured, 1) << name;
    ReleaseConfigSections();
  }
}

// "vga16" is a recognized name with no driver behind it here. The unknown keyword and the second
// Visual are passed over, though the latter is an error under "svga", and ScreenNo 3 does not
// reach the SVGA record.
TEST_F(ScreenSectionTest, ADriverNotBuiltInIsReadButConfiguresNothing) {
  Load(std::string(Declarations) +
       "Section \"Screen\" Driver \"vga16\" Device \"MyCard\" Monitor \"Mon\" Unknown 5 ScreenNo 3\n"
       " SubSection \"Display\" Visual \"StaticGray\" Visual \"TrueColor\" EndSubSection EndSection\n");
  ParseConfigSections();
  EXPECT_EQ(ScreensConfigured, 0);
  EXPECT_EQ(SvgaScreenDriver.configured, 0);
  EXPECT_EQ(SvgaScreenDriver.screenIndex, -1);
}

TEST_F(ScreenSectionTest, DisplayChoiceFollowsTheDepth) {
  const std::string two =
      "SubSection \"Display\" Depth 16 Modes \"low\" EndSubSection\n"
      "SubSection \"Display\" Depth 8 Modes \"640x480\" EndSubSection\n";
  // With no depth requested, the record's depth decides, so the second subsection is chosen
  // although it comes later in the file.
  EXPECT_STREQ(Screen("", two).modes->name, "640x480");
  EXPECT_EQ(RequestedBitsPerPixel, -1);
  ReleaseConfigSections();
  // A request for 15 is met by the Depth 16 subsection, and the record then takes depth 16.
  RequestedBitsPerPixel = 15;
  EXPECT_STREQ(Screen("", two).modes->name, "low");
  EXPECT_EQ(SvgaScreenDriver.depth, 16);
  ReleaseConfigSections();
  RequestedBitsPerPixel = -1;
  // The previous parse left 16 in the record, so 8 is put back to create a mismatch. A lone
  // Display is still accepted when nothing was requested, and its depth becomes the requested one.
  SvgaScreenDriver.depth = 8;
  Screen("", "SubSection \"Display\" Depth 16 Weight 565 EndSubSection\n");
  EXPECT_EQ(RequestedBitsPerPixel, 16);
  // The single number 565 is split into its decimal digits, one weight per colour; the next test
  // gives the same weights as three numbers.
  EXPECT_EQ(SvgaScreenDriver.weight[0], 5);
  EXPECT_EQ(SvgaScreenDriver.weight[1], 6);
  EXPECT_EQ(SvgaScreenDriver.weight[2], 5);
}

TEST_F(ScreenSectionTest, WeightMayBeThreeNumbers) {
  Screen("", "SubSection \"Display\" Weight 5 6 5 EndSubSection\n");
  EXPECT_EQ(SvgaScreenDriver.weight[1], 6);
}

// A second Modes line replaces the first, so "a" and "b" are gone. The name "*" applies a setting
// to every mode in the list, while "low" reaches just that one.
TEST_F(ScreenSectionTest, ModeSettingsGoToTheNamedModes) {
  ScreenDriver &r = Screen("", "SubSection \"Display\" Modes \"a\" \"b\" Modes \"640x480\" \"low\"\n"
                               " Blank_Delay \"*\" 3 4\n Invert_VCLK \"low\" 1\nEndSubSection\n");
  ModeLine *first = r.modes;
  EXPECT_STREQ(first->name, "640x480");
  ASSERT_EQ(first->privateSize, 4);
  // The first word is a bit set telling which settings were given: Blank_Delay sets bit 2 and
  // Invert_VCLK bit 1, so "low" ends up with both. The two delays share one word, the first in the
  // low four bits and the second above it: 3 | 4 << 4 = 0x43.
  EXPECT_EQ(first->privateSettings[0], 1 << 2);
  EXPECT_EQ(first->privateSettings[2], 0x43);
  ModeLine *low = first->next;
  EXPECT_EQ(low->privateSettings[0], (1 << 2) | (1 << 1));
  EXPECT_EQ(low->privateSettings[1], 1);
}

TEST_F(ScreenSectionTest, VerboseScreenSectionAnnouncesItsValues) {
  VerbosityLevel = 1;
  // Capture has to start before the parse, since the messages are printed while it runs.
  testing::internal::CaptureStderr();
  Screen("", "SubSection \"Display\" Visual \"truecolor\" EndSubSection\n");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("(**) SVGA: Graphics device ID: \"MyCard\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(**) SVGA: Monitor ID: \"Mon\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(--) SVGA: Mode \"fast\" needs hsync freq of 48.36 kHz. Deleted.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(**) SVGA: Default visual: TrueColor\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(**) SVGA: Memory Base Address: e0000000\n"), std::string::npos) << out;
}

struct ErrorCase {
  const char *screen;
  const char *message;
};

class ScreenErrorTest : public ConfigTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ScreenErrorTest, ReportsTheParsersMessage) {
  // The case's text is placed inside an otherwise complete Screen section, so the closing
  // EndSection is also part of the input. A case that stops inside a subsection still has that
  // token after it.
  EXPECT_CONFIG_ERROR(std::string(Declarations) + "Section \"Screen\"\n" + GetParam().screen + "\nEndSection\n",
                      ParseConfigSections(), GetParam().message);
}

// Identifiers of devices and monitors are matched with case, unlike driver names: "mycard" does
// not find "MyCard". The "vga16" case shows that the monitor name is looked up even for a driver
// that is not built in.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenErrorTest,
    testing::Values(
        ErrorCase{"Device \"MyCard\"", "The screen section must begin with the 'driver' line"},
        ErrorCase{"Driver svga", "Driver name expected"},
        ErrorCase{"Driver \"s3\"", "Not a recognized driver name"},
        ErrorCase{"Driver \"svga\" Device \"mycard\"", "Not a declared device"},
        ErrorCase{"Driver \"vga16\" Monitor \"mon\"", "Not a declared monitor"},
        ErrorCase{"Driver \"svga\" Driver \"svga\"", "Screen section keyword expected"},
        ErrorCase{"Driver \"svga\" SubSection \"Depth\"", "You must say \"Display\" here"},
        ErrorCase{"Driver \"svga\" Device \"MyCard\" SubSection \"Display\" EndSubSection", "A screen must specify a monitor"},
        ErrorCase{"Driver \"svga\" Monitor \"Mon\" SubSection \"Display\" EndSubSection", "A screen must specify a device"},
        ErrorCase{"Driver \"svga\" BlankTime x", "Screensaver blank time expected"},
        ErrorCase{"Driver \"svga\" SubSection \"Display\" Modes 5", "Mode name expected"},
        ErrorCase{"Driver \"svga\" SubSection \"Display\" Visual \"PseudoColor\" Visual \"TrueColor\"",
                  "Only one default visual may be specified"},
        ErrorCase{"Driver \"svga\" SubSection \"Display\" Early_SC \"a\" 1", "This must be after the Modes line"},
        ErrorCase{"Driver \"svga\" SubSection \"Display\" Modes \"a\" Early_SC \"a\" 2", "0 or 1 expected"},
        ErrorCase{"Driver \"svga\" SubSection \"Display\" Modes \"a\" Early_SC \"b\" 1", "No mode of that name in the Modes line"},
        ErrorCase{"Driver \"svga\" SubSection \"Display\" Black 1 2", "RGB value expected"},
        ErrorCase{"Driver \"svga\" SubSection \"Display\" Option \"fast\"", "Unknown option string"},
        ErrorCase{"Driver \"svga\" SubSection \"Display\" EndSection", "Display subsection keyword expected"}));

TEST_F(ScreenSectionTest, FatalScreenErrors) {
  std::string start = std::string(Declarations) + "Section \"Screen\" Driver \"svga\" Device \"MyCard\" Monitor \"Mon\" ";
  EXPECT_CONFIG_FATAL(start + "EndSection", ParseConfigSections(),
                      "A \"Display\" subsection is required in each \"Screen\" section");
  // Two subsections without one for depth 8 leave no choice to fall back on, unlike a lone
  // Display, which is taken at whatever depth it has.
  EXPECT_CONFIG_FATAL(start + "SubSection \"Display\" Depth 16 EndSubSection SubSection \"Display\" Depth 24 "
                              "EndSubSection EndSection",
                      ParseConfigSections(), "No \"Display\" subsection for default depth 8");
  EXPECT_CONFIG_FATAL(start + "SubSection \"Display\"", ParseConfigSections(), "Unexpected EOF (missing EndSubSection)");
  EXPECT_CONFIG_FATAL(start, ParseConfigSections(), "Unexpected EOF (missing EndSection?)");
}

// An explicit request turns off the lone-Display fallback: depth 8 is not accepted in place of 32.
TEST_F(ScreenSectionTest, BppWithoutAMatchingDisplayIsFatal) {
  RequestedBitsPerPixel = 32;
  std::string start = std::string(Declarations) + "Section \"Screen\" Driver \"svga\" Device \"MyCard\" Monitor \"Mon\" ";
  EXPECT_CONFIG_FATAL(start + "SubSection \"Display\" Depth 8 EndSubSection EndSection", ParseConfigSections(),
                      "No \"Display\" subsection for -bpp depth 32");
}

// The number after the ClockProg path is the text clock, which must lie near one of the listed
// clocks. With 50, the list 25 28 has nothing close enough, while 25 49 matches at index 1, so a
// difference of 1 MHz is tolerated.
TEST_F(ScreenSectionTest, ClockProgramNeedsClocksAndAMatchingTextClock) {
  std::string device = "Section \"Device\" Identifier \"P\" ClockProg \"/bin/true\" 50 ";
  std::string rest = "EndSection\nSection \"Monitor\" Identifier \"Mon\" EndSection\n"
                     "Section \"Screen\" Driver \"svga\" Device \"P\" Monitor \"Mon\" SubSection \"Display\" "
                     "EndSubSection EndSection\n";
  EXPECT_CONFIG_FATAL(device + rest, ParseConfigSections(), "SVGA: When ClockProg is specified a Clocks line is required");
  EXPECT_CONFIG_FATAL(device + "Clocks 25 28 " + rest, ParseConfigSections(),
                      "There is no defined dot-clock matching the text clock");
  Load(device + "Clocks 25 49 " + rest);
  ParseConfigSections();
  EXPECT_EQ(SvgaScreenDriver.textClockIndex, 1);
}

// The result is 0 for an accepted mode, 1 for a line rate out of range and 2 for a refresh rate
// out of range. The first mode gives 25175 / 800 = 31.469 kHz, just above 31.5 * 0.999 = 31.4685,
// and 59.9 Hz.
TEST(MonitorModeCheck, AcceptsWithinATenthOfAPercent) {
  ScreenDriver record{};
  record.screenName = "SVGA";
  MonitorSection monitor{};
  monitor.hRangeCount = 1;
  monitor.hRanges[0] = {31.5f, 31.5f};
  monitor.vRangeCount = 1;
  monitor.vRanges[0] = {70.0f, 50.0f};
  ModeLine mode{};
  mode.clock = 25175;
  mode.hTotal = 800;
  mode.vTotal = 525;
  EXPECT_EQ(CheckModeAgainstMonitor(&record, &mode, &monitor, 0), 0);
  mode.clock = 25226;  // 31.5325 kHz, just above 31.5 * 1.001
  EXPECT_EQ(CheckModeAgainstMonitor(&record, &mode, &monitor, 0), 1);
  mode.clock = 25175;
  mode.vTotal = 300;  // 104.9 Hz
  EXPECT_EQ(CheckModeAgainstMonitor(&record, &mode, &monitor, 0), 2);
  mode.vTotal = 524;
  mode.flags = ModeInterlace;  // 120 Hz once doubled
  EXPECT_EQ(CheckModeAgainstMonitor(&record, &mode, &monitor, 0), 2);
  monitor.vRanges[0] = {130.0f, 100.0f};
  EXPECT_EQ(CheckModeAgainstMonitor(&record, &mode, &monitor, 0), 0);
  // The check can modify the mode: an interlaced mode's even total of 524 lines has become the odd
  // 525, in the CRTC copy too. Callers must not assume the timings are unchanged.
  EXPECT_EQ(mode.vTotal, 525);
  EXPECT_EQ(mode.crtcVTotal, 525);
  ModeLine untimed{};
  MonitorSection empty{};
  // A mode with zero timings passes even when the monitor has no ranges, while a timed mode then
  // fails on its line rate.
  EXPECT_EQ(CheckModeAgainstMonitor(&record, &untimed, &empty, 0), 0);
  EXPECT_EQ(CheckModeAgainstMonitor(&record, &mode, &empty, 0), 1);
}

TEST(MonitorModeCheck, NearestClockPrefersTheLowerIndexOnATie) {
  ScreenDriver record{};
  record.clockCount = 2;
  record.clocks[0] = 25000;
  record.clocks[1] = 27000;
  // 26000 is 1000 away from both clocks and the lower index wins; 26001 is 999 from the second and
  // 1001 from the first.
  EXPECT_EQ(NearestClockIndex(&record, 26000), 0);
  EXPECT_EQ(NearestClockIndex(&record, 26001), 1);
  record.clockCount = 0;
  // An empty table also yields 0, so the result alone does not show that a clock exists.
  EXPECT_EQ(NearestClockIndex(&record, 26001), 0);
}

TEST(ScreenDriverOrder, ConfiguredDriversFirstByScreenNumber) {
  ScreenDriver a{}, b{}, c{};
  a.configured = 1;
  a.screenIndex = 2;
  b.configured = 0;
  c.configured = 1;
  c.screenIndex = 0;
  ScreenDriver *list[] = {&a, &b, nullptr, &c};
  OrderScreenDriverList(list, 4);
  EXPECT_EQ(list[0], &c);
  EXPECT_EQ(list[1], &a);
  // The unconfigured driver and the null entry both end up behind the configured ones, but their
  // order among themselves is left open, so either slot may be null.
  EXPECT_FALSE(list[2] && list[2]->configured);
  EXPECT_FALSE(list[3] && list[3]->configured);
}

}  // namespace
