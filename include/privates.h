// Private indices: layers keep their own data in the core's client, screen,
// window, GC and pixmap records through per-kind indices handed out anew in
// every generation, optionally with an area carved out behind every record of
// the kind.  Also the pixmap record and the per-screen scratch pixmap header.
#pragma once
#include <cstdint>

#include "drawable.h"

struct ClientRecord;
struct ScreenRecord;

struct PixmapRecord {
  DrawableHeader drawable;  // type DrawablePixmap
  uint32_t refCount;
  int32_t stride;  // bytes per scan line
  void *pixels;
  void **privates;
};

// Indices handed out this generation for each kind, and the client kind's
// sizes (the sizes of the other kinds live in the screen records).
struct PrivateIndexTable {
  int32_t clientIndices;
  int32_t screenIndices;
  int32_t windowIndices;
  int32_t gcIndices;
  int32_t pixmapIndices;
  int32_t clientSizedCount;
  uint32_t *clientSizes;
  uint32_t clientRecordSize;  // ClientRecord plus private words and areas
  // Counts the hand-outs of screen, window, GC or pixmap indices anew (all
  // of them once a generation): an index a layer keeps is its own only while
  // this count is the one it was taken under, whatever the generation number.
  uint32_t generation;
};
extern PrivateIndexTable PrivateIndices;

void ForgetClientPrivates();
void ForgetScreenPrivates();
void ForgetWindowPrivates();
void ForgetGCPrivates();
void ForgetPixmapPrivates();

int NextClientPrivateIndex();
int NextScreenPrivateIndex();  // -1 when a screen's array cannot grow
int NextWindowPrivateIndex();
int NextGCPrivateIndex();
int NextPixmapPrivateIndex();

bool ReserveClientPrivate(int index, uint32_t size);
bool ReserveWindowPrivate(ScreenRecord *screen, int index, uint32_t size);
bool ReserveGCPrivate(ScreenRecord *screen, int index, uint32_t size);
bool ReservePixmapPrivate(ScreenRecord *screen, int index, uint32_t size);

// Lays out the private words of a record whose words start at `words` (right
// behind the record): the areas follow the last word in index order; an
// index with size 0 gets null.  Returns `words`.
void **SetUpPrivateWords(void *words, int count, const uint32_t *sizes);

// One allocation of the screen's pixmapRecordSize plus pixelBytes, private
// words filled; the pixel space follows the private areas.
PixmapRecord *AllocPixmapRecord(ScreenRecord *screen, uint32_t pixelBytes);

PixmapRecord *BorrowScratchPixmapHeader(ScreenRecord *screen, int width, int height, int depth,
                                        int bitsPerPixel, int stride, void *pixels);
void ReturnScratchPixmapHeader(PixmapRecord *pixmap);
bool ResetScreenScratchPixmap(int screenIndex);
void FreeScreenScratchPixmap(int screenIndex);
