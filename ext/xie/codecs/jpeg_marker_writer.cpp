// The JPEG marker writer: SOI, the JFIF APP0, DQT, SOF0, DHT, SOS and EOI
// written into the compressor's output buffer in numbered steps, so that a
// write the full buffer interrupts is redone whole on the next call while
// the steps finished before it are not written twice.
#include "ext/xie/codecs/jpeg_markers.h"

namespace {

// Takes the whole run or nothing: when it does not fit, the buffer and outCount stay as they were.
// With 4,094 of 4,096 bytes used, a two-byte marker still goes in.
int EmitBytes(JpegCompressInfo *c, const uint8_t *bytes, int count) {
  if (c->outCount + count > c->outputBufferSize) return JpegSuspended;
  std::memcpy(c->outputBuffer + c->outCount, bytes, size_t(count));
  c->outCount += count;
  return JpegDone;
}

// A step's outcome: an interrupted step rewinds to its start.
int EndStep(JpegCompressInfo *c, int result) {
  if (result != JpegSuspended) return result;
  // Drops whatever the step put after its mark. State 4 is above 3, which makes
  // JpegWriteCheckpoint skip steps until it meets the interrupted one. Failures pass through above
  // without a rewind.
  c->outCount = c->checkpointMark;
  c->suspendState = 4;
  return 2;
}

bool QuantTableUsed(const JpegCompressInfo *c, int table) {
  for (int i = 0; i < c->numComponents; i++)
    if (c->components[i].quantTable == table) return true;
  return false;
}

}  // namespace

int JpegEmitMarker(JpegCompressInfo *c, int code) {
  const uint8_t bytes[2] = {0xFF, uint8_t(code)};
  return EmitBytes(c, bytes, 2);
}

int JpegEmit2Bytes(JpegCompressInfo *c, int value) {
  const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
  return EmitBytes(c, bytes, 2);
}

int JpegEmitDqt(JpegCompressInfo *c, int table) {
  const JpegQuantTable *q = c->quantTables[table];
  if (!q) return JpegFailed;
  // The length 67 counts itself (2), the table byte (1) and the 64 values, but not the marker.
  uint8_t segment[4 + 1 + 64] = {0xFF, JpegDqt, 0, 67, uint8_t(table)};
  for (int i = 0; i < 64; i++) {
    // The writer emits 8-bit tables only (a baseline frame).
    if (q->values[i] > 255) return JpegFailed;
    segment[5 + i] = uint8_t(q->values[i]);
  }
  return EmitBytes(c, segment, sizeof segment);
}

int JpegEmitDht(JpegCompressInfo *c, int table, bool ac) {
  JpegHuffTable *h = (ac ? c->acTables : c->dcTables)[table];
  if (!h) return JpegFailed;
  // Components may share a table; a later request for it writes nothing and still succeeds.
  if (h->sent) return JpegDone;
  int total = 0;
  for (int i = 1; i <= 16; i++) total += h->counts[i];
  // 19 is the length field (2), the class and slot byte (1) and the 16 counts, so 12 symbols give
  // 31. AC tables carry 1 in the upper four bits: AC slot 1 becomes 17.
  uint8_t head[5] = {0xFF, JpegDht, uint8_t((19 + total) >> 8), uint8_t(19 + total), uint8_t(ac ? table + 16 : table)};
  int result = EmitBytes(c, head, 5);
  if (result == JpegDone) result = EmitBytes(c, h->counts + 1, 16);
  if (result == JpegDone) result = EmitBytes(c, h->symbols, total);
  // Set only once all three pieces are in: after a suspension the rewind removes the partial
  // segment, and the redo must still find the table unsent.
  if (result == JpegDone) h->sent = 1;
  return result;
}

int JpegEmitSof(JpegCompressInfo *c, int marker) {
  if (c->imageWidth > 65535 || c->imageHeight > 65535) return JpegFailed;
  int n = c->numComponents;
  uint8_t segment[10 + 3 * JpegMaxCompsInScan] = {0xFF, uint8_t(marker), 0, uint8_t(8 + 3 * n), uint8_t(c->precision),
                                                 uint8_t(c->imageHeight >> 8), uint8_t(c->imageHeight),
                                                 uint8_t(c->imageWidth >> 8), uint8_t(c->imageWidth), uint8_t(n)};
  for (int i = 0; i < n; i++) {
    const JpegComponent &comp = c->components[i];
    segment[10 + 3 * i] = uint8_t(comp.id);
    // Both factors share one byte: 2 across and 1 down give 0x21.
    segment[11 + 3 * i] = uint8_t(comp.hSamp << 4 | comp.vSamp);
    segment[12 + 3 * i] = uint8_t(comp.quantTable);
  }
  return EmitBytes(c, segment, 10 + 3 * n);
}

