// Redrawing a PHIGS workstation: the clear, the pending changes applied at
// a redraw, the walk of the posted structures through the workstation's
// renderer, and double buffering through the window's Multi-Buffering
// buffers, whose pixmaps are fetched afresh at every redraw.
#include <memory>

#include "allocator.h"
#include "drawable.h"
#include "ext/multibuffer.h"
#include "ext/pex/dd/structure_traversal.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "gc.h"
#include "privates.h"
#include "window.h"
#include "x_protocol.h"

namespace {

// A scratch GC is borrowed from the server's pool, so the smart pointer hands it back instead of
// deleting it, on every way out of the scope.
struct GCFree {
  void operator()(GCRecord *gc) const { ReturnScratchGC(gc); }
};

// The cast relies on a window record beginning with its drawable header. Null and pixmaps both
// give null, which callers take as having no buffers.
WindowRecord *AsWindow(DrawableHeader *drawable) {
  return drawable && drawable->type == DrawableWindow ? reinterpret_cast<WindowRecord *>(drawable) : nullptr;
}

// The window's buffers when they are still the ones the workstation made,
// each with its pixmap: another client's DestroyImageBuffers or
// CreateImageBuffers, or the end of the window's client, takes them away
// (while that client's resources go, a buffer may have lost its pixmap).
MultibufferSet *OwnBuffers(ddPhigsWks *wks, WindowRecord *window) {
  if (!wks->mbufCreated || !window || !Mbuf.setType) return nullptr;
  MultibufferSet *set = mbufSetOf(window);
  if (!set || set->count != 2) return nullptr;
  Multibuffer *buffers = set->Buffers();
  // Another client may have made a set of two buffers on the same window, so the count proves
  // nothing by itself; the ids must be those stored by MakeBuffers.
  if (buffers[0].id != wks->bufferIds[0] || buffers[1].id != wks->bufferIds[1]) return nullptr;
  if (!buffers[0].pixmap || !buffers[1].pixmap) return nullptr;
  return set;
}

// Buffers lost behind the workstation's back: it draws single-buffered
// until its buffer mode is applied again.
void CheckBuffers(ddPhigsWks *wks, DrawableHeader *drawable) {
  if (wks->mbufCreated && !OwnBuffers(wks, AsWindow(drawable))) {
    // Only the flag is cleared and nothing is destroyed, since any buffers now on the window are
    // not this workstation's. As curBufferMode stays 1, the next ddApplyBufferMode can make new
    // ones.
    wks->mbufCreated = 0;
    ddSelectDrawTarget(wks);
  }
}

// Where this redraw draws: the back buffer's current pixmap, else the
// drawable itself.
DrawableHeader *DrawTarget(ddPhigsWks *wks, DrawableHeader *drawable) {
  // The pixmap is looked up on each call and never stored, because the buffers can change between
  // redraws. CheckBuffers has to run first, so that drawToBuffer is still true to the window.
  if (!wks->drawToBuffer) return drawable;
  PixmapRecord *pixmap = mbufBufferPixmap(AsWindow(drawable), int(wks->backBuffer));
  return pixmap ? &pixmap->drawable : drawable;
}

void MakeBuffers(ddPhigsWks *wks, WindowRecord *window) {
  // The ids are taken from the window's own client, not from the one that asked for double
  // buffering, which ties the life of the buffers to the window's client.
  int client = ClientIndexOfId(window->drawable.id);
  uint32_t ids[2] = {FakeClientID(client), FakeClientID(client)};
  int error = mbufCreateBuffers(window, 2, ids, MultibufferUpdateBackground, 0);
  wks->bufferIds[0] = ids[0];
  wks->bufferIds[1] = ids[1];
  // Set ahead of the check because OwnBuffers answers null while the flag is clear; it also needs
  // the ids stored just above.
  wks->mbufCreated = 1;
  if (error || !OwnBuffers(wks, window)) {
    wks->mbufCreated = 0;
    // A set that was made but cannot be used is removed, so the window goes back to being
    // unbuffered.
    if (mbufSetOf(window)) mbufDestroyBuffers(window);
    return;
  }
  // Buffer 0 is the one displayed at first, so drawing begins in buffer 1.
  wks->backBuffer = 1;
}

// The pixel of entry 0 of the colour table, converted to the rendering
// colour model first.
uint32_t ClearPixel(ddRenderer *r) {
  uint16_t status = 0;
  void *entry = nullptr;
  ddLutEntryForRender(PEXColourLUT, r->lut[PEXColourLUT], 0, &status, &entry);
  ddColourSpecifier colour = static_cast<miColourEntry *>(entry)->colour;
  ddColourSpecifier converted;
  // A nonzero result means the conversion failed. The fallback is an indexed colour with index 0,
  // converted to RGB instead of the renderer's own model.
  if (miConvertColour(r, colour, r->ddContext->stateTop->attrs->rdrColourModel, &converted)) {
    ddColourSpecifier fallback = {};
    fallback.colourType = PEXColourIndexed;
    miConvertColour(r, fallback, miModelRgb, &converted);
  }
  uint32_t pixel = 0;
  miColourToPixel(r, 0, converted, &pixel);
  return pixel;
}

int Clear(ddPhigsWks *wks, DrawableHeader *drawable) {
  std::unique_ptr<GCRecord, GCFree> gc(NewScratchGC(drawable->screen, drawable->depth));
  if (!gc) return ErrorBadAlloc;
  const uint32_t pixel = ClearPixel(wks->renderer);
  ChangeGCValues(gc.get(), GCForeground, &pixel);
  // Validation must follow the colour change and precede the fill, because it prepares the GC's
  // drawing operations for this drawable.
  ValidateGCForDrawable(drawable, gc.get());
  WireRectangle whole = {0, 0, drawable->width, drawable->height};
  gc->ops->PolyFillRectangle(drawable, gc.get(), 1, &whole);
  // The surface counts as empty until ddRenderPostedStructures draws a structure. ddSetHlhsrMode
  // and ddSetWksBufferMode read this to decide whether a new mode can take effect at once.
  wks->displaySurface = 0;
  return ErrorSuccess;
}

// Copies the requested values into the renderer and flags each in attrsChanges. Only the latest
// request survives: two windows set before a redraw lead to one change, to the second.
void ApplyPendingGeometry(ddPhigsWks *wks) {
  ddRenderer *r = wks->renderer;
  if (wks->wksUpdate) {
    // Bit 1 stands for the window and bit 2 for the viewport, so a pending value of 3 applies
    // both.
    if (wks->wksUpdatePending & 1) {
      r->npcSubvolume = wks->reqWindow;
      r->attrsChanges |= PEXNpcSubvolumeChange;
    }
    if (wks->wksUpdatePending & 2) {
      r->viewport = wks->reqViewport;
      r->attrsChanges |= PEXViewportChange;
    }
    wks->wksUpdate = wks->wksUpdatePending = 0;
  }
  if (wks->hlhsrUpdate) {
    r->hlhsrMode = wks->reqHlhsrMode;
    r->attrsChanges |= PEXHlhsrModeChange;
    wks->hlhsrUpdate = 0;
  }
}

void SwapBuffers(ddPhigsWks *wks) {
  if (!wks->drawToBuffer) return;
  mbufDisplayBuffers(&wks->bufferIds[wks->backBuffer], 1);
  // The index alternates 1, 0, 1: the buffer just shown becomes the front one and the next redraw
  // goes to the other.
  wks->backBuffer ^= 1;
}

}  // namespace

