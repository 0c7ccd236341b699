// Rendering control: the renderer's rendering context and execute table
// made, pending changes applied to the context (held back while rendering
// only as the dynamics say), the highlight and invisibility filters, the
// state reset of a new traversal, BeginRendering's clear to the background
// colour, and the structure levels of immediate rendering.
#include <initializer_list>
#include <memory>

#include "allocator.h"
#include "drawable.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pipeline_context.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/renderer_picking.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/transforms.h"
#include "gc.h"
#include "x_protocol.h"

namespace {

// Only these bits make ddEvaluateNameSetFilters compute the flags again; with none of them set it
// returns at once.
constexpr uint32_t FilterChanges = PEXHighlightFilterChange | PEXInvisibilityFilterChange |
                                   PEXHighlightContentsChange | PEXInvisibilityContentsChange;
// Passed as table changes by ddHighlightOff, to have the colours that ddHighlightOn overwrote
// derived again.
constexpr uint32_t BundleColours = PEXMarkerBundleChange | PEXTextBundleChange | PEXLineBundleChange |
                                   PEXInteriorBundleChange | PEXEdgeBundleChange;

const ddNameBits *NamesOf(const ddNameSetHandle *set) { return set ? &set->nameSet->names : nullptr; }

// The renderer's four sets are borrowed through their handles, not copied, so the result must not
// outlive them. A filter without a handle becomes a null pointer. The pick and search sets come
// from the context instead.
ddNameFilters FiltersOf(const ddRenderer *renderer, const miDDContext *context) {
  return {
      .traversalPurpose = renderer->traversalPurpose,
      .highlightIncl = NamesOf(renderer->ns[PEXHighlightIncl]),
      .highlightExcl = NamesOf(renderer->ns[PEXHighlightExcl]),
      .invisibilityIncl = NamesOf(renderer->ns[PEXInvisibilityIncl]),
      .invisibilityExcl = NamesOf(renderer->ns[PEXInvisibilityExcl]),
      .pickIncl = context->pickIncl,
      .pickExcl = context->pickExcl,
      .searchNormalIncl = context->searchNormalIncl,
      .searchNormalExcl = context->searchNormalExcl,
      .searchInvertedIncl = context->searchInvertedIncl,
      .searchInvertedExcl = context->searchInvertedExcl,
  };
}

// The flags and visibility of the top level from its current name set.
void ComputeFilters(ddRenderer *renderer, miDDContext *context) {
  miDDStateNode *top = context->stateTop;
  top->filterFlags = ddComputeFilterFlags(FiltersOf(renderer, context), top->currentNameSet);
  // Invisibility wins over everything else. Otherwise a render traversal shows the level even
  // without PEXPassesFilter, while any other purpose needs that bit.
  if (top->filterFlags & PEXInvisible)
    top->visible = 0;
  else
    top->visible = renderer->traversalPurpose == PEXTraverseRender ? 1 : (top->filterFlags & PEXPassesFilter) != 0;
}

// Gives the scratch GC back on every return path of ClearDrawable.
struct GCFree {
  void operator()(GCRecord *gc) const { ReturnScratchGC(gc); }
};
struct RectanglesFree {
  void operator()(WireRectangle *rectangles) const { ServerFree(rectangles); }
};

// The pixel of the background colour; a colour without a converter clears
// in the default background.
uint32_t BackgroundPixel(ddRenderer *renderer) {
  const ddPipelineAttributes *attrs = renderer->ddContext->stateTop->attrs;
  ddColourSpecifier colour;
  // A nonzero result means the conversion failed; a zeroed indexed colour is then converted in its
  // place.
  if (miConvertColour(renderer, renderer->backgroundColour, attrs->rdrColourModel, &colour)) {
    ddColourSpecifier fallback = {};
    fallback.colourType = PEXColourIndexed;
    miConvertColour(renderer, fallback, miModelRgb, &colour);
  }
  uint32_t pixel = 0;
  miColourToPixel(renderer, attrs->colourApproxIndex, colour, &pixel);
  return pixel;
}

// Fills the drawable with the background colour within the clip list.
int ClearDrawable(ddRenderer *renderer, DrawableHeader *drawable) {
  std::unique_ptr<GCRecord, GCFree> gc(NewScratchGC(drawable->screen, drawable->depth));
  if (!gc) return ErrorBadAlloc;
  const uint32_t pixel = BackgroundPixel(renderer);
  ChangeGCValues(gc.get(), GCForeground, &pixel);
  // With an empty clip list the GC gets no clip rectangles, so the fill below covers the whole
  // drawable.
  if (renderer->clipList->count) {
    WireRectangle *rectangles = nullptr;
    int count = 0;
    if (int error = miClipListRectangles(renderer->clipList, drawable->height, &rectangles, &count)) return error;
    // Ownership starts once miClipListRectangles has succeeded, so the array is freed both when
    // setting the clip fails and at the end of this block.
    std::unique_ptr<WireRectangle, RectanglesFree> owned(rectangles);
    if (SetGCClipRectangles(gc.get(), 0, 0, count, rectangles, OrderingUnsorted)) return ErrorBadAlloc;
  }
  // Validation has to follow the last change to the GC and precede the fill, because it readies
  // gc->ops for this drawable and these values.
  ValidateGCForDrawable(drawable, gc.get());
  WireRectangle whole = {0, 0, drawable->width, drawable->height};
  gc->ops->PolyFillRectangle(drawable, gc.get(), 1, &whole);
  // The clip is taken off before the deleter hands the scratch GC back, so that its next user does
  // not inherit it.
  const uint32_t none = 0;
  ChangeGCValues(gc.get(), GCClipMask, &none);
  return ErrorSuccess;
}

// Back to the base level: a new traversal opens no structure yet.
void PopToBase(ddRenderer *renderer) {
  while (renderer->ddContext->stateTop->next) miPopDDState(renderer);
}

}  // namespace

