// The wait loop: the one place where the server waits for clients, timers,
// the network and input, and the descriptor sets it keeps about sockets.
#pragma once
#include <cstdint>

// A set of socket descriptors 0 to 63: bit n of word n / 32 is descriptor n.
struct DescriptorMask {
  uint32_t words[2];
};
constexpr int DescriptorMaskWords = 2;
// select is asked about descriptors below this count.
constexpr int SelectDescriptorCount = 49;

inline void ClearMask(DescriptorMask &m) { m.words[0] = m.words[1] = 0; }
inline bool MaskIsEmpty(const DescriptorMask &m) { return (m.words[0] | m.words[1]) == 0; }
inline void AddToMask(DescriptorMask &m, int d) { m.words[d >> 5] |= 1u << (d & 31); }
inline void RemoveFromMask(DescriptorMask &m, int d) { m.words[d >> 5] &= ~(1u << (d & 31)); }
inline bool MaskHas(const DescriptorMask &m, int d) { return (m.words[d >> 5] >> (d & 31)) & 1u; }
inline DescriptorMask MaskAnd(const DescriptorMask &a, const DescriptorMask &b) {
  return {{a.words[0] & b.words[0], a.words[1] & b.words[1]}};
}
inline DescriptorMask MaskOr(const DescriptorMask &a, const DescriptorMask &b) {
  return {{a.words[0] | b.words[0], a.words[1] | b.words[1]}};
}
inline DescriptorMask MaskWithout(const DescriptorMask &a, const DescriptorMask &b) {
  return {{a.words[0] & ~b.words[0], a.words[1] & ~b.words[1]}};
}

// How long select may wait: seconds and microseconds.
struct WaitTime {
  uint32_t seconds;
  uint32_t microseconds;
};

// The descriptor sets of the OS layer.
extern DescriptorMask WatchedSockets;        // polled for readability
extern DescriptorMask ClientSockets;         // client connections being read
extern DescriptorMask BufferedInputClients;  // hold a whole buffered request
extern DescriptorMask IgnoredWithInput;      // not read, but held input when stopped
extern DescriptorMask SelectReadMask;        // handed to select; then the readable ones
extern DescriptorMask WriteBlockedClients;   // last write incomplete
extern bool AnyWriteBlocked;
extern DescriptorMask OutputPendingClients;  // queued output to drain
extern bool OutputWaiting;
extern DescriptorMask ListenerSockets;       // only word 0 is used
extern DescriptorMask DeviceSockets;         // registered by input devices
// Clients not read while their unsent output is too large; they stay in the
// other sets, and the wait loop leaves them out of its reading.
extern DescriptorMask OutputThrottledClients;
// Descriptor -> index of the client whose requests it carries.
extern int ClientByInputDescriptor[64];

// Fills readyList with the indices of the ready clients of the highest
// priority and returns their number; 0 asks the dispatcher to look at input
// and the stop bits and call again.
int WaitForSomething(int *readyList);

// Lowers the block handlers' wait time to at most this many milliseconds;
// *wait may be null (no limit yet) and then points at a static pair.
void LimitWaitTime(WaitTime **wait, uint32_t milliseconds);
