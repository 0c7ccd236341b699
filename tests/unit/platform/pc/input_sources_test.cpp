// The emulated PC's input: the keyboard with its controller, LEDs and
// typematic repeat, the BIOS keyboard bytes, the mouse driver's counters,
// the event-queue service's ring of 12-byte events, the input script read
// as its file grows, and the speaker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/fake_clock.h"
#include "platform/dos/dpmi.h"
#include "platform/dos/sound.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/emulated_keyboard.h"
#include "platform/pc/emulated_mouse.h"
#include "platform/pc/emulated_speaker.h"
#include "platform/pc/input_event_queue.h"
#include "platform/pc/input_script.h"

namespace {

// The parts of a queued event that the tests compare: byte 0 is the kind, byte 3 the buttons, byte
// 7 the scan code. The defaulted comparison lets whole vectors be checked at once.
struct Taken {
  int kind, buttons, scan;
  bool operator==(const Taken &) const = default;
};

class InputSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedClock = DosClock;
    // Time stands still unless a test adds milliseconds to FakeNow, so repeats and script delays
    // come out exact.
    DosClock.read = os_test::ReadFakeClock;
    os_test::FakeNow = 3000000;
    InstallEmulatedBiosKeyboard();
    InstallEmulatedMouse();
    ResetEmulatedKeyboard();
    ResetEmulatedMouse();
    // Saved before the bytes are cleared, so that TearDown can put the BIOS data area back as it
    // was found.
    std::memcpy(savedBios, Bios(), sizeof savedBios);
    Bios()[0x17] = Bios()[0x18] = Bios()[0x96] = Bios()[0x97] = 0;
    Bios()[0x96] = BiosEnhancedKeyboard;
    // A script named in the outer environment must not feed events into these tests.
    // InputScriptTest sets its own path only after this has run.
    unsetenv("CORVANE_INPUT");
    ResetInputScript();
  }
  void TearDown() override {
    DosEventQueueStop();
    ResetInputScript();
    unsetenv("CORVANE_INPUT");
    ResetEmulatedKeyboard();
    ResetEmulatedMouse();
    std::memcpy(Bios(), savedBios, sizeof savedBios);
    DosClock = savedClock;
  }
  static uint8_t *Bios() { return ConventionalMemory() + 0x400; }
  // Drains the queue. Tests that move the clock call nothing else before this, so taking events is
  // also what brings in the repeats and script lines that have fallen due.
  std::vector<Taken> TakeAll() {
    std::vector<Taken> taken;
    uint8_t e[EventQueueEventSize];
    while (DosEventQueueTake(e)) taken.push_back({e[0], e[3], e[7]});
    return taken;
  }
  RealModeRegisters Keyboard16(uint16_t ax, uint16_t bx = 0) {
    RealModeRegisters regs{};
    regs.eax = ax;
    regs.ebx = bx;
    SimulateRealModeInterrupt(BiosKeyboardInterrupt, regs);
    return regs;
  }
  RealModeRegisters Mouse33(uint16_t ax) {
    RealModeRegisters regs{};
    regs.eax = ax;
    SimulateRealModeInterrupt(MouseInterrupt, regs);
    return regs;
  }
  DosClockSource savedClock;
  uint8_t savedBios[0x100];
};

TEST_F(InputSourcesTest, TheQueueHoldsEveryByteAndButtonChangeInOrder) {
  uint32_t record = DosEventQueueStart(3);
  ASSERT_NE(record, 0u);
  // Zero means no queue was started; otherwise the result is the record's address in conventional
  // memory.
  EXPECT_EQ(DosEventQueueStart(3), 0u) << "one queue at a time";
  uint16_t room;
  std::memcpy(&room, ConventionalMemory() + record, 2);
  EXPECT_EQ(room, 3);
  PcKeyboardSend(0xE0);
  PcMouseButtons(5);  // left and middle
  PcKeyboardSend(0x48);
  PcKeyboardSend(0xC8);  // lost: the ring is full
  EXPECT_TRUE(DosEventQueueFull());
  EXPECT_EQ(TakeAll(), (std::vector<Taken>{{QueuedKeyEvent, 0, 0xE0}, {QueuedMouseEvent, 5, 0}, {QueuedKeyEvent, 0, 0x48}}));
  PcMouseMove(5, -2);
  EXPECT_TRUE(TakeAll().empty()) << "motion is counted, not queued";
  DosEventQueueStop();
  PcKeyboardSend(0x1E);
  EXPECT_FALSE(DosEventQueueRunning());
  // The queue is already stopped here, so these refusals come from the sizes alone: 0 and 1001 are
  // both out of range.
  EXPECT_EQ(DosEventQueueStart(0), 0u);
  EXPECT_EQ(DosEventQueueStart(1001), 0u);
}

