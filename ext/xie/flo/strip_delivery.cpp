// Strips moving between elements: delivery to every consumer of a producer
// (the first takes the strip, later ones clones; bypassed inputs pass it
// on), forwarding an output band's finished strips, passing and loading
// strips, and the rechunking of released input strips.  Bypass chains are
// walked with an explicit stack: a graph of the largest size cannot run
// the server's stack out.
#include <cstring>
#include <vector>

#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/flo_errors.h"

namespace {

uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }

// A strip queued: progress, and the pixels of a wide one charged to the
// pass (a strip of standard size or less charges nothing).
void CountProgress(Photoflo *flo, const XieStrip *strip) {
  if (!flo->runState) return;
  flo->runState->progress++;
  uint64_t pixels = strip->isPixel ? uint64_t(strip->units) * strip->format->width : 0;
  if (pixels > XiePixelsPerWorkUnit) XieChargeWork(flo, (pixels - 1) / XiePixelsPerWorkUnit);
}

// The strip itself when it is in no list yet, else a new clone of it (null
// with FloAlloc recorded for `element`).
XieStrip *StripOrClone(Photoflo *flo, XieStrip *strip, const FloElement *element) {
  if (!XieLinked(*strip)) return strip;
  XieStrip *clone = XieCloneStrip(flo, strip);
  if (!clone) XieSetElementFloError(flo, element, FloErrorAlloc);
  return clone;
}

// Whether the consumer is to be scheduled for the ready bands r of input.
uint8_t ReadyMask(Photoflo *flo, ElementPrivate *consumer, const ElementInputState &input) {
  uint8_t r = input.ready & input.enabled;
  if (!r || consumer->scheduled) return 0;
  if (consumer->bandsAll && r != (input.pending & input.enabled)) return 0;
  if (consumer->inputsAll) r = flo->schedulerOps ? flo->schedulerOps->isReady(flo, consumer) : 0;
  return r;
}

// Queues the strip on band `b` (and its replicas) of one consumer input.
void QueueOn(Photoflo *flo, ElementPrivate *consumer, ElementInputState &input, XieStrip *strip, uint32_t b) {
  uint8_t replicate = input.bands[0].replicate;
  uint8_t bit = BitOf(b);
  for (uint32_t band = b; band < 3; band++, bit = uint8_t(bit << 1)) {
    if (band > b && (!replicate || input.pending < bit)) break;
    if (!(input.pending & bit)) continue;
    ElementBandState &state = input.bands[band];
    state.final = strip->final;
    state.availEnd = strip->last + 1;
    state.queued += strip->units;
    bool wasReady = input.ready & bit;
    if (state.queued >= state.threshold)
      input.ready |= bit;
    else
      input.ready &= uint8_t(~bit);
    if (!wasReady && (input.ready & bit)) {
      if (uint8_t r = ReadyMask(flo, consumer, input)) {
        // An element the scheduler put back while idle is on the list
        // already: it moves to the front.
        if (XieLinked(*consumer)) XieListUnlink(*consumer);
        consumer->scheduled = r;
        XieListPrepend(flo->runState->readyList, *consumer);
      }
    }
    XieStrip *queued = StripOrClone(flo, strip, consumer->element);
    if (!queued) return;
    XieListAppend(state.strips, *queued);
    CountProgress(flo, queued);
  }
}

// An export keeps what it receives for GetClientData or its resource.
void CollectInExport(Photoflo *flo, ElementPrivate *producer, XieStrip *strip, uint32_t b) {
  FloElement *element = producer->element;
  element->dataAvailable |= BitOf(b);
  if (XieStrip *kept = StripOrClone(flo, strip, element)) {
    XieListAppend(element->outStrips[b], *kept);
    CountProgress(flo, kept);
  }
}

struct DeliveryFrame {
  ElementPrivate *producer;
  ElementInput *next;
};

}  // namespace

uint8_t XieDeliverStrip(Photoflo *flo, ElementPrivate *producer, XieStrip *strip) {
  uint32_t b = strip->format->band;
  uint8_t m = BitOf(b), result = 0;
  if (producer->element->flags & ElementIsExport) {
    CollectInExport(flo, producer, strip, b);
    return 0;
  }
  std::vector<DeliveryFrame> stack = {{producer, producer->consumers}};
  while (!stack.empty()) {
    DeliveryFrame &frame = stack.back();
    ElementInput *input = frame.next;
    if (!input) {
      stack.pop_back();
      continue;
    }
    frame.next = input->nextConsumer;
    ElementPrivate *consumer = input->owner ? input->owner->runPrivate : nullptr;
    if (!consumer || input->formats[b].dataClass != strip->format->dataClass) continue;
    ElementInputState &state = consumer->inputs[input->index];
    if (state.bypass & m) {
      if (consumer->element->flags & ElementIsExport)
        CollectInExport(flo, consumer, strip, b);
      else
        stack.push_back({consumer, consumer->consumers});
      continue;
    }
    if (!(state.active & m)) continue;
    if (strip->final) {
      state.active &= uint8_t(~m);
      if (!state.active && consumer->activeInputs) consumer->activeInputs--;
    }
    QueueOn(flo, consumer, state, strip, b);
    result |= consumer->scheduled;
  }
  return result;
}

