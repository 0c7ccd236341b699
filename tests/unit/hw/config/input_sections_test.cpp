// The Files, ServerFlags, Network, Keyboard and Pointer sections.
#include <gtest/gtest.h>

#include <string>

#include "config_fixture.h"
#include "device_info.h"
#include "device_options.h"
#include "dos_glue.h"
#include "hw/config/config_sections.h"
#include "network_settings.h"
#include "options.h"

namespace {

using InputSectionsTest = ConfigTest;

// Parses texts for the Files, ServerFlags, Network, Keyboard and Pointer sections and checks the
// globals they fill, chiefly DeviceInfo and NetworkConfig. A test loads a text, calls
// ParseConfigSections and reads the results, and some parse a second text to see which values are
// reset and which persist. The parameterized suites after them check error messages and a file
// that ends inside a section.
TEST_F(InputSectionsTest, FontPathLinesJoinInFileOrder) {
  // Section names and keywords are matched without regard to case. The comma ending "/b," serves
  // as the separator, so the joined path has no empty entry between /b and /c.
  Load("Section \"Files\"\n FontPath \"/a\"\n FontPath \"/b,\"\nEndSection\n"
       "Section \"FILES\" FONTPATH \"/c\" EndSection\n");
  ParseConfigSections();
  EXPECT_STREQ(ConfigFontPath, "/a,/b,/c");
  EXPECT_EQ(FontPathFromFile, 1);
}

TEST_F(InputSectionsTest, RgbPathGivesWayToTheCommandLine) {
  const char *saved = ColorDatabasePath;
  Load("Section \"files\" RgbPath \"/x/rgb\" EndSection\n");
  ParseConfigSections();
  EXPECT_STREQ(ColorDatabasePath, "/x/rgb");
  // Stands in for a path given by -co: the flag below, not the path's own value, is what makes the
  // second file's RgbPath line give way.
  ColorDatabasePath = "/cmd";
  ColorDatabaseOnCommandLine = 1;
  Load("Section \"files\" RgbPath \"/y/rgb\" EndSection\n");
  ParseConfigSections();
  EXPECT_STREQ(ColorDatabasePath, "/cmd");
  // The path is a global that this test has pointed at other strings, so the earlier value is put
  // back.
  ColorDatabasePath = saved;
}

TEST_F(InputSectionsTest, ServerFlagsSetTheirFlags) {
  Load("Section \"ServerFlags\" NoTrapSignals DontZap DontZoom EndSection\n");
  ParseConfigSections();
  EXPECT_EQ(DeviceInfo.noTrapSignals, 1);
  EXPECT_EQ(DeviceInfo.dontZap, 1);
  EXPECT_EQ(DeviceInfo.dontZoom, 1);
  // An empty section still resets dontZap to 0, so the zap setting comes from the latest section.
  // noTrapSignals isn't reset and stays 1.
  Load("Section \"ServerFlags\" EndSection\n");
  ParseConfigSections();
  EXPECT_EQ(DeviceInfo.dontZap, 0);
  EXPECT_EQ(DeviceInfo.noTrapSignals, 1);
}

TEST_F(InputSectionsTest, NetworkSettingsReachTheRecord) {
  Load("Section \"Network\"\n MyIP \"10.1.2.3\"\n NetMask \"255.255.0.0\"\n NameServer \"10.0.0.53\"\n"
       " NameServer \"unresolvable\"\n Gateway \"10.0.0.1\"\n DomainsList \"a.example b.example\"\n"
       " SockDelay 70000\n MSS 536\n Bootp \"10.0.0.9\"\n BootpTO 5\n DomTO 7\n Rexec \"xterm -display\"\n"
       " PktInt 0x61\nEndSection\n");
  ParseConfigSections();
  const NetworkSettings &n = NetworkConfig;
  EXPECT_EQ(n.ownAddress, 0x0A010203u);
  EXPECT_EQ(n.bootpWanted, 0);
  EXPECT_EQ(n.netMask, 0xFFFF0000u);
  // A name that can't be resolved still takes a slot, with address 0, so the count follows the
  // lines in the file and not the usable servers.
  ASSERT_EQ(n.nameServerCount, 2);
  EXPECT_EQ(n.nameServers[0], 0x0A000035u);
  EXPECT_EQ(n.nameServers[1], 0u);
  ASSERT_EQ(n.gatewayCount, 1);
  // Gateways are kept as text, whereas name servers are converted to numbers.
  EXPECT_STREQ(n.gateways[0], "10.0.0.1");
  EXPECT_STREQ(n.domainsList, "a.example b.example");
  // The delay keeps its low 16 bits, so 70000 is stored as 70000 - 65536 = 4464.
  EXPECT_EQ(n.socketDelay, 70000 & 0xFFFF);
  EXPECT_EQ(n.mss, 536);
  EXPECT_EQ(n.bootpServer, 0x0A000009u);
  EXPECT_EQ(n.bootpTimeout, 5);
  EXPECT_EQ(n.dnsTimeout, 7);
  EXPECT_STREQ(n.rexecCommand, "xterm -display");
  EXPECT_EQ(n.packetInterrupt, 0x61);
}

TEST_F(InputSectionsTest, NetworkDefaults) {
  // No section is loaded here, so these are the values the record holds before any parsing.
  const NetworkSettings &n = NetworkConfig;
  EXPECT_EQ(n.netMask, 0xFFFFFF00u);
  EXPECT_EQ(n.socketDelay, 30);
  EXPECT_EQ(n.mss, 1400);
  EXPECT_EQ(n.bootpServer, 0xFFFFFFFFu);
  EXPECT_EQ(n.bootpTimeout, 30);
  EXPECT_EQ(n.packetInterrupt, 0x60);
  EXPECT_EQ(n.rexecCommand, nullptr);
}

TEST_F(InputSectionsTest, MyIpBeginningWithBAsksForBootp) {
  for (const char *word : {"bootp", "Broadcast"}) {
    // Cleared on each pass, so that the second word has to set the flag itself and can't pass on
    // the first word's result.
    NetworkConfig.bootpWanted = 0;
    Load(std::string("Section \"Network\" MyIP \"") + word + "\" EndSection\n");
    ParseConfigSections();
    EXPECT_EQ(NetworkConfig.bootpWanted, 1) << word;
    // The word isn't an address, so the machine's own address stays 0.
    EXPECT_EQ(NetworkConfig.ownAddress, 0u);
  }
}

TEST_F(InputSectionsTest, KeyboardSectionDefaultsAndModifierKinds) {
  Load("Section \"Keyboard\" EndSection\n");
  ParseConfigSections();
  EXPECT_EQ(DeviceInfo.keyboardProc, KeyboardDeviceProc);
  EXPECT_EQ(DeviceInfo.keyboardReader, ReadKeyboardInput);
  // A Keyboard section without lines still installs the procedures and gives the repeat values and
  // modifier kinds their defaults.
  EXPECT_EQ(DeviceInfo.autoRepeatDelay, 500);
  EXPECT_EQ(DeviceInfo.autoRepeatRate, 30);
  int defaults[4] = {KindMeta, KindMeta, KindCompose, KindControl};
  for (int i = 0; i < 4; i++) EXPECT_EQ(DeviceInfo.modifierKeySettings[i], defaults[i]);
  // The four modifier keywords fill the settings in the order left Alt, AltGr, Scroll Lock, right
  // Control. Their kinds are bare words, and a quoted one is refused.
  Load("Section \"Keyboard\"\n Protocol \"Standard\"\n AutoRepeat 250 25\n ServerNumLock\n LeftAlt ModeShift\n"
       " AltGr ModeLock\n ScrollLock ScrollLock\n RightCtl Meta\n XLeds 1 2\n Layout \"de\"\nEndSection\n");
  ParseConfigSections();
  EXPECT_EQ(DeviceInfo.autoRepeatDelay, 250);
  EXPECT_EQ(DeviceInfo.autoRepeatRate, 25);
  EXPECT_EQ(DeviceInfo.serverNumLock, 1);
  int kinds[4] = {KindModeShift, KindModeLock, KindScrollLock, KindMeta};
  for (int i = 0; i < 4; i++) EXPECT_EQ(DeviceInfo.modifierKeySettings[i], kinds[i]);
  EXPECT_STREQ(DeviceInfo.keymapLayout, "de");
}

TEST_F(InputSectionsTest, XqueueKeyboardStillGetsTheStandardProcedure) {
  // The protocol name is accepted but makes no difference to the installed procedure.
  Load("Section \"Keyboard\" Protocol \"xqueue\" EndSection\n");
  ParseConfigSections();
  EXPECT_EQ(DeviceInfo.keyboardProc, KeyboardDeviceProc);
}

TEST_F(InputSectionsTest, PointerSectionWithoutLinesHasNoProtocolAndNoSummary) {
  testing::internal::CaptureStderr();
  // A section with neither Protocol nor Device is accepted, while a Protocol without a Device is
  // an error in the table below.
  Load("Section \"Pointer\" EndSection\n");
  ParseConfigSections();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(DeviceInfo.pointerProc, MouseDeviceProc);
  EXPECT_EQ(DeviceInfo.pointerReader, ReadMouseInput);
  // A negative number means no protocol was chosen, and with none the summary isn't printed
  // either.
  EXPECT_LT(DeviceInfo.mouseProtocol, 0);
  EXPECT_EQ(DeviceInfo.mouseBaudRate, 1200);
  EXPECT_EQ(DeviceInfo.emulate3Timeout, 50);
}

TEST_F(InputSectionsTest, PointerSummaryBreaksAfterTheBaudRate) {
  testing::internal::CaptureStderr();
  Load("Section \"Pointer\"\n Protocol \"Microsoft\"\n Device \"COM1\"\n BaudRate 9600\n SampleRate 100\n"
       " Emulate3Buttons\n Emulate3Timeout 80\nEndSection\n");
  ParseConfigSections();
  // The break and the indent come after the baud rate when one is printed. The PS/2 summary has no
  // baud rate and stays on one line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "(**) Mouse: type: Microsoft, device: COM1, baudrate: 9600,\n       samplerate: 100, "
            "3 button emulation (timeout: 80ms)\n");
  EXPECT_EQ(DeviceInfo.mouseProtocol, MouseMicrosoft);
  EXPECT_STREQ(DeviceInfo.mouseDeviceName, "COM1");
}

