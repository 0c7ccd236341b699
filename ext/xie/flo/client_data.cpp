// Client data of a running flo: PutClientData's bytes queued on a client
// import (and copied into the flo's own strips before the request returns,
// since the request buffer is reused), GetClientData's bytes taken from a
// client export, and QueryPhotoflo's list of the elements that wait.
#include <algorithm>
#include <cstring>

#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }

enum ClientDataState : uint8_t { ClientDataDone = 1, ClientDataMore = 2, ClientDataEmpty = 3 };

int RunScheduler(Photoflo *flo, ElementPrivate *ep) {
  return flo->schedulerOps ? flo->schedulerOps->run(flo, ep) : (flo->flags & PhotofloActive) != 0;
}

// Every strip list of the flo: the elements' collected lists and the band
// states of their inputs and outputs.
template <typename Visit>
void ForEachBand(Photoflo *flo, Visit visit) {
  for (uint32_t tag = 1; tag <= flo->elementCount; tag++) {
    FloElement *element = flo->elements[tag];
    if (!element) continue;
    for (XieLink &list : element->outStrips) visit(list, nullptr);
    ElementPrivate *ep = element->runPrivate;
    if (!ep) continue;
    for (uint16_t i = 0; i < element->inputCount; i++)
      for (ElementBandState &band : ep->inputs[i].bands) visit(band.strips, &band);
    for (ElementBandState &band : ep->outputs) visit(band.strips, &band);
  }
}

uint8_t *Relocated(uint8_t *pointer, const uint8_t *from, uint32_t bytes, uint8_t *to) {
  return pointer >= from && pointer < from + bytes ? to + (pointer - from) : pointer;
}

// The request's strip, still held by others after the run: its data moves
// into a buffer of the flo's own, and every clone and band pointer into the
// request follows it.  False (FloAlloc) when no buffer can be had.
bool AdoptRequestData(Photoflo *flo, FloElement *element, XieStrip *root) {
  uint8_t *from = root->data;
  uint32_t bytes = root->bufSize;
  uint8_t *to = bytes ? XieNewStripBuffer(bytes) : nullptr;
  if (bytes && !to) {
    XieSetElementFloError(flo, element, FloErrorAlloc);
    return false;
  }
  if (bytes) std::memcpy(to, from, bytes);
  root->data = to;
  root->notOwned = 0;
  ForEachBand(flo, [&](XieLink &list, ElementBandState *band) {
    for (XieStrip *strip = XieListFirst<XieStrip>(list); strip; strip = XieListNext(list, strip))
      for (XieStrip *record = strip; record != root && record; record = record->parent)
        if (record->data == from) {
          record->data = to;
          record->notOwned = 0;
        }
    if (!band || !bytes) return;
    band->lineAddr = Relocated(band->lineAddr, from, bytes, to);
    for (uint32_t i = 0; band->lineArray && i < band->lineArrayCount; i++)
      band->lineArray[i] = Relocated(band->lineArray[i], from, bytes, to);
  });
  return true;
}

// The client wants no more of an export band: it closes, and it stops
// counting as pending whether or not the element had closed it already
// (its last strip still collected), so that the run can end.
void Terminate(Photoflo *flo, FloElement *element, uint8_t b) {
  uint8_t bit = BitOf(b);
  bool counted = (element->exportPending | element->dataAvailable) & bit;
  element->dataAvailable &= uint8_t(~bit);
  ElementPrivate *ep = element->runPrivate;
  if (ep && (ep->openOutputs & bit)) {
    XieCloseDestBand(flo, ep, &ep->outputs[b]);
  } else if (counted && flo->runState && flo->runState->exportsPending) {
    element->exportPending &= uint8_t(~bit);
    flo->runState->exportsPending--;
  }
}

}  // namespace

