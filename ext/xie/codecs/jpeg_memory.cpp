// The JPEG codec's memory pools: small objects, sample arrays and block
// arrays per codec record, every block from the image extension's counted
// allocator, so that one free-all returns everything a stream ever took.
#include "ext/xie/codecs/jpeg_memory.h"

#include <algorithm>

#include "ext/xie/protocol/xie_memory.h"

// Aligned so that the caller's memory behind it is aligned for any record.
struct alignas(16) JpegSmallHeader {
  JpegSmallHeader *previous;
};

struct JpegArrayHeader {
  JpegArrayHeader *previous;
  // Counts only rows whose chunk was obtained, so after a failure part way it tells ReleaseArray
  // where to stop.
  uint32_t rowsAllocated;
  uint32_t rowsPerChunk;
  void *rows[];  // sample rows or block rows
};

namespace {

// Chunks stay below this many bytes.
constexpr uint64_t ChunkLimit = 1000000000;

}  // namespace

void *JpegAllocSmall(JpegPools *pools, CheckedSize size) {
  // The zero fill matters beyond the caller's data: AllocArray relies on it for a rowsAllocated
  // that starts at 0.
  auto *header = static_cast<JpegSmallHeader *>(XieCountedZeroAlloc(size + sizeof(JpegSmallHeader)));
  if (!header) return nullptr;
  header->previous = pools->small;
  pools->small = header;
  return header + 1;
}

int JpegFreeSmall(JpegPools *pools, void *object) {
  if (!object) return JpegFailed;
  // The header address is only computed here and compared with the list; it is not read until a
  // match proves that this pool owns it. A foreign or already released pointer therefore ends in
  // JpegFailed.
  JpegSmallHeader *target = static_cast<JpegSmallHeader *>(object) - 1;
  for (JpegSmallHeader **link = &pools->small; *link; link = &(*link)->previous) {
    if (*link != target) continue;
    *link = target->previous;
    XieCountedFree(target);
    return JpegDone;
  }
  return JpegFailed;
}

namespace {

// An array of `rows` rows of `rowBytes` bytes in chunks of whole rows.  The
// header is linked before the chunks are taken, so that a failure part way
// is still released by free-all.
void **AllocArray(JpegPools *pools, JpegArrayHeader **list, uint64_t rowBytes, uint32_t rows) {
  // Rows of 4,096 bytes give 244,140 to a chunk. The result is 0 for an empty row or one longer
  // than the limit, and both are refused below, as is an array without rows.
  uint64_t rowsPerChunk = rowBytes ? ChunkLimit / rowBytes : 0;
  if (rowsPerChunk == 0 || rows == 0) return nullptr;
  auto *header = static_cast<JpegArrayHeader *>(
      JpegAllocSmall(pools, CheckedSize(rows) * sizeof(void *) + sizeof(JpegArrayHeader)));
  if (!header) return nullptr;
  header->previous = *list;
  *list = header;
  header->rowsPerChunk = uint32_t(rowsPerChunk);
  while (header->rowsAllocated < rows) {
    uint32_t count = uint32_t(std::min<uint64_t>(rowsPerChunk, rows - header->rowsAllocated));
    auto *chunk = static_cast<uint8_t *>(XieCountedZeroAlloc(CheckedSize(count) * rowBytes));
    if (!chunk) return nullptr;
    // The first row of each chunk holds the chunk's own address, which is what ReleaseArray later
    // hands to the allocator.
    for (uint32_t i = 0; i < count; i++) header->rows[header->rowsAllocated + i] = chunk + i * rowBytes;
    header->rowsAllocated += count;
  }
  return header->rows;
}

int ReleaseArray(JpegPools *pools, JpegArrayHeader *header) {
  // Stepping by rowsPerChunk lands on the first row of each chunk: 250,000 rows of 4,096 bytes are
  // freed at rows 0 and 244,140. The chunks go before the header, since their addresses are stored
  // in it.
  for (uint32_t row = 0; row < header->rowsAllocated; row += header->rowsPerChunk) XieCountedFree(header->rows[row]);
  return JpegFreeSmall(pools, header);
}

int FreeArray(JpegPools *pools, JpegArrayHeader **list, void *rows) {
  for (JpegArrayHeader **link = list; *link; link = &(*link)->previous) {
    JpegArrayHeader *header = *link;
    // Callers hold the address of the row table inside the header, not the header itself, so the
    // search compares that. A null array matches nothing and gives JpegFailed.
    if (static_cast<void *>(header->rows) != rows) continue;
    *link = header->previous;
    return ReleaseArray(pools, header);
  }
  return JpegFailed;
}

int FreeArrayList(JpegPools *pools, JpegArrayHeader **list) {
  int result = JpegDone;
  // Each header is unlinked before its release, so the loop moves on even when a release fails;
  // the failure is only remembered for the result.
  while (JpegArrayHeader *header = *list) {
    *list = header->previous;
    if (ReleaseArray(pools, header) != JpegDone) result = JpegFailed;
  }
  return result;
}

}  // namespace

