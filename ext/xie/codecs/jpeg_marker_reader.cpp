// The JPEG marker reader: SOI, the table segments, SOF and SOS read from the
// decompressor's input buffer into its record, every read able to run out
// of input, in which case the caller rewinds to the segment's marker and
// reads it again once more input is buffered.  Segments the codec does not
// use are passed over in pieces, so their length is not bounded by the
// buffer; the segments it stores must fit the buffer whole.
#include <algorithm>

#include "ext/xie/codecs/jpeg_huffman.h"
#include "ext/xie/codecs/jpeg_markers.h"

namespace {

// Yields 0-255, or the negative JpegSuspended with nothing consumed, so callers test the result
// for being below zero.
int ReadByte(JpegDecompressInfo *d) {
  if (d->bytesInBuffer <= 0) return JpegSuspended;
  d->bytesInBuffer--;
  return *d->nextInput++;
}

// Reads `count` bytes into `to`, or suspends.
int ReadBytes(JpegDecompressInfo *d, uint8_t *to, int count) {
  // All or nothing: a short buffer leaves both the input position and the target untouched.
  if (d->bytesInBuffer < count) return JpegSuspended;
  std::memcpy(to, d->nextInput, size_t(count));
  d->nextInput += count;
  d->bytesInBuffer -= count;
  return JpegDone;
}

// The length field of a segment the reader stores whole: it must fit the
// input buffer with its marker, or it could never be read.
int StoredSegmentLength(JpegDecompressInfo *d, int minimum) {
  int length = JpegGet2Bytes(d);
  if (length < 0) return JpegSuspended;
  // The length counts its own two bytes but not the marker's two, hence the + 2. The marker must
  // stay buffered too, because a suspended segment is read again from there.
  if (length < minimum || length + 2 > JpegInputDataSize) return JpegFailed;
  return length;
}

// Discards what is buffered of a skipped segment, committing the progress.
int DiscardSkipped(JpegDecompressInfo *d) {
  // With 1,000 bytes to skip and 300 buffered, n is 300, 700 stay in skipBytesLeft and the call
  // suspends. The max keeps a negative count from turning into a huge unsigned one.
  int32_t n = int32_t(std::min<uint32_t>(d->skipBytesLeft, uint32_t(std::max(d->bytesInBuffer, 0))));
  d->nextInput += n;
  d->bytesInBuffer -= n;
  d->skipBytesLeft -= uint32_t(n);
  // Without moving the mark, the caller's rewind would bring back bytes already subtracted from
  // skipBytesLeft, and they would be counted twice.
  JpegSetInputMark(d);
  return d->skipBytesLeft ? JpegSuspended : JpegDone;
}

int SkipBytes(JpegDecompressInfo *d, uint32_t count) {
  d->skipBytesLeft = count;
  return DiscardSkipped(d);
}

int JpegSkipVariable(JpegDecompressInfo *d) {
  int length = JpegGet2Bytes(d);
  if (length < 0) return JpegSuspended;
  if (length < 2) return JpegFailed;
  return SkipBytes(d, uint32_t(length - 2));
}

// One segment may carry several tables, each a class-and-slot byte, 16 counts and the symbols. If
// input runs out midway, the tables already stored stay; the reread from the marker writes the
// same contents into the same slots again. The coding tables are derived later, by
// JpegHuffDecodeStart.
int JpegGetDht(JpegDecompressInfo *d) {
  int length = StoredSegmentLength(d, 2);
  if (length < 0) return length;
  for (int left = length - 2; left > 0;) {
    uint8_t head[17], symbols[256];
    if (left < 17) return JpegFailed;
    if (ReadBytes(d, head, 17) < 0) return JpegSuspended;
    uint8_t counts[17] = {};
    int total = 0;
    for (int i = 1; i <= 16; i++) total += counts[i] = head[i];
    // Clears just the AC flag: 0x11 means AC slot 1. Other high bits stay in the number, so they
    // meet the slot check instead of being dropped.
    int number = head[0] & ~0x10;
    // Must come before the symbols are read: JpegHuffCountsFit holds total to 256, the size of the
    // symbols array, and keeps the derived codes inside the lookahead table.
    if (number >= JpegTableSlots || total > left - 17 || !JpegHuffCountsFit(counts)) return JpegFailed;
    if (ReadBytes(d, symbols, total) < 0) return JpegSuspended;
    JpegHuffTable *&slot = (head[0] & 0x10 ? d->acTables : d->dcTables)[number];
    if (!slot) slot = static_cast<JpegHuffTable *>(d->memoryMethods->allocSmall(d, sizeof(JpegHuffTable)));
    if (!slot) return JpegFailed;
    std::memcpy(slot->counts, counts, sizeof counts);
    std::memcpy(slot->symbols, symbols, size_t(total));
    left -= 17 + total;
  }
  return JpegDone;
}

// Values stay in the order of the segment, which is zig-zag; DecodeBlock indexes them by its
// zig-zag position k, so they must not be reordered here.
int JpegGetDqt(JpegDecompressInfo *d) {
  int length = StoredSegmentLength(d, 2);
  if (length < 0) return length;
  for (int left = length - 2; left > 0;) {
    int head = ReadByte(d);
    if (head < 0) return JpegSuspended;
    int number = head & 0x0F, wide = head >> 4 ? 2 : 1;
    // A table takes 65 bytes with 8-bit values and 129 with 16-bit ones, including its head byte.
    if (number >= JpegTableSlots || 1 + 64 * wide > left) return JpegFailed;
    uint8_t bytes[128];
    if (ReadBytes(d, bytes, 64 * wide) < 0) return JpegSuspended;
    JpegQuantTable *&slot = d->quantTables[number];
    if (!slot) slot = static_cast<JpegQuantTable *>(d->memoryMethods->allocSmall(d, sizeof(JpegQuantTable)));
    if (!slot) return JpegFailed;
    for (int i = 0; i < 64; i++) slot->values[i] = wide == 2 ? uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i];
    left -= 1 + 64 * wide;
  }
  return JpegDone;
}