int XieForwardDestStrips(Photoflo *flo, ElementPrivate *ep, ElementBandState *band) {
  int madeReady = 0;
  while (XieStrip *strip = XieListFirst<XieStrip>(band->strips)) {
    if (XieStripEnd(strip) > band->current) break;
    XieListUnlink(*strip);
    band->queued = band->queued > strip->units ? band->queued - strip->units : 0;
    band->firstAvail = strip->last + 1;
    if (band->curStrip == strip) band->curStrip = nullptr;
    if ((ep->openOutputs & BitOf(band->band)) && XieDeliverStrip(flo, ep, strip)) madeReady = 1;
    if (!XieLinked(*strip)) XieFreeStrip(flo, strip);
  }
  if (XieListEmpty(band->strips)) {
    band->curStrip = nullptr;
    band->lineAddr = nullptr;
    if (band->final) XieCloseDestBand(flo, ep, band);
  }
  return madeReady;
}

int XiePassStrip(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, XieStrip *strip) {
  if (!(ep->openOutputs & BitOf(band->band))) return 1;
  XieStrip *clone = XieCloneStrip(flo, strip);
  if (!clone) {
    XieSetElementFloError(flo, ep->element, FloErrorAlloc);
    return 0;
  }
  clone->format = band->format;
  XieDeliverStrip(flo, ep, clone);
  if (!XieLinked(*clone)) XieFreeStrip(flo, clone);
  band->final = strip->final;
  if (band->final) XieCloseDestBand(flo, ep, band);
  return 1;
}

int XiePassStrips(Photoflo *flo, ElementPrivate *ep, ElementBandState *in, ElementBandState *out) {
  while (XieStrip *strip = XieListFirst<XieStrip>(in->strips)) {
    if (!XiePassStrip(flo, ep, out, strip)) return 0;
    in->current = strip->last + 1;
    XieReleaseSrcLines(flo, ep, in);
  }
  return 1;
}

int XieLoadStripList(Photoflo *flo, ElementPrivate *ep, ElementBandState *band, XieLink *list) {
  XieStrip *last = nullptr;
  for (XieStrip *stored = XieListFirst<XieStrip>(*list); stored; stored = XieListNext(*list, stored)) {
    XieStrip *clone = XieCloneStrip(flo, stored);
    if (!clone) {
      XieSetElementFloError(flo, ep->element, FloErrorAlloc);
      return 0;
    }
    clone->format = band->format;
    XieListAppend(band->strips, *clone);
    band->queued += clone->units;
    last = clone;
  }
  if (last) {
    band->final = last->final;
    band->availEnd = last->last + 1;
  }
  ElementInputState *input = band->inputState;
  uint8_t bit = BitOf(band->band);
  if (input && (input->active & bit)) {
    input->active &= uint8_t(~bit);
    if (!input->active && ep->activeInputs) ep->activeInputs--;
  }
  return 1;
}

void XieRechunkStrip(Photoflo *flo, ElementPrivate *ep, XieStrip *strip) {
  FloElement *element = ep->element;
  if (!(element->flags & ElementIsClientImport)) {
    XieDeliverStrip(flo, ep, strip);
    if (!XieLinked(*strip)) XieFreeStrip(flo, strip);
    return;
  }
  uint32_t b = strip->format->band;
  XieLink &pending = element->outStrips[b];
  uint32_t chunk = flo->runState && flo->runState->stripSize ? flo->runState->stripSize : XieStandardStripSize;
  // The stream position to copy from next: bytes the partly filled strip
  // already holds are skipped.
  uint64_t at = strip->first;
  if (XieStrip *partial = XieListLast<XieStrip>(pending))
    if (XieStripEnd(partial) > at) at = XieStripEnd(partial);
  bool delivered = false;
  while (!delivered) {
    XieStrip *into = XieListLast<XieStrip>(pending);
    if (!into) {
      into = XieAllocStrip(flo, strip->format, uint32_t(at), 0, chunk, true);
      if (!into) {
        XieSetElementFloError(flo, element, FloErrorAlloc);
        break;
      }
      XieListAppend(pending, *into);
    }
    uint64_t left = XieStripEnd(strip) > at ? XieStripEnd(strip) - at : 0;
    uint32_t take = uint32_t(left < into->bufSize - into->units ? left : into->bufSize - into->units);
    if (take) std::memcpy(into->data + into->units, XieUnitAddress(strip, uint32_t(at), 1), take);
    into->units += take;
    into->last = into->first + into->units - 1;
    at += take;
    bool done = at >= XieStripEnd(strip);
    if (into->units < into->bufSize && !(strip->final && done)) break;
    XieListUnlink(*into);
    into->final = strip->final && done;
    into->isPixel = strip->isPixel;
    XieDeliverStrip(flo, ep, into);
    if (!XieLinked(*into)) XieFreeStrip(flo, into);
    delivered = done;
  }
  XieFreeStrip(flo, strip);
}
