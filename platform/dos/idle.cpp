// The idle call over poll(2) on the registered descriptors, shortened by
// the limits of the emulated devices.
#include "platform/dos/idle.h"

#include <poll.h>

#include <algorithm>
#include <vector>

#include "platform/dos/clock.h"

namespace {

// DosIdle lets poll fill in the ready events of the registered descriptors, and DosIdleReadyEvents
// reads them from the same table until the next idle call. Both tables are built on first use, so
// registering works even during static initialisation.
std::vector<pollfd> &Watched() {
  static std::vector<pollfd> watched;
  return watched;
}

std::vector<DosIdleLimit> &Limits() {
  static std::vector<DosIdleLimit> limits;
  return limits;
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

void DosAddIdleLimit(DosIdleLimit limit) {
  auto &l = Limits();
  if (std::find(l.begin(), l.end(), limit) == l.end()) l.push_back(limit);
}

int DosIdle(int milliseconds) {
  // poll would take a negative timeout as no time limit.
  if (milliseconds < 0) milliseconds = 0;
  // The smallest limit wins: 50 asked with limits 20 and -1 sleeps at most 20.
  for (DosIdleLimit limit : Limits()) {
    int most = limit();
    if (most >= 0) milliseconds = std::min(milliseconds, most);
  }
  auto &w = Watched();
  int ready = poll(w.data(), w.size(), milliseconds);
  // After a failed poll, such as one interrupted by a signal, the previous call's events must not
  // be reported again.
  if (ready < 0)
    for (pollfd &p : w) p.revents = 0;
  DosRefreshBiosTicks();
  return ready < 0 ? 0 : ready;
}

short DosIdleReadyEvents(int fd) {
  for (const pollfd &p : Watched())
    if (p.fd == fd) return p.revents;
  return 0;
}
