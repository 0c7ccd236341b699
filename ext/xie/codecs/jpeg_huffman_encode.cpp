// Huffman encoding of the JPEG codec: blocks coded as DC difference and AC
// run/size symbols, an MCU coded as one transaction on copies of the bit
// buffer and DC predictions (a full output buffer discards the MCU's bytes
// and it is coded again later), the final flush, and the loop that
// transforms and codes the MCU rows of the downsampled component rows.
#include <algorithm>
#include <bit>

#include "ext/xie/codecs/jpeg_dct.h"
#include "ext/xie/codecs/jpeg_huffman.h"

namespace {

// Pending bits are right-aligned in `buffer`; complete bytes go out at once.
struct BitWriter {
  uint8_t *out;
  int32_t count, limit;
  uint64_t buffer;
  int bits;
};

bool Emit(BitWriter &w, uint32_t code, int length) {
  w.buffer = w.buffer << length | code;
  w.bits += length;
  while (w.bits >= 8) {
    uint8_t byte = uint8_t(w.buffer >> (w.bits - 8));
    if (w.count + (byte == 0xFF ? 2 : 1) > w.limit) return false;
    w.out[w.count++] = byte;
    if (byte == 0xFF) w.out[w.count++] = 0;  // stuffed
    w.bits -= 8;
  }
  return true;
}

int Category(int value) { return value ? 32 - std::countl_zero(uint32_t(value < 0 ? -value : value)) : 0; }

// A symbol and the low `size` bits of its value (value - 1 when negative),
// written as one run of bits.
int EmitCoded(BitWriter &w, const JpegHuffTable *t, int symbol, int value, int size) {
  int length = t->length[symbol];
  if (!length) return JpegFailed;
  uint32_t bits = uint32_t(value < 0 ? value - 1 : value) & ((1u << size) - 1);
  return Emit(w, uint32_t(t->code[symbol]) << size | bits, length + size) ? JpegDone : JpegSuspended;
}

int EncodeBlock(BitWriter &w, const int16_t *block, int diff, const JpegHuffTable *dc, const JpegHuffTable *ac) {
  int size = Category(diff);
  int result = EmitCoded(w, dc, size, diff, size);
  // The nonzero coefficients 1-63 as bits (runs are the gaps between
  // them): flag bytes, eight at a time gathered into a byte of the mask.
  uint8_t flags[64];
  for (int k = 0; k < 64; k++) flags[k] = block[k] != 0;
  uint64_t nonzero = 0;
  for (int g = 0; g < 8; g++) {
    uint64_t eight;
    std::memcpy(&eight, flags + 8 * g, 8);
    nonzero |= ((eight * 0x0102040810204080ull) >> 56) << (8 * g);
  }
  nonzero &= ~uint64_t(1);
  int last = 0;
  while (nonzero && result == JpegDone) {
    int k = std::countr_zero(nonzero);
    nonzero &= nonzero - 1;
    int run = k - last - 1;
    last = k;
    for (; run > 15 && result == JpegDone; run -= 16) result = EmitCoded(w, ac, 0xF0, 0, 0);
    size = Category(block[k]);
    if (result == JpegDone) result = EmitCoded(w, ac, run << 4 | size, block[k], size);
  }
  if (result == JpegDone && last < 63) result = EmitCoded(w, ac, 0x00, 0, 0);
  return result;
}

}  // namespace

int JpegHuffEncodeStart(JpegCompressInfo *c) {
  c->bitBuffer = 0;
  c->bitCount = 0;
  c->outCount = 0;
  for (int i = 0; i < c->compsInScan; i++) {
    const JpegComponent *comp = c->scanComponents[i];
    JpegHuffTable *dc = c->dcTables[comp->dcTable], *ac = c->acTables[comp->acTable];
    if (!dc || !ac) return JpegFailed;
    JpegDeriveEncodeTable(dc);
    JpegDeriveEncodeTable(ac);
    c->lastDc[i] = 0;
  }
  return JpegDone;
}

int JpegHuffEncodeMcu(JpegCompressInfo *c, JpegBlock *const *blocks) {
  BitWriter w = {c->outputBuffer, c->outCount, c->outputBufferSize, c->bitBuffer, c->bitCount};
  int16_t predictions[JpegMaxCompsInScan];
  std::copy(std::begin(c->lastDc), std::end(c->lastDc), predictions);
  for (int b = 0; b < c->blocksInMcu; b++) {
    int i = c->mcuMembership[b];
    const JpegComponent *comp = c->scanComponents[i];
    const int16_t *block = *blocks[b];
    int diff = block[0] - predictions[i];
    predictions[i] = block[0];
    int result = EncodeBlock(w, block, diff, c->dcTables[comp->dcTable], c->acTables[comp->acTable]);
    if (result != JpegDone) return result;
  }
  std::copy(std::begin(predictions), std::end(predictions), c->lastDc);
  c->outCount = w.count;
  c->bitBuffer = w.buffer;
  c->bitCount = w.bits;
  return JpegDone;
}

int JpegHuffEncodeFinish(JpegCompressInfo *c) {
  BitWriter w = {c->outputBuffer, c->outCount, c->outputBufferSize, c->bitBuffer, c->bitCount};
  // 1-bits up to the byte boundary; a padding of 7 leaves no whole byte.
  if (!Emit(w, 0x7F, 7)) return JpegSuspended;
  c->outCount = w.count;
  c->bitBuffer = 0;
  c->bitCount = 0;
  return JpegDone;
}

int JpegCompressMcuRows(JpegCompressInfo *c, int count) {
  int row = 0, column = 0;
  if (c->suspendState == 3) {
    c->suspendState = 0;
    row = c->resumeRow;
    column = c->resumeColumn;
  }
  JpegBlock blocks[JpegMaxBlocksInMcu];
  JpegBlock *pointers[JpegMaxBlocksInMcu];
  for (int b = 0; b < JpegMaxBlocksInMcu; b++) pointers[b] = &blocks[b];
  for (; row < count; row++, column = 0) {
    for (; column < c->mcusPerRow; column++) {
      int n = 0;
      for (int i = 0; i < c->compsInScan; i++) {
        const JpegComponent *comp = c->scanComponents[i];
        for (int k = 0; k < comp->mcuHeight; k++)
          for (int l = 0; l < comp->mcuWidth; l++)
            JpegForwardDctBlock(c->downsampled[comp->index], (comp->mcuHeight * row + k) * 8,
                                (comp->mcuWidth * column + l) * 8, blocks[n++], c->divisors[comp->quantTable]);
      }
      c->checkpointMark = c->outCount;
      int result = c->methods->encodeMcu(c, pointers);
      if (result == JpegSuspended) {
        c->suspendState = 3;
        c->resumeRow = row;
        c->resumeColumn = column;
        c->outCount = c->checkpointMark;
      }
      if (result != JpegDone) return result;
    }
  }
  return JpegDone;
}
