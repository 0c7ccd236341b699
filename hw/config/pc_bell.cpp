// The keyboard bell on the PC speaker.  The tone is started and a timer
// stops it, so a long bell never holds the server up; a bell rung while
// another sounds takes its place.
#include "device_info.h"
#include "pc_keyboard.h"
#include "platform/dos/sound.h"
#include "timers.h"

namespace {

ServerTimer *BellTimer = nullptr;

uint32_t StopTone(ServerTimer *, uint32_t, void *) {
  DosNoSound();
  return 0;
}

}  // namespace

void RingBell(int percent, InputDevice *, void *, int) {
  SoundBell(percent, DeviceInfo.bellPitch, DeviceInfo.bellDuration);
}

void SoundBell(int percent, int pitch, int duration) {
  if (percent <= 0 || pitch <= 0 || duration <= 0) return;
  // duration x percent x 20 microseconds: the configured duration at 50 %.
  int64_t milliseconds = int64_t(duration) * percent / 50;
  if (milliseconds <= 0) return;
  DosSound(unsigned(pitch));
  BellTimer = ArmTimer(BellTimer, 0, uint32_t(milliseconds), StopTone, nullptr);
  if (!BellTimer) DosNoSound();  // no timer to stop it: no tone
}

void SilenceBell() {
  DosNoSound();
  if (BellTimer) ReleaseTimer(BellTimer);
  BellTimer = nullptr;
}
