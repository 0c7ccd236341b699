// The kit's IP fragment reassembly: a few datagrams in progress, each kept
// as the first fragment's headers plus a payload filled in 8-byte blocks,
// given up when incomplete after a few seconds.
#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "platform/net/kit_internal.h"

namespace {

// Collects IP fragments by source, destination, id and protocol, and hands back a whole frame once
// the last gap is filled. KitReassembleFragment checks a fragment, files it in the Partial that
// Find returns, and lets Assemble move a complete one to the Completed list. The caller must give
// that frame back through KitReleaseReassembled, and must call KitExpireFragments for stale
// partials to go.
constexpr size_t MaxInProgress = 4;
constexpr size_t MaxPayload = 16384;
constexpr uint64_t LifetimeMilliseconds = 5000;

struct Partial {
  uint32_t source, destination;
  uint16_t id;
  uint8_t protocol;
  uint64_t deadline;
  std::vector<uint8_t> headers;  // link header and IP header of the first fragment
  std::vector<uint8_t> payload = std::vector<uint8_t>(MaxPayload);
  // One flag per 8-byte block, the unit in which IP counts fragment offsets.
  std::vector<bool> have = std::vector<bool>(MaxPayload / 8);
  size_t total = 0;  // payload length, known once the last fragment came
};

// A list keeps the pointer from Find valid while other entries come and go.
std::list<Partial> &InProgress() {
  static std::list<Partial> partials;
  return partials;
}

std::vector<std::unique_ptr<std::vector<uint8_t>>> &Completed() {
  static std::vector<std::unique_ptr<std::vector<uint8_t>>> done;
  return done;
}

Partial *Find(const uint8_t *ip) {
  for (Partial &p : InProgress())
    if (p.source == KitGet32(ip + 12) && p.destination == KitGet32(ip + 16) && p.id == KitGet16(ip + 4) &&
        p.protocol == ip[9])
      return &p;
  // With four datagrams in progress a new one is turned away; the older ones are not evicted.
  if (InProgress().size() >= MaxInProgress) return nullptr;
  Partial &p = InProgress().emplace_back();
  p.source = KitGet32(ip + 12);
  p.destination = KitGet32(ip + 16);
  p.id = KitGet16(ip + 4);
  p.protocol = ip[9];
  // Set by the first fragment to arrive and not extended by later ones.
  p.deadline = KitMonotonicMilliseconds() + LifetimeMilliseconds;
  return &p;
}

bool Complete(const Partial &p) {
  if (p.total == 0 || p.headers.empty()) return false;
  // Rounds up to whole blocks: a total of 20 bytes needs blocks 0, 1 and 2.
  for (size_t block = 0; block < (p.total + 7) / 8; block++)
    if (!p.have[block]) return false;
  return true;
}

uint8_t *Assemble(const Partial &p, size_t linkHeaderLength) {
  auto whole = std::make_unique<std::vector<uint8_t>>(p.headers);
  whole->insert(whole->end(), p.payload.begin(), p.payload.begin() + p.total);
  uint8_t *ip = whole->data() + linkHeaderLength;
  size_t ipLength = whole->size() - linkHeaderLength;
  // The first fragment's header described only its own piece, so the length becomes that of the
  // whole datagram and the fragment flags and offset are cleared.
  ip[2] = static_cast<uint8_t>(ipLength >> 8);
  ip[3] = static_cast<uint8_t>(ipLength);
  ip[6] = ip[7] = 0;
  Completed().push_back(std::move(whole));
  return Completed().back()->data();
}

}  // namespace

// Null means either that the fragment was rejected or that the datagram still has gaps.
uint8_t *KitReassembleFragment(const uint8_t *frame, size_t linkHeaderLength, size_t length) {
  if (length < linkHeaderLength + 20) return nullptr;
  const uint8_t *ip = frame + linkHeaderLength;
  size_t headerLength = size_t(ip[0] & 0x0F) * 4;
  size_t ipLength = KitGet16(ip + 2);
  // The lengths in the header are checked against the bytes received before any data is copied.
  if (headerLength < 20 || ipLength < headerLength || linkHeaderLength + ipLength > length) return nullptr;
  size_t offset = size_t(KitGet16(ip + 6) & 0x1FFF) * 8;
  bool more = (KitGet16(ip + 6) & 0x2000) != 0;
  size_t dataLength = ipLength - headerLength;
  // Only the last fragment may end inside a block; otherwise its final block would be marked as
  // held while partly empty.
  if (offset + dataLength > MaxPayload || (more && dataLength % 8 != 0)) return nullptr;
  Partial *p = Find(ip);
  if (!p) return nullptr;
  std::memcpy(p->payload.data() + offset, ip + headerLength, dataLength);
  // A last fragment of 20 bytes at offset 1480 marks blocks 185 to 187. Repeated fragments simply
  // mark and overwrite the same blocks.
  for (size_t block = offset / 8; block < (offset + dataLength + 7) / 8; block++) p->have[block] = true;
  if (offset == 0) p->headers.assign(frame, ip + headerLength);
  // Only the last fragment reveals the full length, and it may arrive before the others.
  if (!more) p->total = offset + dataLength;
  if (!Complete(*p)) return nullptr;
  uint8_t *whole = Assemble(*p, linkHeaderLength);
  // Assemble has copied the data, so the partial can go and free its place.
  InProgress().remove_if([&](const Partial &q) { return &q == p; });
  return whole;
}

bool KitHasPendingFragments() { return !InProgress().empty(); }

void KitExpireFragments() {
  uint64_t now = KitMonotonicMilliseconds();
  InProgress().remove_if([&](const Partial &p) { return now >= p.deadline; });
}

bool KitReleaseReassembled(uint8_t *frame) {
  auto &done = Completed();
  // The frame is recognised by its data pointer, so it must be exactly the one returned; any other
  // pointer gives false and frees nothing.
  auto it = std::find_if(done.begin(), done.end(), [&](const auto &d) { return d->data() == frame; });
  if (it == done.end()) return false;
  done.erase(it);
  return true;
}
