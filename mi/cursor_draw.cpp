// The pixel work of the software cursor: a cursor's two depth-1 images per
// screen, the cursor painted onto the root window through them, the screen
// area under it saved to an off-screen pixmap and put back, and a drawn
// cursor moved without the screen ever showing it missing.  Everything goes
// through the screen's ordinary GCs and drawing operations; when each step
// runs is the sprite layer's choice (sprite.cpp).
#include <initializer_list>

#include "allocator.h"
#include "cursor.h"
#include "gc.h"
#include "mi_cursor.h"
#include "mi_pointer.h"
#include "privates.h"
#include "resource.h"
#include "screen.h"
#include "window.h"

namespace {

constexpr int ImageFormatXYPixmap = 1;

struct CursorDrawScreenRecord {
  GCRecord *windowSourceGC, *windowMaskGC;
  GCRecord *saveGC, *restoreGC, *moveGC;
  GCRecord *pixmapSourceGC, *pixmapMaskGC;
  ScreenTeardownProc wrappedClose;
  PixmapRecord *saveArea, *scratchArea;
};

// One cursor image on one screen: drawing the foreground through source
// and the background through mask gives the cursor; where the cursor's
// mask is 0 both are 0 and the screen is left alone.  They hold the part of
// the image that can ever be on the screen (all of it unless the cursor is
// larger than the screen), which starts at (x, y) in the image.
struct CursorDrawImages {
  PixmapRecord *source;  // source AND mask
  PixmapRecord *mask;    // mask AND NOT source
  int x, y;
  int width, height;
};

// The columns (or rows) of an image side whose hot spot stays on a screen
// side of the given length: those within screenSide - 1 of the hot spot.
struct Reach {
  int start, length;
};
Reach ReachOf(long hot, long size, long screenSide) {
  const long start = hot - screenSide + 1 > 0 ? hot - screenSide + 1 : 0;
  const long end = hot + screenSide < size ? hot + screenSide : size;
  return {int(start), int(end > start ? end - start : 0)};
}

// The screen index of the cursor's records, and the screen privates'
// generation it belongs to.
struct {
  int index = -1;
  uint32_t generation = 0;
} DrawIndex;

CursorDrawScreenRecord *RecordOf(ScreenRecord *screen) {
  return static_cast<CursorDrawScreenRecord *>(screen->privates[DrawIndex.index]);
}

CursorDrawImages *&ImagesOf(ScreenRecord *screen, CursorRecord *cursor) {
  return reinterpret_cast<CursorDrawImages *&>(cursor->bits->screenPrivates[screen->index]);
}

void ValidateFor(GCRecord *gc, DrawableHeader *drawable) {
  if (gc->serialNumber != drawable->serialNumber) ValidateGCForDrawable(drawable, gc);
}

void Copy(GCRecord *gc, DrawableHeader *from, DrawableHeader *to, int sx, int sy, int w, int h, int dx, int dy) {
  if (w <= 0 || h <= 0) return;
  ValidateFor(gc, to);
  OwnedRegion unwanted(gc->ops->CopyArea(from, to, gc, sx, sy, w, h, dx, dy));
}

DrawableHeader *Root(ScreenRecord *screen) { return &RootWindows[screen->index]->drawable; }

void FreeImages(ScreenRecord *screen, CursorDrawImages *images) {
  if (images->source) screen->FreePixmap(images->source);
  if (images->mask) screen->FreePixmap(images->mask);
  ServerFree(images);
}

// The images' part of a cursor bitmap written into an image: whole rows in
// one go, or row by row when the part is narrower than the bitmap.
void PutPart(GCRecord *gc, DrawableHeader *d, const CursorBits &bits, const CursorDrawImages &part, uint8_t *bitmap) {
  const long rowBytes = CursorBitmapRowBytes(bits.width);
  uint8_t *first = bitmap + long(part.y) * rowBytes + long(part.x / 32) * 4;
  if (part.width == bits.width) {
    gc->ops->PutImage(d, gc, 1, 0, 0, part.width, part.height, 0, ImageFormatXYPixmap, first);
    return;
  }
  for (int row = 0; row < part.height; row++)
    gc->ops->PutImage(d, gc, 1, 0, row, part.width, 1, part.x % 32, ImageFormatXYPixmap, first + row * rowBytes);
}

// One depth-1 image from the cursor's bitmaps: first under function
// copy, then second combined with function then.
void WriteImage(GCRecord *gc, PixmapRecord *image, const CursorBits &bits, const CursorDrawImages &part,
                uint8_t *first, uint8_t *second, unsigned then) {
  DrawableHeader *d = &image->drawable;
  uint32_t function = GXcopy;
  ChangeGCValues(gc, GCFunction, &function);
  ValidateGCForDrawable(d, gc);
  PutPart(gc, d, bits, part, first);
  function = then;
  ChangeGCValues(gc, GCFunction, &function);
  ValidateGCForDrawable(d, gc);
  PutPart(gc, d, bits, part, second);
}

// The images of a cursor on the screen, made now; null when they could not be.
CursorDrawImages *miCursorDrawBuildImages(ScreenRecord *screen, CursorRecord *cursor) {
  const CursorBits &bits = *cursor->bits;
  auto *images = static_cast<CursorDrawImages *>(ServerAllocZeroed(sizeof(CursorDrawImages)));
  if (!images) return nullptr;
  const Reach across = ReachOf(bits.hotX, bits.width, screen->width);
  const Reach down = ReachOf(bits.hotY, bits.height, screen->height);
  *images = {nullptr, nullptr, across.start, down.start, across.length, down.length};
  if (images->width > 0 && images->height > 0) {
    images->source = screen->CreatePixmap(screen, images->width, images->height, 1);
    images->mask = images->source ? screen->CreatePixmap(screen, images->width, images->height, 1) : nullptr;
  }
  GCRecord *gc = images->mask ? BorrowScratchGC(1, screen) : nullptr;
  if (!gc) {
    FreeImages(screen, images);
    return nullptr;
  }
  ImagesOf(screen, cursor) = images;
  WriteImage(gc, images->source, bits, *images, bits.source, bits.mask, GXand);
  WriteImage(gc, images->mask, bits, *images, bits.mask, bits.source, GXandInverted);
  ReturnScratchGC(gc);
  return images;
}

// Paints both images of a cursor whose image's corner is at (x, y) on the
// drawable, each through its GC.
void miCursorDrawPaint(DrawableHeader *drawable, CursorDrawImages *images, GCRecord *sourceGC, GCRecord *maskGC,
                       int x, int y, uint32_t sourcePixel, uint32_t maskPixel) {
  const struct {
    GCRecord *gc;
    PixmapRecord *image;
    uint32_t pixel;
  } passes[2] = {{sourceGC, images->source, sourcePixel}, {maskGC, images->mask, maskPixel}};
  for (const auto &pass : passes) {
    if (pass.gc->foreground != pass.pixel) {
      uintptr_t pixel = pass.pixel;
      ApplyGCValueList(pass.gc, GCForeground, &pixel, true);
    }
    ValidateFor(pass.gc, drawable);
    pass.gc->ops->FillThroughBitmap(pass.gc, pass.image, drawable, images->width, images->height, x + images->x,
                                    y + images->y);
  }
}

// A GC on the root window that reaches through its children and reports
// no exposures, guaranteed to reach the screen and backing store alike.
GCRecord *miCursorDrawMakeGC(ScreenRecord *screen) {
  const uint32_t values[2] = {IncludeInferiors, 0};
  ErrorReport error;
  GCRecord *gc = NewGC(Root(screen), GCSubwindowMode | GCGraphicsExposures, values, &error);
  if (gc && screen->SetDrawGuarantee) screen->SetDrawGuarantee(RootWindows[screen->index], gc, 1);
  return gc;
}

GCRecord *PixmapGC(PixmapRecord *pixmap) {
  const uint32_t noExposures = 0;
  ErrorReport error;
  return NewGC(&pixmap->drawable, GCGraphicsExposures, &noExposures, &error);
}

bool HaveRootGC(ScreenRecord *screen, GCRecord *&gc) { return gc || (gc = miCursorDrawMakeGC(screen)); }
bool HavePixmapGC(PixmapRecord *pixmap, GCRecord *&gc) { return gc || (gc = PixmapGC(pixmap)); }

bool HaveImages(ScreenRecord *screen, CursorRecord *cursor, CursorDrawImages *&images) {
  images = ImagesOf(screen, cursor);
  return images || (images = miCursorDrawBuildImages(screen, cursor));
}

void ReleaseGCIfAny(GCRecord *gc) {
  if (gc) ReleaseGC(gc, 0);
}

bool Realize(ScreenRecord *screen, CursorRecord *cursor) {
  // A shared image keeps the images its other cursors made.
  if (cursor->bits->refCount <= 1) ImagesOf(screen, cursor) = nullptr;
  return true;
}

bool Unrealize(ScreenRecord *screen, CursorRecord *cursor) {
  CursorDrawImages *&images = ImagesOf(screen, cursor);
  if (images && cursor->bits->refCount <= 1) {
    FreeImages(screen, images);
    images = nullptr;
  }
  return true;
}

bool PutUp(ScreenRecord *screen, CursorRecord *cursor, int x, int y, uint32_t sourcePixel, uint32_t maskPixel) {
  CursorDrawImages *images;
  if (!HaveImages(screen, cursor, images)) return false;
  CursorDrawScreenRecord *r = RecordOf(screen);
  if (!HaveRootGC(screen, r->windowSourceGC)) return false;
  if (!HaveRootGC(screen, r->windowMaskGC)) {
    ReleaseGC(r->windowSourceGC, 0);
    r->windowSourceGC = nullptr;
    return false;
  }
  miCursorDrawPaint(Root(screen), images, r->windowSourceGC, r->windowMaskGC, x, y, sourcePixel, maskPixel);
  return true;
}

bool SaveBehind(ScreenRecord *screen, int x, int y, int w, int h) {
  CursorDrawScreenRecord *r = RecordOf(screen);
  PixmapRecord *&save = r->saveArea;
  if (!save || save->drawable.width < w || save->drawable.height < h) {
    if (save) screen->FreePixmap(save);
    save = screen->CreatePixmap(screen, w, h, screen->rootDepth);
    if (!save) return false;
  }
  if (!HaveRootGC(screen, r->saveGC)) return false;
  Copy(r->saveGC, Root(screen), &save->drawable, x, y, w, h, 0, 0);
  return true;
}

bool RestoreBehind(ScreenRecord *screen, int x, int y, int w, int h) {
  CursorDrawScreenRecord *r = RecordOf(screen);
  if (!r->saveArea || !HaveRootGC(screen, r->restoreGC)) return false;
  Copy(r->restoreGC, &r->saveArea->drawable, Root(screen), 0, 0, w, h, x, y);
  return true;
}

bool ShiftSaved(ScreenRecord *screen, int x, int y, int w, int h, int dx, int dy) {
  CursorDrawScreenRecord *r = RecordOf(screen);
  if (!r->saveArea || !HaveRootGC(screen, r->restoreGC) || !HaveRootGC(screen, r->saveGC)) return false;
  DrawableHeader *root = Root(screen), *save = &r->saveArea->drawable;
  // 1. Put back what the new box no longer covers: rows, then columns of
  // the rows the two boxes share.
  if (dy > 0) Copy(r->restoreGC, save, root, 0, h - dy, w, dy, x + dx, y + h);
  if (dy < 0) Copy(r->restoreGC, save, root, 0, 0, w, -dy, x + dx, y + dy);
  int sy = 0, desty = y + dy, ch = h - dy;
  if (dy < 0) sy = -dy, desty = y, ch = h + dy;
  if (dx > 0) Copy(r->restoreGC, save, root, w - dx, sy, dx, ch, x + w, desty);
  if (dx < 0) Copy(r->restoreGC, save, root, 0, sy, -dx, ch, x + dx, desty);
  // 2. Slide the part still valid to its new place.
  const int fromX = dx >= 0 ? 0 : -dx, toX = dx >= 0 ? dx : 0;
  const int fromY = dy >= 0 ? 0 : -dy, toY = dy >= 0 ? dy : 0;
  Copy(r->saveGC, save, save, fromX, fromY, w - (dx < 0 ? -dx : dx), h - (dy < 0 ? -dy : dy), toX, toY);
  // 3. Read the newly covered strips from the screen.
  if (dy > 0) Copy(r->saveGC, root, save, x, y, w, dy, 0, 0);
  if (dy < 0) Copy(r->saveGC, root, save, x, y + h + dy, w, -dy, 0, h + dy);
  int rowY = y + dy, toRow = dy;
  ch = h - dy;
  if (dy < 0) rowY = y, toRow = 0, ch = h + dy;
  if (dx > 0) Copy(r->saveGC, root, save, x, rowY, dx, ch, 0, toRow);
  if (dx < 0) Copy(r->saveGC, root, save, x + w + dx, rowY, -dx, ch, w + dx, toRow);
  return true;
}

bool MoveDrawn(ScreenRecord *screen, CursorRecord *cursor, int x, int y, int w, int h, int dx, int dy,
               uint32_t sourcePixel, uint32_t maskPixel) {
  CursorDrawImages *images;
  if (!HaveImages(screen, cursor, images)) return false;
  CursorDrawScreenRecord *r = RecordOf(screen);
  if (!r->saveArea) return false;
  PixmapRecord *&scratch = r->scratchArea;
  const DrawableHeader &save = r->saveArea->drawable;
  if (!scratch || scratch->drawable.width != save.width || scratch->drawable.height != save.height) {
    if (scratch) screen->FreePixmap(scratch);
    scratch = screen->CreatePixmap(screen, save.width, save.height, save.depth);
    if (!scratch) return false;
  }
  if (!HavePixmapGC(scratch, r->moveGC)) return false;
  Copy(r->moveGC, &r->saveArea->drawable, &scratch->drawable, 0, 0, w, h, 0, 0);
  if (!HavePixmapGC(scratch, r->pixmapSourceGC) || !HavePixmapGC(scratch, r->pixmapMaskGC)) return false;
  miCursorDrawPaint(&scratch->drawable, images, r->pixmapSourceGC, r->pixmapMaskGC, dx, dy, sourcePixel,
                    maskPixel);
  if (!HaveRootGC(screen, r->restoreGC)) return false;
  // One copy takes the old cursor away and shows the new one.
  Copy(r->restoreGC, &scratch->drawable, Root(screen), 0, 0, w, h, x, y);
  return true;
}

const CursorDrawProcs DrawProcs = {
    .Prepare = Realize,
    .Release = Unrealize,
    .Draw = PutUp,
    .SaveBehind = SaveBehind,
    .RestoreBehind = RestoreBehind,
    .MoveDrawn = MoveDrawn,
    .ShiftSaved = ShiftSaved,
};

bool ScreenClose(int index, ScreenRecord *screen) {
  CursorDrawScreenRecord *r = RecordOf(screen);
  screen->ScreenTeardown = r->wrappedClose;
  for (GCRecord *gc : {r->windowSourceGC, r->windowMaskGC, r->saveGC, r->restoreGC, r->moveGC, r->pixmapSourceGC,
                       r->pixmapMaskGC})
    ReleaseGCIfAny(gc);
  if (r->saveArea) screen->FreePixmap(r->saveArea);
  if (r->scratchArea) screen->FreePixmap(r->scratchArea);
  screen->privates[DrawIndex.index] = nullptr;
  ServerFree(r);
  return screen->ScreenTeardown(index, screen);
}

}  // namespace

