// The idle call over poll(2) on the registered descriptors.
#include "platform/dos/idle.h"

#include <poll.h>

#include <algorithm>
#include <vector>

#include "platform/dos/clock.h"

namespace {

std::vector<pollfd> &Watched() {
  static std::vector<pollfd> watched;
  return watched;
}

}  // namespace

void DosWatchIdleDescriptor(int fd, short events) {
  for (pollfd &p : Watched())
    if (p.fd == fd) {
      p.events = events;
      return;
    }
  Watched().push_back({fd, events, 0});
}

void DosUnwatchIdleDescriptor(int fd) {
  auto &w = Watched();
  w.erase(std::remove_if(w.begin(), w.end(), [fd](const pollfd &p) { return p.fd == fd; }), w.end());
}

int DosIdle(int milliseconds) {
  auto &w = Watched();
  int ready = poll(w.data(), w.size(), milliseconds < 0 ? 0 : milliseconds);
  DosRefreshBiosTicks();
  return ready < 0 ? 0 : ready;
}
