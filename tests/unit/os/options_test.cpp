// The argument loop: each option's setting, values that are missing, the
// display argument, "-I", unknown words, and the two directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "diagnostics.h"
#include "input_controls.h"
#include "options.h"

namespace {

// Every setting the loop may change, saved and restored around each test.
struct Settings {
  // The member initialisers read the globals, so constructing a Settings takes the snapshot. For
  // strings the pointer is saved, not the text. A setting added here also has to go into Restore
  // and into the comparison, or a change to it leaks into later tests or passes unnoticed.
  const char *displayName = DisplayName;
  int32_t saverTimeout = DefaultSaverTimeout, saverInterval = DefaultSaverInterval;
  int32_t saverBlanking = DefaultSaverBlanking;
  bool logo = LogoScreenSaver, noBackingStore = DisableBackingStore, noSaveUnders = DisableSaveUnders;
  int backingStore = DefaultBackingStore;
  bool bugs = BugCompatibility;
  int32_t visualClass = DefaultVisualClass, dpi = MonitorResolution;
  bool noAccess = AccessControlDisabled;
  int audit = AuditLevel;
  int32_t timeout = ConnectionTimeout;
  bool partial = AcceptPartialListen, terminate = TerminateAtReset;
  const char *auth = AuthorizationFileName, *fontPath = DefaultFontPath, *rgb = ColorDatabasePath;
  const char *font = DefaultFontName, *cursorFont = DefaultCursorFontName, *tty = StartupTtyName;
  int defer = DeferGlyphsMode;
  bool noXTest = XTestDisabled, core = CoreDumpOnFatal;
  KeyboardControl keyboard = DefaultKeyboardControl;
  PointerControl pointer = DefaultPointerControl;

  // Const, and it leaves the snapshot as it was, so one snapshot can be restored more than once.
  void Restore() const {
    DisplayName = displayName;
    DefaultSaverTimeout = saverTimeout;
    DefaultSaverInterval = saverInterval;
    DefaultSaverBlanking = saverBlanking;
    LogoScreenSaver = logo;
    DisableBackingStore = noBackingStore;
    DisableSaveUnders = noSaveUnders;
    DefaultBackingStore = backingStore;
    BugCompatibility = bugs;
    DefaultVisualClass = visualClass;
    MonitorResolution = dpi;
    AccessControlDisabled = noAccess;
    AuditLevel = audit;
    ConnectionTimeout = timeout;
    AcceptPartialListen = partial;
    TerminateAtReset = terminate;
    AuthorizationFileName = auth;
    DefaultFontPath = fontPath;
    ColorDatabasePath = rgb;
    DefaultFontName = font;
    DefaultCursorFontName = cursorFont;
    StartupTtyName = tty;
    DeferGlyphsMode = defer;
    XTestDisabled = noXTest;
    CoreDumpOnFatal = core;
    DefaultKeyboardControl = keyboard;
    DefaultPointerControl = pointer;
  }