int JpegGetDac(JpegDecompressInfo *d) {
  int length = StoredSegmentLength(d, 2);
  if (length < 0) return length;
  // Large enough for any accepted segment, since StoredSegmentLength refuses lengths above
  // JpegInputDataSize - 2.
  uint8_t bytes[JpegInputDataSize];
  if (ReadBytes(d, bytes, length - 2) < 0) return JpegSuspended;
  // Pairs of table number and value: 0-15 are DC tables, whose value packs the upper bound in the
  // high four bits and the lower in the low four, and 16-31 are AC tables. 0x10 gives lower 0 and
  // upper 1.
  for (int i = 0; i + 1 < length - 2; i += 2) {
    int number = bytes[i], value = bytes[i + 1];
    if (number > 31) return JpegFailed;
    if (number >= 16) {
      d->arithAcK[number - 16] = uint8_t(value);
    } else {
      if ((value & 0x0F) > value >> 4) return JpegFailed;
      d->arithDcLower[number] = uint8_t(value & 0x0F);
      d->arithDcUpper[number] = uint8_t(value >> 4);
    }
  }
  return JpegDone;
}

// An interval of 0 turns restarts off, as JpegHuffDecodeMcu tests it before counting MCUs.
int JpegGetDri(JpegDecompressInfo *d) {
  int length = JpegGet2Bytes(d);
  if (length < 0) return JpegSuspended;
  if (length != 4) return JpegFailed;
  int interval = JpegGet2Bytes(d);
  if (interval < 0) return JpegSuspended;
  d->restartInterval = uint16_t(interval);
  return JpegDone;
}

int JpegGetApp0(JpegDecompressInfo *d) {
  int length = JpegGet2Bytes(d);
  if (length < 0) return JpegSuspended;
  if (length < 2) return JpegFailed;
  // Too short for a JFIF header, which needs the two length bytes and 14 more, so it is passed
  // over unexamined.
  if (length < 16) return SkipBytes(d, uint32_t(length - 2));
  uint8_t b[14];
  if (ReadBytes(d, b, 14) < 0) return JpegSuspended;
  if (b[0] == 'J' && b[1] == 'F' && b[2] == 'I' && b[3] == 'F' && b[4] == 0) {
    if (b[5] != 1) return JpegFailed;
    d->densityUnit = b[7];
    d->xDensity = uint16_t(b[8] << 8 | b[9]);
    d->yDensity = uint16_t(b[10] << 8 | b[11]);
    // JFIF implies YCbCr for colour images; SetColourSpace still overrides this for one or four
    // components once the frame is known.
    if (d->colourSpace == JpegColourUnknown) d->colourSpace = JpegColourYCbCr;
  }
  // Whatever follows the fixed fields, such as a thumbnail, goes through the piecewise skip, so
  // just the first 16 bytes need to be buffered together.
  return SkipBytes(d, uint32_t(length - 16));
}