JpegSampleArray JpegAllocSampleArray(JpegPools *pools, uint32_t width, uint32_t rows) {
  return reinterpret_cast<JpegSampleArray>(AllocArray(pools, &pools->samples, width, rows));
}

int JpegFreeSampleArray(JpegPools *pools, JpegSampleArray array) { return FreeArray(pools, &pools->samples, array); }

JpegBlockArray JpegAllocBlockArray(JpegPools *pools, uint32_t blocksPerRow, uint32_t rows) {
  // The row length is computed in 64 bits so that a large block count cannot wrap before the chunk
  // limit is applied; 90 blocks of 128 bytes make 11,520.
  return reinterpret_cast<JpegBlockArray>(AllocArray(pools, &pools->blocks, uint64_t(blocksPerRow) * sizeof(JpegBlock), rows));
}

int JpegFreeBlockArray(JpegPools *pools, JpegBlockArray array) { return FreeArray(pools, &pools->blocks, array); }

int JpegFreeAllPools(JpegPools *pools) {
  int result = JpegDone;
  // Arrays must go before the small objects: their headers are in the small list too, and freeing
  // those first would lose the only pointers to the chunks. Afterwards all three lists are empty,
  // so a second call finds nothing to do.
  if (FreeArrayList(pools, &pools->samples) != JpegDone) result = JpegFailed;
  if (FreeArrayList(pools, &pools->blocks) != JpegDone) result = JpegFailed;
  while (JpegSmallHeader *header = pools->small) {
    pools->small = header->previous;
    XieCountedFree(header);
  }
  return result;
}

// The two sides' memory method tables: the same pools seen through each
// side's record.
namespace {

// The method tables take a whole record, the pool functions only its pools; one template per
// operation bridges the two for both record types.
template <typename Info>
void *AllocSmallOf(Info *info, CheckedSize size) { return JpegAllocSmall(&info->pools, size); }
template <typename Info>
int FreeSmallOf(Info *info, void *object) { return JpegFreeSmall(&info->pools, object); }
template <typename Info>
JpegSampleArray AllocSamplesOf(Info *info, uint32_t width, uint32_t rows) {
  return JpegAllocSampleArray(&info->pools, width, rows);
}
template <typename Info>
int FreeSamplesOf(Info *info, JpegSampleArray array) { return JpegFreeSampleArray(&info->pools, array); }
template <typename Info>
int FreeAllOf(Info *info) { return JpegFreeAllPools(&info->pools); }

// Plain functions, because only the decompressor's table has entries for block arrays.
JpegBlockArray AllocBlocksOf(JpegDecompressInfo *info, uint32_t blocksPerRow, uint32_t rows) {
  return JpegAllocBlockArray(&info->pools, blocksPerRow, rows);
}
int FreeBlocksOf(JpegDecompressInfo *info, JpegBlockArray array) { return JpegFreeBlockArray(&info->pools, array); }

}  // namespace

void JpegDecompressMemoryInit(JpegDecompressInfo *info, JpegDecompressMemoryMethods *memory) {
  *memory = {
      .allocSmall = AllocSmallOf<JpegDecompressInfo>,
      .freeSmall = FreeSmallOf<JpegDecompressInfo>,
      .allocSampleArray = AllocSamplesOf<JpegDecompressInfo>,
      .freeSampleArray = FreeSamplesOf<JpegDecompressInfo>,
      .allocBlockArray = AllocBlocksOf,
      .freeBlockArray = FreeBlocksOf,
      .freeAll = FreeAllOf<JpegDecompressInfo>,
  };
  // The record keeps a pointer to the caller's table, which must live as long as the record uses
  // it. The lists are reset without freeing anything, so this has to come before the first
  // allocation.
  info->memoryMethods = memory;
  info->pools = {};
}

void JpegCompressMemoryInit(JpegCompressInfo *info, JpegCompressMemoryMethods *memory) {
  *memory = {
      .allocSmall = AllocSmallOf<JpegCompressInfo>,
      .freeSmall = FreeSmallOf<JpegCompressInfo>,
      .allocSampleArray = AllocSamplesOf<JpegCompressInfo>,
      .freeSampleArray = FreeSamplesOf<JpegCompressInfo>,
      .freeAll = FreeAllOf<JpegCompressInfo>,
  };
  info->memoryMethods = memory;
  info->pools = {};
}