  // Ties the plain members into a tuple of references, valid only while this object lives. The
  // string members compare by address: two equal texts at different places count as a change.
  auto Scalars() const {
    return std::tie(displayName, saverTimeout, saverInterval, saverBlanking, logo, noBackingStore, noSaveUnders,
                    backingStore, bugs, visualClass, dpi, noAccess, audit, timeout, partial, terminate, auth, fontPath,
                    rgb, font, cursorFont, tty, defer, noXTest, core);
  }
  // The keyboard and pointer controls are compared field by field, since they are structs kept
  // outside the tuple; autoRepeats is an array, which == would compare by address, hence the
  // memcmp.
  bool operator==(const Settings &o) const {
    const KeyboardControl &k = keyboard, &ok = o.keyboard;
    return Scalars() == o.Scalars() && k.click == ok.click && k.bellPercent == ok.bellPercent &&
           k.bellPitch == ok.bellPitch && k.bellDuration == ok.bellDuration && k.autoRepeat == ok.autoRepeat &&
           std::memcmp(k.autoRepeats, ok.autoRepeats, sizeof k.autoRepeats) == 0 && k.leds == ok.leds &&
           k.id == ok.id && pointer.numerator == o.pointer.numerator &&
           pointer.denominator == o.pointer.denominator && pointer.threshold == o.pointer.threshold &&
           pointer.id == o.pointer.id;
  }
};

// Runs the loop over "corvane" followed by the words.
void Parse(std::vector<std::string> words) {
  static std::vector<std::vector<std::string>> kept;  // the settings point into the words
  // The full path matters: the loop derives ProgramDirectory from it, and the directory tests
  // expect /opt/corvane/bin/.
  words.insert(words.begin(), "/opt/corvane/bin/corvane");
  kept.push_back(std::move(words));
  // Unlike the words, this pointer array goes when Parse returns, so a setting may keep a word's
  // address but not that of an argv slot.
  std::vector<char *> argv;
  for (std::string &w : kept.back()) argv.push_back(w.data());
  argv.push_back(nullptr);
  HandleServerOptions(static_cast<int>(argv.size()) - 1, argv.data());
}

class OptionsTest : public ::testing::Test {
 protected:
  // CORVANE overrides the config directory, so a value from the developer's shell would change
  // what the directory tests see.
  void SetUp() override { unsetenv("CORVANE"); }
  void TearDown() override { saved.Restore(); }
  // Filled when the fixture is constructed, before SetUp and the test body, so it holds the
  // settings as they were before the test's first Parse.
  Settings saved;
};

TEST_F(OptionsTest, DefaultsBeforeAnyOption) {
  // Even without options the loop has to run first, because it sets some values itself,
  // auto-repeat among them.
  Parse({});
  EXPECT_STREQ(DisplayName, "0");
  // Saver times are kept in milliseconds but given in minutes: 600000 is 10 minutes, as -s 5 gives
  // 300000 in the table below. ConnectionTimeout is given in seconds, so 60000 is one minute.
  EXPECT_EQ(DefaultSaverTimeout, 600000);
  EXPECT_EQ(DefaultSaverInterval, 600000);
  EXPECT_EQ(DefaultSaverBlanking, 1);
  EXPECT_TRUE(LogoScreenSaver);
  EXPECT_EQ(DefaultVisualClass, -1);
  EXPECT_EQ(AuditLevel, 1);
  EXPECT_EQ(ConnectionTimeout, 60000);
  EXPECT_EQ(DefaultBackingStore, BackingStoreNotUseful);
  EXPECT_STREQ(DefaultFontName, "fixed");
  EXPECT_STREQ(DefaultCursorFontName, "cursor");
  EXPECT_STREQ(ColorDatabasePath, "/usr/share/X11/rgb");
  EXPECT_EQ(DefaultPointerControl.numerator, 2);
  EXPECT_EQ(DefaultPointerControl.denominator, 1);
  EXPECT_EQ(DefaultPointerControl.threshold, 4);
  EXPECT_EQ(DefaultKeyboardControl.bellPercent, 50);
  EXPECT_TRUE(DefaultKeyboardControl.autoRepeat) << "the parser switches auto-repeat on";
}

// One row of the option table: the words to parse, a check on the globals that runs after the
// parse and before they are restored, and the text shown when it fails.
struct OptionCase {
  std::vector<std::string> words;
  std::function<bool()> holds;
  const char *what;
};

TEST_F(OptionsTest, EachOptionRecordsItsSetting) {
  // An option that puts back a default comes after one that changes it, as in c 30 -c or -v v;
  // alone it would pass even if it did nothing. The -I row also shows that the unknown -foo no
  // longer ends the process. In the saturation row, 1000000 minutes are 60000000000 ms, far above
  // INT32_MAX.
  const OptionCase cases[] = {
      {{":1", "-s", "5"}, [] { return std::string(DisplayName) == "1" && DefaultSaverTimeout == 300000; },
       "display 1, saver 5 minutes"},
      {{"-a", "7"}, [] { return DefaultPointerControl.numerator == 7 && DefaultPointerControl.denominator == 1; },
       "-a"},
      {{"-ac"}, [] { return AccessControlDisabled; }, "-ac"},
      {{"-audit", "4"}, [] { return AuditLevel == 4; }, "-audit"},
      {{"-auth", "/tmp/cookies"}, [] { return std::string(AuthorizationFileName) == "/tmp/cookies"; }, "-auth"},
      {{"bc"}, [] { return BugCompatibility; }, "bc"},
      {{"-bs"}, [] { return DisableBackingStore; }, "-bs"},
      {{"c", "30"}, [] { return DefaultKeyboardControl.click == 30; }, "c"},
      {{"c", "30", "-c"}, [] { return DefaultKeyboardControl.click == 0; }, "-c"},
      {{"-cc", "4"}, [] { return DefaultVisualClass == 4; }, "-cc"},
      {{"-co", "/x/rgb"}, [] { return std::string(ColorDatabasePath) == "/x/rgb"; }, "-co"},
      {{"-core"}, [] { return CoreDumpOnFatal; }, "-core"},
      {{"-dpi", "100"}, [] { return MonitorResolution == 100; }, "-dpi"},
      {{"-deferglyphs", "all"}, [] { return DeferGlyphsMode == 2; }, "-deferglyphs all"},
      {{"-deferglyphs", "16"}, [] { return DeferGlyphsMode == 1; }, "-deferglyphs 16"},
      {{"-deferglyphs", "all", "-deferglyphs", "none"}, [] { return DeferGlyphsMode == 0; }, "-deferglyphs none"},
      {{"-f", "80"}, [] { return DefaultKeyboardControl.bellPercent == 80; }, "-f"},
      {{"-fc", "cur2"}, [] { return std::string(DefaultCursorFontName) == "cur2"; }, "-fc"},
      {{"-fn", "9x15"}, [] { return std::string(DefaultFontName) == "9x15"; }, "-fn"},
      {{"-fp", "/a/,/b/"}, [] { return std::string(DefaultFontPath) == "/a/,/b/"; }, "-fp"},
      {{"nologo"}, [] { return !LogoScreenSaver; }, "nologo"},
      {{"nologo", "-logo"}, [] { return LogoScreenSaver; }, "-logo"},
      {{"-p", "3"}, [] { return DefaultSaverInterval == 180000; }, "-p"},
      {{"-pn"}, [] { return AcceptPartialListen; }, "-pn"},
      {{"-pn", "-nopn"}, [] { return !AcceptPartialListen; }, "-nopn"},
      {{"-r"}, [] { return !DefaultKeyboardControl.autoRepeat; }, "-r"},
      {{"-r", "r"}, [] { return DefaultKeyboardControl.autoRepeat; }, "r"},
      {{"-su"}, [] { return DisableSaveUnders; }, "-su"},
      {{"-t", "9"}, [] { return DefaultPointerControl.threshold == 9; }, "-t"},
      {{"-terminate"}, [] { return TerminateAtReset; }, "-terminate"},
      {{"-to", "5"}, [] { return ConnectionTimeout == 5000; }, "-to"},
      {{"-tst"}, [] { return XTestDisabled; }, "-tst"},
      {{"-v"}, [] { return DefaultSaverBlanking == 0; }, "-v"},
      {{"-v", "v"}, [] { return DefaultSaverBlanking == 1; }, "v"},
      {{"-wm"}, [] { return DefaultBackingStore == BackingStoreWhenMapped; }, "-wm"},
      {{"-x", "-bs"}, [] { return !DisableBackingStore; }, "-x skips its value"},
      {{"ttyS0"}, [] { return std::string(StartupTtyName) == "ttyS0"; }, "tty"},
      {{"-I", "-bs", "-foo"}, [] { return !DisableBackingStore; }, "-I ignores the rest"},
      {{"-s", "1000000"}, [] { return DefaultSaverTimeout == INT32_MAX; }, "huge minutes saturate"},
      {{"-s", "0"}, [] { return DefaultSaverTimeout == 0; }, "-s 0 switches the saver off"},
  };
  for (const OptionCase &c : cases) {
    // Each row starts from the same settings. Without the restore, the -bs row would leave
    // DisableBackingStore on and the later "-x skips its value" row would fail. EXPECT rather than
    // ASSERT keeps a failed row from skipping the restore.
    Settings before;
    Parse(c.words);
    EXPECT_TRUE(c.holds()) << c.what;
    before.Restore();
  }
}

// -kb is accepted for compatibility and does nothing: it takes no value
// (the option after it still counts), prints nothing and changes no setting.
TEST_F(OptionsTest, KbIsAcceptedAndChangesNothing) {
  // Lets the loop make its own changes, such as switching auto-repeat on, before the snapshot;
  // otherwise they would be blamed on -kb.
  Parse({});
  const Settings before;
  testing::internal::CaptureStderr();
  Parse({"-kb"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The temporary Settings() reads the globals as they are now, so this compares the state after
  // -kb with the snapshot.
  EXPECT_TRUE(Settings() == before);
  testing::internal::CaptureStderr();
  Parse({"-kb", "-su"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(DisableSaveUnders) << "-kb took the option after it as its value";
}

TEST_F(OptionsTest, MissingValuePrintsUsageAndEndsTheLoop) {
  testing::internal::CaptureStderr();
  // -s is the last word and has no value. The -bs before it has already taken effect, the saver
  // keeps its default, and the process goes on, unlike with an unknown word.
  Parse({"-bs", "-s"});
  std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 can match only at the start, so the usage text must be the first thing
  // printed.
  EXPECT_EQ(err.rfind("use: X [:<display>] [option]\n", 0), 0u);
  EXPECT_EQ(DefaultSaverTimeout, 600000);
  EXPECT_TRUE(DisableBackingStore);
}

TEST_F(OptionsTest, BadDeferGlyphsValuePrintsUsageAndGoesOn) {
  testing::internal::CaptureStderr();
  // The bad value is used up with its option: "some" is not parsed as an unknown word, which would
  // exit, and -bs after it still counts.
  Parse({"-deferglyphs", "some", "-bs"});
  EXPECT_NE(testing::internal::GetCapturedStderr().find("use: X"), std::string::npos);
  EXPECT_EQ(DeferGlyphsMode, 0);
  EXPECT_TRUE(DisableBackingStore);
}

TEST_F(OptionsTest, DirectoriesFromTheProgramPath) {
  Parse({});
  EXPECT_STREQ(ProgramDirectory, "/opt/corvane/bin/");
  EXPECT_STREQ(ConfigDirectory, "/opt/corvane/bin/");
  // Started through the search path: the directory the program is in.
  char name[] = "unit_os";
  char *argv[] = {name, nullptr};
  HandleServerOptions(1, argv);
  std::string program = ProgramDirectory;
  // Must be an ASSERT: front and back on an empty string are undefined.
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.front(), '/');
  EXPECT_EQ(program.back(), '/');
  EXPECT_EQ(program, ConfigDirectory);
}

TEST_F(OptionsTest, ConfigDirectoryFromCorvane) {
  // Backslashes turn into slashes, and a closing slash is added only where there is none: C:\X\LIB
  // becomes C:/X/LIB/, while /srv/lib/ stays as it is. A relative value stays relative.
  const std::pair<const char *, const char *> cases[] = {
      {"C:\\X\\LIB", "C:/X/LIB/"},
      {"/srv/lib/", "/srv/lib/"},
      {"lib", "lib/"},
  };
  for (auto [value, expected] : cases) {
    // The last argument 1 makes setenv replace the value left by the previous row.
    setenv("CORVANE", value, 1);
    Parse({});
    EXPECT_STREQ(ConfigDirectory, expected) << value;
    EXPECT_STREQ(ProgramDirectory, "/opt/corvane/bin/");
  }
  // Other suites in this process do not go through this fixture's SetUp and would still see the
  // last value.
  unsetenv("CORVANE");
}

using OptionsDeathTest = OptionsTest;

TEST_F(OptionsDeathTest, HelpAndUnknownWords) {
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run. The
  // message is a regular expression, hence the escaped brackets.
  EXPECT_EXIT(Parse({"-help"}), testing::ExitedWithCode(0), "use: X \\[:<display>\\] \\[option\\]");
  EXPECT_EXIT(Parse({"-foo"}), testing::ExitedWithCode(1), "use: X");
  // The argument loop itself does not know -config. ExpandConfigOptions leaves one without a file
  // name in the list, so it ends here as an unknown word.
  EXPECT_EXIT(Parse({"-s", "5", "-config"}), testing::ExitedWithCode(1), "use: X");
  EXPECT_EXIT(Parse({"-BS"}), testing::ExitedWithCode(1), "use: X") << "options are case-sensitive";
}

TEST_F(OptionsDeathTest, OnlyDisplayNumbersThatGiveAPortAreDisplays) {
  // A display listens on port 6000 plus its number, so 59535 gives 65535, the highest port, and
  // 59536 no longer fits. The other rows have no digits, or something besides digits, or far too
  // large a number.
  for (const char *bad : {":", ":x", ":1a", ":../etc", ":123456", ":59536"})
    EXPECT_EXIT(Parse({bad}), testing::ExitedWithCode(1), "use: X") << bad;
  // Accepted, so it runs in this process and not in a child; TearDown puts DisplayName back.
  Parse({":59535"});
  EXPECT_STREQ(DisplayName, "59535");
}

}  // namespace
