// The PC keyboard device: scan-code sequences to key events (prefixes, the
// keypad under the server's Num Lock, lock keys, auto-repeat, the zap and
// zoom keys, the mode-switch wrap), the LEDs in the BIOS bytes, the key
// map with keymap files and the modifier keys, and the bell.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos_glue.h"
#include "generation.h"
#include "hw/config/pc_input_fixture.h"
#include "options.h"
#include "pc_keymap.h"
#include "platform/dos/dpmi.h"
#include "platform/pc/emulated_keyboard.h"
#include "platform/pc/emulated_speaker.h"
#include "viewport.h"

namespace {

using namespace pc_input_test;

// The low three bits of the BIOS byte at 0x497 are the LED states: 1 is Scroll Lock, 2 Num Lock
// and 4 Caps Lock.
uint8_t BiosLeds() { return ConventionalMemory()[0x497] & 7; }

// Adds the globals that only the keyboard tests change: the BIOS byte at 0x496 that tells whether
// the keyboard is enhanced, the generation's stop bits and the program directory.
class PcKeyboardTest : public PcInputTest {
 protected:
  void SetUp() override {
    PcInputTest::SetUp();
    savedMode = ConventionalMemory()[0x496];
    savedStop = GenerationStopBits;
  }
  void TearDown() override {
    PcInputTest::TearDown();
    ConventionalMemory()[0x496] = savedMode;
    GenerationStopBits = savedStop;
    ProgramDirectory = savedProgramDirectory;
  }
  uint8_t savedMode;
  uint32_t savedStop;
  // Saved by its initialiser when the fixture is constructed, so the value is taken before a
  // derived SetUp points ProgramDirectory elsewhere.
  const char *savedProgramDirectory = ProgramDirectory;
};

TEST_F(PcKeyboardTest, ScanCodeSequencesBecomeKeyEvents) {
  StartDevices();
  struct Case {
    std::initializer_list<uint8_t> bytes;
    Events events;
  } cases[] = {
      {{0x1E, 0x9E}, {"press 38", "release 38"}},
      {{0x2A, 0x1E, 0x9E, 0xAA}, {"press 50", "press 38", "release 38", "release 50"}},
      {{0xE0, 0x48, 0xE0, 0xC8}, {"press 98", "release 98"}},                   // Up
      {{0xE0, 0x2A, 0xE0, 0xAA}, {}},                                           // the grey keys' fake shift
      {{0xE0, 0x1D, 0xE0, 0x9D}, {"press 109", "release 109"}},                 // right Ctrl
      {{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {"press 110", "release 110"}},     // Pause
      {{0xE0, 0x99, 0xE1, 0x2A, 0xE1, 0x1D, 0x30, 0x1E, 0x9E}, {"press 38", "release 38"}},  // dropped
      {{0x47, 0xC7}, {"press 79", "release 79"}},                               // the keypad as it is
  };
  // A plain scan code becomes its value plus 8, and bit 7 marks a release: 0x1E is 30, giving key
  // 38, and 0x9E releases it. The cases share one keyboard, so each must leave no key held and no
  // prefix pending.
  for (const Case &c : cases) EXPECT_EQ(Type(c.bytes), c.events) << c.events.size();
  EXPECT_EQ(DeviceInfo.scanPrefix, 0);
}

TEST_F(PcKeyboardTest, TheServersNumLockTurnsTheKeypadIntoDigits) {
  // Set before the devices start, because the larger key range and the modifier map are built
  // during initialisation.
  DeviceInfo.serverNumLock = 1;
  StartDevices();
  EXPECT_EQ(DeviceInfo.keyboard->key->keySyms.maxKeyCode, 157);
  EXPECT_EQ(DeviceInfo.keyboard->key->modifierMap[77], 0) << "Num_Lock is no modifier then";
  EXPECT_EQ(Type({0x47, 0xC7}), (Events{"press 147", "release 147"}));  // Home
  // The lock key's physical release is swallowed: the key stays logically down for as long as the
  // lock is on.
  EXPECT_EQ(Type({0x45, 0xC5}), (Events{"press 77"}));
  EXPECT_EQ(DeviceInfo.numLockOn, 1);
  EXPECT_EQ(BiosLeds(), 2);
  EXPECT_EQ(Type({0x47, 0xC7}), (Events{"press 136", "release 136"}));  // KP_7
  // With Num Lock on, Shift turns the keypad back to its cursor meaning, so the same scan code
  // gives 147 instead of 136.
  EXPECT_EQ(Type({0x2A, 0x47, 0xC7, 0xAA}), (Events{"press 50", "press 147", "release 147", "release 50"}));
  EXPECT_EQ(Type({0x4A, 0xCA}), (Events{"press 82", "release 82"})) << "minus stays";
}

TEST_F(PcKeyboardTest, ALockKeyTogglesOnPressesAndItsRepeatsAreDropped) {
  StartDevices();
  EXPECT_EQ(BiosLeds(), 0) << "the lock states start cleared";
  // One press, two repeats and a release give a single event. The next physical press, below, is
  // what reports the key as released.
  EXPECT_EQ(Type({0x3A, 0x3A, 0x3A, 0xBA}), (Events{"press 66"}));
  EXPECT_EQ(DeviceInfo.capsLockOn, 1);
  EXPECT_EQ(BiosLeds(), 4);
  EXPECT_EQ(PcKeyboardLeds(), 4) << "the keyboard got the LED command";
  EXPECT_EQ(Type({0x3A, 0xBA}), (Events{"release 66"}));
  EXPECT_EQ(DeviceInfo.capsLockOn, 0);
  EXPECT_EQ(BiosLeds(), 0);
  EXPECT_EQ(Type({0x46, 0xC6}), (Events{"press 78", "release 78"})) << "Scroll Lock is Multi_key by default";
}

TEST_F(PcKeyboardTest, HeldKeysRepeatUnlessModifiersRepeatIsOffOrTheirBitIsClear) {
  // Must precede StartDevices, which takes the repeat mode from these defaults.
  DefaultKeyboardControl.autoRepeat = true;  // the "r" option
  StartDevices();
  EXPECT_EQ(DeviceInfo.autoRepeatMode, 1);
  EXPECT_EQ(Type({0x1E, 0x1E, 0x1E, 0x9E}), (Events{"press 38", "press 38", "press 38", "release 38"}));
  EXPECT_EQ(Type({0x2A, 0x2A, 0xAA}), (Events{"press 50", "release 50"}));
  // Written straight into the device record, so the later control call has to switch repeating on
  // again before the single key's bit can be tested.
  DeviceInfo.autoRepeatMode = 0;
  EXPECT_EQ(Type({0x1E, 0x1E, 0x9E}), (Events{"press 38", "release 38"}));

  // Every key's own bit starts set; a key whose bit a client clears stops
  // repeating while the others go on.
  KeyboardFeedback *feedback = DeviceInfo.keyboard->keyboardFeedbacks;
  for (uint8_t byte : feedback->controls.autoRepeats) EXPECT_EQ(byte, 0xFF);
  feedback->controls.autoRepeat = true;
  // Key 38 is byte 4, mask 0x40. Key 39 is the next bit of the same byte, so its continued
  // repeating shows that only one bit counts.
  feedback->controls.autoRepeats[38 / 8] &= ~(1 << (38 % 8));
  feedback->control(DeviceInfo.keyboard, &feedback->controls);
  EXPECT_EQ(Type({0x1E, 0x1E, 0x9E}), (Events{"press 38", "release 38"}));
  EXPECT_EQ(Type({0x1F, 0x1F, 0x9F}), (Events{"press 39", "press 39", "release 39"}));
}

TEST_F(PcKeyboardTest, CtrlAltBackspaceEndsTheServerUnlessDontZap) {
  StartDevices();
  for (int dontZap : {1, 0}) {
    DeviceInfo.dontZap = dontZap;
    // Cleared on each pass so that a bit set earlier cannot pass for this one's result. The six
    // key events are delivered either way; dontZap decides only about the stop bit.
    GenerationStopBits = 0;
    EXPECT_EQ(Type({0x1D, 0x38, 0x0E, 0x8E, 0xB8, 0x9D}),
              (Events{"press 37", "press 64", "press 22", "release 22", "release 64", "release 37"}));
    EXPECT_EQ((GenerationStopBits & GenerationStopTerminate) != 0, !dontZap);
  }
  GenerationStopBits = 0;
  // dontZap is 0 after the loop, so here it is the absence of Alt that keeps the server running.
  Type({0x1D, 0x0E, 0x8E, 0x9D});
  EXPECT_EQ(GenerationStopBits, 0u) << "Ctrl alone";
}

TEST_F(PcKeyboardTest, CtrlAltKeypadNineAndThreeSwitchModesUnlessDontZoom) {
  ModeLine modes[2]{};
  modes[0].hDisplay = 640, modes[0].vDisplay = 480;
  modes[1].hDisplay = 800, modes[1].vDisplay = 600;
  modes[0].next = modes[0].previous = &modes[1];
  modes[1].next = modes[1].previous = &modes[0];
  driver.modes = &modes[0];
  driver.virtualX = 1024, driver.virtualY = 768;
  driver.frameX0 = 192, driver.frameX1 = 831, driver.frameY0 = 144, driver.frameY1 = 623;
  // Static because the hook is a plain function pointer and its lambda cannot capture. A static
  // also outlives the test body, so the count is reset explicitly.
  static int switches;
  switches = 0;
  // The count is never zero when returned, so the switch is reported as successful.
  driver.SwitchMode = [](ModeLine *) { return ++switches; };
  driver.AdjustFrame = [](int, int) {};
  StartDevices();
  // Key 81, the keypad nine, appears neither as a press nor as a release: a key that switches
  // modes is kept from clients altogether. With dontZoom, below, both events come through.
  EXPECT_EQ(Type({0x1D, 0x38, 0x49, 0xC9, 0xB8, 0x9D}), (Events{"press 37", "press 64", "release 64", "release 37"}));
  EXPECT_EQ(driver.modes, &modes[1]);
  // The old centre is (192 + 831) / 2 = 511, rounded down. Half of the new width of 800 is 400,
  // which puts the left edge at 111.
  EXPECT_EQ(driver.frameX0, 111);
  EXPECT_EQ(switches, 1) << "the release switches nothing";
  Type({0x1D, 0x38, 0x51, 0xD1, 0xB8, 0x9D});
  EXPECT_EQ(driver.modes, &modes[0]);
  DeviceInfo.dontZoom = 1;
  EXPECT_EQ(Type({0x1D, 0x38, 0x49, 0xC9, 0xB8, 0x9D}),
            (Events{"press 37", "press 64", "press 81", "release 81", "release 64", "release 37"}));
  EXPECT_EQ(switches, 2);
}

TEST_F(PcKeyboardTest, TheStandardKeyboardWrapsAltKeysInTheModeSwitchKey) {
  // The flag is consulted when the keyboard initialises, so it is cleared before StartDevices.
  // TearDown puts the byte back.
  ConventionalMemory()[0x496] &= uint8_t(~0x10);  // no enhanced keyboard
  // Gives key 78 the Mod5 bit that the wrap looks for; the fixture's default makes this key
  // compose instead.
  DeviceInfo.modifierKeySettings[ScrollLockKey] = KindScrollLock;
  StartDevices();
  EXPECT_EQ(DeviceInfo.keyboardType, 1);
  EXPECT_EQ(KeymapRow(98)[0], keysym::NoSymbol) << "no grey cursor keys";
  ASSERT_EQ(DeviceInfo.keyboard->key->modifierMap[78], 128) << "Scroll_Lock carries Mod5";
  // Rows are indexed by scan code, and the third column holds the symbol under the mode switch.
  // Filling it makes 0x10, key 24, worth wrapping, while 0x11 has nothing there and is sent plain.
  KeyboardKeymap.rows[0x10][2] = '@';
  // The mode-switch key goes down before and up after the press, and again around the release.
  // Left Alt is not released here, so it stays held through the cases below until 0xB8.
  EXPECT_EQ(Type({0x38, 0x10, 0x90}), (Events{"press 64", "press 78", "press 24", "release 78", "press 78",
                                               "release 24", "release 78"}));
  EXPECT_EQ(Type({0x11, 0x91}), (Events{"press 25", "release 25"})) << "no symbols under the mode switch";
  EXPECT_EQ(Type({0x47, 0xC7}), (Events{"press 79", "release 79"})) << "the keypad is never wrapped";
  // With no key carrying Mod5 there is nothing to wrap in: no key code 0.
  DeviceInfo.keyboard->key->modifierMap[78] = 0;
  EXPECT_EQ(Type({0x10, 0x90, 0xB8}), (Events{"press 24", "release 24", "release 64"}));
}

TEST_F(PcKeyboardTest, ReleasingHeldKeysKeepsTheLockKeysDown) {
  StartDevices();
  Type({0x3A, 0x2A, 0x1E});
  Seen.clear();
  // With false the Caps Lock key, 66, gets no release event and its state survives. With true the
  // lock is cleared as well.
  ReleaseHeldKeys(false);
  EXPECT_EQ(Seen, (Events{"release 38", "release 50"}));
  EXPECT_EQ(DeviceInfo.capsLockOn, 1);
  ReleaseHeldKeys(true);
  EXPECT_EQ(DeviceInfo.capsLockOn, 0);
}

// Bits 5 and 6 hold the delay in steps of 250 ms starting at 250, rounded to the nearest step: 376
// becomes 500, giving 0x20, while 875, exactly between two steps, goes down to 750, giving 0x40.
// The low five bits are the rate code, where 2 gives 31 and 29 or more gives 0.
TEST_F(PcKeyboardTest, TheTypematicByteComesFromTheRepeatDelayAndRate) {
  struct Case {
    int delay, rate;
    uint8_t byte;
  } cases[] = {{500, 30, 0x20}, {250, 2, 0x1F}, {376, 3, 0x31}, {626, 29, 0x40}, {900, 10, 0x63}, {875, 40, 0x40}};
  for (const Case &c : cases) EXPECT_EQ(TypematicByte(c.delay, c.rate), c.byte) << c.delay << " " << c.rate;
  // The byte is sent to the keyboard during initialisation, so both values are set first. A delay
  // of 250 adds nothing, leaving the rate code 3 for 10 per second.
  DeviceInfo.autoRepeatDelay = 250;
  DeviceInfo.autoRepeatRate = 10;
  StartDevices();
  EXPECT_EQ(PcKeyboardTypematic(), 0x03) << "the keyboard was given the Keyboard section's rate";
}

TEST_F(PcKeyboardTest, TheControlsReachTheLedsAndTheBell) {
  StartDevices();
  KeyboardControl control = DefaultKeyboardControl;
  // Only 0x8000, the compose bit, and 0x4, LED 3, are kept, which gives 0x8004.
  control.leds = 0xE0008004;  // LED 3, the compose bit and bits the keyboard has no use for
  ApplyKeyboardControl(DeviceInfo.keyboard, &control);
  EXPECT_EQ(DeviceInfo.keyboardLeds, 0x8004u);
  EXPECT_EQ(DeviceInfo.composeLockOn, 1);
  EXPECT_EQ(BiosLeds(), 1) << "LED 3 is Scroll Lock's";
  // LEDs 1 and 2 light Caps Lock and Num Lock, BIOS bits 4 and 2, hence 6. The client's numbering
  // is not the keyboard's bit order.
  control.leds = 3;
  ApplyKeyboardControl(DeviceInfo.keyboard, &control);
  EXPECT_EQ(BiosLeds(), 6);
  EXPECT_EQ(PcKeyboardLeds(), 6);

  control.bellPitch = 880;
  control.bellDuration = 300;
  ApplyKeyboardControl(DeviceInfo.keyboard, &control);
  uint32_t started = PcSpeakerTonesStarted();
  uint32_t before = Now();
  // The percentage scales the duration: 100 per cent doubles the 300 ms to 600, so the tone still
  // sounds after 599 ms and stops one later.
  RingBell(100, DeviceInfo.keyboard, nullptr, 0);
  EXPECT_EQ(Now(), before) << "the bell does not wait";
  EXPECT_EQ(PcSpeakerTone(), 880u);
  EXPECT_EQ(PcSpeakerTonesStarted(), started + 1);
  Advance(599);  // 300 ms is the length at 50 per cent
  EXPECT_EQ(PcSpeakerTone(), 880u);
  Advance(1);
  EXPECT_EQ(PcSpeakerTone(), 0u);
  // A volume of zero starts no tone, so the counter does not move.
  RingBell(0, DeviceInfo.keyboard, nullptr, 0);
  EXPECT_EQ(PcSpeakerTonesStarted(), started + 1);
  RingBell(50, DeviceInfo.keyboard, nullptr, 0);
  EXPECT_EQ(PcSpeakerTone(), 880u);
  CloseDevices();
  EXPECT_EQ(PcSpeakerTone(), 0u) << "closing the keyboard stops the bell";
}

// Gives each test a program directory of its own with a drv subdirectory, where keymap files are
// looked up by layout name.
class KeymapFileTest : public PcKeyboardTest {
 protected:
  void SetUp() override {
    PcKeyboardTest::SetUp();
    // The process number keeps test processes running side by side apart. Within one process the
    // name is the same for each test, so TearDown removes the tree.
    directory = std::filesystem::temp_directory_path() / ("keymaps" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory / "drv");
    // ProgramDirectory only points at characters, so the string must live in the fixture. The
    // trailing slash is needed because file names are appended directly.
    programDirectory = directory.string() + "/";
    ProgramDirectory = programDirectory.c_str();
  }
  void TearDown() override {
    PcKeyboardTest::TearDown();
    std::filesystem::remove_all(directory);
  }
  void Write(const char *layout, const std::string &bytes) {
    std::ofstream(directory / "drv" / (std::string("keymap.") + layout), std::ios::binary) << bytes;
  }
  // Returns what was written to stderr, so an empty string means the layout loaded without
  // complaint. The results are then read from KeyboardKeymap and modifiers. A null layout names no
  // file and leaves the built-in table with the modifier settings applied.
  std::string Load(const char *layout) {
    DeviceInfo.keymapLayout = const_cast<char *>(layout);
    KeySymMap keysyms;
    testing::internal::CaptureStderr();
    LoadKeymap(&keysyms, modifiers);
    return testing::internal::GetCapturedStderr();
  }
  // Fills one ten-byte record: the four columns go to offsets 0, 1, 4 and 5, and the flags to
  // offset 8. Record 0x10 therefore starts at byte 160. The list must have four entries, since
  // they are read by index.
  static void Record(std::string &file, int i, std::initializer_list<uint8_t> columns, uint8_t flags = 0) {
    auto c = columns.begin();
    file[size_t(i * 10)] = char(c[0]);
    file[size_t(i * 10 + 1)] = char(c[1]);
    file[size_t(i * 10 + 4)] = char(c[2]);
    file[size_t(i * 10 + 5)] = char(c[3]);
    file[size_t(i * 10 + 8)] = char(flags);
  }
  std::filesystem::path directory;
  std::string programDirectory;
  uint8_t modifiers[256];
};

TEST_F(KeymapFileTest, ALayoutFileRewritesItsRowsAndDropsRepeatedColumns) {
  // 128 records of ten bytes, the size a layout file must at least have.
  std::string file(1280, '\0');
  Record(file, 0x10, {'z', 'Z', 0, 0});
  // The fourth column repeats the third, so it is dropped and '@' is kept once. In the next record
  // the second pair repeats the first, and both go.
  Record(file, 0x03, {'2', '"', '@', '@'});
  Record(file, 0x02, {'1', '!', '1', '!'});
  Record(file, 0x1E, {0xE4, 0xC4, 0, 0});  // Latin-1 letters
  Record(file, 0x55, {'x', 'X', 0, 0});     // record 85 describes no key
  // Record 114 describes row 0x69. Flag 0x80 marks the first column as a special code, not a
  // character: 0x0B takes the key's configured modifier meaning, while the '|' in the third column
  // is still an ordinary symbol.
  Record(file, 114, {0x0B, 0, '|', 0}, 0x80);  // right Alt, special code 0x0B
  Record(file, 0x3B, {0x1B, 0, 0, 0}, 0x80);   // F1
  Write("de", file);
  EXPECT_EQ(Load("de"), "");
  auto row = [](int code) {
    const uint32_t *r = KeyboardKeymap.rows[code];
    return std::vector<uint32_t>(r, r + 4);
  };
  EXPECT_EQ(row(0x10), (std::vector<uint32_t>{'z', 'Z', 0, 0}));
  EXPECT_EQ(row(0x03), (std::vector<uint32_t>{'2', '"', '@', 0}));
  EXPECT_EQ(row(0x02), (std::vector<uint32_t>{'1', '!', 0, 0}));
  EXPECT_EQ(row(0x1E), (std::vector<uint32_t>{0xE4, 0xC4, 0, 0}));
  EXPECT_EQ(row(0x55)[0], 0u);
  EXPECT_EQ(row(0x69), (std::vector<uint32_t>{keysym::Alt_R, keysym::Meta_R, '|', 0}));
  EXPECT_EQ(row(0x3B)[0], keysym::F1);
  // The modifier map is indexed by key code, which is the row number plus 8.
  EXPECT_EQ(modifiers[0x69 + 8], 8) << "right Alt stays Mod1";
  // Bytes past the 128 records (a DOS end-of-file mark) are not read.
  Write("de-eof", file + "\x1A" + std::string(40, 'q'));
  EXPECT_EQ(Load("de-eof"), "");
  EXPECT_EQ(row(0x10), (std::vector<uint32_t>{'z', 'Z', 0, 0}));
}

TEST_F(KeymapFileTest, AMissingShortOrOutsideFileLeavesTheBuiltInMap) {
  std::string log = Load("fr");
  EXPECT_EQ(log, "Keyboard map file " + programDirectory + "drv/keymap.fr not found");
  // One byte short of 1280. The file is turned down as a whole, so none of its 'q' symbols reach
  // the map, as the last check confirms.
  Write("short", std::string(1279, 'q'));
  log = Load("short");
  // Finding the text at position 0 makes this a prefix test, as the message goes on to mention the
  // size.
  EXPECT_EQ(log.rfind("Keyboard map file " + programDirectory + "drv/keymap.short not found", 0), 0u) << log;
  EXPECT_NE(log.find("1279"), std::string::npos) << log;
  // The file has the full size and really exists one level above drv, so only its location can
  // keep it from being loaded.
  std::ofstream(directory / "keymap.up", std::ios::binary) << std::string(1280, 'q');
  EXPECT_NE(Load("../keymap.up").find("not found"), std::string::npos) << "a layout names a file of drv";
  EXPECT_EQ(KeyboardKeymap.rows[0x10][0], uint32_t('Q'));
}

TEST_F(KeymapFileTest, EachGenerationStartsFromTheBuiltInTable) {
  DeviceInfo.modifierKeySettings[LeftAltKey] = KindCompose;
  DeviceInfo.modifierKeySettings[RightAltKey] = KindModeShift;
  Load(nullptr);
  EXPECT_EQ(KeyboardKeymap.rows[0x38][0], keysym::Multi_key);
  EXPECT_EQ(KeyboardKeymap.rows[0x69][0], keysym::Mode_switch);
  EXPECT_EQ(KeyboardKeymap.rows[0x69][1], keysym::NoSymbol);
  EXPECT_EQ(modifiers[0x69 + 8], 32) << "Mode_switch is Mod3";
  EXPECT_EQ(modifiers[0x38 + 8], 0);
  EXPECT_EQ(KeyboardKeymap.rows[0x46][0], keysym::Multi_key) << "Scroll Lock composes by default";
  DeviceInfo.modifierKeySettings[LeftAltKey] = KindMeta;
  DeviceInfo.modifierKeySettings[RightAltKey] = KindModeLock;
  DeviceInfo.modifierKeySettings[ScrollLockKey] = KindScrollLock;
  // A second load in the same process must start again from the built-in table, or Multi_key and
  // Mode_switch from the first one would remain.
  Load(nullptr);
  EXPECT_EQ(KeyboardKeymap.rows[0x38][0], keysym::Alt_L) << "the last generation's rewrite is gone";
  EXPECT_EQ(KeyboardKeymap.rows[0x38][1], keysym::Meta_L);
  EXPECT_EQ(modifiers[0x38 + 8], 8);
  EXPECT_EQ(KeyboardKeymap.rows[0x69][1], keysym::ModeLock);
  EXPECT_EQ(modifiers[0x46 + 8], 128);
  // The settings are applied to KeyboardKeymap alone. The table it is copied from must stay
  // unchanged for later generations.
  EXPECT_EQ(EnhancedKeymap.rows[0x38][0], keysym::Alt_L);
}

TEST_F(KeymapFileTest, TheShippedUsLayoutIsTheBuiltInMap) {
  // The build puts the program's files beside it; the tests run one below.
  std::string shipped = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string() + "/";
  ProgramDirectory = shipped.c_str();
  DeviceInfo.modifierKeySettings[ScrollLockKey] = KindScrollLock;  // as the built-in table has it
  EXPECT_EQ(Load("us"), "");
  // Compares every column of every row, so a change to the built-in table needs the same change in
  // the shipped file.
  for (int code = 0; code < KeymapRows; code++)
    for (int column = 0; column < KeymapWidth; column++)
      EXPECT_EQ(KeyboardKeymap.rows[code][column], EnhancedKeymap.rows[code][column]) << code << " " << column;
}

}  // namespace
