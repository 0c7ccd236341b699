// Elements reading and writing units through their band states: contiguous
// source units (joining strips where they span two), output lines and
// output byte runs (new strips as needed, or an unshared input strip
// written over in place), line-pointer arrays, the release of consumed
// input and the test whether a strip may be changed.
#include <algorithm>
#include <cstring>

#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/flo_errors.h"

namespace {

uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }

// A run state without a strip size, or no run state at all, falls back to the standard size, so
// callers can divide by and pad to the result.
uint32_t StripSize(const Photoflo *flo) {
  return flo->runState && flo->runState->stripSize ? flo->runState->stripSize : XieStandardStripSize;
}

// Compared in 64 bits, so a strip ending at the top of the 32-bit range still tests correctly.
bool Holds(const XieStrip *strip, uint64_t unit) { return strip->first <= unit && unit < XieStripEnd(strip); }

// Units the strip's buffer can hold from its first unit.
uint64_t Capacity(const XieStrip *strip, uint32_t pitch) {
  // Bytes before bitOffset are lost to the strip, as after XieJoinStrips took units off its front.
  // With bufSize 4096, bitOffset 800 and pitch 100, 3996 bytes remain, room for 39 units. A zero
  // pitch gives no room instead of a division by zero.
  uint64_t bytes = strip->bufSize > strip->bitOffset / 8 ? strip->bufSize - strip->bitOffset / 8 : 0;
  return pitch ? bytes / pitch : 0;
}

// The strip of the band that holds `unit`, searched from curStrip.
XieStrip *StripHolding(ElementBandState *band, uint64_t unit) {
  // The wanted unit may lie on either side of curStrip, so the search runs forward past strips
  // that end too early, then back past those that start too late. A gap in the list yields null.
  XieStrip *strip = band->curStrip ? band->curStrip : XieListFirst<XieStrip>(band->strips);
  while (strip && XieStripEnd(strip) <= unit) strip = XieListNext(band->strips, strip);
  while (strip && strip->first > unit) strip = XieListPrev(band->strips, strip);
  return strip && Holds(strip, unit) ? strip : nullptr;
}

// Makes `strip` the band's current strip and `current` its address when
// count units from it are there.
uint8_t *SetCurrent(ElementBandState *band, XieStrip *strip, uint32_t count) {
  band->curStrip = strip;
  // Units below firstAvail are already released, so the usable range starts there even when the
  // strip still holds them.
  band->stripFirst = std::max(band->firstAvail, strip->first);
  band->stripEnd = strip->last + 1;
  // When the strip has fewer than count units from current, lineAddr becomes null but curStrip
  // stays set, so a later search starts here.
  bool whole = band->stripFirst <= band->current && uint64_t(band->current) + count <= XieStripEnd(strip);
  band->lineAddr = whole ? XieUnitAddress(strip, band->current, band->pitch) : nullptr;
  return band->lineAddr;
}

void Unlink(Photoflo *flo, ElementBandState *band, XieStrip *strip) {
  // Cleared before the strip is freed, since StripHolding would otherwise start from a dead
  // pointer.
  if (band->curStrip == strip) band->curStrip = nullptr;
  XieListUnlink(*strip);
  XieFreeStrip(flo, strip);
}

// A buffer of at least `units` units, in whole standard strips; 0 when it
// would pass the limit.
uint32_t BufferFor(const Photoflo *flo, uint64_t units, uint32_t pitch) {
  // With a strip size of 4096, 3 units of 3000 bytes need 9000 and get 12288. Callers treat the 0
  // as a failed allocation.
  uint64_t size = StripSize(flo);
  CheckedSize bytes = PaddedBits(CheckedSize(units) * pitch, size);
  return bytes.fits(XieMaxStripBytes) ? uint32_t(bytes.value()) : 0;
}

// An empty list also counts as done, so a loop on this test must check for emptiness itself.
bool FirstStripDone(ElementBandState *band) {
  XieStrip *first = XieListFirst<XieStrip>(band->strips);
  return !first || XieStripEnd(first) <= band->current;
}

// An output band's queue grows to `end` units.
void GrowTo(ElementBandState *band, uint64_t end) {
  if (end <= band->availEnd) return;
  // queued and availEnd move by the same amount: from availEnd 10 to end 14 adds 4. An end already
  // covered changes nothing.
  band->queued += uint32_t(end - band->availEnd);
  band->availEnd = uint32_t(end);
}

}  // namespace