// The context has to exist before the changes are applied, since ddApplyRendererChanges works on
// it. Setting every change bit makes that first call derive all state instead of only what a
// client has altered.
int ddInitRenderer(ddRenderer *renderer) {
  renderer->tablesDynamics = renderer->namesetsDynamics = renderer->attrsDynamics = 0;
  if (int error = miCreateDDContext(renderer)) return error;
  renderer->traversalPurpose = PEXTraverseRender;
  for (int type = 0; type < miOCTypeCount; type++) renderer->executeTable[type] = miOCProcTables[type].render;
  renderer->tablesChanges = renderer->namesetsChanges = renderer->attrsChanges = PEXAllChanges;
  return ddApplyRendererChanges(renderer);
}

// Outside rendering, all pending bits are applied and cleared. While rendering, bits set in the
// dynamics masks stay pending and the others are applied. The applied bits are cleared even when
// an error is returned.
int ddApplyRendererChanges(ddRenderer *renderer) {
  miDDContext *context = renderer->ddContext;
  // The highlight colour is refreshed whatever the dynamics say, even if the colour table bit
  // itself stays pending.
  if (renderer->tablesChanges & (PEXColourChange | PEXContentsChange(PEXColourChange)))
    miHighestEntryColour(renderer->lut[PEXColourLUT], &context->highlightColour);
  int error;
  if (renderer->state == ddRendererState::Rendering) {
    // With changes 0110 and dynamics 0010, t is 0100: that bit is applied now, and 0010 remains in
    // tablesChanges for a later call.
    uint32_t t = renderer->tablesChanges & ~renderer->tablesDynamics;
    uint32_t n = renderer->namesetsChanges & ~renderer->namesetsDynamics;
    uint32_t a = renderer->attrsChanges & ~renderer->attrsDynamics;
    ddEvaluateNameSetFilters(renderer, context, n);
    error = miRevalidateAttributes(renderer, context, t, n, a);
    renderer->tablesChanges &= ~t;
    renderer->namesetsChanges &= ~n;
    renderer->attrsChanges &= ~a;
  } else {
    error = miRevalidateAttributes(renderer, context, renderer->tablesChanges, renderer->namesetsChanges,
                                   renderer->attrsChanges);
    ddEvaluateNameSetFilters(renderer, context, renderer->namesetsChanges);
    renderer->tablesChanges = renderer->namesetsChanges = renderer->attrsChanges = 0;
  }
  return error;
}

// Works on transitions: the colours are touched only when the highlighted state of the top level
// flips, not each time a filter changes.
void ddEvaluateNameSetFilters(ddRenderer *renderer, miDDContext *context, uint32_t changes) {
  if (!(changes & FilterChanges)) return;
  // Read before ComputeFilters, which overwrites filterFlags.
  bool wasHighlighted = context->stateTop->filterFlags & PEXHighlighted;
  ComputeFilters(renderer, context);
  bool highlighted = context->stateTop->filterFlags & PEXHighlighted;
  if (highlighted && !wasHighlighted) ddHighlightOn(renderer, context);
  if (!highlighted && wasHighlighted) ddHighlightOff(renderer, context);
}

