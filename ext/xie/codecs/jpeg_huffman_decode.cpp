// Huffman decoding of the JPEG codec's entropy-coded data: each MCU is a
// transaction on working copies of the bit buffer, the input position and
// the DC predictions, committed only when the whole MCU is decoded, so an
// MCU that runs out of input is decoded again from its first byte later.
// Restart markers are taken as their own committed step before the MCU
// that follows them.  Corrupt data never fails: impossible codes decode as
// symbol 0 and a marker inside the data reads as zero bits.
#include <algorithm>

#include "ext/xie/codecs/jpeg_huffman.h"
#include "ext/xie/codecs/jpeg_markers.h"

namespace {

// Bits are kept right-aligned: the low `bits` bits of `buffer` are unread.
struct BitReader {
  const uint8_t *next;
  int32_t bytes;
  uint64_t buffer;
  int bits;
};

// Tops the buffer up.  At least 25 bits must come in, else the input is
// exhausted (false); more are taken while bytes are at hand.  A marker is
// left in the input and zero bits stand in for the data past it.
bool Fill(BitReader &r) {
  while (r.bits <= 56) {
    if (r.bytes <= 0) return r.bits >= 25;
    uint8_t byte = r.next[0];
    if (byte == 0xFF) {
      if (r.bytes < 2) return r.bits >= 25;
      if (r.next[1] != 0) {
        for (; r.bits <= 56; r.bits += 8) r.buffer <<= 8;
        return true;
      }
      r.next += 2;
      r.bytes -= 2;
    } else {
      r.next++;
      r.bytes--;
    }
    r.buffer = r.buffer << 8 | byte;
    r.bits += 8;
  }
  return true;
}

bool Ensure(BitReader &r) { return r.bits >= 25 || Fill(r); }

int TakeBits(BitReader &r, int n) {
  r.bits -= n;
  return int(r.buffer >> r.bits) & ((1 << n) - 1);
}

int DecodeSymbol(BitReader &r, const JpegHuffTable *t) {
  if (!Ensure(r)) return JpegSuspended;
  uint16_t entry = t->lookahead[(r.buffer >> (r.bits - JpegLookaheadBits)) & ((1 << JpegLookaheadBits) - 1)];
  if (entry >> 8) {
    r.bits -= entry >> 8;
    return entry & 0xFF;
  }
  int32_t code = 0;
  for (int length = 1; length <= 16; length++) {
    code = code << 1 | int32_t((r.buffer >> (r.bits - length)) & 1);
    if (code <= t->maxCode[length]) {
      r.bits -= length;
      return t->symbols[t->firstIndex[length] + code - t->minCode[length]];
    }
  }
  r.bits -= 17;  // no code this long: symbol 0
  return 0;
}

// The signed value of an s-bit magnitude category.
int Extend(int v, int s) { return v < (1 << (s - 1)) ? v + 1 - (1 << s) : v; }

int16_t Dequantise(int32_t value, uint16_t q) { return int16_t(std::clamp(value * int32_t(q), -32768, 32767)); }

int DecodeBlock(BitReader &r, const JpegDecompressInfo *d, const JpegComponent *comp, int16_t &prediction,
                int16_t *block) {
  const uint16_t *q = d->quantTables[comp->quantTable]->values;
  int size = DecodeSymbol(r, d->dcTables[comp->dcTable]);
  if (size < 0) return JpegSuspended;
  // A difference wider than 8-bit samples allow is read like an impossible code.
  if (size > 11) size = 0;
  int diff = 0;
  if (size) {
    if (!Ensure(r)) return JpegSuspended;
    diff = Extend(TakeBits(r, size), size);
  }
  prediction = int16_t(prediction + diff);
  block[0] = Dequantise(prediction, q[0]);
  const JpegHuffTable *ac = d->acTables[comp->acTable];
  for (int k = 1; k < 64;) {
    int symbol = DecodeSymbol(r, ac);
    if (symbol < 0) return JpegSuspended;
    int run = symbol >> 4, s = symbol & 15;
    if (s == 0) {
      if (run != 15) break;  // end of block
      k += 16;
      continue;
    }
    k += run;
    if (!Ensure(r)) return JpegSuspended;
    int value = TakeBits(r, s);
    // A run past the last coefficient ends the block.
    if (k > 63) break;
    block[JpegNaturalOrder[k]] = Dequantise(Extend(value, s), q[k]);
    k++;
  }
  return JpegDone;
}

// The restart marker due before this MCU: buffered bits dropped, the marker
// found (or resynchronised to), the predictions and the interval restarted.
int ProcessRestart(JpegDecompressInfo *d) {
  d->bitBuffer = 0;
  d->bitsLeft = 0;
  int marker = JpegNextMarker(d);
  if (marker < 0) return JpegSuspended;
  if (marker != JpegRst0 + d->nextRestart && d->methods->resyncToRestart(d, marker) < 0) return JpegSuspended;
  std::fill(std::begin(d->lastDc), std::end(d->lastDc), 0);
  d->restartsToGo = d->restartInterval;
  d->nextRestart = uint16_t((d->nextRestart + 1) & 7);
  JpegSetInputMark(d);
  return JpegDone;
}

// The MCU index to start a row at: the suspended one, or 0 with the
// coefficient rows cleared (blocks only write their nonzero coefficients).
int StartMcuRow(JpegDecompressInfo *d) {
  if (d->suspendState == 3) {
    d->suspendState = 0;
    return d->resumeMcu;
  }
  for (int c = 0; c < d->compsInScan; c++) {
    const JpegComponent *comp = d->scanComponents[c];
    for (int row = 0; row < comp->mcuHeight; row++)
      JpegZeroBlocks(d->blockRow[c][row], comp->paddedWidth / 8 * sizeof(JpegBlock));
  }
  return 0;
}

int DecodeMcuAt(JpegDecompressInfo *d, int index) {
  JpegSetInputMark(d);
  if (d->methods->decodeMcu(d, d->mcuBlocks) == JpegDone) return JpegDone;
  d->suspendState = 3;
  d->resumeMcu = index;
  JpegRewindToMark(d);
  return JpegSuspended;
}

}  // namespace