bool miCursorDrawInit(ScreenRecord *screen, PointerDriverProcs *driverProcs) {
  if (DrawIndex.index < 0 || DrawIndex.generation != PrivateIndices.generation) {
    int index = NextScreenPrivateIndex();
    if (index < 0) return false;
    DrawIndex = {index, PrivateIndices.generation};
  }
  auto *r = static_cast<CursorDrawScreenRecord *>(ServerAllocZeroed(sizeof(CursorDrawScreenRecord)));
  if (!r) return false;
  r->wrappedClose = screen->ScreenTeardown;
  screen->ScreenTeardown = ScreenClose;
  screen->privates[DrawIndex.index] = r;
  if (miSoftCursorInit(screen, &DrawProcs, driverProcs)) return true;
  screen->ScreenTeardown = r->wrappedClose;
  screen->privates[DrawIndex.index] = nullptr;
  ServerFree(r);
  return false;
}

// Cursor images hold no colour: preparing the cursor again is enough for
// the sprite to work its pixels out anew.  Preparing allocates nothing
// here, so a client's RecolorCursor can never end the server.
void miCursorRecolour(ScreenRecord *screen, CursorRecord *cursor, bool displayed) {
  screen->ReleaseCursorImage(screen, cursor);
  screen->PrepareCursor(screen, cursor);
  if (displayed) screen->ShowCursor(screen, cursor);
}
