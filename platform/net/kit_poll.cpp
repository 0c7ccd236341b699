// The kit's start-up and shut-down, its poll (one pass over every record and
// the link layer, moving what is ready) and the idle wait that stands in for
// the DOS idle call.
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "packet_driver.h"
#include "platform/dos/environment.h"
#include "platform/dos/idle.h"
#include "platform/net/emulated_packet_driver.h"
#include "platform/net/kit_internal.h"

namespace {

bool Started = false;

// The host descriptors the kit has on the idle call's watch list.
std::vector<int> &Watched() {
  static std::vector<int> watched;
  return watched;
}

void TakeSettings(const KitSettings &settings) {
  KitHostState &m = KitMachine();
  m.ownAddress = settings.ownAddress;
  m.netmask = settings.netmask;
  m.gateway = settings.gateway;
  m.bootpServer = settings.bootpServer;
  m.bootpTimeoutSeconds = settings.bootpTimeoutSeconds;
  m.debugLevel = settings.debugLevel;
}

}  // namespace

std::vector<KitSocket *> &KitSockets() {
  static std::vector<KitSocket *> sockets;
  return sockets;
}

void KitStart(const KitSettings &settings) {
  TakeSettings(settings);
  if (Started) return;
  if (const char *shift = DosGetEnvironment("CORVANE_PORT_SHIFT")) KitSetPortShift(std::atoi(shift));
  // The emulated PC's network card: its packet driver sits where the
  // driver search starts.
  if (!EmulatedPacketDriverInstalled()) {
    EmulatedPacketDriverOptions card;
    if (PacketDriverVector >= 0x60 && PacketDriverVector <= 0x80) card.vector = PacketDriverVector;
    InstallEmulatedPacketDriver(card);
  }
  pkt_open_or_halt();
  Started = true;
}

void KitShutdown() {
  if (!Started) return;
  pkt_driver_close();
  Started = false;
}

bool KitIsStarted() { return Started; }

int KitDrainLinkLayer() {
  if (!Started) return 0;
  EmulatedPacketDriverDeliverLoopback();
  int frames = 0;
  // The kit's traffic runs over host sockets; frames from the card carry
  // nothing it needs, and are released at once so the driver keeps room.
  while (uint8_t *frame = pkt_next_received()) {
    pkt_free_buffer(frame + PacketLinkHeaderLength());
    frames++;
  }
  return frames;
}

bool KitLinkLayerBusy() { return Started && EmulatedPacketDriverPendingFrames() > 0; }

namespace {

// What a poll(2) entry stands for: a TCP record or a datagram port.
struct PollTarget {
  KitSocket *socket;
  KitDatagramPort *port;
};

// The records and ports of the last look at the host (a poll or an idle
// wait) with their descriptors and the events that would give them work;
// kept between looks, so a look allocates nothing.
struct Look {
  std::vector<pollfd> fds;
  std::vector<PollTarget> targets;
};
Look &Last() {
  static Look look;
  return look;
}

void Gather() {
  Look &l = Last();
  l.fds.clear();
  l.targets.clear();
  for (KitSocket *s : KitSockets()) {
    if (!s->isTcp) continue;
    int fd = -1;
    short events = KitTcpWaitEvents(s, &fd);
    if (!events || fd < 0) continue;
    l.fds.push_back({fd, events, 0});
    l.targets.push_back({s, nullptr});
  }
  for (KitDatagramPort *p : KitDatagramPorts()) {
    l.fds.push_back({p->hostDescriptor, POLLIN, 0});
    l.targets.push_back({nullptr, p});
  }
}

// Drains the link layer, moves what the last look found ready (each
// entry's revents), then the closing records.
int MoveFound() {
  const Look &l = Last();
  int moved = KitDrainLinkLayer() > 0 ? 1 : 0;
  for (size_t i = 0; i < l.fds.size(); i++) {
    if (!l.fds[i].revents) continue;
    if (l.targets[i].port) moved += KitPollDatagramPort(l.targets[i].port);
    else moved += KitPollTcp(l.targets[i].socket);
  }
  // Closing records also give up after their time, ready or not.
  for (KitSocket *s : KitSockets())
    if (s->isTcp && s->state == KitTcpState::Closing) moved += KitPollTcp(s);
  return moved;
}

}  // namespace

namespace {
uint64_t LastHostLook = ~uint64_t(0);
}  // namespace

bool KitHostLookDue() { return KitMonotonicMilliseconds() != LastHostLook; }

int KitPoll() {
  // One look at every descriptor; only the ready ones are touched.
  LastHostLook = KitMonotonicMilliseconds();
  Gather();
  std::vector<pollfd> &fds = Last().fds;
  if (!fds.empty() && poll(fds.data(), fds.size(), 0) < 0) return KitDrainLinkLayer() > 0 ? 1 : 0;
  return MoveFound();
}

int KitPollWoken() {
  // The idle wait looked at these descriptors just now.
  for (pollfd &p : Last().fds)
    p.revents = DosIdleReadyEvents(p.fd) & short(p.events | POLLERR | POLLHUP | POLLNVAL);
  return MoveFound();
}

bool KitIdle(unsigned milliseconds) {
  if (milliseconds == 0 || KitLinkLayerBusy()) return false;
  Gather();
  const std::vector<pollfd> &fds = Last().fds;
  auto looked = [&fds](int fd) {
    return std::any_of(fds.begin(), fds.end(), [fd](const pollfd &p) { return p.fd == fd; });
  };
  for (const pollfd &p : fds) DosWatchIdleDescriptor(p.fd, p.events);
  for (int fd : Watched())
    if (!looked(fd)) DosUnwatchIdleDescriptor(fd);
  Watched().clear();
  for (const pollfd &p : fds) Watched().push_back(p.fd);
  const bool woken = DosIdle(static_cast<int>(std::min(milliseconds, 1000u))) > 0;
  // Data may have come in while waiting: reads ask the host again.
  for (KitSocket *s : KitSockets()) s->drained = false;
  if (!woken) return false;
  for (const pollfd &p : fds)
    if (DosIdleReadyEvents(p.fd)) return true;
  return false;
}

void KitForgetHostDescriptor(int descriptor) {
  auto &w = Watched();
  if (std::find(w.begin(), w.end(), descriptor) == w.end()) return;
  DosUnwatchIdleDescriptor(descriptor);
  w.erase(std::remove(w.begin(), w.end(), descriptor), w.end());
}
