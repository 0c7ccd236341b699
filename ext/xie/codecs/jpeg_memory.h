// The JPEG codec's memory pools: small objects, sample arrays and block
// arrays kept in per-record lists and released together by free-all.
#pragma once
#include "ext/xie/codecs/jpeg_records.h"

// Zero-filled memory behind a link to the record's previous small object.
void *JpegAllocSmall(JpegPools *, CheckedSize size);
// 0, or JpegFailed when the pool does not hold the object.
int JpegFreeSmall(JpegPools *, void *object);
// Rows of `width` samples in chunks below 1,000,000,000 bytes; null when a
// single row is that long or memory runs out (the part taken stays listed).
JpegSampleArray JpegAllocSampleArray(JpegPools *, uint32_t width, uint32_t rows);
int JpegFreeSampleArray(JpegPools *, JpegSampleArray array);
JpegBlockArray JpegAllocBlockArray(JpegPools *, uint32_t blocksPerRow, uint32_t rows);
int JpegFreeBlockArray(JpegPools *, JpegBlockArray array);
// Sample arrays, then block arrays, then small objects; JpegFailed when a
// list was inconsistent (everything reachable is freed all the same).
int JpegFreeAllPools(JpegPools *);