// Gives the current drawable, or null with an error. The marked id is tested first, so a destroyed
// drawable is not looked up again; the refresh then updates r->drawable, which is read only after
// it succeeds.
int ddWksDrawable(ddPhigsWks *wks, DrawableHeader **drawable) {
  ddRenderer *r = wks->renderer;
  *drawable = nullptr;
  if (r->drawableId == PEXAlreadyFreed) return ErrorBadDrawable;
  if (int error = ddRefreshRendererDrawable(r)) return error;
  *drawable = r->drawable;
  return ErrorSuccess;
}

int ddRedrawAllStructures(ddPhigsWks *wks) {
  DrawableHeader *drawable;
  if (int error = ddWksDrawable(wks, &drawable)) return error;
  // Runs before the clear because losing the buffers turns drawToBuffer off, and the drawable must
  // then be cleared directly.
  CheckBuffers(wks, drawable);
  // A back buffer needs no clear here: the buffers are created with MultibufferUpdateBackground,
  // which paints a buffer with the window background when it stops being displayed.
  if (!wks->drawToBuffer)
    if (int error = Clear(wks, drawable)) return error;
  if (int error = ddApplyPendingViews(wks)) return error;
  ApplyPendingGeometry(wks);
  // Applying the mode may change drawToBuffer, so the rendering and the swap below read it afresh
  // instead of relying on an earlier choice.
  if (wks->bufferUpdate) {
    wks->curBufferMode = wks->reqBufferMode;
    wks->bufferUpdate = 0;
    ddApplyBufferMode(wks);
  }
  // The error is held back so that the swap and the reset of visualState take place even when a
  // structure fails to draw.
  int error = ddRenderPostedStructures(wks);
  SwapBuffers(wks);
  wks->visualState = 0;
  return error;
}

