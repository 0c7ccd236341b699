// Resolving named modes to monitor definitions and board clocks, removing
// modes from a screen's ring, and listing the configured options.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "allocator.h"
#include "device_options.h"
#include "mode_clocks.h"
#include "mode_validation.h"
#include "screen_driver.h"

namespace {

// The copy comes from the server's allocator because mode names are later released with
// ServerFree, as the fixture's destructor does. The extra byte holds the terminator that strcpy
// writes.
char *Copy(const char *s) {
  char *p = static_cast<char *>(ServerAllocOrDie(static_cast<long>(std::strlen(s) + 1)));
  std::strcpy(p, s);
  return p;
}

// With only a name this makes a request for ValidateModeClocks to fill in. With a clock and hTotal
// it makes a monitor definition for Define. The block starts zeroed, so next is null until the
// mode is linked. Clocks are in kHz.
ModeLine *NewMode(const char *name, int clock = 0, int hTotal = 0, int flags = 0) {
  auto *m = static_cast<ModeLine *>(ServerAllocZeroed(sizeof(ModeLine)));
  m->name = Copy(name);
  m->clock = clock;
  m->hDisplay = 640;
  m->hTotal = hTotal;
  m->vDisplay = 200;
  m->vTotal = m->crtcVTotal = 225;
  m->crtcVDisplay = 200;
  m->crtcVSyncStart = 204;
  m->crtcVSyncEnd = 206;
  m->flags = flags;
  return m;
}

// Stands in for the driver's own mode check and accepts whatever it is given, so the results in
// these tests turn on names and clocks.
int AcceptAll(ModeLine *) { return 1; }

// The record points at the fixture's own monitor. Modes passed to Define belong to that monitor
// and are freed by the destructor, while a mode passed to Validate stays with the test, which must
// free it.
struct ModeClocksTest : ::testing::Test {
  ModeClocksTest() {
    record = {};
    record.screenName = "SVGA";
    record.maxClock = 90000;
    record.ValidMode = AcceptAll;
    record.monitor = &monitor;
    monitor = {};
    savedVerbosity = VerbosityLevel;
    VerbosityLevel = 0;
    // The maximum-clock line comes once per run; have it out of the way.
    ModeLine *unknown = NewMode("unknown");
    Validate(unknown);
    FreeModeLine(unknown);
  }
  ~ModeClocksTest() override {
    for (ModeLine *m = monitor.modes; m;) {
      // The link is read before the node is freed, since m->next is gone afterwards.
      ModeLine *next = m->next;
      ServerFree(m->name);
      ServerFree(m);
      m = next;
    }
    VerbosityLevel = savedVerbosity;
  }
  void Define(ModeLine *m) {
    // Appends at the tail, so definitions keep the order in which they were added. lastMode is
    // read only when the list already has a mode.
    if (!monitor.modes) monitor.modes = m;
    else monitor.lastMode->next = m;
    monitor.lastMode = m;
  }
  int Validate(ModeLine *m, std::string *log = nullptr) {
    // Output is captured even when no log is wanted, which keeps messages out of the test run.
    // Each capture has to be ended before another begins, so the text is fetched on every call.
    testing::internal::CaptureStderr();
    int r = ValidateModeClocks(m, &record);
    std::string out = testing::internal::GetCapturedStderr();
    if (log) *log = out;
    return r;
  }
  ScreenDriver record;
  MonitorSection monitor;
  int savedVerbosity;
};

TEST_F(ModeClocksTest, FixedClocksTakeTheNearestWithin2MHz) {
  record.clockCount = 2;
  record.clocks[0] = 25175;
  record.clocks[1] = 28322;
  // 28000 is 322 kHz from 28322 and matches. 31500 is 3178 kHz from it, beyond the 2 MHz
  // tolerance, so b is refused.
  Define(NewMode("a", 28000, 800));
  Define(NewMode("b", 31500, 800));
  ModeLine *a = NewMode("a"), *b = NewMode("b");
  std::string log;
  EXPECT_EQ(Validate(a), 1);
  // After validation clock holds an index into record.clocks, no longer a frequency.
  EXPECT_EQ(a->clock, 1);
  EXPECT_EQ(a->hTotal, 800);
  EXPECT_EQ(Validate(b, &log), 0);
  EXPECT_EQ(log, "(--) SVGA: There is no defined dot-clock matching mode \"b\"\n");
  FreeModeLine(a);
  FreeModeLine(b);
}

TEST_F(ModeClocksTest, TooHighAndUnknownModesSayWhy) {
  record.clockCount = 1;
  // The clock table matches the mode exactly, so only maxClock, 90000, can turn it down.
  record.clocks[0] = 95000;
  Define(NewMode("fast", 95000, 800));
  ModeLine *fast = NewMode("fast"), *none = NewMode("none");
  std::string log;
  EXPECT_EQ(Validate(fast, &log), 0);
  EXPECT_EQ(log, "(--) SVGA: Clock for mode \"fast\" is too high for the configured hardware.\n\tLimit is  90.000 MHz\n");
  EXPECT_EQ(Validate(none, &log), 0);
  EXPECT_EQ(log, "(--) SVGA: There is no mode definition named \"none\"\n");
  FreeModeLine(fast);
  FreeModeLine(none);
}

TEST_F(ModeClocksTest, ProgrammableClocksStartWithTheVgaPairAndGrow) {
  // The clock count is zero here, so the validation first enters 25175 and 28322 and then appends
  // 40000 as index 2.
  OptionSetAdd(record.clockOptions, ClockOptionProgrammable);
  Define(NewMode("m", 40000, 1056));
  ModeLine *m = NewMode("m");
  EXPECT_EQ(Validate(m), 1);
  EXPECT_EQ(record.clockCount, 3);
  EXPECT_EQ(record.clocks[0], 25175);
  EXPECT_EQ(record.clocks[1], 28322);
  EXPECT_EQ(record.clocks[2], 40000);
  EXPECT_EQ(m->clock, 2);
  FreeModeLine(m);
}

TEST_F(ModeClocksTest, TheCloserOfTwoDefinitionsWins) {
  record.clockCount = 2;
  record.clocks[0] = 25175;
  record.clocks[1] = 28322;
  // Both definitions are within tolerance: 26500 is 1325 kHz from 25175, and 28300 is 22 kHz from
  // 28322. The hTotal of 900 shows which one was copied.
  Define(NewMode("m", 26500, 800));
  Define(NewMode("m", 28300, 900));
  ModeLine *m = NewMode("m");
  EXPECT_EQ(Validate(m), 1);
  EXPECT_EQ(m->hTotal, 900);
  EXPECT_EQ(m->clock, 1);
  FreeModeLine(m);
}

TEST_F(ModeClocksTest, DoubleScanDoublesTheCrtcVerticalTimings) {
  record.clockCount = 1;
  record.clocks[0] = 25175;
  // Only the definition carries the flag, so the request must take it over before 200 and 225
  // lines become 400 and 450.
  Define(NewMode("d", 25175, 800, ModeDoubleScan));
  ModeLine *m = NewMode("d");
  ASSERT_EQ(Validate(m), 1);
  EXPECT_EQ(m->crtcVDisplay, 400);
  EXPECT_EQ(m->crtcVTotal, 450);
  EXPECT_EQ(m->crtcVAdjusted, 1);
  FreeModeLine(m);
}

TEST_F(ModeClocksTest, RemovingModesFromTheRingAndTheLastOneIsFatal) {
  ModeLine *a = NewMode("a"), *b = NewMode("b");
  a->next = a->previous = b;
  b->next = b->previous = a;
  record.modes = a;
  testing::internal::CaptureStderr();
  DeleteModeFromList(&record, a);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "(--) SVGA: Removing mode \"a\" from list of valid modes.\n");
  EXPECT_EQ(record.modes, b);
  EXPECT_EQ(b->next, b);
  // The death test runs the call in a child process, so b is still intact here and can be freed
  // below.
  EXPECT_DEATH(DeleteModeFromList(&record, b), "No valid modes found.");
  FreeModeLine(b);
}

TEST_F(ModeClocksTest, OptionsAreListedAgainstTheDriversSet) {
  OptionSet valid = {};
  OptionSetAdd(valid, 30);
  OptionSetAdd(record.options, 30);
  // Option 44 is absent from the valid set. Two names share that number, so it yields two lines.
  OptionSetAdd(record.options, 44);
  VerbosityLevel = 2;
  testing::internal::CaptureStderr();
  PrintDeviceOptions(valid, &record);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "(**) SVGA: Option \"linear\"\n"
            "(**) SVGA: Option flag \"favour_bitblt\" is not defined for this driver\n"
            "(**) SVGA: Option flag \"favor_bitblt\" is not defined for this driver\n");
}

}  // namespace