// Overwrites the colours in the derived render attributes only. The source attributes in the state
// node keep their values, which is what lets ddHighlightOff bring the normal colours back.
void ddHighlightOn(ddRenderer *renderer, miDDContext *context) {
  // The highlight colour may be indexed (it comes from the colour table).
  ddColourSpecifier colour = context->highlightColour;
  miConvertColour(renderer, context->highlightColour, context->stateTop->attrs->rdrColourModel, &colour);
  miRenderAttrs &out = *context->renderAttrs;
  for (ddColourSpecifier *to : {&out.markerColour, &out.textColour, &out.lineColour, &out.surfaceColour,
                                &out.edgeColour})
    *to = colour;
  // GCs set up with the former colours no longer match the render attributes, so they are all
  // marked stale.
  context->flags |= miAllGCsStale;
}

// No colours were saved when highlighting began, so they are derived again from the attributes and
// bundles.
void ddHighlightOff(ddRenderer *renderer, miDDContext *context) {
  miRevalidateAttributes(renderer, context, BundleColours, 0, 0);
}

// Expects traversalPurpose to be set already, because the filter flags depend on it. A failed
// attribute copy does not stop the remaining steps; its error is returned unless applying the
// changes fails too, in which case the later error replaces it.
int ddInitRenderingState(ddRenderer *renderer) {
  miDDContext *context = renderer->ddContext;
  ddEmptyPath(renderer);
  PopToBase(renderer);
  miDDStateNode *base = context->stateTop;
  int error = miCopyIntoState(base, renderer->pipelineContext ? renderer->pipelineContext->pPCAttr : nullptr);
  // Cleared first, so that without a name set no names from the previous traversal remain.
  base->currentNameSet = {};
  if (ddNameSetHandle *set = base->attrs->pNameSet) base->currentNameSet = set->nameSet->names;
  ComputeFilters(renderer, context);
  renderer->tablesChanges = renderer->namesetsChanges = renderer->attrsChanges = PEXAllChanges;
  if (int failed = ddApplyRendererChanges(renderer)) error = failed;
  PEXMatrixMultiply(base->mcToWc, base->attrs->localMat, base->attrs->globalMat);
  return error;
}

// The state becomes Rendering only as the last step. Until then a renderer that was idle has its
// changes applied in full, not held back by the dynamics, and a failure in the transform or the
// clear returns without entering the Rendering state.
int ddBeginRendering(ddRenderer *renderer, DrawableHeader *drawable) {
  renderer->traversalPurpose = PEXTraverseRender;
  ddInitRenderingState(renderer);
  miDDContext *context = renderer->ddContext;
  if (int error = miComputeNpcToDcTransform(renderer, drawable, context->npcToDc, context)) return error;
  miComputeViewTransform(renderer, context);
  if (renderer->clearI)
    if (int error = ClearDrawable(renderer, drawable)) return error;
  renderer->state = ddRendererState::Rendering;
  return ErrorSuccess;
}

// From here on ddBeginStructure and ddEndStructure do nothing and report success, until rendering
// begins again.
int ddEndRendering(ddRenderer *renderer) {
  renderer->state = ddRendererState::Idle;
  return ErrorSuccess;
}

// Three things are opened in order: the attribute state, the path level and the pick level. When
// one fails, those already opened are closed in reverse order, so state stack and path stay at
// equal depth.
int ddBeginStructure(ddRenderer *renderer, uint32_t structureId) {
  if (renderer->state == ddRendererState::Idle) return ErrorSuccess;
  if (int error = miPushDDState(renderer)) return error;
  if (int error = ddOpenPathLevel(renderer, structureId)) {
    miPopDDState(renderer);
    return error;
  }
  if (int error = ddPickBeginStructure(renderer, structureId)) {
    ddClosePathLevel(renderer);
    miPopDDState(renderer);
    return error;
  }
  return ErrorSuccess;
}

// A node without a next is the base level, which is never popped here, so a surplus end of
// structure is harmless and reports success.
int ddEndStructure(ddRenderer *renderer) {
  if (renderer->state == ddRendererState::Idle || !renderer->ddContext->stateTop->next) return ErrorSuccess;
  miPopDDState(renderer);
  // The render attributes still describe the structure just closed. Marking everything changed
  // derives them again from the parent level now on top, except for bits that the dynamics hold
  // back.
  renderer->tablesChanges = renderer->namesetsChanges = renderer->attrsChanges = PEXAllChanges;
  int error = ddApplyRendererChanges(renderer);
  // The path and pick levels are closed even if applying the changes failed, to keep them in step
  // with the popped state.
  ddClosePathLevel(renderer);
  ddPickEndStructure(renderer);
  return error;
}
