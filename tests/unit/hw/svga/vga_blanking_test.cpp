// Blanking and monitor power saving as the monitor shows them.
#include "screen_saver_settings.h"
#include "timers.h"
#include "vga_state_fixture.h"

namespace {

// Calls the blanking and power saving functions directly and reads the outcome as the display
// state of the emulated monitor. Timer steps are not waited for: a test checks which timer is
// armed, then calls the step's function itself. Both timers are globals, so the destructor
// releases what a test leaves armed, before the base fixture restores the driver record.
struct VgaBlankingTest : VgaStateTest {
  ~VgaBlankingTest() override {
    if (SuspendTimer) ReleaseTimer(SuspendTimer);
    if (PowerOffTimer) ReleaseTimer(PowerOffTimer);
    SuspendTimer = PowerOffTimer = nullptr;
  }
};

TEST_F(VgaBlankingTest, ScreenBlankBracketsARegisterLoad) {
  CurrentChipset.sequencerReset = vgaSequencerReset;
  vgaScreenBlank(1);
  EXPECT_EQ(Display(card), "blanked");
  vgaScreenBlank(0);
  EXPECT_EQ(Display(card), "on");
  // With no active screen, a request to blank leaves the monitor on.
  ScreensActive = 0;
  vgaScreenBlank(1);
  EXPECT_EQ(Display(card), "on");
}

TEST_F(VgaBlankingTest, SaverBlankAndUnblankWithoutPowerSaving) {
  // The argument runs opposite to vgaScreenBlank: here 0 blanks and 1 unblanks.
  EXPECT_TRUE(svgaBlankScreen(nullptr, 0));
  EXPECT_EQ(Display(card), "blanked");
  EXPECT_EQ(SuspendTimer, nullptr);
  EXPECT_TRUE(svgaBlankScreen(nullptr, 1));
  EXPECT_EQ(Display(card), "on");
}

constexpr int32_t Minute = 60000;

TEST_F(VgaBlankingTest, PowerSavingStepsFromBlankToSuspendToOff) {
  PowerSaverEnabled = 1;
  SaverTimeout = 10 * Minute;
  SvgaScreenDriver.suspendTime = 15 * Minute;
  SvgaScreenDriver.offTime = 30 * Minute;
  svgaBlankScreen(nullptr, 0);
  ASSERT_NE(SuspendTimer, nullptr);
  // The saver timeout has already passed when blanking starts, so 15 - 10 = 5 minutes remain. The
  // tolerance of 1000 ms covers the time the test itself takes.
  EXPECT_NEAR(double(SuspendTimer->expiry - CurrentMilliseconds()), 5.0 * Minute, 1000);
  EXPECT_EQ(PowerOffTimer, nullptr);
  // The suspend step arms the off step for the rest of the off time.
  svgaPowerSaveTimer(nullptr, 0, PowerFlag(0));
  EXPECT_EQ(SuspendTimer, nullptr);
  ASSERT_NE(PowerOffTimer, nullptr);
  EXPECT_NEAR(double(PowerOffTimer->expiry - CurrentMilliseconds()), 15.0 * Minute, 1000);
  EXPECT_EQ(Display(card), "blanked");
  svgaMonitorPower(nullptr, 0, PowerFlag(0));
  EXPECT_EQ(Display(card), "off");
  EXPECT_EQ(PowerOffTimer, nullptr);
  // Any input unblanks and turns the sync back on.
  svgaBlankScreen(nullptr, 1);
  EXPECT_EQ(Display(card), "on");
}

TEST_F(VgaBlankingTest, SuspendNotBeforeOffSwitchesOffAtOnce) {
  PowerSaverEnabled = 1;
  SaverTimeout = 10 * Minute;
  SvgaScreenDriver.suspendTime = 30 * Minute;
  // Equal times leave 30 - 30 = 0 minutes between the steps, so the suspend step turns the monitor
  // off itself and arms no second timer.
  SvgaScreenDriver.offTime = 30 * Minute;
  svgaBlankScreen(nullptr, 0);
  svgaPowerSaveTimer(nullptr, 0, PowerFlag(0));
  EXPECT_EQ(PowerOffTimer, nullptr);
  EXPECT_EQ(Display(card), "off");
  svgaBlankScreen(nullptr, 1);
  EXPECT_EQ(Display(card), "on");
}

TEST_F(VgaBlankingTest, UnblankReleasesPendingTimers) {
  PowerSaverEnabled = 1;
  SaverTimeout = Minute;
  // A suspend time of 0 leaves that step out, and blanking arms the off timer directly.
  SvgaScreenDriver.suspendTime = 0;
  SvgaScreenDriver.offTime = 30 * Minute;
  svgaBlankScreen(nullptr, 0);
  ASSERT_NE(PowerOffTimer, nullptr);
  svgaBlankScreen(nullptr, 1);
  EXPECT_EQ(PowerOffTimer, nullptr);
  EXPECT_EQ(SuspendTimer, nullptr);
}

}  // namespace
