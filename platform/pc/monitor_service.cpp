// The monitor's triggers.  SIGUSR1 is taken by a thread of its own waiting
// in sigwait, standing for the physical monitor beside the PC: it reads the
// card's state under the card's lock and video memory as it is, so a picture
// taken while the program draws may show a frame half drawn, as a camera
// pointed at a screen would.  The exit picture is taken by an exit hook, the
// last frame of a graphics mode by the card's listener as the mode is left.
#include "platform/pc/monitor_service.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dos/runtime.h"
#include "platform/pc/monitor.h"
#include "platform/pc/video_card.h"

namespace {

// The service starts from the PC's power-on, a static initializer, so its
// state must not depend on the order of static initialization.
const VideoCard *monitoredCard = nullptr;
std::string &PicturePath() {
  static std::string path;
  return path;
}
std::string &TextPicturePath() {
  static std::string path;
  return path;
}
std::mutex &CaptureLock() {
  static std::mutex lock;
  return lock;
}

// The caller holds the capture lock.
bool WriteShown(const ScanoutState &shown) {
  const std::string &path = shown.graphics ? PicturePath() : TextPicturePath();
  return WriteMonitorPng(RenderMonitorPicture(shown), path.c_str());
}

void KeepLastFrame(const ScanoutState &lastFrame) {
  std::lock_guard<std::mutex> hold(CaptureLock());
  WriteShown(lastFrame);
}

void CaptureAtExit() { CaptureMonitorPicture(); }

void WaitForSignals(sigset_t set) {
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) == 0 && signal == SIGUSR1) CaptureMonitorPicture();
  }
}

}  // namespace

bool CaptureMonitorPicture() {
  std::lock_guard<std::mutex> hold(CaptureLock());
  if (!monitoredCard) return false;
  return WriteShown(monitoredCard->Scanout());
}

std::string MonitorTextPicturePath(const std::string &picturePath) {
  const std::string suffix = ".png";
  std::string stem = picturePath;
  if (stem.size() > suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
    stem.resize(stem.size() - suffix.size());
  return stem + "-text.png";
}

void StartMonitorService(VideoCard &card) {
  const char *path = std::getenv("CORVANE_MONITOR");
  if (monitoredCard || !path || !*path) return;
  PicturePath() = path;
  TextPicturePath() = MonitorTextPicturePath(path);
  monitoredCard = &card;
  card.ListenForLeavingGraphics(KeepLastFrame);
  // Blocked here, in the program's one thread, before the waiting thread
  // exists, so that the signal always goes to the waiting thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(WaitForSignals, set).detach();
  DosAtExit(CaptureAtExit);
}
