// Huffman tables of the JPEG codec: the code-space check, the decoder's
// per-length code bounds with its lookahead table, and the encoder's code
// per symbol, all generated from the 16 code counts as canonical codes.
#include "ext/xie/codecs/jpeg_huffman.h"

bool JpegHuffCountsFit(const uint8_t counts[17]) {
  uint32_t total = 0, space = 0;
  for (int length = 1; length <= 16; length++) {
    total += counts[length];
    space += uint32_t(counts[length]) << (16 - length);
  }
  return total <= 256 && space <= (1u << 16);
}

void JpegDeriveDecodeTable(JpegHuffTable *table) {
  uint32_t code = 0, index = 0;
  std::memset(table->lookahead, 0, sizeof table->lookahead);
  for (int length = 1; length <= 16; length++) {
    uint32_t count = table->counts[length];
    table->maxCode[length] = -1;
    if (count) {
      table->firstIndex[length] = uint16_t(index);
      table->minCode[length] = uint16_t(code);
      table->maxCode[length] = int32_t(code + count - 1);
    }
    for (uint32_t i = 0; i < count && length <= JpegLookaheadBits; i++) {
      uint32_t spread = JpegLookaheadBits - length, first = (code + i) << spread;
      for (uint32_t fill = 0; fill < (1u << spread); fill++)
        table->lookahead[first + fill] = uint16_t(table->symbols[index + i] | length << 8);
    }
    code = (code + count) << 1;
    index += count;
  }
  table->maxCode[17] = 0xFFFFF;
}

void JpegDeriveEncodeTable(JpegHuffTable *table) {
  uint32_t code = 0, index = 0;
  std::memset(table->length, 0, sizeof table->length);
  for (int length = 1; length <= 16; length++) {
    for (uint32_t i = 0; i < table->counts[length]; i++, index++, code++) {
      table->code[table->symbols[index]] = uint16_t(code);
      table->length[table->symbols[index]] = uint8_t(length);
    }
    code <<= 1;
  }
}
