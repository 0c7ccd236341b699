// The sprite layer: a cursor drawn into the frame buffer over what lies
// beneath it.  It keeps the cursor's place and colours, takes the cursor
// off the screen before any screen operation that may touch it, and puts it
// back when the server is about to wait, so a burst of drawing costs one
// lift and one redisplay.  Drawing through GCs is watched by sprite_gc.cpp;
// the pixel work is the cursor drawing's (cursor_draw.cpp).
#include <initializer_list>
#include <type_traits>

#include "allocator.h"
#include "colormap.h"
#include "cursor.h"
#include "gc.h"
#include "mi_pointer.h"
#include "privates.h"
#include "sprite_internal.h"
#include "window.h"

namespace sprite_detail {

namespace {

// Each screen wrapper puts the procedure it wraps back into the slot, calls
// it, and installs itself again.
template <auto Slot, auto Saved, class... Args>
auto CallWrapped(ScreenRecord *screen, Args... args) {
  // While the wrapped procedure runs, the slot holds that procedure itself, so a nested call
  // through the slot does not enter the wrapper again. The occupant is read from the slot, which
  // spares each caller from naming its own wrapper.
  SoftCursorScreen *s = ScreenStateOf(screen);
  auto self = screen->*Slot;
  screen->*Slot = s->*Saved;
  // A void result cannot be held in a variable while the slot is reset, hence the two branches.
  // The call inside decltype is never evaluated.
  if constexpr (std::is_void_v<decltype((screen->*Slot)(args...))>) {
    (screen->*Slot)(args...);
    screen->*Slot = self;
  } else {
    auto result = (screen->*Slot)(args...);
    screen->*Slot = self;
    return result;
  }
}

// Partial overlap counts as meeting; only a box wholly outside the region does not.
bool RegionMeetsBox(BoxRegion *region, RegionBox box) { return miRegionTestBox(region, &box) != RegionTestOut; }

// The long offsets make the sums wide, so they cannot wrap before ClampedBox brings them back into
// the box's range.
RegionBox Moved(RegionBox box, long dx, long dy) { return ClampedBox(box.x1 + dx, box.y1 + dy, box.x2 + dx, box.y2 + dy); }

}  // namespace

// Shared by all screens. A negative screen index, or a generation other than the current one,
// makes miSoftCursorInit fetch new indices.
SpriteIndices SpriteIndex;

namespace {

// The image rectangle grown by 8 on every side, in wide arithmetic (a cursor
// may be 65535 pixels wide), then cut to the screen.
struct WideBox {
  long x1, y1, x2, y2;
};
// With cursorX 100, hotX 3 and a width of 16, the image starts at 97 and the box runs from 89 to
// 121: 8 spare pixels on each side, 32 in all. MoveInPlace relies on this image-plus-16 size.
WideBox FullSavedBox(const SoftCursorScreen *s) {
  const CursorBits &bits = *s->currentCursor->bits;
  const long x1 = long(s->cursorX) - bits.hotX - 8, y1 = long(s->cursorY) - bits.hotY - 8;
  return {x1, y1, x1 + bits.width + 16, y1 + bits.height + 16};
}
// Each edge is cut on its own, so -8 to 24 becomes 0 to 24, and a box wholly off the screen ends
// up with no width or height.
RegionBox CutToScreen(ScreenRecord *screen, const WideBox &b) {
  auto cut = [](long v, long high) { return int16_t(v < 0 ? 0 : v > high ? high : v); };
  return {cut(b.x1, screen->width), cut(b.y1, screen->height), cut(b.x2, screen->width), cut(b.y2, screen->height)};
}
bool OnScreen(ScreenRecord *screen, const WideBox &b) {
  return b.x1 >= 0 && b.y1 >= 0 && b.x2 <= screen->width && b.y2 <= screen->height;
}

int Width(const RegionBox &b) { return b.x2 - b.x1; }
int Height(const RegionBox &b) { return b.y2 - b.y1; }

// A colour without a colormap to find it in: the nearer of black and white.
uint32_t BlackOrWhite(ScreenRecord *screen, const WireColorItem &c) {
  // The three channels are summed against half scale, 98304, and a tie goes to white. 65535 +
  // 32768 + 0 is 98303, so that colour still becomes black.
  return long(c.red) + c.green + c.blue >= 3L * 0x8000 ? screen->whitePixel : screen->blackPixel;
}

// Finds pixel values only when the colormap or one of the cursor's colours differs from the last
// lookup. WrapStoreColors writes changed cells into sourceColour and maskColour, which makes this
// comparison fail and forces a new lookup.
void FindColours(ScreenRecord *screen, SoftCursorScreen *s) {
  const CursorRecord &c = *s->currentCursor;
  const bool same = s->colourColormap == s->installedColormap && s->sourceColour.red == c.foreRed &&
                    s->sourceColour.green == c.foreGreen && s->sourceColour.blue == c.foreBlue &&
                    s->maskColour.red == c.backRed && s->maskColour.green == c.backGreen &&
                    s->maskColour.blue == c.backBlue;
  // Cleared before the early return as well, since matching values mean that the pixels already
  // held are current.
  s->coloursStale = false;
  if (same) return;
  s->colourColormap = s->installedColormap;
  s->sourceColour = {0, c.foreRed, c.foreGreen, c.foreBlue, 0, 0};
  s->maskColour = {0, c.backRed, c.backGreen, c.backBlue, 0, 0};
  ColormapRecord *colormap = s->colourColormap;
  if (!colormap) {
    s->sourceColour.pixel = BlackOrWhite(screen, s->sourceColour);
    s->maskColour.pixel = BlackOrWhite(screen, s->maskColour);
    return;
  }
  // The allocation rounds the colour to the visual; the cursor's own values
  // are kept, so that the next comparison sees them unchanged.
  WireColorItem source = s->sourceColour, mask = s->maskColour;
  ColormapFakeAlloc(colormap, &source);
  ColormapFakeAlloc(colormap, &mask);
  s->sourceColour.pixel = source.pixel;
  s->maskColour.pixel = mask.pixel;
  // The pixel values stay in use once the cells are given back.
  ColormapFakeFree(colormap, source.pixel);
  ColormapFakeFree(colormap, mask.pixel);
}

// Puts the current cursor up at its place, saving what lies under it.
void PutBack(ScreenRecord *screen, SoftCursorScreen *s) {
  // The background must be saved before drawing, or the cursor would be saved into it. If saving
  // or drawing fails, cursorShown stays false and the next WrapBeforeWait tries again.
  s->savedBox = CutToScreen(screen, FullSavedBox(s));
  const RegionBox &b = s->savedBox;
  if (!s->drawProcs->SaveBehind(screen, b.x1, b.y1, Width(b), Height(b))) return;
  if (s->coloursStale) FindColours(screen, s);
  const CursorBits &bits = *s->currentCursor->bits;
  // The image's corner is passed uncut and may be negative near the left or top edge; only the
  // saved box is limited to the screen.
  if (s->drawProcs->Draw(screen, s->currentCursor, int(s->cursorX - bits.hotX), int(s->cursorY - bits.hotY),
                         s->sourceColour.pixel, s->maskColour.pixel))
    s->cursorShown = true;
}

// The shown cursor slides to its new place inside (or beside) its saved
// box; false when the box is not the one a move in place needs.
bool MoveInPlace(ScreenRecord *screen, SoftCursorScreen *s, CursorRecord *cursor) {
  const CursorBits &bits = *cursor->bits;
  const long sx = long(s->cursorX) - bits.hotX, sy = long(s->cursorY) - bits.hotY;
  const long w = bits.width, h = bits.height;
  RegionBox b = s->savedBox;
  // The new image must overlap the old box or adjoin its left or top edge; a longer jump is left
  // to a lift and a fresh save.
  const bool touches = sx + w >= b.x1 && sx < b.x2 && sy + h >= b.y1 && sy < b.y2;
  // The box must be exactly the image plus 16. This turns away a box that was cut at a screen
  // edge, and one saved for a cursor of another size.
  if (!touches || Width(b) != w + 16 || Height(b) != h + 16) return false;
  // While the image stays within the box, the saved pixels still serve. For a 16-pixel image in a
  // box from 89 to 121, sx may go from 89 to 104 without shifting the box.
  if (!(sx >= b.x1 && sx + w < b.x2 && sy >= b.y1 && sy + h < b.y2)) {
    // Centre the box on the new image; it must stay wholly on the screen.
    const long dx = b.x1 - (sx - 8), dy = b.y1 - (sy - 8);
    // Subtracting dx puts the left edge at sx - 8: with b.x1 at 89 and sx at 110, dx is -13 and
    // the new edge is 102.
    const WideBox moved = {b.x1 - dx, b.y1 - dy, b.x2 - dx, b.y2 - dy};
    if (!OnScreen(screen, moved)) return false;
    // Lowered during the shift, so that a wrapper that tests the flag does not lift the cursor in
    // the middle of it. The size test and OnScreen come first, so a false return leaves the flag
    // up for the caller's Lift.
    s->cursorShown = false;
    b = CutToScreen(screen, moved);
    s->drawProcs->ShiftSaved(screen, b.x1, b.y1, Width(b), Height(b), int(dx), int(dy));
    s->savedBox = b;
  }
  s->cursorShown = false;
  // The image's place is given relative to the box; after the box has been centred, both offsets
  // are 8.
  s->drawProcs->MoveDrawn(screen, cursor, b.x1, b.y1, Width(b), Height(b), int(sx - b.x1), int(sy - b.y1),
                          s->sourceColour.pixel, s->maskColour.pixel);
  // Whatever the move reported, the cursor counts as shown.
  s->cursorShown = true;
  return true;
}

}  // namespace

// Restores the pixels of savedBox, which must still describe where the cursor was drawn, so
// callers lift before they change the box. cursorWanted and currentCursor are left alone, which is
// how WrapBeforeWait knows to bring the cursor back.
void Lift(ScreenRecord *screen) {
  SoftCursorScreen *s = ScreenStateOf(screen);
  // Lowered before the restore, so that wrappers testing the flag do not start another lift from
  // inside this one.
  s->cursorShown = false;
  s->lastWindow = nullptr;
  const RegionBox &b = s->savedBox;
  // A cursor that could not be taken off still counts as on the screen.
  if (!s->drawProcs->RestoreBehind(screen, b.x1, b.y1, Width(b), Height(b))) s->cursorShown = true;
}

// The answer for a window other than the last one asked about.
bool WindowMeetsNow(DrawableHeader *drawable) {
  // The drawable must be a window, since it is cast to one. The answer is kept in lastWindow and
  // lastWindowMeets; Lift and Show clear lastWindow because it no longer holds once the cursor is
  // lifted or moved.
  SoftCursorScreen *s = ScreenStateOf(drawable->screen);
  auto *window = reinterpret_cast<WindowRecord *>(drawable);
  const RegionBox &b = s->savedBox;
  const DrawableHeader &d = *drawable;
  s->lastWindow = window;
  // The plain rectangle test comes first and spares the region test for windows elsewhere. Edges
  // are half open: a window starting at x 121 does not meet a box ending at 121.
  s->lastWindowMeets = d.x < b.x2 && b.x1 < d.x + d.width && d.y < b.y2 && b.y1 < d.y + d.height &&
                       RegionMeetsBox(&window->borderClip, b);
  return s->lastWindowMeets;
}

namespace {

// ---------------------------------------------------------------------------
// The cursor image procedures the pointer layer calls.

bool Realize(ScreenRecord *screen, CursorRecord *cursor) {
  SoftCursorScreen *s = ScreenStateOf(screen);
  // The cursor in use may come back with new colours, so Show must not take its early return and
  // FindColours must compare again.
  if (cursor == s->currentCursor) s->coloursStale = true;
  return s->drawProcs->Prepare(screen, cursor);
}

bool Unrealize(ScreenRecord *screen, CursorRecord *cursor) {
  return ScreenStateOf(screen)->drawProcs->Release(screen, cursor);
}

// Records the wanted cursor and place, then tries the cheapest way there: nothing if all is the
// same, a slide in place, or a lift followed by a new save and draw.
void Show(ScreenRecord *screen, CursorRecord *cursor, int x, int y) {
  SoftCursorScreen *s = ScreenStateOf(screen);
  s->cursorWanted = true;
  // This also returns when the cursor is lifted at the same place; WrapBeforeWait puts it back
  // later.
  if (x == s->cursorX && y == s->cursorY && cursor == s->currentCursor && !s->coloursStale) return;
  // A null cursor means hide. Clearing both cursorWanted and currentCursor keeps WrapBeforeWait
  // from showing it again.
  if (!cursor) {
    s->cursorWanted = false;
    if (s->cursorShown) Lift(screen);
    s->currentCursor = nullptr;
    return;
  }
  s->cursorX = x;
  s->cursorY = y;
  // The cached window answer was for the old place.
  s->lastWindow = nullptr;
  if (s->coloursStale || cursor != s->currentCursor) {
    s->currentCursor = cursor;
    FindColours(screen, s);
  }
  // If the lift fails, cursorShown stays true and the next line draws nothing, so a second save
  // cannot take in the pixels of the old cursor.
  if (s->cursorShown && !MoveInPlace(screen, s, cursor)) Lift(screen);
  if (!s->cursorShown && s->currentCursor) PutBack(screen, s);
}

// With no current cursor this takes Show's hide branch, and the new position is not recorded.
void Move(ScreenRecord *screen, int x, int y) { Show(screen, ScreenStateOf(screen)->currentCursor, x, y); }

const CursorImageProcs ImageProcs = {
    .Prepare = Realize,
    .Release = Unrealize,
    .Show = Show,
    .Move = Move,
};

// ---------------------------------------------------------------------------
// Screen procedure wrappers.

using S = SoftCursorScreen;
using R = ScreenRecord;

void WrapGetImage(DrawableHeader *d, int x, int y, int w, int h, unsigned format, uint32_t planeMask,
                  uint8_t *buffer) {
  S *s = ScreenStateOf(d->screen);
  // Only windows share the frame buffer with the cursor, so other drawables need no lift. It has
  // to come before the read, or the cursor would appear in the returned image.
  if (d->type == DrawableWindow && s->cursorShown && RectangleMeets(s->savedBox, d->x, d->y, x, y, w, h))
    Lift(d->screen);
  CallWrapped<&R::GetImage, &S::GetImage>(d->screen, d, x, y, w, h, format, planeMask, buffer);
}

// Spans come in screen coordinates.
void WrapGetSpans(DrawableHeader *d, int maxWidth, WirePoint *points, int *widths, int count, uint8_t *buffer) {
  S *s = ScreenStateOf(d->screen);
  if (d->type == DrawableWindow && s->cursorShown) {
    const RegionBox &b = s->savedBox;
    for (int i = 0; i < count; i++) {
      const long x = points[i].x, y = points[i].y;
      // The comparisons include the edges, so a span that merely touches the box also lifts the
      // cursor: an extra lift at worst, never a missed overlap. One hit is enough to stop looking.
      if (x <= b.x2 && x + widths[i] >= b.x1 && y >= b.y1 && y <= b.y2) {
        Lift(d->screen);
        break;
      }
    }
  }
  CallWrapped<&R::GetSpans, &S::GetSpans>(d->screen, d, maxWidth, points, widths, count, buffer);
}

void WrapCheckSource(DrawableHeader *d, int x, int y, int w, int h) {
  S *s = ScreenStateOf(d->screen);
  if (d->type == DrawableWindow && s->cursorShown && RectangleMeets(s->savedBox, d->x, d->y, x, y, w, h))
    Lift(d->screen);
  // The slot may have been null when it was wrapped, as miScreenSetup leaves it; then the lift is
  // the whole job.
  if (s->CheckSource) CallWrapped<&R::CheckSource, &S::CheckSource>(d->screen, d, x, y, w, h);
}

bool WrapCreateGC(GCRecord *gc) {
  const bool made = CallWrapped<&R::CreateGC, &S::CreateGC>(gc->screen, gc);
  WatchNewGC(gc);
  return made;
}

void WrapBeforeWait(int index, void *data, WaitTime **timeout, DescriptorMask *readMask) {
  ScreenRecord *screen = ScreenTable.screens[index];
  S *s = ScreenStateOf(screen);
  if (s->BeforeWaitHook) CallWrapped<&R::BeforeWaitHook, &S::BeforeWaitHook>(screen, index, data, timeout, readMask);
  // Put back after the wrapped hook, so that drawing done there is already in the pixels saved
  // beneath the cursor.
  if (!s->cursorShown && s->cursorWanted && s->currentCursor) PutBack(screen, s);
}

void WrapInstallColormap(ColormapRecord *colormap) {
  ScreenRecord *screen = colormap->screen;
  CallWrapped<&R::InstallColormap, &S::InstallColormap>(screen, colormap);
  S *s = ScreenStateOf(screen);
  s->installedColormap = colormap;
  // colourColormap is the map the present pixels were found in. If that same map is installed
  // again, they still hold and the cursor can stay up.
  if (colormap == s->colourColormap) return;
  s->coloursStale = true;
  // Lifted now and drawn with new pixel values at the next wait, where PutBack sees the stale
  // flag.
  if (s->cursorShown) Lift(screen);
}

// A stored colour that reaches a cursor pixel; for DirectColor each
// primary counts apart, under its own mask.
bool TakeStoredColour(const VisualRecord &visual, const WireColorItem &stored, WireColorItem &cursor) {
  if (visual.visualClass != VisualDirectColor) {
    // Outside DirectColor a pixel names one cell, so the whole value must match and the whole item
    // is taken.
    if (stored.pixel != cursor.pixel) return false;
    cursor = stored;
    return true;
  }
  bool changed = false;
  auto take = [&](uint32_t mask, uint16_t WireColorItem::*primary) {
    // With masks 0xFF0000, 0x00FF00 and 0x0000FF, storing pixel 0x102030 changes only the red of a
    // cursor pixel 0x10FFFF, because only the red parts are equal.
    if ((stored.pixel & mask) != (cursor.pixel & mask)) return;
    cursor.*primary = stored.*primary;
    changed = true;
  };
  take(visual.redMask, &WireColorItem::red);
  take(visual.greenMask, &WireColorItem::green);
  take(visual.blueMask, &WireColorItem::blue);
  return changed;
}

void WrapStoreColors(ColormapRecord *colormap, int count, WireColorItem *items) {
  ScreenRecord *screen = colormap->screen;
  CallWrapped<&R::StoreColors, &S::StoreColors>(screen, colormap, count, items);
  S *s = ScreenStateOf(screen);
  if (colormap != s->colourColormap || !colormap->visual) return;
  const VisualRecord &visual = *colormap->visual;
  const bool direct = visual.visualClass == VisualDirectColor;
  int replaced = 0;
  bool changed = false;
  // Outside DirectColor the search ends after two replacements, one for each cursor colour. In
  // DirectColor different items can each change one primary, so the whole list is read.
  for (int i = 0; i < count && (direct || replaced < 2); i++) {
    for (WireColorItem *cursor : {&s->sourceColour, &s->maskColour}) {
      if (!TakeStoredColour(visual, items[i], *cursor)) continue;
      changed = true;
      replaced++;
    }
  }
  if (!changed) return;
  s->coloursStale = true;
  if (s->cursorShown) Lift(screen);
}

// Does CallWrapped's work with the slot chosen at run time, so that background and border painting
// share one body. The region is compared with the saved box directly, both being in screen
// coordinates.
void WrapPaint(PaintWindowProc S::*saved, PaintWindowProc R::*slot, WindowRecord *window, BoxRegion *region,
               int what) {
  ScreenRecord *screen = window->drawable.screen;
  S *s = ScreenStateOf(screen);
  if (s->cursorShown && RegionMeetsBox(region, s->savedBox)) Lift(screen);
  PaintWindowProc self = screen->*slot;
  screen->*slot = s->*saved;
  (screen->*slot)(window, region, what);
  screen->*slot = self;
}
void WrapPaintBackground(WindowRecord *w, BoxRegion *r, int what) {
  WrapPaint(&S::PaintBackground, &R::PaintBackground, w, r, what);
}
void WrapPaintBorder(WindowRecord *w, BoxRegion *r, int what) { WrapPaint(&S::PaintBorder, &R::PaintBorder, w, r, what); }

void WrapCopyWindowBits(WindowRecord *window, WirePoint oldOrigin, BoxRegion *region) {
  ScreenRecord *screen = window->drawable.screen;
  S *s = ScreenStateOf(screen);
  // The region lies at the window's old place, so the first test covers the source of the copy.
  // For the destination the box is moved back by old minus new origin: with the window going from
  // x 50 to 200, a box at 300 is tested at 150.
  if (s->cursorShown &&
      (RegionMeetsBox(region, s->savedBox) ||
       RegionMeetsBox(region, Moved(s->savedBox, oldOrigin.x - window->drawable.x, oldOrigin.y - window->drawable.y))))
    Lift(screen);
  CallWrapped<&R::CopyWindowBits, &S::CopyWindowBits>(screen, window, oldOrigin, region);
}

void WrapClearArea(WindowRecord *window, int x, int y, int w, int h, bool exposures) {
  DrawableHeader *d = &window->drawable;
  S *s = ScreenStateOf(d->screen);
  if (WindowMeets(d)) {
    // A zero width or height means up to the window's far edge: x 40 in a window 300 wide clears
    // 260 pixels. The wrapped procedure still gets the original zeros.
    const long width = w ? w : long(d->width) - x, height = h ? h : long(d->height) - y;
    if (RectangleMeets(s->savedBox, d->x, d->y, x, y, width, height)) Lift(d->screen);
  }
  CallWrapped<&R::ClearArea, &S::ClearArea>(d->screen, window, x, y, w, h, exposures);
}

void WrapSaveObscured(WindowRecord *window, BoxRegion *region, int dx, int dy) {
  ScreenRecord *screen = window->drawable.screen;
  S *s = ScreenStateOf(screen);
  // The box is moved by the offset and the region stays untouched, which avoids shifting the
  // caller's region and back.
  if (s->cursorShown && RegionMeetsBox(region, Moved(s->savedBox, dx, dy))) Lift(screen);
  if (s->SaveObscured) CallWrapped<&R::SaveObscured, &S::SaveObscured>(screen, window, region, dx, dy);
}

BoxRegion *WrapRestoreExposed(WindowRecord *window, BoxRegion *region) {
  ScreenRecord *screen = window->drawable.screen;
  S *s = ScreenStateOf(screen);
  if (s->cursorShown && RegionMeetsBox(region, s->savedBox)) Lift(screen);
  // With no procedure underneath there is no region to hand back, but the lift above has still
  // been done.
  if (!s->RestoreExposed) return nullptr;
  return CallWrapped<&R::RestoreExposed, &S::RestoreExposed>(screen, window, region);
}

// The fourteen slots the layer wraps, with its wrapper for each.
template <class T>
struct WrappedSlot {
  // One type T for all three members means that a slot paired with a wrapper or saved field of
  // another signature does not compile.
  T R::*slot;
  T S::*saved;
  T wrapper;
};
// Declared ahead because the teardown wrapper calls it, while its own table names that wrapper.
void SaveOrRestore(ScreenRecord *screen, S *s, bool install);

// Goes round CallWrapped, which would install the wrapper again. The slots are restored first,
// since the saved procedures live in the state freed here; the last line then reaches the wrapped
// teardown through the restored slot.
bool WrapScreenTeardown(int index, ScreenRecord *screen) {
  S *s = ScreenStateOf(screen);
  SaveOrRestore(screen, s, false);
  screen->privates[SpriteIndex.screen] = nullptr;
  ServerFree(s);
  return screen->ScreenTeardown(index, screen);
}

template <class T>
void Swap(ScreenRecord *screen, S *s, const WrappedSlot<T> &w, bool install) {
  if (install) {
    s->*w.saved = screen->*w.slot;
    screen->*w.slot = w.wrapper;
  } else {
    screen->*w.slot = s->*w.saved;
  }
}

// The same list serves both directions, so a slot added here is both wrapped and given back.
// Installing twice on one state would save the wrappers as the wrapped procedures, and each would
// then call itself without end.
void SaveOrRestore(ScreenRecord *screen, S *s, bool install) {
  Swap(screen, s, WrappedSlot<ScreenTeardownProc>{&R::ScreenTeardown, &S::ScreenTeardown, WrapScreenTeardown}, install);
  Swap(screen, s, WrappedSlot<GetImageProc>{&R::GetImage, &S::GetImage, WrapGetImage}, install);
  Swap(screen, s, WrappedSlot<GetSpansProc>{&R::GetSpans, &S::GetSpans, WrapGetSpans}, install);
  Swap(screen, s, WrappedSlot<CheckSourceProc>{&R::CheckSource, &S::CheckSource, WrapCheckSource}, install);
  Swap(screen, s, WrappedSlot<CreateGCProc>{&R::CreateGC, &S::CreateGC, WrapCreateGC}, install);
  Swap(screen, s, WrappedSlot<BeforeWaitProc>{&R::BeforeWaitHook, &S::BeforeWaitHook, WrapBeforeWait}, install);
  Swap(screen, s, WrappedSlot<ColormapProc>{&R::InstallColormap, &S::InstallColormap, WrapInstallColormap}, install);
  Swap(screen, s, WrappedSlot<StoreColorsProc>{&R::StoreColors, &S::StoreColors, WrapStoreColors}, install);
  Swap(screen, s, WrappedSlot<PaintWindowProc>{&R::PaintBackground, &S::PaintBackground, WrapPaintBackground},
       install);
  Swap(screen, s, WrappedSlot<PaintWindowProc>{&R::PaintBorder, &S::PaintBorder, WrapPaintBorder}, install);
  Swap(screen, s, WrappedSlot<CopyWindowBitsProc>{&R::CopyWindowBits, &S::CopyWindowBits, WrapCopyWindowBits},
       install);
  Swap(screen, s, WrappedSlot<ClearAreaProc>{&R::ClearArea, &S::ClearArea, WrapClearArea}, install);
  Swap(screen, s, WrappedSlot<SaveObscuredProc>{&R::SaveObscured, &S::SaveObscured, WrapSaveObscured}, install);
  Swap(screen, s, WrappedSlot<RestoreExposedProc>{&R::RestoreExposed, &S::RestoreExposed, WrapRestoreExposed},
       install);
}

}  // namespace

}  // namespace sprite_detail