TEST_F(InputSectionsTest, PointerSummaryOfAPs2MouseHasNoBaudRate) {
  testing::internal::CaptureStderr();
  Load("Section \"Pointer\" Protocol \"ps/2\" Device \"mouse\" SampleRate 40 EndSection\n");
  ParseConfigSections();
  // The type is printed as the file spells it, not in a standard form.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "(**) Mouse: type: ps/2, device: mouse, samplerate: 40\n");
  EXPECT_EQ(DeviceInfo.mouseProtocol, MousePS2);
}

TEST_F(InputSectionsTest, MouseManBaudRateIsCheckedOnlyAfterTheProtocolLine) {
  // With BaudRate ahead of Protocol, the parser doesn't yet know the mouse when it reads 2400, and
  // the value stands. The opposite order is an error in the table below.
  Load("Section \"Pointer\" BaudRate 2400 Protocol \"MouseMan\" Device \"d\" ChordMiddle EndSection\n");
  VerbosityLevel = 0;
  ParseConfigSections();
  EXPECT_EQ(DeviceInfo.mouseBaudRate, 2400);
  EXPECT_EQ(DeviceInfo.chordMiddle, 1);
}

// Unlike the Device and Monitor cases, text here is the entire configuration file, so a case can
// also break the Section line itself.
struct ErrorCase {
  const char *text;
  const char *message;
};