int JpegGetSof(JpegDecompressInfo *d) {
  uint8_t head[8];
  if (ReadBytes(d, head, 8) < 0) return JpegSuspended;
  int length = head[0] << 8 | head[1], count = head[7];
  int height = head[3] << 8 | head[4], width = head[5] << 8 | head[6];
  // The length must match the component count exactly: three components need 8 + 9 = 17.
  if (head[2] != 8 || height == 0 || width == 0 || count == 0 || length != 8 + 3 * count) return JpegFailed;
  uint8_t entries[3 * 255];
  if (ReadBytes(d, entries, 3 * count) < 0) return JpegSuspended;
  // Allocated after the last read that can suspend, so rereading the segment does not allocate a
  // second list.
  auto *list = static_cast<JpegComponent *>(d->memoryMethods->allocSmall(d, CheckedSize(count) * sizeof(JpegComponent)));
  if (!list) return JpegFailed;
  for (int i = 0; i < count; i++) {
    const uint8_t *e = entries + 3 * i;
    if (e[2] >= JpegTableSlots) return JpegFailed;
    list[i].id = e[0];
    list[i].index = uint16_t(i);
    list[i].hSamp = uint16_t(e[1] >> 4);
    list[i].vSamp = uint16_t(e[1] & 0x0F);
    list[i].quantTable = e[2];
  }
  // The frame's fields are set after every entry has passed, so a refused entry leaves the
  // previous values in the record.
  d->precision = head[2];
  d->imageHeight = height;
  d->imageWidth = width;
  d->numComponents = uint16_t(count);
  d->components = list;
  return JpegDone;
}

int JpegGetSos(JpegDecompressInfo *d) {
  uint8_t head[3];
  if (ReadBytes(d, head, 3) < 0) return JpegSuspended;
  int length = head[0] << 8 | head[1], count = head[2];
  if (count < 1 || count > JpegMaxCompsInScan || length != 6 + 2 * count) return JpegFailed;
  // The three extra bytes are the spectral selection and approximation parameters. They are
  // consumed with the entries so that the input then stands at the first entropy-coded byte.
  uint8_t entries[2 * JpegMaxCompsInScan + 3];
  if (ReadBytes(d, entries, 2 * count + 3) < 0) return JpegSuspended;
  for (int i = 0; i < count; i++) {
    int id = entries[2 * i], dc = entries[2 * i + 1] >> 4, ac = entries[2 * i + 1] & 0x0F;
    JpegComponent *match = nullptr;
    for (int c = 0; c < d->numComponents && !match; c++)
      if (d->components[c].id == id) match = &d->components[c];
    // Checks the slot numbers but not that the slots are filled; JpegHuffDecodeStart fails on an
    // empty one.
    if (!match || dc >= JpegTableSlots || ac >= JpegTableSlots) return JpegFailed;
    match->dcTable = uint16_t(dc);
    match->acTable = uint16_t(ac);
    d->scanComponents[i] = match;
  }
  d->compsInScan = uint16_t(count);
  d->nextRestart = 0;
  return JpegDone;
}

bool IsRst(int marker) { return marker >= JpegRst0 && marker <= JpegRst0 + 7; }

// SOF0-SOF15 except DHT (0xC4) and DAC (0xCC), and SOI, EOI, SOS.
bool EndsTables(int marker) {
  return (marker >= 0xC0 && marker <= 0xCF && marker != JpegDht && marker != JpegDac) || marker == JpegSoi ||
         marker == JpegEoi || marker == JpegSos;
}

// Needs the component list, so it runs after JpegGetSof succeeds. For three components a colour
// space already set is kept; otherwise the ids 1, 4, 5 select YIQ and other ids YCbCr.
void SetColourSpace(JpegDecompressInfo *d) {
  switch (d->numComponents) {
    case 1: d->colourSpace = JpegColourGrey; break;
    case 3:
      if (d->colourSpace == JpegColourUnknown) {
        const JpegComponent *c = d->components;
        d->colourSpace = c[0].id == 1 && c[1].id == 4 && c[2].id == 5 ? JpegColourYiq : JpegColourYCbCr;
      }
      break;
    case 4: d->colourSpace = JpegColourCmyk; break;
    default: d->colourSpace = JpegColourUnknown;
  }
}

}  // namespace

void JpegSetInputMark(JpegDecompressInfo *d) {
  d->markNext = d->nextInput;
  d->markBytes = d->bytesInBuffer;
}

// Restores the input position alone: stored tables and skipBytesLeft are not undone. The saved
// pointer is valid as long as the buffered bytes have not been moved since the mark was set.
void JpegRewindToMark(JpegDecompressInfo *d) {
  d->nextInput = d->markNext;
  d->bytesInBuffer = d->markBytes;
}

int JpegGet2Bytes(JpegDecompressInfo *d) {
  if (d->bytesInBuffer < 2) return JpegSuspended;
  int value = d->nextInput[0] << 8 | d->nextInput[1];
  d->nextInput += 2;
  d->bytesInBuffer -= 2;
  return value;
}

