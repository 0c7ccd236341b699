// The Device and Monitor sections and their mode lines.
#include <gtest/gtest.h>

#include <string>

#include "config_fixture.h"
#include "config_records.h"
#include "device_options.h"
#include "hw/config/config_sections.h"

namespace {

// Feeds small configuration texts to ParseConfigSections and checks the Device and Monitor records
// it fills, then checks the messages it gives for bad bodies. Device and Monitor wrap a body in
// its Section and EndSection lines, load it, parse it and return a reference to element 0 of the
// global section array. Both expect a count of one, so a test that parses twice calls
// ReleaseConfigSections in between. The two parameterized suites wrap their bodies the same way
// but expect a parser error.
class DeviceMonitorTest : public ConfigTest {
 protected:
  DeviceSection &Device(const std::string &body) {
    Load("Section \"Device\"\n" + body + "\nEndSection\n");
    ParseConfigSections();
    // ASSERT_EQ can't stand here because it returns without a value and this function returns a
    // reference. A wrong count is recorded and the test goes on with element 0.
    EXPECT_EQ(DeviceSectionCount, 1);
    return DeviceSections[0];
  }
  MonitorSection &Monitor(const std::string &body) {
    Load("Section \"Monitor\"\n" + body + "\nEndSection\n");
    ParseConfigSections();
    EXPECT_EQ(MonitorSectionCount, 1);
    return MonitorSections[0];
  }
};

TEST_F(DeviceMonitorTest, DeviceDefaults) {
  DeviceSection &d = Device("");
  EXPECT_EQ(d.speedUp, 0x3F);
  EXPECT_EQ(d.textClock, -1);
  // S3BlankDelay accepts 0, so the unset state needs a value outside the range a file can give.
  EXPECT_EQ(d.blankDelay, -1);
  EXPECT_EQ(d.identifier, nullptr);
}

TEST_F(DeviceMonitorTest, ClocksAreKilohertzAndLinesAppend) {
  // Values with a fraction are megahertz: 25.175 * 1000 = 25175. The second Clocks line continues
  // at index 2 instead of starting over, giving four entries.
  DeviceSection &d = Device("Clocks 25.175 28.322\nClocks 40 0x41");
  ASSERT_EQ(d.clockCount, 4);
  EXPECT_EQ(d.clocks[0], 25175);
  EXPECT_EQ(d.clocks[1], 28322);
  EXPECT_EQ(d.clocks[2], 40000);
  EXPECT_EQ(d.clocks[3], 0);  // the decimal reading of 0x41
  EXPECT_TRUE(OptionSetHas(d.givenFlags, GivenClocks));
}

TEST_F(DeviceMonitorTest, DeviceValuesAndGivenFlags) {
  // Keywords and option names are matched without regard to case, and hexadecimal is accepted for
  // the integer fields, unlike the Clocks values.
  DeviceSection &d = Device(
      "Identifier \"Card\"\nVendorName \"V\"\nBoardName \"B\"\nChipset \"vesa\"\nRamdac \"r\"\nDacSpeed 110\n"
      "Option \"Power_Saver\"\nOption \"favor_bitblt\"\nVideoRam 4096\nSpeedUp 0x10\nMemBase 0xE0000000\n"
      "IOBase 0x3C0\nInstance 2\nVGABase 0xA0000\nS3MNAdjust -5 - 200\nS3MClk 50\nS3RefClk 14.318\n"
      "S3BlankDelay 3 4\nClockChip \"ICS2595\"");
  EXPECT_STREQ(d.identifier, "Card");
  EXPECT_STREQ(d.vendor, "V");
  EXPECT_STREQ(d.board, "B");
  EXPECT_STREQ(d.chipset, "vesa");
  EXPECT_EQ(d.dacSpeed, 110000);
  EXPECT_TRUE(OptionSetHas(d.options, 93));
  EXPECT_TRUE(OptionSetHas(d.options, 44));
  EXPECT_EQ(d.videoRam, 4096);
  EXPECT_EQ(d.speedUp, 0x10);
  // 0xE0000000 is above the largest int32_t, so the field holds the same 32 bits as a negative
  // number. The cast makes both sides of the comparison agree.
  EXPECT_EQ(d.memBase, static_cast<int32_t>(0xE0000000u));
  EXPECT_EQ(d.ioBase, 0x3C0);
  EXPECT_EQ(d.instance, 2);
  EXPECT_EQ(d.vgaBase, 0xA0000);
  EXPECT_EQ(d.mAdjust, -5);
  // The body has "- 200" with a blank after the sign, which must still read as -200.
  EXPECT_EQ(d.nAdjust, -200);
  EXPECT_EQ(d.mClk, 50000);
  EXPECT_EQ(d.refClk, 14318);
  // The two delays share one integer, the second shifted up by four bits: 3 + 16 * 4 = 67. Both
  // are limited to 0..7, so they can't run into one another.
  EXPECT_EQ(d.blankDelay, 3 + 16 * 4);
  // A ClockChip line sets two bits: the general programmable mark and the number of the named
  // chip.
  EXPECT_TRUE(OptionSetHas(d.clockOptions, ClockOptionProgrammable));
  EXPECT_TRUE(OptionSetHas(d.clockOptions, 6));
  for (int flag : {GivenChipset, GivenRamdac, GivenDacSpeed, GivenVideoRam, GivenSpeedUp, GivenMemBase,
                   GivenIoBase, GivenInstance, GivenVgaBase})
    EXPECT_TRUE(OptionSetHas(d.givenFlags, flag)) << flag;
  // The body has no BIOS base line, so this bit shows that a flag stays clear unless its keyword
  // was given.
  EXPECT_FALSE(OptionSetHas(d.givenFlags, GivenBiosBase));
}

TEST_F(DeviceMonitorTest, OptionSetLayoutIsFourNumbersToAWord) {
  OptionSet set{};
  OptionSetAdd(set, 93);
  // Number n lives in word n / 4 at bit n % 4. 93 = 23 * 4 + 1 gives word 23, bit 1, and 159 = 39
  // * 4 + 3 gives the top bit in use of word 39. Number 160 would need a word 40.
  EXPECT_EQ(set.words[23], 1u << 1);
  OptionSetAdd(set, 159);
  EXPECT_EQ(set.words[39], 1u << 3);
  OptionSetAdd(set, 160);  // beyond the set: ignored
  EXPECT_FALSE(OptionSetHas(set, 160));
}

TEST_F(DeviceMonitorTest, SpeedUpWithoutValueIsAll) {
  // The bare keyword comes second, so it must overwrite the 0 set by the line before it.
  EXPECT_EQ(Device("SpeedUp 0\nSpeedUp").speedUp, 0x3F);
  // Without the release the next call to Device would find two sections and hand back the old one.
  ReleaseConfigSections();
  EXPECT_EQ(Device("SpeedUp \"best\"").speedUp, 0x3E);
  ReleaseConfigSections();
  EXPECT_EQ(Device("NoSpeedUp").speedUp, 0);
}

TEST_F(DeviceMonitorTest, MAdjustAloneLeavesNAdjustZero) {
  // The parser has to look at the token after -5 to learn that no second number follows. The
  // VideoRam line shows that this token is still taken as a keyword and isn't lost.
  DeviceSection &d = Device("S3MNAdjust -5\nVideoRam 512");
  EXPECT_EQ(d.mAdjust, -5);
  EXPECT_EQ(d.nAdjust, 0);
  EXPECT_EQ(d.videoRam, 512);
}

TEST_F(DeviceMonitorTest, ClockProgramIsChecked) {
  DeviceSection &d = Device("ClockProg \"/bin/true\" 25.175");
  EXPECT_STREQ(d.clockProg, "/bin/true");
  EXPECT_EQ(d.textClock, 25175);
  // These texts stop after the path, with no EndSection, because the fatal error is expected
  // before the parser needs one. The four paths fail for different reasons: not absolute, not
  // there, not executable, and a directory.
  EXPECT_CONFIG_FATAL("Section \"Device\" ClockProg \"bin/true\"", ParseConfigSections(),
                      "Full pathname must be given for ClockProg \"bin/true\"");
  EXPECT_CONFIG_FATAL("Section \"Device\" ClockProg \"/no/such\"", ParseConfigSections(),
                      "ClockProg \"/no/such\" does not exist");
  EXPECT_CONFIG_FATAL("Section \"Device\" ClockProg \"/etc/passwd\"", ParseConfigSections(),
                      "ClockProg \"/etc/passwd\" is not executable");
  // A directory normally carries execute permission for searching, so the executable test alone
  // wouldn't turn /tmp away.
  EXPECT_CONFIG_FATAL("Section \"Device\" ClockProg \"/tmp\"", ParseConfigSections(),
                      "ClockProg \"/tmp\" is not a regular file");
}

TEST_F(DeviceMonitorTest, MoreThan128ClocksFail) {
  std::string clocks = "Clocks";
  // The record takes 128 clocks. The 129th number is left over and met where a keyword belongs,
  // which explains why the message speaks of a keyword and not of clocks.
  for (int i = 0; i < 129; i++) clocks += " 25";
  EXPECT_CONFIG_ERROR("Section \"Device\"\n" + clocks + "\nEndSection\n", ParseConfigSections(),
                      "Device section keyword expected");
}

TEST_F(DeviceMonitorTest, MonitorRangesAndUnits) {
  // A unit at the end of a line applies to that whole line and to no other. Without one, bandwidth
  // is in MHz, horizontal sync in kHz and vertical refresh in Hz.
  MonitorSection &m = Monitor(
      "Identifier \"M\"\nModelName \"Mod\"\nBandwidth 25 khz\nHorizSync 31.5-48.5, 57\n"
      "HorizSync 31500 - 35500 hz\nVertRefresh 50-90 , 0.1 khz");
  EXPECT_STREQ(m.model, "Mod");
  EXPECT_FLOAT_EQ(m.bandwidth, 0.025f);
  ASSERT_EQ(m.hRangeCount, 3);
  EXPECT_FLOAT_EQ(m.hRanges[0].low, 31.5f);
  EXPECT_FLOAT_EQ(m.hRanges[0].high, 48.5f);
  // A single value makes a range whose ends are equal.
  EXPECT_FLOAT_EQ(m.hRanges[1].low, 57.0f);
  EXPECT_FLOAT_EQ(m.hRanges[1].high, 57.0f);
  // The second HorizSync line appends to the first: 31500 hz becomes 31.5 kHz at index 2, while
  // the earlier ranges keep their kHz reading.
  EXPECT_FLOAT_EQ(m.hRanges[2].low, 31.5f);
  EXPECT_FLOAT_EQ(m.hRanges[2].high, 35.5f);
  ASSERT_EQ(m.vRangeCount, 2);
  // The trailing khz also covers the first range of the line, so 50 becomes 50000 Hz, and 0.1
  // becomes 100 Hz.
  EXPECT_FLOAT_EQ(m.vRanges[0].low, 50000.0f);
  EXPECT_FLOAT_EQ(m.vRanges[1].high, 100.0f);
}

TEST_F(DeviceMonitorTest, GammaSetsTheExponents) {
  Monitor("Gamma 2.0");
  // The stored exponent is the reciprocal of gamma, 1 / 2.0 = 0.5. One value sets all three
  // colours, three values set red, green and blue in that order.
  EXPECT_DOUBLE_EQ(RedGammaExponent, 0.5);
  EXPECT_DOUBLE_EQ(GreenGammaExponent, 0.5);
  EXPECT_DOUBLE_EQ(BlueGammaExponent, 0.5);
  ReleaseConfigSections();
  Monitor("Gamma 1 2 4");
  EXPECT_DOUBLE_EQ(RedGammaExponent, 1.0);
  EXPECT_DOUBLE_EQ(GreenGammaExponent, 0.5);
  EXPECT_DOUBLE_EQ(BlueGammaExponent, 0.25);
}

TEST_F(DeviceMonitorTest, ModeLinesTakeNamesTimingsAndFlags) {
  // Covers the three ways to give a mode: a named ModeLine, a ModeLine without a name, and a Mode
  // block. ModeLine flags are bare words, while flags in a Mode block must be quoted.
  MonitorSection &m = Monitor(
      "ModeLine \"640x480\" 25.175 640 664 760 800 480 491 493 525 -HSync +VSync\n"
      "ModeLine 31.5 640 680 720 864 480 488 491 521 Interlace doublescan\n"
      "Mode \"320x200\"\n DotClock 12.5\n HTimings 320 336 384 400\n VTimings 200 204 206 224\n"
      " Flags \"Composite\" \"+CSync\"\nEndMode");
  ModeLine *a = m.modes;
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "640x480");
  EXPECT_EQ(a->clock, 25175);
  EXPECT_EQ(a->hTotal, 800);
  EXPECT_EQ(a->crtcVTotal, 525);
  EXPECT_EQ(a->flags, ModeNegativeHSync | ModePositiveVSync);
  ModeLine *b = a->next;
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->name, "640x480");
  // This compares pointers, not text. The nameless mode takes over the preceding mode's name as a
  // string of its own, so the two records don't share storage.
  EXPECT_NE(b->name, a->name);
  EXPECT_EQ(b->clock, 31500);
  EXPECT_EQ(b->flags, ModeInterlace | ModeDoubleScan);
  ModeLine *c = b->next;
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->name, "320x200");
  EXPECT_EQ(c->clock, 12500);
  EXPECT_EQ(c->hDisplay, 320);
  EXPECT_EQ(c->crtcHDisplay, 320);
  EXPECT_EQ(c->hTotal, 0);
  EXPECT_EQ(c->vDisplay, 200);
  EXPECT_EQ(c->flags, ModeComposite | ModePositiveCSync);
  EXPECT_EQ(c->next, nullptr);
  // The list keeps file order, and lastMode must point at its tail, the node whose next is null.
  EXPECT_EQ(m.lastMode, c);
}