class InputSectionErrorTest : public ConfigTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(InputSectionErrorTest, ReportsTheParsersMessage) {
  EXPECT_CONFIG_ERROR(GetParam().text, ParseConfigSections(), GetParam().message);
}

// Several texts have no EndSection because the parser is expected to stop at the faulty word
// first. Flags such as DontZap take no value, so the 1 after it is read as a keyword. AutoRepeat
// needs both numbers. ChordMiddle and Emulate3Buttons exclude each other, and the message depends
// on which came first.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputSectionErrorTest,
    testing::Values(
        ErrorCase{"EndSection 5", "section name string expected"},
        ErrorCase{"Section \"Filez\" EndSection", "not a recognized section name"},
        ErrorCase{"Section \"Files\" FontPath /a EndSection", "Font path component expected"},
        ErrorCase{"Section \"Files\" RgbPath 12 EndSection", "RGB path expected"},
        ErrorCase{"Section \"Files\" ModulePath \"x\" EndSection", "File section keyword expected"},
        ErrorCase{"Section \"ServerFlags\" DontZap 1 EndSection", "Server flags section keyword expected"},
        ErrorCase{"Section \"Network\" MyIP 10 EndSection", "My IP address expected"},
        ErrorCase{"Section \"Network\" SockDelay \"x\" EndSection", "Sock delay expected"},
        ErrorCase{"Section \"Network\" PktInt EndSection", "Packet driver interrupt expected"},
        ErrorCase{"Section \"Network\" Speed 10 EndSection", "Network section keyword expected"},
        ErrorCase{"Section \"Keyboard\" Protocol \"AT\" EndSection", "Not a valid keyboard protocol name"},
        ErrorCase{"Section \"Keyboard\" AutoRepeat 500 EndSection", "Autorepeat rate expected"},
        ErrorCase{"Section \"Keyboard\" LeftAlt \"ModeShift\" EndSection", "KeyMap type token expected"},
        ErrorCase{"Section \"Keyboard\" LeftAlt 3 EndSection", "KeyMap type token expected"},
        ErrorCase{"Section \"Keyboard\" LeftAlt Hyper EndSection", "Illegal KeyMap type"},
        ErrorCase{"Section \"Keyboard\" VTSysReq EndSection", "VTSysReq not supported on this OS"},
        ErrorCase{"Section \"Keyboard\" Layout de EndSection", "Layout_Id string expected"},
        ErrorCase{"Section \"Keyboard\" Keys EndSection", "Keyboard section keyword expected"},
        ErrorCase{"Section \"Pointer\" Protocol \"Microsoft\" EndSection", "No mouse device given"},
        ErrorCase{"Section \"Pointer\" Protocol \"MouseMan\" BaudRate 2400", "Only 1200 or 9600 Baud are supported by MouseMan"},
        ErrorCase{"Section \"Pointer\" Protocol \"MouseMan\" SampleRate 50", "Selection of sample rate is not supported by MouseMan"},
        ErrorCase{"Section \"Pointer\" Protocol \"Logitech\" ChordMiddle", "ChordMiddle is only supported for Microsoft and Logiman"},
        ErrorCase{"Section \"Pointer\" Protocol \"Microsoft\" Emulate3Buttons ChordMiddle", "Can't use ChordMiddle with Emulate3Buttons"},
        ErrorCase{"Section \"Pointer\" Protocol \"Microsoft\" ChordMiddle Emulate3Buttons", "Can't use Emulate3Buttons with ChordMiddle"},
        ErrorCase{"Section \"Pointer\" ClearDTR", "ClearDTR not supported on this OS"},
        ErrorCase{"Section \"Pointer\" ClearRTS", "ClearRTS not supported on this OS"},
        ErrorCase{"Section \"Pointer\" Emulate3Timeout x", "3 button emulation timeout expected"},
        ErrorCase{"Section \"Pointer\" Buttons 3", "Pointer section keyword expected"}));

TEST_F(InputSectionsTest, RexecHostNeedsARexecCommand) {
  // The block runs in a child process, so the RexecHost set there doesn't reach later tests. An
  // empty Network section is enough to bring on the check, since a host without a command can't be
  // used.
  EXPECT_EXIT(
      {
        RexecHost = const_cast<char *>("host");
        Load("Section \"Network\" EndSection\n");
        ParseConfigSections();
      },
      testing::ExitedWithCode(255), "No rexec command given");
}

// The parameter is the name of the section left open.
class EndOfFileTest : public ConfigTest, public testing::WithParamInterface<const char *> {};

TEST_P(EndOfFileTest, InsideASectionIsFatal) {
  std::string text = std::string("Section \"") + GetParam() + "\"\n";
  EXPECT_CONFIG_FATAL(text, ParseConfigSections(), "Unexpected EOF (missing EndSection?)");
}

// Monitor isn't listed because its message is worded differently, and MonitorFatalErrors checks
// it.
INSTANTIATE_TEST_SUITE_P(Sections, EndOfFileTest,
                         testing::Values("Files", "ServerFlags", "Network", "Keyboard", "Pointer", "Device"));

}  // namespace