int JpegHuffDecodeStart(JpegDecompressInfo *d) {
  d->bitBuffer = 0;
  d->bitsLeft = 0;
  for (int c = 0; c < d->compsInScan; c++) {
    const JpegComponent *comp = d->scanComponents[c];
    JpegHuffTable *dc = d->dcTables[comp->dcTable], *ac = d->acTables[comp->acTable];
    if (!dc || !ac) return JpegFailed;
    JpegDeriveDecodeTable(dc);
    JpegDeriveDecodeTable(ac);
    d->lastDc[c] = 0;
  }
  d->restartsToGo = d->restartInterval;
  d->nextRestart = 0;
  return JpegDone;
}

int JpegHuffDecodeMcu(JpegDecompressInfo *d, JpegBlock *const *blocks) {
  if (d->restartInterval && d->restartsToGo == 0 && ProcessRestart(d) < 0) return JpegSuspended;
  BitReader r = {d->nextInput, d->bytesInBuffer, d->bitBuffer, d->bitsLeft};
  int16_t predictions[JpegMaxCompsInScan];
  std::copy(std::begin(d->lastDc), std::end(d->lastDc), predictions);
  for (int b = 0; b < d->blocksInMcu; b++) {
    int c = d->mcuMembership[b];
    if (DecodeBlock(r, d, d->scanComponents[c], predictions[c], *blocks[b]) < 0) return JpegSuspended;
  }
  std::copy(std::begin(predictions), std::end(predictions), d->lastDc);
  if (d->restartInterval) d->restartsToGo--;
  d->nextInput = const_cast<uint8_t *>(r.next);
  d->bytesInBuffer = r.bytes;
  d->bitBuffer = r.buffer;
  d->bitsLeft = r.bits;
  return JpegDone;
}

int JpegDecodeSingleMcuRow(JpegDecompressInfo *d) {
  for (int i = StartMcuRow(d); i < d->mcusPerRow; i++) {
    d->mcuBlocks[0] = &d->blockRow[0][0][i];
    if (DecodeMcuAt(d, i) < 0) return JpegSuspended;
  }
  return JpegDone;
}

int JpegDecodeInterleavedMcuRow(JpegDecompressInfo *d) {
  for (int i = StartMcuRow(d); i < d->mcusPerRow; i++) {
    int n = 0;
    for (int c = 0; c < d->compsInScan; c++) {
      const JpegComponent *comp = d->scanComponents[c];
      for (int k = 0; k < comp->vSamp; k++)
        for (int l = 0; l < comp->hSamp; l++) d->mcuBlocks[n++] = &d->blockRow[c][k][i * comp->hSamp + l];
    }
    if (DecodeMcuAt(d, i) < 0) return JpegSuspended;
  }
  return JpegDone;
}
