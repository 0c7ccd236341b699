// Bringing the effective attributes up to date: each bundle whose table,
// table contents or colours changed is resolved again (the aspect source
// flags choose between the individual value and the bundle's realized
// one, colours converted to the rendering colour model), then the text
// geometry, the transforms, the echo colour and the GCs' clip as the
// renderer's changes require.
#include "allocator.h"
#include "drawable.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/colour_conversion.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/transforms.h"
#include "gc.h"
#include "x_protocol.h"

namespace {

// What a bundle's resolution reads and writes.
struct Resolution {
  ddRenderer *renderer;
  const ddPipelineAttributes &attrs;
  miRenderAttrs &out;
  bool aspects;      // the bundle's own reference or contents changed
  bool colours;      // colours are taken (not while highlighted)

  // The number is a bit position in asfs, and a set bit selects the individual value. Shift binds
  // tighter than &, so asf 10 (line colour) tests bit 0x400, which lies in the line group
  // 0x00001F00 of the flag command.
  bool Individual(int asf) const { return attrs.asfs >> asf & 1; }
  template <typename T>
  T Choose(int asf, T individual, T bundled) const {
    // T is deduced from both values, so an attribute and its bundle counterpart must have the same
    // type unless the call names T.
    return Individual(asf) ? individual : bundled;
  }
  // A colour into the effective attributes; one without a converter keeps
  // the colour it replaces.
  void Colour(int asf, const ddColourSpecifier &individual, const ddColourSpecifier &bundled,
              ddColourSpecifier *to) const {
    // While highlighted nothing is written, so the highlight colour already in the effective
    // attributes survives a bundle or flag change.
    if (colours) miConvertColour(renderer, Individual(asf) ? individual : bundled, attrs.rdrColourModel, to);
  }
  void Reflection(int asf, const ddReflectionAttr &individual, const ddReflectionAttr &bundled,
                  ddReflectionAttr *to) const {
    const ddReflectionAttr &from = Individual(asf) ? individual : bundled;
    // The struct copy below would overwrite the specular colour with the unconverted source.
    // Saving and restoring it means that a colour type without a converter leaves the previous
    // effective colour, as in Colour.
    ddColourSpecifier specular = to->specularColour;
    *to = from;
    to->specularColour = specular;
    miConvertColour(renderer, from.specularColour, attrs.rdrColourModel, &to->specularColour);
  }
};

// Entry must be the entry type of the table named by type, since the cast is unchecked. The entry
// is returned by value because a default entry handed out by the lookup is refilled on the next
// call, and converting an indexed colour makes such a call while the caller still uses this entry.
template <typename Entry>
Entry EntryOf(ddRenderer *renderer, uint16_t type, uint16_t index) {
  uint16_t status = 0;
  void *found = nullptr;
  ddLutEntryForRender(type, renderer->lut[type], index, &status, &found);
  return *static_cast<const Entry *>(found);
}

// The colour comes before the early return because a change of the colour table alone must convert
// it again, while type and scale do not depend on that table. The other resolvers follow the same
// order.
void Marker(const Resolution &r) {
  auto e = EntryOf<miMarkerBundleEntry>(r.renderer, PEXMarkerBundleLUT, r.attrs.markerIndex).realized;
  r.Colour(2, r.attrs.markerColour, e.markerColour, &r.out.markerColour);
  if (!r.aspects) return;
  r.out.markerType = r.Choose(0, r.attrs.markerType, e.markerType);
  r.out.markerScale = r.Choose(1, r.attrs.markerScale, e.markerScale);
}

void Text(const Resolution &r) {
  auto e = EntryOf<miTextBundleEntry>(r.renderer, PEXTextBundleLUT, r.attrs.textIndex).realized;
  r.Colour(7, r.attrs.textColour, e.textColour, &r.out.textColour);
  if (!r.aspects) return;
  r.out.textFont = r.Choose(3, r.attrs.textFont, e.textFontIndex);
  r.out.textPrecision = r.Choose(4, r.attrs.textPrecision, e.textPrecision);
  r.out.charExpansion = r.Choose(5, r.attrs.charExpansion, e.charExpansion);
  r.out.charSpacing = r.Choose(6, r.attrs.charSpacing, e.charSpacing);
}

void Line(const Resolution &r) {
  auto e = EntryOf<miLineBundleEntry>(r.renderer, PEXLineBundleLUT, r.attrs.lineIndex).realized;
  r.Colour(10, r.attrs.lineColour, e.lineColour, &r.out.lineColour);
  if (!r.aspects) return;
  r.out.lineType = r.Choose(8, r.attrs.lineType, e.lineType);
  r.out.lineWidth = r.Choose(9, r.attrs.lineWidth, e.lineWidth);
  r.out.curveApprox = r.Choose(11, r.attrs.curveApprox, e.curveApprox);
  r.out.lineInterp = r.Choose(12, r.attrs.lineInterp, e.polylineInterp);
}

void Interior(const Resolution &r) {
  auto e = EntryOf<miInteriorBundleEntry>(r.renderer, PEXInteriorBundleLUT, r.attrs.intIndex).realized;
  r.Colour(15, r.attrs.surfaceColour, e.surfaceColour, &r.out.surfaceColour);
  r.Colour(21, r.attrs.bfSurfColour, e.bfSurfaceColour, &r.out.bfSurfColour);
  if (!r.aspects) return;
  r.out.intStyle = r.Choose(13, r.attrs.intStyle, e.intStyle);
  r.out.surfInterp = r.Choose(16, r.attrs.surfInterp, e.surfInterp);
  r.out.reflModel = r.Choose(17, r.attrs.reflModel, e.reflModel);
  r.Reflection(18, r.attrs.reflAttr, e.reflAttr, &r.out.reflAttr);
  r.out.bfIntStyle = r.Choose(19, r.attrs.bfIntStyle, e.bfIntStyle);
  r.out.bfSurfInterp = r.Choose(22, r.attrs.bfSurfInterp, e.bfSurfInterp);
  r.out.bfReflModel = r.Choose(23, r.attrs.bfReflModel, e.bfReflModel);
  r.Reflection(24, r.attrs.bfReflAttr, e.bfReflAttr, &r.out.bfReflAttr);
  r.out.surfApprox = r.Choose(25, r.attrs.surfApprox, e.surfApprox);
}

void Edge(const Resolution &r) {
  auto e = EntryOf<miEdgeBundleEntry>(r.renderer, PEXEdgeBundleLUT, r.attrs.edgeIndex).realized;
  r.Colour(29, r.attrs.edgeColour, e.edgeColour, &r.out.edgeColour);
  if (!r.aspects) return;
  // The explicit uint16_t converts both arguments to the 16-bit form in which the records keep
  // this flag.
  r.out.edgeFlag = r.Choose<uint16_t>(26, r.attrs.edges, e.surfaceEdgeFlag);
  r.out.edgeType = r.Choose(27, r.attrs.edgeType, e.edgeType);
  r.out.edgeWidth = r.Choose(28, r.attrs.edgeWidth, e.edgeWidth);
}

struct BundleRow {
  uint32_t referenceBit;
  uint32_t gcStale;
  void (*resolve)(const Resolution &r);
};
constexpr BundleRow Bundles[] = {
    {PEXMarkerBundleChange, miMarkerGCStale, Marker}, {PEXTextBundleChange, miTextGCStale, Text},
    {PEXLineBundleChange, miLineGCStale, Line},       {PEXInteriorBundleChange, miFillGCStale, Interior},
    {PEXEdgeBundleChange, miEdgeGCStale, Edge},
};

// These attributes have no aspect source flag and no bundle value, so they are copied without a
// choice, matching the Always rows of the plain attribute table.
void CopyTextGeometry(const ddPipelineAttributes &a, miRenderAttrs &out) {
  out.charHeight = a.charHeight;
  out.charUpVector[0] = a.charUpVector[0], out.charUpVector[1] = a.charUpVector[1];
  out.textPath = a.textPath;
  out.textAlignment = a.textAlignment;
  out.atextHeight = a.atextHeight;
  out.atextUpVector[0] = a.atextUpVector[0], out.atextUpVector[1] = a.atextUpVector[1];
  out.atextPath = a.atextPath;
  out.atextAlignment = a.atextAlignment;
  out.atextStyle = a.atextStyle;
}

// The clip list as the clip of every GC, validated for the drawable; with a
// viewport in use, the clip list within the viewport.
int ClipGCs(ddRenderer *renderer, miDDContext *context) {
  if (!context->gc[0] || !renderer->drawable) return ErrorSuccess;
  int error = ErrorSuccess;
  if (!renderer->viewport.useDrawable) {
    error = miClipGCsToViewport(renderer, renderer->drawable, context);
  } else if (renderer->clipList->count == 0) {
    // A clip mask of 0 is None in the X protocol, so an empty clip list means unclipped drawing.
    // Setting zero rectangles instead would clip everything away.
    const uint32_t none = 0;
    for (GCRecord *gc : context->gc) ChangeGCValues(gc, GCClipMask, &none);
  } else {
    WireRectangle *rectangles = nullptr;
    int count = 0;
    error = miClipListRectangles(renderer->clipList, renderer->drawable->height, &rectangles, &count);
    if (!error)
      for (GCRecord *gc : context->gc) SetGCClipRectangles(gc, 0, 0, count, rectangles, OrderingUnsorted);
    // Reached on failure too; in that case the GCs keep the clip they had.
    ServerFree(rectangles);
  }
  // Changed GC values take effect for drawing once the GC is validated against its drawable, so
  // this follows all three branches, even after an error.
  for (GCRecord *gc : context->gc) ValidateGCForDrawable(renderer->drawable, gc);
  return error;
}

}  // namespace