bool miSoftCursorInit(ScreenRecord *screen, const CursorDrawProcs *drawProcs, PointerDriverProcs *driverProcs) {
  using namespace sprite_detail;
  // Indices are fetched once per generation and shared by its screens. They are gathered in a
  // local first, so a failed screen index leaves SpriteIndex as it was.
  if (SpriteIndex.screen < 0 || SpriteIndex.generation != PrivateIndices.generation) {
    SpriteIndices next;
    next.screen = NextScreenPrivateIndex();
    if (next.screen < 0) return false;
    next.gc = NextGCPrivateIndex();
    next.generation = PrivateIndices.generation;
    SpriteIndex = next;
  }
  // The steps that can fail come before any slot is wrapped, so a false return leaves the screen's
  // procedures as they were.
  if (!ReserveGCPrivate(screen, SpriteIndex.gc, sizeof(SoftCursorGC))) return false;
  // Zeroed memory means no cursor, none wanted and none shown, so nothing is drawn before the
  // first Show.
  auto *s = static_cast<SoftCursorScreen *>(ServerAllocZeroed(sizeof(SoftCursorScreen)));
  if (!s) return false;
  if (!miPointerAttachScreen(screen, &ImageProcs, driverProcs, true)) {
    ServerFree(s);
    return false;
  }
  // Without this, a first Show at 0, 0 could match the zeroed position; the flag also makes that
  // Show look up the colours.
  s->coloursStale = true;
  s->drawProcs = drawProcs;
  SaveOrRestore(screen, s, true);
  screen->privates[SpriteIndex.screen] = s;
  return true;
}
