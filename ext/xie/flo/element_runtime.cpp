// An element's run-time record and its band states: the one block made at
// link time, the band set-up every initialise does at the start of a run
// (thresholds, pitches, masks, the flo's counts of client bands) and the
// reset that every shut-down does, which copes with bands never set up.
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"

namespace {

// Band numbers run from 0 to 2 here, so the masks use the bits 1, 2 and 4.
uint8_t BitOf(uint32_t band) { return uint8_t(1u << band); }

// Rounds up to a multiple of 8: 13 becomes 16, while 16 stays 16.
constexpr uint64_t AlignTo8(uint64_t bytes) { return (bytes + 7) / 8 * 8; }

// A band named in band 0's replicate mask gets band 0's format under its
// own number and takes every strip band 0 takes; it never expects data of
// its own.
void InitReplicas(Photoflo *flo, FloElement *element, ElementBandState *band, uint32_t threshold) {
  ElementInputState *input = band->inputState;
  for (uint32_t b = 1; b < 3; b++) {
    if (!(band->replicate & BitOf(b))) continue;
    // This is the element's own input format record, so the copy overwrites what that input held
    // for band b.
    BandFormat &format = input->input->formats[b];
    format = *band->format;
    format.band = uint8_t(b);
    input->bands[b].format = &format;
    // The format has to be in place first, since the pitch is derived from it. With no line array
    // asked for, this call cannot fail, so its result is not looked at.
    XieInitBand(flo, element, &input->bands[b], 0, threshold, -1);
  }
}

// Marks the band pending and enabled in every case, but active only if it expects data of its own.
// XieDisableSrcBand undoes the active part and its counts.
void InitInputBand(Photoflo *flo, FloElement *element, ElementBandState *band, uint32_t threshold) {
  ElementPrivate *ep = element->runPrivate;
  ElementInputState *input = band->inputState;
  uint8_t bit = BitOf(band->band);
  input->pending |= bit;
  input->enabled |= bit;
  band->reuseSource = nullptr;
  // With replication on, bands 1 and 2 stay out of the active mask and the counts; otherwise the
  // run would wait for data that only band 0 receives.
  if (band->band > 0 && input->bands[0].replicate) return;
  if ((element->flags & ElementIsClientImport) && flo->runState) flo->runState->importsAwaiting++;
  // activeInputs counts inputs, not bands: three active bands of one input raise it once, whereas
  // importsAwaiting above rises by three for a client import.
  if (!input->active) ep->activeInputs++;
  input->active |= bit;
  if (band->replicate) InitReplicas(flo, element, band, threshold);
}

void InitOutputBand(Photoflo *flo, FloElement *element, ElementBandState *band, int reuseInput) {
  ElementPrivate *ep = element->runPrivate;
  uint8_t bit = BitOf(band->band);
  // A reuseInput of -1, or one past the last input, means that no input band is offered for reuse.
  band->reuseSource =
      reuseInput >= 0 && reuseInput < element->inputCount ? &ep->inputs[reuseInput].bands[band->band] : nullptr;
  ep->openOutputs |= bit;
  if (element->flags & ElementIsClientExport) {
    element->exportPending |= bit;
    // One count per band, lowered when the band closes with no data collected, or else when the
    // client fetches the final strip or terminates.
    if (flo->runState) flo->runState->exportsPending++;
  }
}

}  // namespace

int XieCreateElementPrivate(Photoflo *flo, FloElement *element, uint32_t privateBytes, bool inputsAll, bool bandsAll) {
  // One block holds the record, then the input states, then the element's private bytes, which
  // start at a multiple of 8.
  uint64_t fixed = AlignTo8(sizeof(ElementPrivate) + uint64_t(element->inputCount) * sizeof(ElementInputState));
  auto *block = static_cast<uint8_t *>(XieAllocForElement(flo, element, CheckedSize(fixed) + privateBytes));
  if (!block) return 0;
  auto *ep = reinterpret_cast<ElementPrivate *>(block);
  element->runPrivate = ep;
  ep->element = element;
  ep->inputsAll = inputsAll;
  ep->bandsAll = bandsAll;
  ep->consumers = element->consumers;
  ep->inputs = reinterpret_cast<ElementInputState *>(ep + 1);
  ep->priv = privateBytes ? block + fixed : nullptr;
  for (uint8_t b = 0; b < 3; b++) {
    ep->outputs[b].band = b;
    // Band formats are pointers into the element, not copies, so a format changed there later is
    // seen by the band state too.
    ep->outputs[b].format = &element->outFormats[b];
  }
  for (uint16_t i = 0; i < element->inputCount; i++) {
    ElementInputState &input = ep->inputs[i];
    input.input = &element->inputs[i];
    for (uint8_t b = 0; b < 3; b++) {
      ElementBandState &band = input.bands[b];
      band.band = b;
      band.isInput = 1;
      band.inputState = &input;
      band.format = &element->inputs[i].formats[b];
    }
  }
  return 1;
}

