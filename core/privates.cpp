// Private indices of client, screen, window, GC and pixmap records, the sizes
// of the areas reserved behind them, and the pixmap record's allocation.
// Indices are valid for one generation; layers ask again in every one.
#include "privates.h"

#include "allocator.h"
#include "client.h"
#include "screen.h"

// The generation starts above 0, so that no index kept from before the first
// hand-out passes for current.
PrivateIndexTable PrivateIndices = {0, 0, 0, 0, 0, 0, nullptr, sizeof(ClientRecord), 1};

namespace {

// One rule for every kind: grow the size array to cover the index (each new
// index adds one private word to the record), then keep the largest size
// asked for.
bool ReservePrivate(int32_t &sizedCount, uint32_t *&sizes, uint32_t &recordSize, int index, uint32_t size) {
  if (index < 0) return false;
  if (index >= sizedCount) {
    auto *grown = static_cast<uint32_t *>(ServerRealloc(sizes, long(index + 1) * long(sizeof(uint32_t))));
    if (!grown) return false;
    for (int i = sizedCount; i <= index; i++) grown[i] = 0;
    recordSize += uint32_t(index + 1 - sizedCount) * uint32_t(sizeof(void *));
    sizedCount = index + 1;
    sizes = grown;
  }
  if (size > sizes[index]) {
    recordSize += size - sizes[index];
    sizes[index] = size;
  }
  return true;
}

}  // namespace

void ForgetClientPrivates() {
  PrivateIndices.clientIndices = 0;
  PrivateIndices.clientSizedCount = 0;
  ServerFree(PrivateIndices.clientSizes);
  PrivateIndices.clientSizes = nullptr;
  PrivateIndices.clientRecordSize = sizeof(ClientRecord);
}

// The other kinds keep their sizes in the screen records, which are made
// fresh every generation.
void ForgetScreenPrivates() {
  PrivateIndices.screenIndices = 0;
  PrivateIndices.generation++;
}
void ForgetWindowPrivates() {
  PrivateIndices.windowIndices = 0;
  PrivateIndices.generation++;
}
void ForgetGCPrivates() {
  PrivateIndices.gcIndices = 0;
  PrivateIndices.generation++;
}
void ForgetPixmapPrivates() {
  PrivateIndices.pixmapIndices = 0;
  PrivateIndices.generation++;
}

int NextClientPrivateIndex() { return PrivateIndices.clientIndices++; }
int NextWindowPrivateIndex() { return PrivateIndices.windowIndices++; }
int NextGCPrivateIndex() { return PrivateIndices.gcIndices++; }
int NextPixmapPrivateIndex() { return PrivateIndices.pixmapIndices++; }

int NextScreenPrivateIndex() {
  int index = PrivateIndices.screenIndices++;
  for (int i = 0; i < ScreenTable.screenCount; i++) {
    ScreenRecord *screen = ScreenTable.screens[i];
    auto **grown = static_cast<void **>(
        ServerRealloc(screen->privates, long(PrivateIndices.screenIndices) * long(sizeof(void *))));
    if (!grown) {
      // Arrays already grown stay grown; the extra word is harmless.
      PrivateIndices.screenIndices -= 1;
      return -1;
    }
    grown[index] = nullptr;
    screen->privates = grown;
  }
  return index;
}

bool ReserveClientPrivate(int index, uint32_t size) {
  return ReservePrivate(PrivateIndices.clientSizedCount, PrivateIndices.clientSizes, PrivateIndices.clientRecordSize,
                        index, size);
}

bool ReserveWindowPrivate(ScreenRecord *screen, int index, uint32_t size) {
  return ReservePrivate(screen->windowPrivateCount, screen->windowPrivateSizes, screen->windowRecordSize, index,
                        size);
}

bool ReserveGCPrivate(ScreenRecord *screen, int index, uint32_t size) {
  return ReservePrivate(screen->gcPrivateCount, screen->gcPrivateSizes, screen->gcRecordSize, index, size);
}

bool ReservePixmapPrivate(ScreenRecord *screen, int index, uint32_t size) {
  return ReservePrivate(screen->pixmapPrivateCount, screen->pixmapPrivateSizes, screen->pixmapRecordSize, index,
                        size);
}

void **SetUpPrivateWords(void *words, int count, const uint32_t *sizes) {
  auto **word = static_cast<void **>(words);
  auto *area = reinterpret_cast<char *>(word + count);
  for (int i = 0; i < count; i++) {
    word[i] = sizes[i] ? area : nullptr;
    area += sizes[i];
  }
  return word;
}

PixmapRecord *AllocPixmapRecord(ScreenRecord *screen, uint32_t pixelBytes) {
  auto *pixmap = static_cast<PixmapRecord *>(ServerAlloc(long(screen->pixmapRecordSize) + long(pixelBytes)));
  if (!pixmap) return nullptr;
  pixmap->privates = screen->pixmapPrivateCount
                         ? SetUpPrivateWords(pixmap + 1, screen->pixmapPrivateCount, screen->pixmapPrivateSizes)
                         : nullptr;
  return pixmap;
}

PixmapRecord *BorrowScratchPixmapHeader(ScreenRecord *screen, int width, int height, int depth, int bitsPerPixel,
                                        int stride, void *pixels) {
  PixmapRecord *pixmap = screen->scratchPixmap;
  if (pixmap)
    screen->scratchPixmap = nullptr;
  else
    pixmap = screen->CreatePixmap(screen, 0, 0, depth);
  if (!pixmap) return nullptr;
  if (screen->PixmapHeaderSet(pixmap, width, height, depth, bitsPerPixel, stride, pixels)) return pixmap;
  // Not lost on failure: it goes back to the screen (or is freed).
  ReturnScratchPixmapHeader(pixmap);
  return nullptr;
}

void ReturnScratchPixmapHeader(PixmapRecord *pixmap) {
  if (!pixmap) return;
  ScreenRecord *screen = pixmap->drawable.screen;
  if (screen->scratchPixmap)
    screen->FreePixmap(pixmap);
  else
    screen->scratchPixmap = pixmap;
}

bool ResetScreenScratchPixmap(int screenIndex) {
  ScreenTable.screens[screenIndex]->scratchPixmap = nullptr;
  return true;
}

void FreeScreenScratchPixmap(int screenIndex) {
  ScreenRecord *screen = ScreenTable.screens[screenIndex];
  if (screen->scratchPixmap) screen->FreePixmap(screen->scratchPixmap);
  screen->scratchPixmap = nullptr;
}