int JpegEmitSos(JpegCompressInfo *c) {
  int n = c->compsInScan;
  uint8_t segment[5 + 2 * JpegMaxCompsInScan + 3] = {0xFF, JpegSos, 0, uint8_t(6 + 2 * n), uint8_t(n)};
  for (int i = 0; i < n; i++) {
    const JpegComponent *comp = c->scanComponents[i];
    segment[5 + 2 * i] = uint8_t(comp->id);
    segment[6 + 2 * i] = uint8_t(comp->dcTable << 4 | comp->acTable);
  }
  segment[5 + 2 * n] = 0;
  segment[6 + 2 * n] = 63;
  segment[7 + 2 * n] = 0;
  return EmitBytes(c, segment, 8 + 2 * n);
}

int JpegEmitJfifApp0(JpegCompressInfo *c) {
  const uint8_t segment[18] = {0xFF, JpegApp0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, c->densityUnit,
                               uint8_t(c->xDensity >> 8), uint8_t(c->xDensity), uint8_t(c->yDensity >> 8),
                               uint8_t(c->yDensity), 0, 0};
  return EmitBytes(c, segment, sizeof segment);
}

int JpegWriteCheckpoint(JpegCompressInfo *c, int step) {
  // On a resumed call only the saved step gets through; entering it clears suspendState, so the
  // steps behind it run normally. The mark is taken afresh because outCount changes when the
  // buffer is emptied.
  if (c->suspendState > 3 && step != c->checkpoint) return 0;
  c->checkpointMark = c->outCount;
  c->suspendState = 0;
  c->checkpoint = step;
  return 1;
}

int JpegWriteFileHeader(JpegCompressInfo *c) {
  if (JpegWriteCheckpoint(c, 1)) {
    int result = JpegEmitMarker(c, JpegSoi);
    if (result == JpegDone && c->writeJfif) result = JpegEmitJfifApp0(c);
    if (result != JpegDone) return EndStep(c, result);
  }
  if (JpegWriteCheckpoint(c, 2)) {
    // Going by slot rather than by component writes a shared table once. All tables form one step,
    // so a suspension at the second rewinds the first as well.
    for (int table = 0; table < JpegTableSlots; table++) {
      int result = QuantTableUsed(c, table) ? JpegEmitDqt(c, table) : JpegDone;
      if (result != JpegDone) return EndStep(c, result);
    }
  }
  if (JpegWriteCheckpoint(c, 3)) {
    int result = JpegEmitSof(c, JpegSof0);
    if (result != JpegDone) return EndStep(c, result);
  }
  return JpegDone;
}

int JpegWriteScanHeader(JpegCompressInfo *c) {
  for (int i = 0; i < c->compsInScan; i++) {
    const JpegComponent *comp = c->scanComponents[i];
    // Each table needs its own step: if DC and AC shared one, a suspension in the AC table would
    // rewind a DC segment already flagged as sent, and the redo would leave it out. Three
    // components use steps 0 to 5, and SOS takes 6.
    if (JpegWriteCheckpoint(c, 2 * i)) {
      int result = JpegEmitDht(c, comp->dcTable, false);
      if (result != JpegDone) return EndStep(c, result);
    }
    if (JpegWriteCheckpoint(c, 2 * i + 1)) {
      int result = JpegEmitDht(c, comp->acTable, true);
      if (result != JpegDone) return EndStep(c, result);
    }
  }
  if (JpegWriteCheckpoint(c, 2 * c->compsInScan)) {
    int result = JpegEmitSos(c);
    if (result != JpegDone) return EndStep(c, result);
  }
  return JpegDone;
}

int JpegWriteFileTrailer(JpegCompressInfo *c) {
  if (JpegWriteCheckpoint(c, 1)) return EndStep(c, JpegEmitMarker(c, JpegEoi));
  return JpegDone;
}