int ddRenderPostedStructures(ddPhigsWks *wks) {
  DrawableHeader *drawable;
  if (int error = ddWksDrawable(wks, &drawable)) return error;
  if (!wks->postings.next) return ErrorSuccess;
  // Repeated here because ddRedrawClipRegion comes in directly, without passing through
  // ddRedrawAllStructures.
  CheckBuffers(wks, drawable);
  ddRenderer *r = wks->renderer;
  DrawableHeader *target = DrawTarget(wks, drawable);
  // The renderer is pointed at the back buffer only for the walk and gets its real drawable back
  // at the end. No return may be added in between, or it would keep a pixmap that can disappear.
  r->drawable = target;
  int error = ddBeginRendering(r, target);
  // The list is in ascending priority, so structures of higher priority are drawn over lower ones.
  // The first error ends the walk.
  for (ddPosting *p = wks->postings.next; !error && p; p = p->next) {
    // Empty structures are passed over and do not mark the surface as drawn on.
    if (p->structure->pStruct->numElements == 0) continue;
    error = ddExecuteStructureRender(r, p->structure);
    wks->displaySurface = 1;
  }
  ddEndRendering(r);
  r->drawable = drawable;
  return error;
}

int ddUpdateWorkstation(ddPhigsWks *wks) { return wks->visualState ? ddRedrawAllStructures(wks) : ErrorSuccess; }

// The rectangles serve this one drawing only. The clip list is emptied again afterwards, and the
// change is flagged both times so the renderer takes up the clip and then its removal. Nothing is
// cleared first.
int ddRedrawClipRegion(ddPhigsWks *wks, uint32_t count, const uint8_t *rectangles) {
  ddRenderer *r = wks->renderer;
  r->clipList->count = 0;
  if (PEXTypedListAdd(rectangles, count, r->clipList)) return ErrorBadAlloc;
  r->attrsChanges |= PEXClipListChange;
  ddRenderPostedStructures(wks);
  r->clipList->count = 0;
  r->attrsChanges |= PEXClipListChange;
  return ErrorSuccess;
}

int ddSetDisplayUpdateMode(ddPhigsWks *wks, uint16_t mode) {
  DrawableHeader *drawable;
  if (int error = ddWksDrawable(wks, &drawable)) return error;
  if (mode < PEXVisualizeEach || mode > PEXVisualizeWhenever) return ErrorBadValue;
  wks->displayUpdate = mode;
  // The draw target depends on the update mode as well as on the buffers, so it is chosen again
  // after each mode change.
  ddSelectDrawTarget(wks);
  // Changes put off under the previous mode are drawn now, because PEXVisualizeEach leaves nothing
  // pending.
  if (mode == PEXVisualizeEach && wks->visualState) {
    int error = ddRedrawAllStructures(wks);
    wks->visualState = 0;
    return error;
  }
  return ErrorSuccess;
}

int ddWksChanged(ddPhigsWks *wks, int code) { return ddWksResourceChanged(code, wks->changeList); }

int ddWksResourceChanged(int code, PEXTypedList *workstations) {
  int first = ErrorSuccess;
  // The code indexes the dynamics array below, so values outside it are ignored and reported as
  // success.
  if (code < 0 || code >= PEXWksDynamicsCount) return first;
  for (uint32_t i = 0; i < workstations->count; i++) {
    ddPhigsWks *wks = PEXTypedListItems<ddPhigsWks *>(workstations)[i];
    uint8_t dynamic = wks->dynamics[code];
    switch (wks->displayUpdate) {
      case PEXVisualizeEach:
        // A change that needs no redraw by itself still triggers one if an earlier change is
        // waiting.
        if (dynamic || wks->visualState) {
          // A workstation that cannot redraw (its drawable gone) must not
          // keep the others from theirs.
          int error = ddRedrawAllStructures(wks);
          if (error && !first) first = error;
          wks->visualState = 0;
        }
        break;
      case PEXVisualizeEasy:
      case PEXVisualizeNone:
      case PEXVisualizeWhenever:
        // These modes only record that the picture is out of date; ddUpdateWorkstation or a later
        // redraw brings it up to date.
        if (dynamic) wks->visualState = 1;
        break;
      case PEXSimulateSome:
        // A 1 outranks a 2: the sequence 2 then 1 ends at 1, and 1 then 2 stays at 1. Either value
        // makes ddUpdateWorkstation redraw.
        if (dynamic == 1)
          wks->visualState = 1;
        else if (dynamic == 2 && wks->visualState != 1)
          wks->visualState = 2;
        break;
      default: break;
    }
  }
  return first;
}