int XieStoreClientData(Photoflo *flo, FloElement *element, uint8_t b, uint8_t *data, uint32_t bytes, int final) {
  ElementPrivate *ep = element->runPrivate;
  if (!ep || !element->inputCount || b >= 3) return 1;
  ElementInputState &input = ep->inputs[0];
  ElementBandState &band = input.bands[b];
  uint8_t bit = BitOf(b);
  if (!(input.active & bit) && !(input.bypass & bit)) return 1;
  XieStrip *strip = XieAllocStrip(flo, band.format, band.availEnd, bytes, bytes, false);
  if (!strip) {
    XieSetElementFloError(flo, element, FloErrorAlloc);
    return 0;
  }
  strip->data = data;
  strip->final = uint8_t(final != 0);
  strip->refCount++;  // held until the run below is over
  if (input.bypass & bit) {
    XieDeliverStrip(flo, ep, strip);
  } else {
    XieListAppend(band.strips, *strip);
    band.availEnd = strip->last + 1;
    band.queued += bytes;
    input.ready |= bit;
    band.final = strip->final;
    if (final) {
      input.active &= uint8_t(~bit);
      if (!input.active && ep->activeInputs) ep->activeInputs--;
      if (flo->runState && flo->runState->importsAwaiting) flo->runState->importsAwaiting--;
    }
  }
  int result = RunScheduler(flo, ep);
  if (strip->refCount > 1 && !AdoptRequestData(flo, element, strip)) result = 0;
  XieFreeStrip(flo, strip);
  return result;
}

int XieFetchClientData(Photoflo *flo, FloElement *element, uint8_t b, uint32_t maxBytes, int terminate) {
  if (b >= 3) return 1;
  uint8_t unit = element->unitSize[b], bit = BitOf(b);
  if (unit > 1) maxBytes -= maxBytes % unit;
  XieLink &collected = element->outStrips[b];
  XieStrip *strip = XieListFirst<XieStrip>(collected);
  uint32_t count = strip ? std::min(maxBytes, strip->units) : 0;
  uint8_t *data = count ? strip->data + strip->bitOffset / 8 : nullptr;
  XieStrip *usedUp = nullptr;
  // A strip of no bytes (a PutClientData of none) is used up by any fetch.
  if (strip && (count || !strip->units)) {
    if (strip->units > count) {
      strip->units -= count;
      strip->first += count;
      strip->bitOffset += count * 8;
    } else {
      usedUp = strip;
      XieListUnlink(*strip);
      if (XieListEmpty(collected)) element->dataAvailable &= uint8_t(~bit);
    }
  }
  if (usedUp && usedUp->final) {
    if (flo->runState && flo->runState->exportsPending) flo->runState->exportsPending--;
  } else if (terminate) {
    Terminate(flo, element, b);
  }
  uint8_t state = (element->dataAvailable & bit)   ? ClientDataMore
                  : (element->exportPending & bit) ? ClientDataEmpty
                                                   : ClientDataDone;
  XieSendClientDataReply(flo, element, data, count, unit, state);
  // After the reply, which may still point into the strips a termination
  // drops.
  if (terminate) XieFreeStripList(&collected);
  bool moved = count || usedUp || terminate;
  XieFreeStrip(flo, usedUp);
  return moved ? RunScheduler(flo, nullptr) : 1;
}

int XieListPendingElements(Photoflo *flo, uint16_t **list, uint16_t *imports, uint16_t *exports) {
  *imports = *exports = 0;
  // One entry per element and room for the pad after an odd import count.
  *list = XieAllocZeroed<uint16_t>(uint64_t(flo->elementCount) + 2);
  if (!*list) {
    XieSetFloError(flo, 0, 0, FloErrorAlloc);
    return 0;
  }
  uint16_t at = 0;
  for (FloElement *e = XieListFirst<FloElement>(flo->execList); e; e = e->chain)
    if ((e->flags & ElementIsClientImport) && e->runPrivate && e->runPrivate->activeInputs) (*list)[at++] = e->phototag;
  *imports = at;
  at = uint16_t((at + 1) & ~1);
  for (FloElement *e = XieListLast<FloElement>(flo->execList); e; e = e->chain)
    if ((e->flags & ElementIsClientExport) && e->dataAvailable) {
      (*list)[at++] = e->phototag;
      ++*exports;
    }
  return 1;
}