int miRevalidateAttributes(ddRenderer *renderer, miDDContext *context, uint32_t tables, uint32_t, uint32_t attributes) {
  miDDStateNode *top = context->stateTop;
  const ddPipelineAttributes &attrs = *top->attrs;
  miRenderAttrs &out = *context->renderAttrs;
  // Any bundle may hold an indexed colour, so a new or edited colour table visits all five. Those
  // not changed themselves get aspects false and renew just their main colours.
  bool colourTable = tables & (PEXColourChange | PEXContentsChange(PEXColourChange));
  bool highlighted = top->filterFlags & PEXHighlighted;
  for (const BundleRow &bundle : Bundles) {
    // A bundle is resolved in full when its bit is set, either as a reference change or as a
    // contents change. For example, aspect flag mask 0x00000500 reaches here as
    // PEXLineBundleChange, so Line runs and the other four are skipped.
    bool own = tables & (bundle.referenceBit | PEXContentsChange(bundle.referenceBit));
    if (!own && !colourTable) continue;
    bundle.resolve({renderer, attrs, out, own, !highlighted});
    context->flags |= bundle.gcStale;
  }
  // Done on each call whatever the masks say, so the text GC is marked stale even when a marker
  // index was all that changed.
  CopyTextGeometry(attrs, out);
  context->flags |= miTextGCStale;
  int error = ErrorSuccess;
  if (attributes & (PEXNpcSubvolumeChange | PEXViewportChange))
    error = miComputeNpcToDcTransform(renderer, renderer->drawable, context->npcToDc, context);
  if (tables & (PEXViewChange | PEXContentsChange(PEXViewChange))) miComputeViewTransform(renderer, context);
  // Converted on each call because the result depends on the colour table and the rendering colour
  // model as well as on the echo colour itself.
  miConvertColour(renderer, renderer->echoColour, attrs.rdrColourModel, &out.echoColour);
  if (attributes & PEXEchoModeChange) {
    out.echoMode = renderer->echoMode;
    context->flags |= miAllGCsStale;
  }
  // A clipping failure replaces an earlier transform error, while a clipping success leaves that
  // error to be returned. Neither failure stops the remaining steps.
  if (attributes & PEXClipListChange)
    if (int failed = ClipGCs(renderer, context)) error = failed;
  return error;
}