int ddSetWksWindow(ddPhigsWks *wks, const ddNpcSubvolume &window) {
  wks->reqWindow = window;
  // The window is put off only when the change calls for a redraw and the mode does not redraw at
  // once. Otherwise the renderer gets it directly and ddWksChanged does what the mode requires.
  if (wks->dynamics[PEXWksTransform] && wks->displayUpdate != PEXVisualizeEach) {
    wks->wksUpdate = 1;
    wks->wksUpdatePending |= 1;
    wks->visualState = 1;
    return ErrorSuccess;
  }
  wks->renderer->npcSubvolume = window;
  wks->renderer->attrsChanges |= PEXNpcSubvolumeChange;
  ddWksChanged(wks, PEXWksTransform);
  return ErrorSuccess;
}

int ddSetWksViewport(ddPhigsWks *wks, const ddRendererViewport &viewport) {
  DrawableHeader *drawable;
  if (int error = ddWksDrawable(wks, &drawable)) return error;
  if (viewport.useDrawable) {
    uint8_t keep = wks->reqViewport.useDrawable;
    wks->reqViewport = {0, 0, 0.0f, int16_t(drawable->width), int16_t(drawable->height), 1.0f, keep};
  } else {
    wks->reqViewport = viewport;
  }
  if (wks->dynamics[PEXWksTransform] && wks->displayUpdate != PEXVisualizeEach) {
    wks->wksUpdate = 1;
    // The bit is added, not assigned, so a window change already waiting under bit 1 is kept.
    wks->wksUpdatePending |= 2;
    wks->visualState = 1;
    return ErrorSuccess;
  }
  wks->renderer->viewport = viewport;
  wks->renderer->attrsChanges |= PEXViewportChange;
  ddWksChanged(wks, PEXWksTransform);
  return ErrorSuccess;
}

int ddSetHlhsrMode(ddPhigsWks *wks, uint16_t mode) {
  DrawableHeader *drawable;
  if (int error = ddWksDrawable(wks, &drawable)) return error;
  if (mode != 1) return ErrorBadValue;
  wks->reqHlhsrMode = mode;
  // Unlike the window and viewport, this does not look at the update mode: with something on the
  // surface and a dynamic entry set, the new mode waits for the next redraw. On an empty surface
  // it takes effect at once.
  if (wks->displaySurface && wks->dynamics[PEXWksHlhsrMode]) {
    wks->hlhsrUpdate = 1;
    wks->visualState = 1;
    return ErrorSuccess;
  }
  wks->renderer->hlhsrMode = mode;
  wks->renderer->attrsChanges |= PEXHlhsrModeChange;
  return ErrorSuccess;
}

int ddSetWksBufferMode(ddPhigsWks *wks, uint16_t mode) {
  DrawableHeader *drawable;
  if (int error = ddWksDrawable(wks, &drawable)) return error;
  if (mode > 1) return ErrorBadValue;
  wks->reqBufferMode = mode;
  // On a surface already drawn on, the buffers are left alone until ddRedrawAllStructures applies
  // the request, so the picture shown stays until the redraw.
  if (wks->displaySurface && wks->dynamics[PEXWksBufferMode]) {
    wks->bufferUpdate = 1;
    wks->visualState = 1;
    return ErrorSuccess;
  }
  wks->curBufferMode = mode;
  ddApplyBufferMode(wks);
  return ErrorSuccess;
}

// Brings the buffers into line with curBufferMode and may be called repeatedly: buffers are made
// only if there are none, and removed only if the workstation made them.
void ddApplyBufferMode(ddPhigsWks *wks) {
  DrawableHeader *drawable = nullptr;
  // A pixmap, or a drawable that has gone, stays single-buffered.
  WindowRecord *window = ddWksDrawable(wks, &drawable) ? nullptr : AsWindow(drawable);
  if (wks->curBufferMode == 1 && !wks->mbufCreated && window && Mbuf.setType) MakeBuffers(wks, window);
  if (wks->curBufferMode == 0 && wks->mbufCreated) {
    // Buffers that now belong to someone else are left in place, but the flag is cleared either
    // way because this workstation no longer has any.
    if (OwnBuffers(wks, window)) mbufDestroyBuffers(window);
    wks->mbufCreated = 0;
  }
  ddSelectDrawTarget(wks);
}

// Must be called after any change to mbufCreated or displayUpdate, since drawToBuffer is derived
// from the two.
void ddSelectDrawTarget(ddPhigsWks *wks) {
  if (!wks->mbufCreated) {
    wks->drawToBuffer = 0;
    return;
  }
  // Even with buffers present, PEXVisualizeEasy and PEXSimulateSome draw straight into the window;
  // the other three modes draw into the back buffer and swap.
  switch (wks->displayUpdate) {
    case PEXVisualizeEach:
    case PEXVisualizeNone:
    case PEXVisualizeWhenever: wks->drawToBuffer = 1; break;
    case PEXVisualizeEasy:
    case PEXSimulateSome: wks->drawToBuffer = 0; break;
    default: break;
  }
}
