// Strip records and their buffers: allocation through the running flo's
// cache, reference-counted clones, freeing (clone chains in a loop),
// stored lists detached from a flo and freed, and the counters the reset's
// leak report reads.  A buffer is handed out cleared, a reused one too, so
// that nothing a writer leaves unwritten carries an earlier run's bytes.
#include <cstring>

#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

XieStrip *NewRecord() {
  auto *strip = XieAllocZeroed<XieStrip>();
  if (strip) XieCounters.strips++;
  return strip;
}

void FreeRecord(XieStrip *strip) {
  XieCountedFree(strip);
  XieCounters.strips--;
}

void FreeBuffer(XieStrip *strip) {
  XieCountedFree(strip->data);
  XieCounters.stripBytes -= int32_t(strip->bufSize);
  strip->data = nullptr;
}

// The cache is used only while the flo runs (stripSize set): records freed
// after its shut-down go straight back to the allocator.
bool Caching(const Photoflo *flo) { return flo && flo->runState && flo->runState->stripSize; }

// A record from the cache: the first (which holds a buffer if any does) for
// a standard request, the last when it holds none for any other.
XieStrip *FromCache(Photoflo *flo, bool standard) {
  if (!Caching(flo)) return nullptr;
  XieLink &cache = flo->runState->stripCache;
  XieStrip *strip = standard ? XieListFirst<XieStrip>(cache) : XieListLast<XieStrip>(cache);
  if (!strip || (!standard && strip->data)) return nullptr;
  XieListUnlink(*strip);
  return strip;
}

// A record whose count reached 0: its own data freed unless it belongs to
// someone else or (with a flo) it is a standard buffer the cache keeps.
void Retire(Photoflo *flo, XieStrip *strip) {
  bool cache = Caching(flo);
  if (strip->parent || strip->notOwned)
    strip->data = nullptr;
  else if (strip->data && !(cache && strip->standard))
    FreeBuffer(strip);
  if (!cache) {
    FreeRecord(strip);
    return;
  }
  uint8_t *buffer = strip->data;
  uint32_t bufSize = strip->bufSize;
  *strip = XieStrip{};
  strip->refCount = 1;
  if (buffer) {
    strip->data = buffer;
    strip->bufSize = bufSize;
    strip->standard = 1;
    XieListPrepend(flo->runState->stripCache, *strip);
  } else {
    XieListAppend(flo->runState->stripCache, *strip);
  }
}

// Gives the strip a private copy of its buffer.
bool OwnCopy(XieStrip *strip) {
  uint8_t *copy = strip->bufSize ? XieNewStripBuffer(strip->bufSize) : nullptr;
  if (strip->bufSize && !copy) return false;
  if (copy) std::memcpy(copy, strip->data, strip->bufSize);
  strip->data = copy;
  strip->notOwned = 0;
  return true;
}

}  // namespace

uint8_t *XieNewStripBuffer(uint32_t size) {
  if (int64_t(XieCounters.stripBytes) + size > int64_t(XieMaxHeldStripBytes)) return nullptr;
  auto *data = static_cast<uint8_t *>(XieCountedZeroAlloc(size));
  if (data) XieCounters.stripBytes += int32_t(size);
  return data;
}

XieStrip *XieAllocStrip(Photoflo *flo, const BandFormat *format, uint32_t first, uint32_t count, uint32_t bufSize,
                        bool withBuffer) {
  bool standard = withBuffer && Caching(flo) && bufSize == flo->runState->stripSize;
  XieStrip *strip = FromCache(flo, standard);
  if (!strip) strip = NewRecord();
  if (!strip) return nullptr;
  uint8_t *data = strip->data;
  *strip = XieStrip{};
  strip->format = format;
  strip->refCount = 1;
  strip->notOwned = !withBuffer;
  strip->isPixel = format && IsPixelClass(format->dataClass);
  strip->standard = standard;
  strip->first = first;
  strip->last = first + count - 1;
  strip->units = count;
  strip->bufSize = bufSize;
  if (data) {
    strip->data = data;
    std::memset(data, 0, bufSize);
  } else if (withBuffer && bufSize) {
    strip->data = XieNewStripBuffer(bufSize);
    if (!strip->data) {
      strip->notOwned = 1;
      return XieFreeStrip(flo, strip);
    }
  }
  return strip;
}

XieStrip *XieCloneStrip(Photoflo *flo, XieStrip *strip) {
  XieStrip *clone = FromCache(flo, false);
  if (!clone) clone = NewRecord();
  if (!clone) return nullptr;
  *clone = *strip;
  clone->next = clone->prev = nullptr;
  clone->parent = strip;
  clone->refCount = 1;
  strip->refCount++;
  return clone;
}

std::nullptr_t XieFreeStrip(Photoflo *flo, XieStrip *strip) {
  while (strip && --strip->refCount == 0) {
    XieStrip *parent = strip->parent;
    Retire(flo, strip);
    strip = parent;
  }
  return nullptr;
}

void XieFreeStripList(XieLink *list) {
  while (XieStrip *strip = XieListFirst<XieStrip>(*list)) {
    XieListUnlink(*strip);
    XieFreeStrip(nullptr, strip);
  }
}

int XieDetachStripList(XieLink *list, XieLink *destination) {
  for (XieStrip *strip = XieListFirst<XieStrip>(*list); strip; strip = XieListNext(*list, strip)) {
    while (XieStrip *parent = strip->parent) {
      if (parent->refCount == 1) {
        strip->parent = parent->parent;
        parent->parent = nullptr;
        parent->data = nullptr;  // now the strip's
        parent->notOwned = 1;
        XieFreeStrip(nullptr, parent);
        continue;
      }
      if (!OwnCopy(strip)) return 0;
      strip->parent = nullptr;
      parent->refCount--;
    }
    // Data the strip does not own (a client's request) is copied too.
    if (strip->notOwned && strip->data && !OwnCopy(strip)) return 0;
    strip->format = nullptr;
    strip->standard = 0;  // a stored buffer is no flo's cache material
  }
  XieListMoveAll(*list, *destination);
  return 1;
}

void XieEmptyStripCache(Photoflo *flo) {
  FloRunState *run = flo->runState;
  if (!run) return;
  run->stripSize = 0;
  while (XieStrip *strip = XieListFirst<XieStrip>(run->stripCache)) {
    XieListUnlink(*strip);
    if (strip->data) FreeBuffer(strip);
    FreeRecord(strip);
  }
}
