// The JPEG codec's row-group buffers and resampling: the two-view sample
// rings, the decoder's upsamplers and the encoder's downsamplers with their
// selection by sampling ratio, and edge expansion of the encoder's input.
#pragma once
#include "ext/xie/codecs/jpeg_records.h"

// A ring of 10 row groups of `groupRows` rows and the two views of it: view
// 0 lists the groups in order, view 1 with groups 6-7 and 8-9 exchanged.
bool JpegAllocSampleRing(JpegPools *, uint32_t width, uint32_t groupRows, uint8_t **views[2]);

// Decoder: one upsampler per scan component; false when a ratio has none.
bool JpegSelectUpsamplers(JpegDecompressInfo *);
void JpegUpsampleFullSize(JpegDecompressInfo *, const JpegComponent *, uint8_t *const *set, int above, int current,
                          int below, uint8_t *const *fullSize, int outputGroup);
void JpegUpsampleH2V1(JpegDecompressInfo *, const JpegComponent *, uint8_t *const *set, int above, int current,
                      int below, uint8_t *const *fullSize, int outputGroup);
void JpegUpsampleH2V2(JpegDecompressInfo *, const JpegComponent *, uint8_t *const *set, int above, int current,
                      int below, uint8_t *const *fullSize, int outputGroup);
void JpegUpsampleIntegral(JpegDecompressInfo *, const JpegComponent *, uint8_t *const *set, int above, int current,
                          int below, uint8_t *const *fullSize, int outputGroup);
// Every scan component's group `current` of the current sample set into
// output group `outputGroup` of its full-size rows (context -1: the group's
// own edge row).
void JpegUpsampleRowGroup(JpegDecompressInfo *, int above, int current, int below, int outputGroup);

// Encoder: one downsampler per component; false when a ratio has none.
bool JpegSelectDownsamplers(JpegCompressInfo *);
void JpegDownsampleFullSize(JpegCompressInfo *, const JpegComponent *, uint8_t *const *set, int current,
                            uint8_t *const *downsampled, int outputGroup);
void JpegDownsampleH2V1(JpegCompressInfo *, const JpegComponent *, uint8_t *const *set, int current,
                        uint8_t *const *downsampled, int outputGroup);
void JpegDownsampleH2V2(JpegCompressInfo *, const JpegComponent *, uint8_t *const *set, int current,
                        uint8_t *const *downsampled, int outputGroup);
void JpegDownsampleIntegral(JpegCompressInfo *, const JpegComponent *, uint8_t *const *set, int current,
                            uint8_t *const *downsampled, int outputGroup);
// Every component's input group `current` of input view `view` into output
// group `outputGroup` of its downsampled rows.
void JpegDownsampleRowGroup(JpegCompressInfo *, int view, int current, int outputGroup);
// The collected rows of the current input view widened to the padded width
// by repeating their last sample, and the last row repeated down to a whole
// row group.
void JpegExpandEdges(JpegCompressInfo *, int rowsPresent);
// Row `source` copied into the `count` rows below it.
void JpegDuplicateRows(uint8_t *const *rows, size_t width, int source, int count);
