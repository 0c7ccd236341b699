// Row groups and resampling of the JPEG codec: the two-view rings that keep
// the previous MCU row's last groups reachable as context, the upsamplers
// of the decoder (copy, triangle filters for 2:1 and 2:1 both ways,
// replication for other integral ratios), the box-average downsamplers of
// the encoder, and the encoder's edge expansion.
#include "ext/xie/codecs/jpeg_sampling.h"

#include "ext/xie/codecs/jpeg_memory.h"

// Allocates ten row groups and two tables of row pointers over them. On failure the parts already
// taken stay in the pools, to be released with the rest.
bool JpegAllocSampleRing(JpegPools *pools, uint32_t width, uint32_t groupRows, uint8_t **views[2]) {
  uint32_t rows = JpegRingGroups * groupRows;
  JpegSampleArray ring = JpegAllocSampleArray(pools, width, rows);
  if (!ring) return false;
  for (int v = 0; v < 2; v++) {
    views[v] = static_cast<uint8_t **>(JpegAllocSmall(pools, CheckedSize(rows) * sizeof(uint8_t *)));
    if (!views[v]) return false;
  }
  // View 1 exchanges groups 6 and 7 with 8 and 9. What was written as groups 6 and 7 through one
  // view is found at 8 and 9 through the other, so switching views keeps the last two groups as
  // context without copying samples. With two rows to a group, row 12 of view 1 is row 16 of the
  // ring.
  static constexpr int Swapped[JpegRingGroups] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7};
  for (uint32_t g = 0; g < JpegRingGroups; g++)
    for (uint32_t i = 0; i < groupRows; i++) {
      views[0][g * groupRows + i] = ring[g * groupRows + i];
      views[1][g * groupRows + i] = ring[Swapped[g] * groupRows + i];
    }
  return true;
}

namespace {

// The rows next to a row group: the last row of the group above and the
// first row of the group below, or the group's own edge rows.
const uint8_t *RowAbove(uint8_t *const *set, int v, int above, int current) {
  // With v = 2, group 9 above supplies row 19; with no group above, group 3 repeats its own first
  // row, 6.
  return above < 0 ? set[current * v] : set[above * v + v - 1];
}
const uint8_t *RowBelow(uint8_t *const *set, int v, int below, int current) {
  return below < 0 ? set[current * v + v - 1] : set[below * v];
}

// The triangle filter across: (3c + p + 2) >> 2 and (3c + n + 2) >> 2, the
// first and last outputs the first and last inputs.
void TriangleAcross(const uint8_t *in, uint8_t *out, uint32_t inWidth) {
  // Needs at least one input sample. Inputs 10 and 20 become 10, 13, 18, 20; a single sample skips
  // the loop and is simply doubled.
  out[0] = in[0];
  for (uint32_t i = 0; i + 1 < inWidth; i++) {
    out[2 * i + 1] = uint8_t((3 * in[i] + in[i + 1] + 2) >> 2);
    out[2 * i + 2] = uint8_t((3 * in[i + 1] + in[i] + 2) >> 2);
  }
  out[2 * inWidth - 1] = in[inWidth - 1];
}

// One output row of the 2:1-both-ways filter from a row and its far
// neighbour: column sums s = 3 near + far, then (3 s + neighbour sum + 8) >> 4.
void TriangleBoth(const uint8_t *near, const uint8_t *far, uint8_t *out, uint32_t inWidth) {
  // Sums stay unrounded until the final shift, so rounding happens once. The largest is 4 x 255 =
  // 1,020, and (4 x 1,020 + 8) >> 4 is 255, so no clamp is needed.
  auto sum = [&](uint32_t i) { return 3 * near[i] + far[i]; };
  // At either end the missing neighbour is replaced by the column itself, hence the factor 4. Near
  // 100 and far 60 give a sum of 360 and an output of 90.
  out[0] = uint8_t((4 * sum(0) + 8) >> 4);
  for (uint32_t i = 0; i + 1 < inWidth; i++) {
    out[2 * i + 1] = uint8_t((3 * sum(i) + sum(i + 1) + 8) >> 4);
    out[2 * i + 2] = uint8_t((3 * sum(i + 1) + sum(i) + 8) >> 4);
  }
  out[2 * inWidth - 1] = uint8_t((4 * sum(inWidth - 1) + 8) >> 4);
}

}  // namespace

void JpegUpsampleFullSize(JpegDecompressInfo *d, const JpegComponent *comp, uint8_t *const *set, int, int current,
                          int, uint8_t *const *fullSize, int outputGroup) {
  // The context groups are unnamed parameters because nothing is filtered vertically; they exist
  // to fit the shared JpegUpsampler signature.
  JpegCopyRows(set, current * comp->vSamp, fullSize, outputGroup * d->maxVSamp, comp->vSamp, size_t(d->paddedWidth));
}