// Expects a band that is new or has been reset: a line array still held would be overwritten here,
// not freed.
int XieInitBand(Photoflo *flo, FloElement *element, ElementBandState *band, uint32_t arrayEntries, uint32_t threshold,
                int reuseInput) {
  band->threshold = threshold;
  band->queued = band->firstAvail = band->stripFirst = band->current = band->stripEnd = band->availEnd = 0;
  // Pixel formats give their pitch in bits, so 640 becomes 80 bytes per line; for other data a
  // unit is one byte.
  band->pitch = band->format && IsPixelClass(band->format->dataClass) ? band->format->pitch / 8 : 1;
  band->curStrip = nullptr;
  band->lineAddr = nullptr;
  band->final = 0;
  band->lineArrayCount = arrayEntries;
  if (arrayEntries) {
    band->lineArray =
        static_cast<uint8_t **>(XieAllocForElement(flo, element, CheckedSize(arrayEntries) * sizeof(uint8_t *)));
    if (!band->lineArray) {
      band->lineArrayCount = 0;
      return 0;
    }
  }
  if (band->isInput)
    InitInputBand(flo, element, band, threshold);
  else
    InitOutputBand(flo, element, band, reuseInput);
  return 1;
}

int XieInitInputBands(Photoflo *flo, FloElement *element, ElementInputState *input, uint32_t arrayEntries,
                      uint32_t threshold, uint8_t bandMask, uint8_t bypassMask) {
  // Only the input with index 0 can be bypassed. XieInitOutputBands reads this mask, so inputs
  // must be set up before outputs.
  input->bypass = input->input->index == 0 ? bypassMask : 0;
  // A failure stops here with the earlier bands already set up; the reset clears them.
  for (uint32_t b = 0; b < input->input->bandCount && b < 3; b++)
    if ((bandMask & BitOf(b)) && !XieInitBand(flo, element, &input->bands[b], arrayEntries, threshold, -1)) return 0;
  return 1;
}

int XieInitAllInputs(Photoflo *flo, FloElement *element, uint32_t arrayEntries, uint32_t threshold) {
  ElementPrivate *ep = element->runPrivate;
  for (uint16_t i = 0; i < element->inputCount; i++)
    if (!XieInitInputBands(flo, element, &ep->inputs[i], arrayEntries, threshold, 0x7, 0)) return 0;
  return 1;
}

int XieInitOutputBands(Photoflo *flo, FloElement *element, uint32_t arrayEntries, int reuseInput) {
  ElementPrivate *ep = element->runPrivate;
  // Cleared before the loop, because InitOutputBand sets the exportPending bits again band by
  // band.
  element->exportPending = element->dataAvailable = 0;
  uint8_t bypass = element->inputCount ? ep->inputs[0].bypass : 0;
  // A bypassed band is left unopened, and so is not counted as a pending export either.
  for (uint32_t b = 0; b < element->bandCount && b < 3; b++)
    if (!(bypass & BitOf(b)) && !XieInitBand(flo, element, &ep->outputs[b], arrayEntries, 0, reuseInput)) return 0;
  return 1;
}

void XieResetBand(ElementBandState *band) {
  // Replication lasts for one run: the mask has to be set again before band 0 is next initialised.
  band->replicate = 0;
  XieFreeStripList(&band->strips);
  band->curStrip = nullptr;
  band->lineAddr = nullptr;
  band->lineArray = XieCountedFree(band->lineArray);
  band->lineArrayCount = 0;
}

void XieResetInputBands(FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  if (!ep) return;
  for (uint16_t i = 0; i < element->inputCount; i++) {
    ElementInputState &input = ep->inputs[i];
    for (uint32_t b = 0; b < 3; b++) {
      // A keep bit also empties the element's collected list of the same band number, whichever
      // input carries the bit.
      if (input.keep & BitOf(b)) XieFreeStripList(&element->outStrips[b]);
      XieResetBand(&input.bands[b]);
    }
    input.keep = input.active = input.ready = input.pending = input.enabled = input.bypass = 0;
  }
}

// Every output band is reset, not only those below the band count: a band
// count changed by a later validation must not strand a strip.
void XieResetOutputBands(FloElement *element) {
  ElementPrivate *ep = element->runPrivate;
  if (!ep) return;
  ep->openOutputs = 0;
  for (ElementBandState &band : ep->outputs) XieResetBand(&band);
}

int XieResetElement(Photoflo *, FloElement *element) {
  XieResetInputBands(element);
  XieResetOutputBands(element);
  return 1;
}

// Frees the block only. Strips and line arrays hang from it, so the reset has to come first.
int XieDestroyElement(Photoflo *, FloElement *element) {
  element->runPrivate = XieCountedFree(element->runPrivate);
  element->ops = ElementOps{};
  return 1;
}
