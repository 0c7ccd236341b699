// ExportClientLUT and ExportClientROI at run time: a LUT band's entries
// (the range the element asks for, measured against the strip that
// actually arrived) and an ROI's rectangles, laid out for GetClientData;
// and the ExportAvailable event the client exports send.
#include <algorithm>
#include <cstring>

#include "ext/xie/export/export_vectors.h"
#include "ext/xie/flo/flo_runtime.h"
#include "ext/xie/flo/roi_region.h"
#include "ext/xie/protocol/export_elements.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_values.h"

namespace {

// Both exports take their input from a band's first strip, write the result as one strip of an
// output band, release the input and then report the number of entries or rectangles. ActivateLUT
// does this for each band on its own, with TableRange settling what to copy; ActivateROI waits for
// a whole record and walks it twice, first to count and then to write. An empty result closes the
// output band without a strip, and the count sent is 0.
int Create(Photoflo *flo, FloElement *element) { return XieCreateElementPrivate(flo, element, 0, false, false); }

int Initialize(Photoflo *flo, FloElement *element) {
  return XieInitAllInputs(flo, element, 0, 1) && XieInitOutputBands(flo, element, 0, -1);
}

// Everything that has arrived counts as read, including LUT entries outside the exported range.
// Callers copy what they need first.
void Consume(Photoflo *flo, ElementPrivate *ep, ElementBandState *in) {
  in->current = in->availEnd;
  XieReleaseSrcLines(flo, ep, in);
}

// `bytes` bytes at unit 0 of the output band, the band's only strip.
uint8_t *OnlyStrip(Photoflo *flo, ElementPrivate *ep, ElementBandState *out, uint64_t bytes) {
  // The size is compared in 64 bits, before the cast below narrows it to 32.
  if (bytes > XieMaxStripBytes) {
    XieSetElementFloError(flo, ep->element, FloErrorAlloc);
    return nullptr;
  }
  out->current = 0;
  return XieGetDestLines(flo, ep, out, uint32_t(bytes), 0);
}

// Expects the strip from OnlyStrip to be filled already: strip and band are marked final and
// current is moved to the end before the strip is forwarded.
void Finish(Photoflo *flo, ElementPrivate *ep, ElementBandState *out, uint64_t bytes) {
  XieListLast<XieStrip>(out->strips)->final = 1;
  out->final = 1;
  out->current = uint32_t(bytes);
  XieForwardDestStrips(flo, ep, out);
}

// The entries to export of one LUT band: start .. start + length - 1, or
// with length 0 from start to the table's end; 0 with FloMatch when the
// range is not inside what the strip holds.
int TableRange(Photoflo *flo, FloElement *element, int band, const BandFormat &table, const XieStrip *strip,
               uint32_t *start, uint32_t *count) {
  uint64_t entry = XieLUTEntryBytes(table.levels);
  // Only a strip that starts at unit 0 counts, and only its complete entries: 512 units of 2-byte
  // entries hold 256, or fewer if the table is shorter.
  uint64_t held = strip->first == 0 ? std::min<uint64_t>(table.height, strip->units / entry) : 0;
  uint64_t first = XieField32(element, ClientLUTStartOffset + 4 * band);
  uint64_t length = XieField32(element, ClientLUTLengthOffset + 4 * band);
  // With 256 entries held and length 0, start 250 gives 6 entries and start 256 gives none; start
  // 257 also gets length 0 but fails the test below with FloMatch.
  if (length == 0) length = first < held ? held - first : 0;
  // Both fields come from 32-bit values, so their 64-bit sum cannot wrap round and slip under the
  // limit.
  if (first + length > held) {
    XieSetElementFloError(flo, element, FloErrorMatch);
    return 0;
  }
  *start = uint32_t(first);
  *count = uint32_t(length);
  return 1;
}

int ActivateLUT(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ElementInputState &input = ep->inputs[0];
  // Band order 2 swaps the outer bands of a three-band table: source band 0 goes out as client
  // band 2, and band 1 stays in place.
  bool reversed = input.input->bandCount == 3 && element->definition[ClientLUTBandOrderOffset] == 2;
  for (uint8_t b = 0; b < input.input->bandCount && b < 3; b++) {
    ElementBandState &in = input.bands[b];
    const XieStrip *strip = XieListFirst<XieStrip>(in.strips);
    // Bands are served independently; one with no pending input or no strip yet is passed over
    // without holding up the others.
    if (!(input.pending & (1u << b)) || !strip) continue;
    uint8_t client = reversed ? uint8_t(2 - b) : b;
    ElementBandState &out = ep->outputs[client];
    uint32_t start, count;
    if (!TableRange(flo, element, b, *in.format, strip, &start, &count)) return 0;
    uint64_t entry = XieLUTEntryBytes(in.format->levels), bytes = uint64_t(count) * entry;
    if (bytes) {
      uint8_t *to = OnlyStrip(flo, ep, &out, bytes);
      if (!to) return 0;
      // The range is in entries, the strip address in bytes, hence the scaling of start by the
      // entry size.
      std::memcpy(to, XieUnitAddress(strip, strip->first, 1) + start * entry, size_t(bytes));
      Finish(flo, ep, &out, bytes);
    } else {
      XieCloseDestBand(flo, ep, &out);
    }
    Consume(flo, ep, &in);
    XieNotifyExportAvailable(flo, element, client, count);
  }
  return 1;
}

// Calls visit(x, y, width, height) for every rectangle of the record with
// pixels, in the record's order.
template <typename Visit>
void ForEachRectangle(const uint8_t *record, Visit visit) {
  // Does no bounds checks of its own: the caller must have established that the record is whole.
  // Headers, lines and runs are copied out with memcpy, so the record needs no particular
  // alignment.
  XieROIHeader header;
  std::memcpy(&header, record, sizeof header);
  for (uint64_t at = sizeof header; at < header.end;) {
    XieROILine line;
    std::memcpy(&line, record + at, sizeof line);
    at += sizeof line;
    int64_t x = header.x;
    for (uint32_t r = 0; r < line.runCount; r++, at += sizeof(XieROIRun)) {
      XieROIRun run;
      std::memcpy(&run, record + at, sizeof run);
      // Gaps count from the end of the previous run. With header.x 10, a run of gap 5 and length
      // 20 starts at 15, and a following gap of 3 puts the next run at 38.
      x += run.gap;
      // Empty runs are not visited, yet x still moves past their gap, which keeps later runs in
      // place.
      if (run.length && line.lines) visit(int32_t(x), line.y, run.length, line.lines);
      x += run.length;
    }
  }
}

int ActivateROI(Photoflo *flo, FloElement *element, ElementPrivate *ep) {
  ElementBandState &in = ep->inputs[0].bands[0];
  const XieStrip *strip = XieListFirst<XieStrip>(in.strips);
  if (!strip || strip->first != 0) return 0;
  const uint8_t *record = XieUnitAddress(strip, 0, 1);
  // An incomplete record is left unconsumed so that a later activation can try again; once the
  // strip is final no more can arrive, and it becomes an error.
  if (!XieROIRecordIsWhole(record, strip->units)) {
    if (strip->final) XieSetElementFloError(flo, element, FloErrorImplementation);
    return 0;
  }
  uint64_t n = 0;
  // The output strip's size must be known before it is obtained, so this pass only counts. The
  // second pass skips the same empty runs and therefore writes exactly n rectangles of 16 bytes.
  ForEachRectangle(record, [&](int32_t, int32_t, uint32_t, uint32_t) { n++; });
  ElementBandState &out = ep->outputs[0];
  if (n) {
    uint8_t *to = OnlyStrip(flo, ep, &out, n * 16);
    if (!to) return 0;
    ForEachRectangle(record, [&](int32_t x, int32_t y, uint32_t width, uint32_t height) {
      uint32_t rectangle[4] = {uint32_t(x), uint32_t(y), width, height};
      std::memcpy(to, rectangle, sizeof rectangle);
      to += sizeof rectangle;
    });
    Finish(flo, ep, &out, n * 16);
  } else {
    XieCloseDestBand(flo, ep, &out);
  }
  Consume(flo, ep, &in);
  XieNotifyExportAvailable(flo, element, 0, uint32_t(n));
  return 1;
}

}  // namespace

// Sends nothing unless the element's notify field holds one of the two values tested; the count
// travels in the first of the event's three data words.
void XieNotifyExportAvailable(Photoflo *flo, FloElement *element, uint8_t band, uint32_t count) {
  uint8_t notify = element->definition[ExportNotifyOffset];
  if (notify != ExportNotifyFirstData && notify != ExportNotifyNewData) return;
  XieSendElementEvent(flo, element, XieEventExportAvailable, band, ExportAvailableFields{.data = {count, 0, 0}});
}

// Create asks for no state of the element's own, so the general reset and destroy procedures are
// enough here and for the ROI export.
const ElementOps ExportClientLUTVector = {.create = Create,
                                          .initialize = Initialize,
                                          .activate = ActivateLUT,
                                          .reset = XieResetElement,
                                          .destroy = XieDestroyElement};
const ElementOps ExportClientROIVector = {.create = Create,
                                          .initialize = Initialize,
                                          .activate = ActivateROI,
                                          .reset = XieResetElement,
                                          .destroy = XieDestroyElement};