// Returns the code with the input just past it and the mark on its 0xFF, so a rewind meets the
// same marker again. Bytes before it are dropped for good, while a lone 0xFF at the end of the
// buffer stays behind the mark until its partner arrives. 0xFF 0x00 is stuffed data and is passed
// over.
int JpegNextMarker(JpegDecompressInfo *d) {
  for (;;) {
    JpegSetInputMark(d);
    int c = ReadByte(d);
    if (c < 0) return JpegSuspended;
    if (c != 0xFF) continue;
    for (;;) {
      int code = ReadByte(d);
      if (code < 0) return JpegSuspended;
      if (code == 0) break;
      if (code != 0xFF) return code;
      // A fill byte: keep only the newest 0xFF for the rescan.
      d->markNext = d->nextInput - 1;
      d->markBytes = d->bytesInBuffer + 1;
    }
  }
}

int JpegProcessTables(JpegDecompressInfo *d) {
  // A skip cut short by the end of the buffer is finished first; otherwise the segment's contents
  // would be searched for markers.
  if (d->skipBytesLeft && DiscardSkipped(d) < 0) return JpegSuspended;
  for (;;) {
    int marker = JpegNextMarker(d);
    if (marker < 0) return marker;
    if (EndsTables(marker)) return marker;
    // These markers stand alone, with no length field to read.
    if (marker == JpegTem || IsRst(marker)) continue;
    int result;
    switch (marker) {
      case JpegDht: result = JpegGetDht(d); break;
      case JpegDac: result = JpegGetDac(d); break;
      case JpegDqt: result = JpegGetDqt(d); break;
      case JpegDri: result = JpegGetDri(d); break;
      case JpegApp0: result = JpegGetApp0(d); break;
      default: result = JpegSkipVariable(d);
    }
    // A suspended segment still has the mark at its marker, or past the bytes already skipped, so
    // the caller rewinds and calls again. A completed one is committed when JpegNextMarker moves
    // the mark.
    if (result != JpegDone) return result;
  }
}

int JpegReadFileHeader(JpegDecompressInfo *d) {
  if (d->suspendState != 1) {
    uint8_t soi[2];
    if (ReadBytes(d, soi, 2) < 0) return JpegSuspended;
    if (soi[0] != 0xFF || soi[1] != JpegSoi) return JpegFailed;
    std::memset(d->arithDcLower, 0, sizeof d->arithDcLower);
    std::memset(d->arithDcUpper, 1, sizeof d->arithDcUpper);
    std::memset(d->arithAcK, 5, sizeof d->arithAcK);
    // A file need not contain DRI, so an earlier image's interval must not carry over.
    d->restartInterval = 0;
    d->densityUnit = 0;
    d->xDensity = d->yDensity = 1;
    // From here a suspension resumes inside the header, past SOI.
    d->suspendState = 1;
    JpegSetInputMark(d);
  }
  int marker = JpegProcessTables(d);
  if (marker < 0) return marker;
  // Sequential Huffman frames: baseline, and extended ones (16-bit tables)
  // of 8-bit samples; progressive, lossless, hierarchical and
  // arithmetic-coded frames are not decoded.
  if (marker != JpegSof0 && marker != JpegSof1) return JpegFailed;
  // If this suspends, the mark is still on the SOF marker, and the next call finds it again
  // through JpegProcessTables.
  int result = JpegGetSof(d);
  if (result == JpegDone) SetColourSpace(d);
  return result;
}

int JpegReadScanHeader(JpegDecompressInfo *d) {
  int marker = JpegProcessTables(d);
  if (marker < 0) return marker;
  // Only the first scan is read: EOI before it leaves nothing to decode.
  if (marker != JpegSos) return JpegFailed;
  return JpegGetSos(d);
}

int JpegResyncToRestart(JpegDecompressInfo *d, int marker) {
  for (;;) {
    int expected = d->nextRestart;
    // Distance from the expected restart, modulo 8, or -1 for other markers. With RST2 expected,
    // RST3 gives 1 and is left for its own turn, RST1 gives 7 and is dropped as late, and RST5
    // gives 3 and is taken as RST2.
    int ahead = IsRst(marker) ? (marker - JpegRst0 - expected + 8) % 8 : -1;
    if (marker >= 0xC0 && (ahead < 0 || ahead == 1 || ahead == 2)) {
      // Left in the input: the restart counts as done and the marker is met again.
      d->nextInput -= 2;
      d->bytesInBuffer += 2;
      d->nextInput[0] = 0xFF;
      d->nextInput[1] = uint8_t(marker);
      return JpegDone;
    }
    if (marker >= 0xC0 && ahead != 6 && ahead != 7) return JpegDone;  // taken as the expected one
    marker = JpegNextMarker(d);
    // nextRestart is unchanged and the mark is past the discarded markers, so the retried MCU
    // resumes the search from there.
    if (marker < 0) return JpegSuspended;
  }
}
