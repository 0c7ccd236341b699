// Bringing the rendering context's scratch GCs up to date: the effective
// attributes' colours, widths and line types become GC values, each
// changed only when it differs from what the GC holds, and a GC is
// validated for the renderer's drawable only when their serial numbers
// differ.
#include <cmath>

#include "allocator.h"
#include "client_values.h"
#include "drawable.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/render_pipeline.h"
#include "gc.h"
#include "x_protocol.h"

namespace {

enum LineType : int16_t { Solid = 1, Dashed = 2, Dotted = 3, DashDot = 4 };

// `count` tells how many of the four bytes are in use; the lengths alternate between drawn and
// skipped.
struct DashPattern {
  uint16_t count;
  uint8_t dashes[4];
};

// False for Solid as well as for unknown types, with the pattern left unset, so callers must test
// the result before reading it.
bool PatternOf(int16_t type, DashPattern *pattern) {
  switch (type) {
    case Dashed: *pattern = {2, {7, 7}}; return true;
    case Dotted: *pattern = {2, {1, 5}}; return true;
    case DashDot: *pattern = {4, {7, 3, 1, 3}}; return true;
    default: return false;
  }
}

// Writes the pattern into the GC's own four bytes, made the first time.
uint32_t SetDashes(GCRecord *gc, const DashPattern &pattern) {
  // DefaultDashes is shared between GCs, so it must not be written through. The block made here
  // has room for the longest pattern, so a later change from two dashes to four needs no new
  // allocation.
  if (gc->dashes == DefaultDashes) {
    auto *own = static_cast<uint8_t *>(ServerAlloc(sizeof pattern.dashes));
    if (!own) return 0;  // the GC keeps its dashes
    gc->dashes = own;
  }
  for (uint16_t i = 0; i < pattern.count; i++) gc->dashes[i] = pattern.dashes[i];
  gc->dashCount = pattern.count;
  return GCDashList;
}

// Writes the GC fields and returns the mask of what was written; telling the GC is left to Apply.
// A solid GC given Dotted gets LineOnOffDash and dashes 1, 5, and the mask holds both GCLineStyle
// and GCDashList.
uint32_t LineStyleChanges(GCRecord *gc, int16_t type) {
  DashPattern pattern;
  if (type == Solid) {
    // Going solid leaves the dash list in place, since a solid line does not use it.
    if (gc->lineStyle == LineSolid) return 0;
    gc->lineStyle = LineSolid;
    return GCLineStyle;
  }
  // An unknown type keeps whatever style the GC had before.
  if (!PatternOf(type, &pattern)) return 0;
  uint32_t changes = 0;
  if (gc->lineStyle != LineOnOffDash) {
    gc->lineStyle = LineOnOffDash;
    changes |= GCLineStyle;
  }
  return changes | SetDashes(gc, pattern);
}

// The new values must already be in the GC when this is called, as ChangeGC is told only which
// fields changed. The serial bit makes the GC's number differ from the drawable's, so that
// miValidateGC validates it before the next drawing.
void Apply(GCRecord *gc, uint32_t changes) {
  if (!changes) return;
  gc->serialNumber |= GCSerialChanged;
  gc->changedMask |= changes;
  gc->funcs->ChangeGC(gc, changes);
}

// The foreground goes through its own Apply; width and line style are gathered into a second one.
int UpdateStrokeGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc, const ddColourSpecifier &colour,
                   float width, int16_t type) {
  miSetGCForeground(renderer, context, gc, miEchoOr(context, colour));
  uint32_t changes = 0;
  uint16_t lineWidth = miGCLineWidth(width);
  if (lineWidth != gc->lineWidth) {
    gc->lineWidth = lineWidth;
    changes |= GCLineWidth;
  }
  Apply(gc, changes | LineStyleChanges(gc, type));
  return ErrorSuccess;
}

}  // namespace

// Widths of 1.0 and below become 0, which in X is the thin line. The negated comparison is what
// catches NaN.
uint16_t miGCLineWidth(float width) {
  if (!(width > 1.0f)) return 0;  // NaN too
  return uint16_t(LimitFloat(width, 0, miMaxLineWidth, 0));
}

// Returns a reference to one of two existing colours, so `own` must outlive the use of the result.
const ddColourSpecifier &miEchoOr(const miDDContext *context, const ddColourSpecifier &own) {
  return context->renderAttrs->echoMode == 1 ? context->renderAttrs->echoColour : own;
}

// True only when the foreground really changed. Drawing code uses this to mark a GC stale after
// putting a temporary colour in it.
bool miSetGCForeground(ddRenderer *renderer, miDDContext *context, GCRecord *gc, const ddColourSpecifier &colour) {
  uint32_t pixel = 0;
  miColourToPixel(renderer, context->stateTop->attrs->colourApproxIndex, colour, &pixel);
  if (pixel == gc->foreground) return false;
  gc->foreground = pixel;
  Apply(gc, GCForeground);
  return true;
}

// Call this after the last change to the GC and before drawing. With equal serial numbers it costs
// one comparison.
void miValidateGC(ddRenderer *renderer, GCRecord *gc) {
  DrawableHeader *drawable = renderer->drawable;
  if (drawable && drawable->serialNumber != gc->serialNumber) ValidateGCForDrawable(drawable, gc);
}

int miUpdateLineGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc) {
  const miRenderAttrs &a = *context->renderAttrs;
  UpdateStrokeGC(renderer, context, gc, a.lineColour, a.lineWidth, a.lineType);
  // Clearing the flag makes later primitives skip the update until something marks the GC stale
  // again.
  context->flags &= ~miLineGCStale;
  return ErrorSuccess;
}

int miUpdateEdgeGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc) {
  const miRenderAttrs &a = *context->renderAttrs;
  UpdateStrokeGC(renderer, context, gc, a.edgeColour, a.edgeWidth, a.edgeType);
  context->flags &= ~miEdgeGCStale;
  return ErrorSuccess;
}

// Only the colour lives in the GC; marker type and scale are read from the attributes at drawing
// time.
int miUpdateMarkerGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc) {
  miSetGCForeground(renderer, context, gc, miEchoOr(context, context->renderAttrs->markerColour));
  context->flags &= ~miMarkerGCStale;
  return ErrorSuccess;
}

int miUpdateTextGC(ddRenderer *renderer, miDDContext *context, GCRecord *gc) {
  miSetGCForeground(renderer, context, gc, miEchoOr(context, context->renderAttrs->textColour));
  context->flags &= ~miTextGCStale;
  return ErrorSuccess;
}

// The fill GC's foreground is set for each interior drawn.
int miUpdateFillGC(ddRenderer *, miDDContext *context, GCRecord *) {
  // Nothing but the flag to settle here, as SetFillColour chooses the foreground while drawing.
  context->flags &= ~miFillGCStale;
  return ErrorSuccess;
}