void JpegUpsampleH2V1(JpegDecompressInfo *d, const JpegComponent *comp, uint8_t *const *set, int, int current, int,
                      uint8_t *const *fullSize, int outputGroup) {
  for (int i = 0; i < comp->vSamp; i++)
    TriangleAcross(set[current * comp->vSamp + i], fullSize[outputGroup * d->maxVSamp + i], uint32_t(d->paddedWidth) / 2);
}

void JpegUpsampleH2V2(JpegDecompressInfo *d, const JpegComponent *comp, uint8_t *const *set, int above, int current,
                      int below, uint8_t *const *fullSize, int outputGroup) {
  int v = comp->vSamp;
  uint32_t inWidth = uint32_t(d->paddedWidth) / 2;
  for (int i = 0; i < v; i++) {
    const uint8_t *row = set[current * v + i];
    // Only the group's first and last rows reach into context; rows between them have neighbours
    // in their own group. With v = 1 the single row uses both context groups.
    const uint8_t *up = i > 0 ? set[current * v + i - 1] : RowAbove(set, v, above, current);
    const uint8_t *down = i + 1 < v ? set[current * v + i + 1] : RowBelow(set, v, below, current);
    uint8_t *const *out = fullSize + outputGroup * d->maxVSamp + 2 * i;
    // Each input row yields two outputs, the upper one leaning towards the row above and the lower
    // one towards the row below.
    TriangleBoth(row, up, out[0], inWidth);
    TriangleBoth(row, down, out[1], inWidth);
  }
}

void JpegUpsampleIntegral(JpegDecompressInfo *d, const JpegComponent *comp, uint8_t *const *set, int, int current,
                          int, uint8_t *const *fullSize, int outputGroup) {
  int across = d->maxHSamp / comp->hSamp, down = d->maxVSamp / comp->vSamp;
  uint32_t inWidth = uint32_t(d->paddedWidth) / uint32_t(across);
  for (int i = 0; i < comp->vSamp; i++) {
    const uint8_t *in = set[current * comp->vSamp + i];
    uint8_t *const *out = fullSize + outputGroup * d->maxVSamp + i * down;
    // Only the first output row of each set is built from samples; the others are copies of it.
    // For a ratio of 4 across, an input of 7 becomes four 7s.
    for (uint32_t x = 0; x < inWidth; x++) std::memset(out[0] + x * across, in[x], size_t(across));
    JpegDuplicateRows(out, size_t(d->paddedWidth), 0, down - 1);
  }
}

bool JpegSelectUpsamplers(JpegDecompressInfo *d) {
  for (int c = 0; c < d->compsInScan; c++) {
    int h = d->scanComponents[c]->hSamp, v = d->scanComponents[c]->vSamp, mh = d->maxHSamp, mv = d->maxVSamp;
    JpegUpsampler up = nullptr;
    // The order decides the quality: the integral test would also accept the first three ratios,
    // so it comes last. One across with 2:1 down ends there, as does 4:1, while factors 2 against
    // a maximum of 3 have no upsampler and fail. Factors must be at least 1, as they are used as
    // divisors.
    if (h == mh && v == mv) up = JpegUpsampleFullSize;
    else if (2 * h == mh && v == mv) up = JpegUpsampleH2V1;
    else if (2 * h == mh && 2 * v == mv) up = JpegUpsampleH2V2;
    else if (mh % h == 0 && mv % v == 0) up = JpegUpsampleIntegral;
    if (!up) return false;
    d->upsamplers[c] = up;
  }
  return true;
}

void JpegUpsampleRowGroup(JpegDecompressInfo *d, int above, int current, int below, int outputGroup) {
  for (int c = 0; c < d->compsInScan; c++)
    d->upsamplers[c](d, d->scanComponents[c], d->sampleSets[d->currentSet][c], above, current, below,
                     d->fullSizeRows[c], outputGroup);
}

void JpegDownsampleFullSize(JpegCompressInfo *c, const JpegComponent *comp, uint8_t *const *set, int current,
                            uint8_t *const *downsampled, int outputGroup) {
  JpegCopyRows(set, current * c->maxVSamp, downsampled, outputGroup * comp->vSamp, comp->vSamp, comp->paddedWidth);
}