uint8_t *XieGetSrcLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, uint32_t count, int purge) {
  // Release comes before the search, because it may free the strip that curStrip points to.
  if (purge && FirstStripDone(band)) XieReleaseSrcLines(flo, ep, band);
  XieStrip *strip = StripHolding(band, band->current);
  if (!strip) {
    band->curStrip = nullptr;
    band->lineAddr = nullptr;
    return nullptr;
  }
  // On an input the joined strip may still hold fewer than count units when the rest has not
  // arrived; SetCurrent then returns null without an error being recorded.
  if (uint64_t(band->current) + count > XieStripEnd(strip)) strip = XieJoinStrips(flo, ep, band, strip, count);
  if (!strip) {
    band->lineAddr = nullptr;
    return nullptr;
  }
  return SetCurrent(band, strip, count);
}

XieStrip *XieJoinStrips(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, XieStrip *strip, uint32_t count) {
  uint32_t pitch = band->pitch, current = band->current;
  // Example: a strip of units 0 to 9, current 8 and count 4 gives held 2. Joining in place needs
  // room for 12 units from the strip's start; a new strip starts at unit 8 and needs room for 4.
  uint64_t held = XieStripEnd(strip) - current;  // units of the strip at or after current
  XieStrip *target = strip;
  bool inPlace =
      uint64_t(current - strip->first) + count <= Capacity(strip, pitch) && XieStripIsWritable(flo, ep, strip);
  if (!inPlace) {
    uint32_t size = BufferFor(flo, count, pitch);
    target = size ? XieAllocStrip(flo, band->format, current, uint32_t(held), size, true) : nullptr;
    if (!target) {
      XieSetElementFloError(flo, ep->element, FloErrorAlloc);
      return nullptr;
    }
    // The held units move to the new strip, which goes right after the old one, and the old one is
    // cut to end before current. In the example it keeps 0 to 7, so the list stays ordered without
    // overlap.
    std::memcpy(target->data, XieUnitAddress(strip, current, pitch), size_t(held) * pitch);
    XieListInsertAfter(*strip, *target);
    strip->units -= uint32_t(held);
    strip->last -= uint32_t(held);
    if (strip->units == 0) {
      target->final = strip->final;
      Unlink(flo, band, strip);
    }
  }
  // Capped at availEnd, so the loop asks for no unit the band has not received. In the example
  // with availEnd 11, one unit is taken and the target ends at 11.
  uint64_t goal = std::min<uint64_t>(uint64_t(current) + count, band->availEnd);
  while (XieStripEnd(target) < goal) {
    XieStrip *next = XieListNext(band->strips, target);
    if (!next) break;
    uint32_t take = uint32_t(std::min<uint64_t>(goal - XieStripEnd(target), next->units));
    // A strip of no units (an empty PutClientData kept past its request)
    // has no buffer to copy from.
    if (take)
      std::memcpy(XieUnitAddress(target, uint32_t(XieStripEnd(target)), pitch),
                  XieUnitAddress(next, next->first, pitch), size_t(take) * pitch);
    target->units += take;
    target->last += take;
    next->first += take;
    next->units -= take;
    // The taken units are skipped by moving the offset, not the data, so XieUnitAddress still
    // finds the strip's new first unit and its buffer is not written.
    next->bitOffset += take * pitch * 8;
    if (next->units == 0) {
      // The end-of-data mark must outlive the strip that carried it, so it passes to the target
      // before the strip is freed.
      target->final = next->final;
      Unlink(flo, band, next);
    }
  }
  // An output makes its own units, so the target is extended over the full count even where
  // nothing was written yet. With availEnd 10, current 8 and count 4, last becomes 11 and the
  // queue grows by 2.
  if (!band->isInput) {
    target->units = current + count - target->first;
    target->last = current + count - 1;
    GrowTo(band, uint64_t(current) + count);
  }
  return target;
}

