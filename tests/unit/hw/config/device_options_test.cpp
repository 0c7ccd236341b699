// The device-dependent and network command-line options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_fixture.h"
#include "device_options.h"

namespace {

// Hands single command-line options to HandleDeviceOption and checks its result and the globals it
// sets. The result is the number of words used up, and 0 leaves the word to the caller. Offer
// builds a fresh argument vector for each call, but the option globals carry over from one call to
// the next within a test. Options that end the program are run in a death test, so their exit and
// message can be checked without ending the test run.
class DeviceOptionsTest : public ConfigTest {
 protected:
  // Offers words[index] of the argument vector (null-terminated like argv).
  int Offer(std::vector<std::string> words, int index = 1) {
    // The strings must be in their final place before their addresses are taken, since argv points
    // into storage. Filling argv first would leave it with pointers into the previous call's
    // words.
    storage = std::move(words);
    argv.clear();
    for (auto &w : storage) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The count comes from storage, not argv, so the closing null isn't counted as a word.
    return HandleDeviceOption(static_cast<int>(storage.size()), argv.data(), index);
  }
  std::vector<std::string> storage;
  std::vector<char *> argv;
};

TEST_F(DeviceOptionsTest, FlagsAndTheirResults) {
  EXPECT_EQ(Offer({"corvane", "-probeonly"}), 1);
  EXPECT_EQ(ProbeOnly, 1);
  EXPECT_EQ(Offer({"corvane", "-verbose"}), 1);
  // Each of these options changes the same global, so the order of the offers matters: -verbose
  // leaves 2 and -quiet then brings it to 0.
  EXPECT_EQ(VerbosityLevel, 2);
  EXPECT_EQ(Offer({"corvane", "-quiet"}), 1);
  EXPECT_EQ(VerbosityLevel, 0);
  EXPECT_EQ(Offer({"corvane", "+vgahelp"}), 1);
  // Command-line options are case-sensitive, unlike the keywords of the configuration file.
  EXPECT_EQ(Offer({"corvane", "-Verbose"}), 0);
  EXPECT_EQ(Offer({"corvane", "-unknown"}), 0);
}

TEST_F(DeviceOptionsTest, SharedOptionsAreNotedAndLeftToTheCaller) {
  // The result is 0 although the option was recognised: the flag is noted and the caller still has
  // to handle the word itself. The colour database flag later keeps an RgbPath line from replacing
  // the command-line path.
  EXPECT_EQ(Offer({"corvane", "-fp", "/fonts"}), 0);
  EXPECT_EQ(FontPathOnCommandLine, 1);
  EXPECT_EQ(Offer({"corvane", "-co", "/rgb"}), 0);
  EXPECT_EQ(ColorDatabaseOnCommandLine, 1);
  EXPECT_EQ(Offer({"corvane", "-s", "5"}), 0);
  EXPECT_EQ(SaverTimeOnCommandLine, 1);
}

TEST_F(DeviceOptionsTest, TesyConfigTakesAPathOfAtMost79Characters) {
  // With no path after it the option isn't used up, and the program goes on.
  EXPECT_EQ(Offer({"corvane", "-tesyconfig"}), 0);
  std::string longest(79, 'p');
  EXPECT_EQ(Offer({"corvane", "-tesyconfig", longest}), 2);
  EXPECT_EQ(std::string(ConfigFilePath), longest);
  // One character more than the limit ends the program with status 1. This runs in a child
  // process, so the path stored above isn't disturbed.
  EXPECT_EXIT(Offer({"corvane", "-tesyconfig", std::string(80, 'p')}), testing::ExitedWithCode(1),
              "TesyConfig path name too long");
}

TEST_F(DeviceOptionsTest, BitsPerPixelAndWeight) {
  EXPECT_EQ(Offer({"corvane", "-bpp", "16"}), 2);
  EXPECT_EQ(RequestedBitsPerPixel, 16);
  // One capture spans both calls, so the comparison also fixes the order of the messages and shows
  // that each bad value gives one line.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Offer({"corvane", "-bpp", "x"}), 0);
  EXPECT_EQ(Offer({"corvane", "-weight", "56"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid bpp\nInvalid weighting\n");
  testing::internal::CaptureStderr();
  // A missing value is refused without a message, unlike a bad one.
  EXPECT_EQ(Offer({"corvane", "-bpp"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Offer({"corvane", "-weight", "565"}), 2);
  // The three digits are split into red, green and blue weights, so 565 becomes 5, 6, 5.
  EXPECT_EQ(RequestedWeight[0], 5);
  EXPECT_EQ(RequestedWeight[1], 6);
  EXPECT_EQ(RequestedWeight[2], 5);
}

TEST_F(DeviceOptionsTest, GammaBoundsAndColours) {
  EXPECT_EQ(Offer({"corvane", "-gamma", "2"}), 2);
  EXPECT_DOUBLE_EQ(RedGammaExponent, 0.5);
  EXPECT_DOUBLE_EQ(BlueGammaExponent, 0.5);
  // A single-colour option changes its own exponent to 1 / 4 = 0.25 and must leave the others at
  // the 0.5 set by -gamma.
  EXPECT_EQ(Offer({"corvane", "-rgamma", "4"}), 2);
  EXPECT_DOUBLE_EQ(RedGammaExponent, 0.25);
  EXPECT_DOUBLE_EQ(GreenGammaExponent, 0.5);
  EXPECT_EQ(Offer({"corvane", "-gamma", "1"}), 2);
  EXPECT_DOUBLE_EQ(RedGammaExponent, 1.0);
  EXPECT_EQ(Offer({"corvane", "-ggamma", "10"}), 2);
  // Both ends of the range are accepted: 10 gives 1 / 10 = 0.1, and 0.1 gives 10.
  EXPECT_DOUBLE_EQ(GreenGammaExponent, 0.1);
  EXPECT_EQ(Offer({"corvane", "-bgamma", "0.1"}), 2);
  EXPECT_DOUBLE_EQ(BlueGammaExponent, 10.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Offer({"corvane", "-gamma", "10.5"}), 0);
  EXPECT_EQ(Offer({"corvane", "-gamma", "abc"}), 0);
  EXPECT_EQ(Offer({"corvane", "-gamma"}), 0);
  // The three refused offers together print one line, and the red exponent keeps its earlier value
  // of 1.0.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gamma out of range, only  0.1 < gamma_value < 10  is valid\n");
  EXPECT_DOUBLE_EQ(RedGammaExponent, 1.0);
}

TEST_F(DeviceOptionsTest, NetworkOptions) {
  EXPECT_EQ(Offer({"corvane", "-net_debug"}), 1);
  EXPECT_EQ(Offer({"corvane", "-net_debug", "3"}), 2);
  EXPECT_EQ(NetDebugLevel, 3);
  // The level is optional, but a following word is used up even when it isn't a number, and it
  // then reads as level 0.
  EXPECT_EQ(Offer({"corvane", "-net_debug", "x"}), 2);
  EXPECT_EQ(NetDebugLevel, 0);
  EXPECT_EQ(Offer({"corvane", "-rexec", "sessionhost"}), 2);
  EXPECT_STREQ(RexecHost, "sessionhost");
  EXPECT_EXIT(Offer({"corvane", "-rexec"}), testing::ExitedWithCode(1), "Device Dependent Usage");
}

TEST_F(DeviceOptionsTest, UsageLines) {
  testing::internal::CaptureStderr();
  PrintDeviceUsage();
  // The whole text is compared, so a change in wording, spacing or order of the usage lines has to
  // be made here too.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n\nDevice Dependent Usage\n"
            "-tesyconfig file       specify a configuration file\n"
            "-probeonly             probe for devices, then exit\n"
            "-verbose               verbose startup messages\n"
            "-quiet                 minimal startup messages\n"
            "-bpp n                 set number of bits per pixel. Default: 8\n"
            "-gamma f               set gamma value (0.1 < f < 10.0) Default: 1.0\n"
            "-rgamma f              set gamma value for red phase\n"
            "-ggamma f              set gamma value for green phase\n"
            "-bgamma f              set gamma value for blue phase\n"
            "-weight nnn            set RGB weighting at 16 bpp.  Default: 565\n"
            "-showconfig            show which drivers are included in the server\n"
            "-rexec host-name       contact named host for session activation\n"
            "\n");
}

TEST_F(DeviceOptionsTest, ShowConfigPrintsTheBannerAndExits) {
  // The expected text is a regular expression, so its dots and parentheses are escaped to match
  // literally.
  EXPECT_EXIT(Offer({"corvane", "-showconfig"}), testing::ExitedWithCode(0),
              "\nTessary Version 3\\.1\\.2 / X Window System\n\\(protocol Version 11, revision 0, vendor release "
              "3100\\)\nOperating System: Msdos \nConfigured drivers:\n");
}

}  // namespace