TEST_F(InputSourcesTest, TheMouseDriverCountsMickeysUntilTheyAreRead) {
  RealModeRegisters reset = Mouse33(0x0000);
  EXPECT_EQ(reset.eax & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(reset.ebx, 3u);
  PcMouseMove(5, -2);
  PcMouseMove(1, 1);
  EXPECT_TRUE(PcMouseMotionPending());
  RealModeRegisters counted = Mouse33(0x000B);
  // The motions add up until read: 5 + 1 = 6 and -2 + 1 = -1. The counts are signed 16-bit values
  // in the low halves of the registers, hence the casts.
  EXPECT_EQ(int16_t(counted.ecx), 6);
  EXPECT_EQ(int16_t(counted.edx), -1);
  EXPECT_FALSE(PcMouseMotionPending());
  // Without the limit, 40000 would wrap to -25536 and turn the motion round.
  PcMouseMove(40000, -40000);
  counted = Mouse33(0x000B);
  EXPECT_EQ(int16_t(counted.ecx), 32767) << "the counters stop at their ends";
  EXPECT_EQ(int16_t(counted.edx), -32768);
  PcMouseButtons(2);
  EXPECT_EQ(Mouse33(0x0003).ebx, 2u);
}

TEST_F(InputSourcesTest, TheBiosKeepsTheLockStatesAndTheLedsFollowThem) {
  DosEventQueueStart(10);
  PcKeyboardSend(0x3A);  // Caps Lock, held and repeating
  // A repeat of a key that is still down must not toggle again, or this second byte would switch
  // Caps Lock off.
  PcKeyboardSend(0x3A);
  EXPECT_EQ(Bios()[0x17] & BiosCapsLock, BiosCapsLock);
  // The LED bits are 1 for Scroll Lock, 2 for Num Lock and 4 for Caps Lock, so the two locks set
  // further down give 3.
  EXPECT_EQ(Bios()[0x97] & 7, 4);
  EXPECT_EQ(PcKeyboardLeds(), 4);
  PcKeyboardSend(0xBA);
  PcKeyboardSend(0x2A);
  EXPECT_EQ(Keyboard16(0x0200).eax & 0xFF, uint32_t(BiosCapsLock | BiosLeftShift));
  PcKeyboardSend(0xAA);
  // A program that sets the lock bits sees the LEDs follow at the next
  // key-available check.
  Bios()[0x17] = BiosNumLock | BiosScrollLock;
  RealModeRegisters check = Keyboard16(0x0100);
  // Function 1 reports an empty key buffer by setting the zero flag, bit 6.
  EXPECT_TRUE(check.flags & 0x0040) << "no key waiting";
  EXPECT_EQ(Bios()[0x97] & 7, 3);
  EXPECT_EQ(PcKeyboardLeds(), 3);
  EXPECT_EQ(TakeAll().size(), 5u) << "every byte reached the queue as well";
}

TEST_F(InputSourcesTest, TheHeldKeyRepeatsAtTheTypematicRate) {
  DosEventQueueStart(100);
  Keyboard16(0x0305, 0x0100 | 0x0C);  // 500 ms, 10 a second
  // The keyboard's own byte has the delay in bits 5 and 6 and the rate below them: 1 << 5 | 0C =
  // 2C.
  EXPECT_EQ(PcKeyboardTypematic(), 0x2C);
  EXPECT_EQ(TypematicPeriodMilliseconds(0x2C), 100);
  EXPECT_EQ(TypematicPeriodMilliseconds(0x00), 33);
  EXPECT_EQ(TypematicDelayMilliseconds(0x60), 1000);
  // The prefix and the code after it are one key, so each repeat must bring both bytes again.
  PcKeyboardSend(0xE0);
  PcKeyboardSend(0x48);  // Up
  EXPECT_EQ(TakeAll().size(), 2u);
  EXPECT_EQ(PcKeyboardNextRepeatIn(), 500);
  os_test::FakeNow += 499;
  EXPECT_TRUE(TakeAll().empty());
  // The clock now stands 700 ms after the press. All three repeats missed so far come in this one
  // call, as six bytes.
  os_test::FakeNow += 201;  // at 500, 600 and 700
  EXPECT_EQ(TakeAll(), (std::vector<Taken>{{2, 0, 0xE0}, {2, 0, 0x48}, {2, 0, 0xE0}, {2, 0, 0x48}, {2, 0, 0xE0},
                                           {2, 0, 0x48}}));
  PcKeyboardSend(0xE0);
  PcKeyboardSend(0xC8);
  // Throws away the two release bytes, so that the check below sees only repeats.
  TakeAll();
  os_test::FakeNow += 1000;
  EXPECT_TRUE(TakeAll().empty()) << "released: no more repeats";
  EXPECT_EQ(PcKeyboardNextRepeatIn(), -1);
}

TEST_F(InputSourcesTest, TheSpeakerSoundsTheRuntimesTone) {
  InstallEmulatedSpeaker();
  // The count runs on across tests, so only its growth is compared.
  uint32_t started = PcSpeakerTonesStarted();
  DosSound(440);
  EXPECT_EQ(PcSpeakerTone(), 440u);
  DosSound(1000);
  EXPECT_EQ(PcSpeakerTone(), 1000u);
  EXPECT_EQ(PcSpeakerTonesStarted(), started + 1) << "a new pitch is the same tone";
  DosNoSound();
  EXPECT_EQ(PcSpeakerTone(), 0u);
  DosSound(5);
  // The timer divides 1193182 Hz by a 16-bit number. 18 Hz would need 66287, which does not fit;
  // 19 Hz needs 62799, which does.
  EXPECT_EQ(PcSpeakerTone(), 19u) << "the lowest pitch the timer makes";
  DosNoSound();
}

class InputScriptTest : public InputSourcesTest {
 protected:
  void SetUp() override {
    // The base fixture clears the variable and the script state, so it has to run before the path
    // is set.
    InputSourcesTest::SetUp();
    path = std::filesystem::temp_directory_path() / ("input-script-" + std::to_string(getpid()));
    std::ofstream(path).close();
    setenv("CORVANE_INPUT", path.c_str(), 1);
    DosEventQueueStart(100);
  }
  void TearDown() override {
    InputSourcesTest::TearDown();
    std::filesystem::remove(path);
  }
  // Appends, so lines already read stay where they are. The temporary stream closes at the end of
  // the statement, which puts the text in the file before the next read.
  void Write(const std::string &text) { std::ofstream(path, std::ios::app) << text; }
  std::string path;
};

TEST_F(InputScriptTest, LinesFeedTheDevicesInTheirOrder) {
  // The text also tries both cases of hex digits, leading blanks and a comment after a command.
  Write("# typed a\nscan 1e\n  scan 9E # release\nbuttons 1\nmove 3 -4\nscan 2a\nsleep 100\nbuttons 0\n");
  EXPECT_EQ(TakeAll(), (std::vector<Taken>{{2, 0, 0x1E}, {2, 0, 0x9E}, {1, 1, 0}}));
  EXPECT_TRUE(PcMouseMotionPending()) << "the motion went to the counters";
  EXPECT_TRUE(TakeAll().empty()) << "the key after the motion waits until the motion is read";
  EXPECT_EQ(InputScriptNextIn(), 55);
  // Reading the counters ends the wait, so the scan line held behind the motion comes next.
  Mouse33(0x000B);
  EXPECT_EQ(TakeAll(), (std::vector<Taken>{{2, 0, 0x2A}}));
  EXPECT_EQ(InputScriptNextIn(), 100);
  os_test::FakeNow += 99;
  EXPECT_TRUE(TakeAll().empty());
  os_test::FakeNow += 1;
  EXPECT_EQ(TakeAll(), (std::vector<Taken>{{1, 0, 0}}));
  EXPECT_EQ(InputScriptNextIn(), -1) << "waiting for the file to grow";
  // Taken too early, this would be the valid byte 03. Only the line's end shows that 3A was meant.
  Write("scan 3");
  EXPECT_TRUE(TakeAll().empty()) << "half a line";
  Write("a\n");
  EXPECT_EQ(TakeAll(), (std::vector<Taken>{{2, 0, 0x3A}}));
}

TEST_F(InputScriptTest, ALineThatDoesNotParseIsReportedOnceAndSkipped) {
  Write("scan 1e\nscan 1z\nmove 1\nbuttons 8\nsleep -1\nfly\nscan 100\n" + std::string(300, 'x') +
        "\nscan 9e\n");
  testing::internal::CaptureStderr();
  std::vector<Taken> taken = TakeAll();
  std::string log = testing::internal::GetCapturedStderr();
  for (int line = 2; line <= 8; line++) {
    std::string message = "Input script line " + std::to_string(line) + " not understood, skipped\n";
    size_t at = log.find(message);
    EXPECT_NE(at, std::string::npos) << line << "\n" << log;
    // Searching on from just past the first match finds a second report of the same line.
    EXPECT_EQ(log.find(message, at + 1), std::string::npos) << "reported once";
  }
  EXPECT_EQ(taken, (std::vector<Taken>{{2, 0, 0x1E}, {2, 0, 0x9E}}));
}

}  // namespace
