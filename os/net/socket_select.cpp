// The socket layer's select: reaps closing descriptors, polls the kit and
// reports which descriptors are ready now.  Received data is reported before
// a closed state, so requests that arrive with the peer's close are still
// read; a listener is ready only while its connection can be accepted.
// The kit is polled once before each answer.  When nothing is ready it
// sleeps in the kit's idle wait, for the time-out given (none: until
// something is ready), so an idle server wakes for its timers and its
// sockets only.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "os/net/socket_slots.h"
#include "platform/net/tcpip_kit.h"

namespace sockets {

namespace {

// The longest idle wait without a time-out: the kit's closing connections
// give up on their own clock.
constexpr unsigned LongestIdleMilliseconds = 1000;

// The kit was polled just before: each closing descriptor is looked at once.
void ReapClosing() {
  int pending = ClosingCount;
  for (int d = FirstDescriptor; d <= LastDescriptor && pending > 0; d++) {
    SocketSlot &s = SocketTable[d];
    if (s.state != SlotClosing) continue;
    pending--;
    if (!KitIsClosed(s.kitSocket)) continue;
    KitReleaseSocket(s.kitSocket);
    ClearSlot(s);
    ClosingCount--;
    Debug("select: descr. %d closed\n", d);
  }
}

// 1 ready, 0 not, -1 failed (errno set).
int ReadReady(int d) {
  SocketSlot &s = SocketTable[d];
  switch (s.state) {
    case SlotListening:
      if (!KitIsEstablished(s.kitSocket) && !KitIsPastEstablished(s.kitSocket)) return 0;
      // With every descriptor in use the connection could not be accepted:
      // it waits in the kit until one is free, instead of making every pass
      // of the wait loop try (and fail) again.
      if (FreeDescriptor() < 0) return 0;
      Debug("select_r: connection established %d\n", d);
      return 1;
    case SlotConnected:
      if (KitReceivedBytes(s.kitSocket) > 0) {
        Debug("select_r: data ready %d\n", d);
        return 1;
      }
      if (KitIsPastEstablished(s.kitSocket)) {
        Debug("select_r: connection closed %d\n", d);
        return Fail(ErrorBadDescriptor);
      }
      return 0;
    case SlotDatagram:
      if (!KitDatagramWaiting(s.kitSocket)) return 0;
      Debug("select_r: UDP data ready %d\n", d);
      return 1;
    case SlotFree:
      Debug("select_r: error invalid descriptor %d\n", d);
      return Fail(ErrorBadDescriptor);
    default:
      return 0;
  }
}

int WriteReady(int d) {
  SocketSlot &s = SocketTable[d];
  if (s.state == SlotFree) {
    Debug("select_w: error invalid descriptor %d\n", d);
    return Fail(ErrorBadDescriptor);
  }
  if (s.state != SlotConnected) return 0;
  if (KitIsPastEstablished(s.kitSocket)) {
    Debug("select_w: connection closed %d\n", d);
    return Fail(ErrorBadDescriptor);
  }
  if (KitTransmitSpace(s.kitSocket) == 0) return 0;
  Debug("select_w: writable %d\n", d);
  return 1;
}

int ExceptionReady(int d) {
  if (SocketTable[d].state != SlotFree) return 0;
  Debug("select_e: error invalid descriptor %d\n", d);
  return Fail(ErrorBadDescriptor);
}

// Runs one test over the descriptors asked about.
int Scan(int count, const DescriptorMask &asked, DescriptorMask &ready, int (*test)(int)) {
  static_assert(LastDescriptor < 64, "the descriptors fit one 64-bit word");
  if (count <= FirstDescriptor) return 0;
  const uint64_t inRange = (count >= 64 ? ~0ull : (1ull << count) - 1) & ~((1ull << FirstDescriptor) - 1);
  uint64_t bits = (asked.words[0] | uint64_t(asked.words[1]) << 32) & inRange;
  int found = 0;
  for (; bits; bits &= bits - 1) {
    const int d = std::countr_zero(bits);
    int r = test(d);
    if (r < 0) return -1;
    if (r > 0) {
      AddToMask(ready, d);
      found++;
    }
  }
  return found;
}

unsigned IdleFor(const WaitTime *timeout) {
  if (!timeout) return LongestIdleMilliseconds;
  // Rounded up, so that a timer is not woken for a moment before it is due.
  uint64_t ms = uint64_t(timeout->seconds) * 1000 + (timeout->microseconds + 999) / 1000;
  return static_cast<unsigned>(std::min<uint64_t>(ms, LongestIdleMilliseconds));
}

// Every asked-for descriptor ready now, into the cleared sets.
int ScanAll(int count, const DescriptorMask *asked, DescriptorMask *const *sets) {
  static int (*const tests[3])(int) = {ReadReady, WriteReady, ExceptionReady};
  int total = 0;
  for (int i = 0; i < 3; i++) {
    if (!sets[i]) continue;
    ClearMask(*sets[i]);
    int found = Scan(count, asked[i], *sets[i], tests[i]);
    if (found < 0) return -1;
    total += found;
  }
  return total;
}

}  // namespace

int select(int count, DescriptorMask *readSet, DescriptorMask *writeSet, DescriptorMask *exceptSet,
           const WaitTime *timeout) {
  count = std::min(count, LastDescriptor + 1);
  DescriptorMask *const sets[3] = {readSet, writeSet, exceptSet};
  DescriptorMask asked[3] = {};
  for (int i = 0; i < 3; i++)
    if (sets[i]) asked[i] = *sets[i];
  // A call that may wait first looks at what the kit holds.  When nothing
  // is ready there, the sleeping poll is the look at the host (it comes
  // back at once for a socket that is ready), so a wait costs one poll.
  // When something is, the kit is polled before the answer, so every
  // socket's data is moved in its turn; a stream that keeps the kit ready
  // pass after pass (its reads fetch its own data) has the host looked at
  // once a millisecond, not once a pass.
  const unsigned idle = IdleFor(timeout);
  bool polled = idle == 0;
  if (polled) KitPoll();
  for (;;) {
    if (ClosingCount > 0) ReapClosing();
    int total = ScanAll(count, asked, sets);
    if (total < 0 || polled) return total;
    if (total == 0 && KitIdle(idle)) {
      KitPollWoken();  // the wake-up told which sockets are ready
    } else if (total == 0 || KitHostLookDue()) {
      KitPoll();  // ready in the kit, or the wait ended with no socket
    } else {
      return total;
    }
    polled = true;
  }
}

}  // namespace sockets