// One bad section body and the message the parser must give for it. Both members point at string
// literals, so nothing is freed.
struct ErrorCase {
  const char *body;
  const char *message;
};

class DeviceErrorTest : public ConfigTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(DeviceErrorTest, ReportsTheParsersMessage) {
  // The explicit std::string is needed because two plain character pointers can't be joined with
  // +.
  EXPECT_CONFIG_ERROR(std::string("Section \"Device\"\n") + GetParam().body + "\nEndSection\n", ParseConfigSections(),
                      GetParam().message);
}

// Numeric limits are tried one step past the end, such as 32 for a maximum of 31. Clocks and
// ClockChip exclude each other in either order, with a different message for each order. SpeedUp
// "All" fails although "best" is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceErrorTest,
    testing::Values(ErrorCase{"Identifier Card", "identifier name expected"},
                    ErrorCase{"Clocks \"icd2061a\"", "Use ClockChip to specify a programmable clock"},
                    ErrorCase{"ClockChip \"icd2061a\"\nClocks 25", "Clock previously specified as programmable"},
                    ErrorCase{"Clocks 25\nClockChip \"icd2061a\"", "Clocks previously specified by value"},
                    ErrorCase{"ClockChip \"icd2061a\"\nClockChip \"cirrus\"", "Only one Clock chip may be specified."},
                    ErrorCase{"ClockChip \"nochip\"", "Unknown clock chip"},
                    ErrorCase{"Option \"turbo\"", "Unknown option string"},
                    ErrorCase{"Option turbo", "Option string expected"},
                    ErrorCase{"SpeedUp \"All\"", "Unrecognised SpeedUp option"},
                    ErrorCase{"VideoRam", "Video RAM size expected"},
                    ErrorCase{"DacSpeed \"x\"", "DAC speed expected"},
                    ErrorCase{"S3MNAdjust 32", "M adjust (max. 31) expected"},
                    ErrorCase{"S3MNAdjust 3 -256", "N adjust (max. 255) expected"},
                    ErrorCase{"S3BlankDelay 8", "number(s) 0..7 expected"},
                    ErrorCase{"S3BlankDelay 1 9", "number2 0..7 expected"},
                    ErrorCase{"VGABase x", "VGA aperature base address expected"},
                    ErrorCase{"COPBase", "Coprocessor base memory address expected"},
                    ErrorCase{"Identifier \"a\" Monitor \"b\"", "Device section keyword expected"}));