void JpegDownsampleH2V1(JpegCompressInfo *c, const JpegComponent *comp, uint8_t *const *set, int current,
                        uint8_t *const *downsampled, int outputGroup) {
  for (int i = 0; i < comp->vSamp; i++) {
    const uint8_t *in = set[current * c->maxVSamp + i];
    uint8_t *out = downsampled[outputGroup * comp->vSamp + i];
    // Adding 1 rounds halves up: 10 and 11 give 11. Twice the component's padded width is read, so
    // the input rows must already be padded to the right.
    for (uint32_t x = 0; x < comp->paddedWidth; x++) out[x] = uint8_t((in[2 * x] + in[2 * x + 1] + 1) >> 1);
  }
}

void JpegDownsampleH2V2(JpegCompressInfo *c, const JpegComponent *comp, uint8_t *const *set, int current,
                        uint8_t *const *downsampled, int outputGroup) {
  for (int i = 0; i < comp->vSamp; i++) {
    const uint8_t *a = set[current * c->maxVSamp + 2 * i], *b = set[current * c->maxVSamp + 2 * i + 1];
    uint8_t *out = downsampled[outputGroup * comp->vSamp + i];
    for (uint32_t x = 0; x < comp->paddedWidth; x++)
      out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
  }
}

void JpegDownsampleIntegral(JpegCompressInfo *c, const JpegComponent *comp, uint8_t *const *set, int current,
                            uint8_t *const *downsampled, int outputGroup) {
  int across = c->maxHSamp / comp->hSamp, down = c->maxVSamp / comp->vSamp, n = across * down;
  for (int i = 0; i < comp->vSamp; i++) {
    uint8_t *out = downsampled[outputGroup * comp->vSamp + i];
    for (uint32_t x = 0; x < comp->paddedWidth; x++) {
      int sum = 0;
      for (int y = 0; y < down; y++)
        for (int k = 0; k < across; k++) sum += set[current * c->maxVSamp + i * down + y][x * across + k];
      // Half the box size is added so that the division rounds to nearest. A 3 by 1 box of 10, 10
      // and 12 gives (32 + 1) / 3 = 11.
      out[x] = uint8_t((sum + n / 2) / n);
    }
  }
}

bool JpegSelectDownsamplers(JpegCompressInfo *c) {
  for (int i = 0; i < c->numComponents; i++) {
    int h = c->components[i].hSamp, v = c->components[i].vSamp, mh = c->maxHSamp, mv = c->maxVSamp;
    JpegDownsampler down = nullptr;
    // Special cases come first here as well, since the general box average would accept their
    // ratios too. False means that some component's factors do not divide the maximum, and entries
    // set before it remain.
    if (h == mh && v == mv) down = JpegDownsampleFullSize;
    else if (2 * h == mh && v == mv) down = JpegDownsampleH2V1;
    else if (2 * h == mh && 2 * v == mv) down = JpegDownsampleH2V2;
    else if (mh % h == 0 && mv % v == 0) down = JpegDownsampleIntegral;
    if (!down) return false;
    c->downsamplers[i] = down;
  }
  return true;
}

void JpegDownsampleRowGroup(JpegCompressInfo *c, int view, int current, int outputGroup) {
  // The caller names the view, unlike JpegUpsampleRowGroup, which takes it from the record. The
  // input group counts in units of maxVSamp rows and the output group in the component's own vSamp
  // rows.
  for (int i = 0; i < c->numComponents; i++)
    c->downsamplers[i](c, &c->components[i], c->inputSets[view][i], current, c->downsampled[i], outputGroup);
}

void JpegExpandEdges(JpegCompressInfo *c, int rowsPresent) {
  size_t width = size_t(c->imageWidth), padding = size_t(c->paddedWidth) - width;
  for (int i = 0; i < c->numComponents; i++) {
    uint8_t *const *rows = c->inputSets[c->currentSet][i];
    // Rows are widened before they are duplicated, so the copies below carry the padding too. A
    // width of 13 padded to 16 repeats sample 12 three times.
    for (int r = 0; r < rowsPresent; r++) std::memset(rows[r] + width, rows[r][width - 1], padding);
    // At least one row must be present, as the last one is the source. With 5 of 8 rows, row 4 is
    // copied into rows 5 to 7; a full group copies nothing.
    JpegDuplicateRows(rows, size_t(c->paddedWidth), rowsPresent - 1, c->rowsPerGroup - rowsPresent);
  }
}

void JpegDuplicateRows(uint8_t *const *rows, size_t width, int source, int count) {
  // Counting from 1 keeps the source row from being copied onto itself, and a count of 0 does
  // nothing, which covers a vertical ratio of 1.
  for (int i = 1; i <= count; i++) std::memcpy(rows[source + i], rows[source], width);
}