uint8_t *XieGetDestLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, uint32_t count, int forward) {
  uint64_t end = uint64_t(band->current) + count;
  auto room = [&](XieStrip *last) {
    return last && last->data && !last->notOwned && last->first <= band->current &&
           last->first + Capacity(last, band->pitch) >= end;
  };
  XieStrip *last = XieListLast<XieStrip>(band->strips);
  // Finished strips are forwarded just when the last one cannot take the new units. A nonzero
  // result means a consumer became ready, and null is returned with no error set, so callers must
  // tell this from a failure.
  if (forward && !room(last)) {
    if (XieForwardDestStrips(flo, ep, band)) {
      band->lineAddr = nullptr;
      return nullptr;
    }
    last = XieListLast<XieStrip>(band->strips);
  }
  // Units already queued are reached through the source path, which joins strips and extends the
  // band when count runs past availEnd.
  if (band->current < band->availEnd) return XieGetSrcLines(flo, ep, band, count, 0);
  if (room(last)) {
    last->units = uint32_t(end - last->first);
    last->last = uint32_t(end - 1);
  } else {
    // The new strip starts at availEnd, not at current, so a skipped stretch leaves no hole. With
    // availEnd 10, current 12 and count 4 it covers 10 to 15, six units.
    uint64_t missing = end - band->availEnd;
    uint32_t size = BufferFor(flo, missing, band->pitch);
    last = size ? XieAllocStrip(flo, band->format, band->availEnd, uint32_t(missing), size, true) : nullptr;
    if (!last) {
      XieSetElementFloError(flo, ep->element, FloErrorAlloc);
      return nullptr;
    }
    XieListAppend(band->strips, *last);
  }
  GrowTo(band, end);
  return SetCurrent(band, last, count);
}

uint8_t *XieGetDestLine(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, int forward) {
  if (forward && FirstStripDone(band) && XieForwardDestStrips(flo, ep, band)) {
    band->lineAddr = nullptr;
    return nullptr;
  }
  if (band->current < band->availEnd) return XieGetSrcLines(flo, ep, band, 1, 0);
  uint32_t height = band->format ? band->format->height : 0;
  // Past the last line null is the normal end, with no error recorded; a band without a format has
  // height 0 and ends here too.
  if (band->current >= height) return nullptr;
  if (!band->pitch) {
    XieSetElementFloValueError(flo, ep->element, 0);
    return nullptr;
  }
  XieStrip *strip = nullptr;
  // Strips are added until one covers current, which also fills lines the element skipped. Since
  // current is at or past availEnd here, the loop runs at least once and strip is set afterwards.
  while (band->availEnd <= band->current) {
    strip = band->reuseSource ? XieFindReusableStrip(flo, ep, band) : nullptr;
    if (!strip) {
      // A 4096-byte strip with pitch 1000 holds 4 lines. A line wider than a strip gets a buffer
      // of its own size, and the last strip is cut at the height: availEnd 98 of 100 leaves 2
      // lines.
      uint32_t size = StripSize(flo), lines = size / band->pitch;
      if (lines == 0) {
        lines = 1;
        size = band->pitch;
      }
      lines = std::min(lines, height - band->availEnd);
      strip = XieAllocStrip(flo, band->format, band->availEnd, lines, size, true);
      if (!strip) {
        XieSetElementFloError(flo, ep->element, FloErrorAlloc);
        return nullptr;
      }
    }
    XieListAppend(band->strips, *strip);
    // The lines count as queued before they are written; XieForwardDestStrips sends a strip on
    // once current has passed its end.
    band->queued += strip->units;
    band->availEnd = strip->last + 1;
    strip->final = band->availEnd >= height;
    band->final = strip->final;
  }
  return SetCurrent(band, strip, 1);
}

// Only a strip that starts where the output's lines end is taken, so that
// the output's strips never overlap.
XieStrip *XieFindReusableStrip(Photoflo *flo, ElementPrivate *, ElementBandState *band) {
  XieStrip *strip = StripHolding(band->reuseSource, band->current);
  if (!strip || !strip->data || strip->notOwned || strip->first != band->availEnd) return nullptr;
  // The clone is written over, so no one else may hold the data: one extra reference on the strip
  // or on any parent up the chain rules it out.
  const XieStrip *owner = strip;
  for (; owner->parent; owner = owner->parent)
    if (owner->refCount != 1) return nullptr;
  if (owner->refCount > 1) return nullptr;
  XieStrip *clone = XieCloneStrip(flo, strip);
  if (!clone) return nullptr;
  // Delivery reads the band and data class from the strip's format, so the clone must carry the
  // output's, not the input's.
  clone->format = band->format;
  return clone;
}

int XieMapSrcLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, uint32_t index, uint32_t first,
                   uint32_t count, int purge) {
  if (count == 0 || uint64_t(index) + count > band->lineArrayCount) return 0;
  uint32_t lastUnit = first + count - 1;
  // Rejects a range that wraps in 32 bits: first 4294967290 with count 10 gives lastUnit 3, while
  // the 64-bit sum is 4294967299.
  if (uint64_t(first) + count - 1 != lastUnit) return 0;
  auto addressOf = [&](uint32_t unit, int withPurge) -> uint8_t * {
    // Moves the band's position as a side effect, which the order of the two calls below relies
    // on.
    band->current = unit;
    if (band->curStrip && Holds(band->curStrip, unit) && unit >= band->firstAvail)
      return XieUnitAddress(band->curStrip, unit, band->pitch);
    if (!band->isInput) return XieGetDestLine(flo, ep, band, withPurge);
    if (unit < band->firstAvail || unit >= band->availEnd) return nullptr;
    return XieGetSrcLines(flo, ep, band, 1, withPurge);
  };
  // The last unit goes first, without purging, since a release at that position would drop strips
  // the array still needs. The first unit follows even if the last is missing, so current ends at
  // first either way.
  bool lastThere = addressOf(lastUnit, 0) != nullptr;
  bool firstThere = addressOf(first, purge) != nullptr;
  if (!lastThere || !firstThere) return 0;
  XieStrip *strip = StripHolding(band, first);
  for (uint32_t k = 0, unit = first; k < count; k++, unit++) {
    while (strip && !Holds(strip, unit)) strip = XieListNext(band->strips, strip);
    if (!strip) return 0;
    // Pointers are set per unit, so the range may span several strips without being joined.
    band->lineArray[index + k] = XieUnitAddress(strip, unit, band->pitch);
  }
  return 1;
}

uint8_t *XieReleaseSrcLines(Photoflo *flo, ElementPrivate *ep, ElementBandState *band) {
  uint8_t bit = BitOf(band->band);
  ElementInputState *input = band->isInput ? band->inputState : nullptr;
  while (FirstStripDone(band) && !XieListEmpty(band->strips)) {
    XieStrip *strip = XieListFirst<XieStrip>(band->strips);
    // Units released while the strip was partly read have already left queued. For a strip of 0 to
    // 9 with firstAvail 4, finishing it subtracts 6, not 10.
    uint64_t from = std::max<uint64_t>(band->firstAvail, strip->first);
    uint32_t unreleased = XieStripEnd(strip) > from ? uint32_t(XieStripEnd(strip) - from) : 0;
    band->queued = band->queued > unreleased ? band->queued - unreleased : 0;
    band->firstAvail = strip->last + 1;
    if (band->curStrip == strip) band->curStrip = nullptr;
    // Taken off the list before being handed on, because delivery queues an unlinked strip itself
    // but clones a linked one. XieRechunkStrip takes over the strip and its freeing.
    XieListUnlink(*strip);
    if (input && (input->keep & bit))
      XieRechunkStrip(flo, ep, strip);
    else
      XieFreeStrip(flo, strip);
  }
  // An element may move `current` past the units received (a domain whose
  // plane starts below it): the count then stays at 0, not wrapped.
  if (band->current > band->firstAvail) {
    // Covers a current inside a strip: with firstAvail 0, current 4 and 10 queued, 6 remain queued
    // while the strip stays on the list.
    uint32_t released = band->current - band->firstAvail;
    band->queued = band->queued > released ? band->queued - released : 0;
    band->firstAvail = band->current;
  }
  if (input) {
    if (band->queued >= band->threshold)
      input->ready |= bit;
    else
      input->ready &= uint8_t(~bit);
    // A finished band leaves both masks, so XieElementIsReady no longer waits for it when the
    // element needs its bands together.
    if (band->final && XieListEmpty(band->strips)) {
      input->pending &= uint8_t(~bit);
      input->enabled &= uint8_t(~bit);
    }
  }
  if (band->curStrip && Holds(band->curStrip, band->current)) return SetCurrent(band, band->curStrip, 1);
  band->curStrip = nullptr;
  band->lineAddr = nullptr;
  return nullptr;
}

int XieStripIsWritable(Photoflo *, ElementPrivate *, const XieStrip *strip) {
  if (!strip->data || strip->notOwned) return 0;
  // The walk stops at the first record with a count other than 1, or at the root. A clone with
  // count 1 whose parent has count 2 is therefore not writable.
  const XieStrip *record = strip;
  while (record->parent && record->refCount == 1) record = record->parent;
  return record->refCount == 1;
}
