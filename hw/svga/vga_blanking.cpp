// Blanking the display around register loads, the screen saver's blank and
// unblank, and the monitor power saving that follows a blank: the suspend
// step (which changes nothing in the hardware) and the off step, which
// stops the sync signals.  The times count from the last input; the screen
// saver blanks after its own time, so the timers run for the remainder.
#include "chipset_driver.h"
#include "platform/dos/clock.h"
#include "platform/dos/dpmi.h"
#include "screen_driver.h"
#include "screen_saver_settings.h"
#include "display_flags.h"
#include "timers.h"
#include "vga_state.h"

ServerTimer *SuspendTimer = nullptr;
ServerTimer *PowerOffTimer = nullptr;

namespace {

constexpr uint8_t ScreenOffBit = 0x20;  // sequencer clocking mode
constexpr uint8_t SyncEnableBit = 0x80;  // CRTC mode control

uint8_t ReadIndexed(uint16_t port, uint8_t index) {
  outportb(port, index);
  return inportb(static_cast<uint16_t>(port + 1));
}
void WriteIndexed(uint16_t port, uint8_t index, uint8_t value) {
  outportb(port, index);
  outportb(static_cast<uint16_t>(port + 1), value);
}
void VideoEnable(bool on) {
  inportb(VgaInputStatusPort());
  outportb(VgaAttributePort, on ? 0x20 : 0x00);
}
uint32_t Unsigned(int32_t value) { return static_cast<uint32_t>(value); }

void Release(ServerTimer *&timer) {
  if (timer) ReleaseTimer(timer);
  timer = nullptr;
}

// The blank arms the first step still ahead, or takes it at once when the
// screen saver's own time has already used it up.
void ArmPowerSaving() {
  const ScreenDriver &d = SvgaScreenDriver;
  uint32_t saver = Unsigned(SaverTimeout);
  if (d.suspendTime != 0) {
    if (saver < Unsigned(d.suspendTime))
      SuspendTimer = ArmTimer(SuspendTimer, 0, Unsigned(d.suspendTime) - saver, svgaPowerSaveTimer, PowerFlag(0));
    else
      svgaPowerSaveTimer(nullptr, 0, PowerFlag(0));
  } else if (d.offTime != 0) {
    if (saver < Unsigned(d.offTime))
      PowerOffTimer = ArmTimer(PowerOffTimer, 0, Unsigned(d.offTime) - saver, svgaMonitorPower, PowerFlag(0));
    else
      svgaMonitorPower(nullptr, 0, PowerFlag(0));
  }
}

}  // namespace

void vgaScreenBlank(int blank) {
  if (!ScreensActive) return;
  uint8_t mode = ReadIndexed(VgaSequencerPort, 1);
  if (blank) {
    CurrentChipset.sequencerReset(0);
    WriteIndexed(VgaSequencerPort, 1, mode | ScreenOffBit);
    VideoEnable(false);  // the sequencer stays in reset until the unblank
  } else {
    WriteIndexed(VgaSequencerPort, 1, mode & ~ScreenOffBit);
    CurrentChipset.sequencerReset(1);
    VideoEnable(true);
  }
}

bool svgaBlankScreen(ScreenRecord *, int on) {
  if (!ScreensActive) return true;
  uint8_t mode = ReadIndexed(VgaSequencerPort, 1);
  mode = on ? (mode & ~ScreenOffBit) : (mode | ScreenOffBit);
  if (PowerSaverEnabled && on) {
    svgaMonitorPower(nullptr, 0, PowerFlag(1));
    svgaPowerSaveTimer(nullptr, 0, PowerFlag(1));
  }
  CurrentChipset.sequencerReset(0);
  WriteIndexed(VgaSequencerPort, 1, mode);
  CurrentChipset.sequencerReset(1);
  if (PowerSaverEnabled && !on) ArmPowerSaving();
  return true;
}

uint32_t svgaPowerSaveTimer(ServerTimer *, uint32_t, void *argument) {
  if (!PowerSaverEnabled) return 0;
  const ScreenDriver &d = SvgaScreenDriver;
  if (ScreensActive && argument == PowerFlag(0) && d.offTime != 0) {
    uint32_t saver = Unsigned(SaverTimeout), suspend = Unsigned(d.suspendTime), off = Unsigned(d.offTime);
    if (suspend < off && saver < off)
      PowerOffTimer = ArmTimer(PowerOffTimer, 0, off - (saver > suspend ? saver : suspend), svgaMonitorPower, PowerFlag(0));
    else
      svgaMonitorPower(nullptr, 0, PowerFlag(0));
  }
  Release(SuspendTimer);
  return 0;
}

uint32_t svgaMonitorPower(ServerTimer *, uint32_t, void *on) {
  if (!PowerSaverEnabled) return 0;
  if (ScreensActive) {
    uint16_t crtc = static_cast<uint16_t>(VgaIOBase + 4);
    uint8_t control = ReadIndexed(crtc, 0x17);
    control = on != PowerFlag(0) ? (control | SyncEnableBit) : (control & ~SyncEnableBit);
    DosBusyWait(10000);
    WriteIndexed(crtc, 0x17, control);
  }
  Release(PowerOffTimer);
  return 0;
}
