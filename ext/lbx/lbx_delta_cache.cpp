// The delta caches of a proxy connection: the recent messages of each
// direction, kept alike on both sides, so that a message can travel as a
// few (offset, difference) pairs against a cached one of the same length.
// Both sides apply the same updates in the same order.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "ext/lbx/lbx_internal.h"

int lbxInitDeltaCache(LbxDeltaCache *cache, int entries, int maxLength) {
  *cache = {};
  if (entries <= 0) return 0;
  long bytes = long(entries) * long(sizeof(LbxDeltaEntry) + maxLength);
  auto *block = static_cast<uint8_t *>(ServerAllocZeroed(bytes));
  if (!block) return -1;
  cache->entryCount = uint16_t(entries);
  cache->maxLength = uint16_t(maxLength);
  cache->entries = reinterpret_cast<LbxDeltaEntry *>(block);
  uint8_t *data = block + long(entries) * long(sizeof(LbxDeltaEntry));
  for (int i = 0; i < entries; i++) cache->entries[i].data = data + long(i) * maxLength;
  return 0;
}

void lbxFreeDeltaCache(LbxDeltaCache *cache) {
  ServerFree(cache->entries);
  *cache = {};
}

void lbxAddDeltaNoCount(LbxDeltaCache *cache, const uint8_t *message, int length) {
  if (cache->entryCount == 0 || length > cache->maxLength || length < 0) return;
  LbxDeltaEntry &slot = cache->entries[cache->nextSlot];
  std::memcpy(slot.data, message, size_t(length));
  slot.length = length;
  cache->nextSlot = uint16_t((cache->nextSlot + 1) % cache->entryCount);
}

void lbxAddDelta(LbxDeltaCache *cache, const uint8_t *message, int length) {
  if (cache->entryCount == 0 || length > cache->maxLength || length < 0) return;
  lbxAddDeltaNoCount(cache, message, length);
  if (cache->used < cache->entryCount) cache->used++;
}

int lbxFindDelta(const LbxDeltaCache *cache, const uint8_t *message, int length, int maxDifferences,
                 int *differences) {
  int best = maxDifferences + 1, bestEntry = -1;
  int n = cache->entryCount;
  for (int k = 0, i = cache->nextSlot; k < cache->used; k++) {
    i = i == 0 ? n - 1 : i - 1;
    const LbxDeltaEntry &entry = cache->entries[i];
    if (entry.length != length) continue;
    int count = 0;
    for (int b = 0; b < length && count < best; b++)
      if (entry.data[b] != message[b]) {
        // Offsets travel as single bytes.
        if (b > 255) count = best;
        else count++;
      }
    if (count < best) {
      best = count;
      bestEntry = i;
    }
  }
  if (bestEntry < 0) return -1;
  *differences = best;
  return bestEntry;
}

void lbxEncodeDelta(const LbxDeltaCache *cache, const uint8_t *message, int differences, int entry,
                    uint8_t *pairs) {
  const LbxDeltaEntry &e = cache->entries[entry];
  for (int b = 0, written = 0; b < e.length && written < differences; b++) {
    if (e.data[b] == message[b]) continue;
    pairs[2 * written] = uint8_t(b);
    pairs[2 * written + 1] = uint8_t(message[b] - e.data[b]);
    written++;
  }
}

int lbxDecodeDelta(LbxDeltaCache *cache, const uint8_t *pairs, int pairCount, int entry, const uint8_t **message) {
  if (cache->entryCount == 0 || entry < 0 || entry >= cache->entryCount) return -1;
  const LbxDeltaEntry &named = cache->entries[entry];
  for (int p = 0; p < pairCount; p++)
    if (pairs[2 * p] >= named.length) return -1;
  LbxDeltaEntry &slot = cache->entries[cache->nextSlot];
  if (&slot != &named) {
    std::memcpy(slot.data, named.data, size_t(named.length));
    slot.length = named.length;
  }
  for (int p = 0; p < pairCount; p++) slot.data[pairs[2 * p]] = uint8_t(slot.data[pairs[2 * p]] + pairs[2 * p + 1]);
  cache->nextSlot = uint16_t((cache->nextSlot + 1) % cache->entryCount);
  *message = slot.data;
  return slot.length;
}

bool lbxDecodeDeltaRequest(LbxProxy *proxy, ClientRecord *client) {
  const uint8_t *request = client->requestBuffer;
  long bytes = long(client->requestLength) * 4;
  if (bytes < 8) return false;
  int pairs = request[4], entry = request[5];
  if (6 + 2L * pairs > bytes) return false;
  const uint8_t *message = nullptr;
  int length = lbxDecodeDelta(&proxy->proxyCache, request + 6, pairs, entry, &message);
  // The rebuilt message must itself be a request: a whole number of units
  // that its own length field (read by the handlers) agrees with.
  if (length < 4 || length % 4 || !proxy->tempBuffer) return false;
  std::memcpy(proxy->tempBuffer, message, size_t(length));
  client->requestBuffer = proxy->tempBuffer;
  client->requestLength = uint32_t(length / 4);
  lbxDebug(0x80, "delta decompressed msg %d, len = %d\n", entry, length);
  return true;
}

bool lbxEncodeReplyDelta(LbxProxy *proxy, const uint8_t *message, int length) {
  LbxDeltaCache *cache = &proxy->serverCache;
  if (cache->entryCount == 0) return false;
  int maxDifferences = (length - 6) / 2 < 8 ? (length - 6) / 2 : 8;
  int differences = 0;
  int entry = lbxFindDelta(cache, message, length, maxDifferences, &differences);
  bool found = entry >= 0;
  if (found) {
    uint8_t *event = proxy->eventBuffer;
    int size = (6 + 2 * differences + 3) / 4 * 4;
    std::memset(event, 0, 32);
    event[0] = uint8_t(lbxEventBase);
    event[1] = LbxDeltaEvent;
    bool swapped = lbxProxyOwnClient(proxy) && lbxProxyOwnClient(proxy)->swapped;
    lbxPut16(event + 2, uint16_t(size / 4), swapped);
    event[4] = uint8_t(differences);
    event[5] = uint8_t(entry);
    lbxEncodeDelta(cache, message, differences, entry, event + 6);
    proxy->deltaBytesPending = size;
    proxy->deltaWritePosition = event;
  }
  lbxDebug(0x80, "caching msg %d, len = %d, index = %d\n", found ? entry : -1, length, cache->nextSlot);
  lbxAddDelta(cache, message, length);
  return found;
}