class MonitorErrorTest : public ConfigTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(MonitorErrorTest, ReportsTheParsersMessage) {
  EXPECT_CONFIG_ERROR(std::string("Section \"Monitor\"\n") + GetParam().body + "\nEndSection\n", ParseConfigSections(),
                      GetParam().message);
}

// Nine sync values overrun the limit of eight. Gamma takes one or three values, so two are
// refused. A nameless ModeLine is an error here because no earlier mode can lend its name. Missing
// timings in a Mode block come to light at EndMode.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorErrorTest,
    testing::Values(
        ErrorCase{"ModelName 5", "model name expected"},
        ErrorCase{"Bandwidth mhz", "Bandwidth number expected"},
        ErrorCase{"HorizSync x", "Horizontal sync value expected"},
        ErrorCase{"HorizSync 30-", "Upperbound for horizontal sync value expected"},
        ErrorCase{"HorizSync 1,2,3,4,5,6,7,8,9", "Sorry. Too many horizontal sync intervals."},
        ErrorCase{"VertRefresh 50-\"x\"", "Upperbound for vertical refresh value expected"},
        ErrorCase{"Gamma 2 3", "gamma correction value(s) expected\n either one value or three r/g/b values with 0.1 <= gamma <= 10"},
        ErrorCase{"Gamma 11", "gamma correction value(s) expected\n either one value or three r/g/b values with 0.1 <= gamma <= 10"},
        ErrorCase{"DisplaySize 300 200", "Monitor section keyword expected"},
        ErrorCase{"ModeLine 25 640 664 760 800 480 491 493 525", "Mode name expected"},
        ErrorCase{"ModeLine \"a\" 25 640 664 760", "Horizontal total expected"},
        ErrorCase{"ModeLine \"a\" 25 640 664 760 0 480 491 493 525", "Horizontal total must be != 0"},
        ErrorCase{"ModeLine \"a\" 25 640 664 760 800 480 491 493 525 \"interlace\"", "Monitor section keyword expected"},
        ErrorCase{"Mode \"a\" HTimings 1 VTimings 2 Flags interlace EndMode", "Flag string expected.  Note: flags must be in \"\""},
        ErrorCase{"Mode \"a\" Flags \"odd\" EndMode", "Unknown flag string"},
        ErrorCase{"Mode \"a\" VTimings 2 EndMode", "the horizontal timings are missing"},
        ErrorCase{"Mode \"a\" HTimings 2 EndMode", "the vertical timings are missing"}));

TEST_F(DeviceMonitorTest, MonitorFatalErrors) {
  EXPECT_CONFIG_FATAL("Section \"Monitor\" ModeLine \"a\" x", ParseConfigSections(), "Dotclock expected");
  EXPECT_CONFIG_FATAL("Section \"Monitor\" Mode 5", ParseConfigSections(), "Mode name expected");
  EXPECT_CONFIG_FATAL("Section \"Monitor\" Mode \"a\" HTimings 5", ParseConfigSections(),
                      "Unexpected EOF (missing EndMode?)");
  // The wording differs from the one EndOfFileTest expects for other sections, so the end of file
  // inside a Monitor section is checked here.
  EXPECT_CONFIG_FATAL("Section \"Monitor\"", ParseConfigSections(), "Unexpected EOF. Missing EndSection?");
}

}  // namespace
