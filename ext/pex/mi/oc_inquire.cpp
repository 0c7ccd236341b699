// Inquiring output-command elements: each form written back as the command
// it was parsed from, in the protocol layout, exactly the element's size in
// bytes (whatever the form does not fill stays zero), with the colour type
// the command came with, so that what FetchElements gives can be stored
// again.
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/oc_layout.h"
#include "ext/pex/protocol/pex_protocol.h"

namespace {

// The protocol codes for the two kinds of point. The curve and surface writers choose between them
// by DD_HOMOGENOUS_POINT, but a trim curve counts as rational when its points are DD_3D_POINT,
// that is (u, v, w).
constexpr uint16_t Rational = 0, NonRational = 1;

// A list without facets has bytesAllocated 0, so nothing is written and its null pointer is not
// read.
void WriteFacets(miWriter &out, const miFacetList &facets) { out.Put(facets.facets, facets.bytesAllocated); }

void WriteList(miWriter &out, const miVertexList &list) { out.Put(list.points, list.bytesAllocated); }

// Byte offset of the encodings, counted from the start of the command. It is the 4-byte header,
// the floats and a 4-byte word for the count: Text has 4 + 12 + 24 + 4 = 44, Text2D 4 + 8 + 4 =
// 16, AnnotationText 4 + 12 + 12 + 4 = 32 and the 2D annotation 4 + 8 + 8 + 4 = 24. These must
// stay in step with what miInquireOCText writes ahead of the encodings.
uint64_t TextEncodingsAt(uint16_t type) {
  switch (type) {
    case miOCText: return 44;
    case miOCText2D: return 16;
    case miOCAnnotationText: return 32;
    default: return 24;
  }
}

}  // namespace

// With counted set, each list is preceded by its own 32-bit point count, as the commands with
// several lists need. Callers passing false either write a single count at its own place in the
// layout or leave it to be worked out from other fields.
void miWriteLists(miWriter &out, const miVertexListSet &set, bool counted) {
  for (uint32_t i = 0; i < set.numLists; i++) {
    if (counted) out.U32(set.lists[i].numPoints);
    WriteList(out, set.lists[i]);
  }
}

void miInquireOCGeneric(const ddElement *element, uint8_t *destination) {
  // Constructing the writer already puts out the 4-byte header (type and size), so each procedure
  // here goes on at byte 4 of the command.
  miWriter out(element, destination);
  // The generic form is the whole command, header included. Its first 4 bytes are passed over
  // because the writer has just produced them.
  out.Put(ddElementForm(element) + 4, uint64_t(element->elementSize) * 4 - 4);
}

void miInquireOCColour(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miColourForm>(element);
  miWriter out(element, destination);
  out.U16(uint16_t(form->colourType));
  out.Skip(2);
  out.Put(form->value, miColourBytes(form->colourType));
}

void miInquireOCColourIndex(const ddElement *element, uint8_t *destination) {
  miWriter out(element, destination);
  // The index is held as a 32-bit value but travels as 16 bits, so it is loaded whole and then
  // narrowed. Copying the first two bytes instead would depend on the byte order.
  out.U16(uint16_t(PEXLoad32(miFormOf<miColourForm>(element)->value)));
}

void miInquireOCModelClipVolume(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miModelClipVolumeForm>(element);
  // Both clip volume types keep full ddHalfSpace records. The 2D command takes just the first two
  // coordinates of each point and vector, so a half-space is 16 bytes there and 24 in 3D.
  int coordinates = element->elementType == miOCModelClipVolume ? 3 : 2;
  miWriter out(element, destination);
  out.U16(uint16_t(form->clipOperator));
  out.U16(uint16_t(form->halfSpaces->count));
  for (uint32_t i = 0; i < form->halfSpaces->count; i++) {
    const ddHalfSpace &h = PEXTypedListItems<ddHalfSpace>(form->halfSpaces)[i];
    out.Floats(h.origPoint, coordinates);
    out.Floats(h.origVector, coordinates);
  }
}

void miInquireOCLightState(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miLightStateForm>(element);
  miWriter out(element, destination);
  out.U16(uint16_t(form->enable->count));
  out.U16(uint16_t(form->disable->count));
  out.Put(form->enable->data, 2 * uint64_t(form->enable->count));
  // The disable list starts on a 4-byte boundary. Three enabled lights take 6 bytes and need 2
  // more; four take 8 and need none. Padding after the disable list needs no step, as the
  // destination was zeroed beforehand.
  if (form->enable->count & 1) out.Skip(2);
  out.Put(form->disable->data, 2 * uint64_t(form->disable->count));
}

void miInquireOCParaSurfCharacteristics(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miPSCForm>(element);
  miWriter out(element, destination);
  out.U16(uint16_t(form->pscType));
  // The length of the type-specific data: the command less its header and less the word holding
  // the type and this length. An element of 4 words gives 16 - 8 = 8, which is what the type 3
  // branch writes.
  out.U16(uint16_t(uint32_t(element->elementSize) * 4 - 8));
  if (form->pscType == 3) {
    auto *iso = static_cast<const miPSCIsoCurves *>(form->data);
    out.U16(iso->placement);
    out.Skip(2);
    out.U16(iso->uCount);
    out.U16(iso->vCount);
  } else if (form->pscType > 3) {
    auto *level = static_cast<const miPSCLevelCurves *>(form->data);
    out.Floats(level->origin, 3);
    out.Floats(level->direction, 3);
    out.U16(level->numLevels);
    out.Skip(2);
    out.Floats(level->levels, level->numLevels);
  }
}

void miInquireOCExecuteStructure(const ddElement *element, uint8_t *destination) {
  miWriter out(element, destination);
  // The form keeps a handle and not the id, so the id is read back from the structure itself,
  // which must still exist at this point.
  out.U32(miFormOf<miExecuteStructureForm>(element)->structure->sid);
}

void miInquireOCPoints(const ddElement *element, uint8_t *destination) {
  miWriter out(element, destination);
  // These commands carry no point count: it follows from the command's size and the size of a
  // point.
  miWriteLists(out, *miFormOf<miVertexListSet>(element), false);
}

void miInquireOCText(const ddElement *element, uint8_t *destination) {
  miWriter out(element, destination);
  uint64_t encodingsAt = TextEncodingsAt(element->elementType);
  // Everything behind the fixed part, including the padding between and after encodings, goes back
  // as one run of bytes.
  uint64_t encodingBytes = uint64_t(element->elementSize) * 4 - encodingsAt;
  // Text2D has no vectors, so its form lacks that pointer and has to be read through its own type.
  if (element->elementType == miOCText2D) {
    auto *form = miFormOf<miText2DForm>(element);
    out.Floats(form->origin, 2);
    out.U16(form->numEncodings);
    out.Skip(2);
    out.Put(form->encodings, encodingBytes);
    return;
  }
  // Text and both annotation forms are read through miTextForm. This works because
  // miAnnotationTextForm has the same member types in the same order, with offset where vectors
  // stands; a change to one struct must be made to the other.
  auto *form = miFormOf<miTextForm>(element);
  bool threeD = element->elementType != miOCAnnotationText2D;
  out.Floats(form->origin, threeD ? 3 : 2);
  // Text has two 3D vectors, hence 6 floats; an annotation has one offset of 3 floats, or 2 in the
  // 2D form.
  out.Floats(form->vectors, element->elementType == miOCText ? 6 : threeD ? 3 : 2);
  out.U16(form->numEncodings);
  out.Skip(2);
  out.Put(form->encodings, encodingBytes);
}

void miInquireOCPolylineSet(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miPolylineSetForm>(element);
  miWriter out(element, destination);
  // The colour type comes from the form because the vertex type cannot always give it: without a
  // colour in the mask, the colour field is 0 and the type sent with the command would be lost.
  out.U16(uint16_t(form->colourType));
  out.U16(miVertexMaskOf(form->points.vertexType));
  out.U32(form->points.numLists);
  miWriteLists(out, form->points, true);
}

void miInquireOCNurbCurve(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miNurbCurveForm>(element);
  miWriter out(element, destination);
  out.U16(form->order);
  out.U16(form->points.vertexType == DD_HOMOGENOUS_POINT ? Rational : NonRational);
  out.F(form->tMin);
  out.F(form->tMax);
  out.U32(form->numKnots);
  // The point count goes ahead of the knots, although the points themselves follow them.
  out.U32(form->points.lists[0].numPoints);
  out.Floats(form->knots, form->numKnots);
  miWriteLists(out, form->points, false);
}

void miInquireOCFillArea(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miFillAreaForm>(element);
  miWriter out(element, destination);
  out.U16(form->shape);
  out.U8(form->ignoreEdges);
  out.Skip(1);
  // The facets and the masks are touched for the extended command alone. The plain ones carry no
  // facet data, and their point count follows from the command's size.
  if (element->elementType == miOCExtFillArea) {
    out.U16(uint16_t(form->colourType));
    out.U16(miFacetMaskOf(form->facets->facetType));
    out.U16(miVertexMaskOf(form->points.vertexType));
    out.Skip(2);
    // Here the facets come before the point count, while a triangle strip has the count first. The
    // two orders are not interchangeable.
    WriteFacets(out, *form->facets);
    out.U32(form->points.lists[0].numPoints);
  }
  miWriteLists(out, form->points, false);
}

void miInquireOCFillAreaSet(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miFillAreaSetForm>(element);
  miWriter out(element, destination);
  out.U16(form->shape);
  out.U8(form->ignoreEdges);
  // This byte is the contour hint, where miInquireOCFillArea skips a byte.
  out.U8(form->contourHint);
  if (element->elementType == miOCExtFillAreaSet) {
    out.U16(uint16_t(form->colourType));
    out.U16(miFacetMaskOf(form->facets->facetType));
    out.U16(miVertexMaskOf(form->points.vertexType));
    out.Skip(2);
    // The number of lists stands before the facets; the count of each list's points is written
    // with the list.
    out.U32(form->points.numLists);
    WriteFacets(out, *form->facets);
  } else {
    out.U32(form->points.numLists);
  }
  miWriteLists(out, form->points, true);
}

void miInquireOCTriangleStrip(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miTriangleStripForm>(element);
  miWriter out(element, destination);
  out.U16(uint16_t(form->colourType));
  out.U16(miFacetMaskOf(form->facets->facetType));
  out.U16(miVertexMaskOf(form->points.vertexType));
  out.Skip(2);
  out.U32(form->points.lists[0].numPoints);
  WriteFacets(out, *form->facets);
  miWriteLists(out, form->points, false);
}

void miInquireOCQuadrilateralMesh(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miQuadMeshForm>(element);
  miWriter out(element, destination);
  out.U16(uint16_t(form->colourType));
  out.U16(form->mPts);
  out.U16(form->nPts);
  out.U16(miFacetMaskOf(form->facets->facetType));
  out.U16(miVertexMaskOf(form->points.vertexType));
  // The shape is 16 bits wide in the form but a single byte in this command, followed by a pad
  // byte.
  out.U8(uint8_t(form->shape));
  out.Skip(1);
  WriteFacets(out, *form->facets);
  // No point count is written, since mPts and nPts already went out above.
  miWriteLists(out, form->points, false);
}

void miInquireOCSetOfFillAreaSets(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miSOFASForm>(element);
  uint32_t contours = 0;
  // The command's header wants the total number of contours, which the form does not store. It is
  // summed over the sets first: sets of 1 and 3 contours give 4.
  for (uint32_t s = 0; s < form->numSets; s++) contours += form->sets[s].numContours;
  miWriter out(element, destination);
  out.U16(form->shape);
  out.U16(uint16_t(form->colourType));
  out.U16(miFacetMaskOf(form->facets.facetType));
  out.U16(miVertexMaskOf(form->points.vertexType));
  out.U16(form->edgeAttributes);
  out.U8(form->contourHint);
  out.U8(form->contoursAllOne);
  out.U16(form->numSets);
  out.U16(uint16_t(form->points.lists[0].numPoints));
  out.U16(form->numEdges);
  out.U16(uint16_t(contours));
  WriteFacets(out, form->facets);
  miWriteLists(out, form->points, false);
  if (form->edgeAttributes) {
    out.Put(form->edges, form->numEdges);
    // Edge flags are single bytes, so 5 of them are followed by 3 bytes of padding before the
    // connectivity.
    out.PadTo4();
  }
  for (uint32_t s = 0; s < form->numSets; s++) {
    const miSOFASSet &set = form->sets[s];
    out.U16(set.numContours);
    for (uint32_t k = 0; k < set.numContours; k++) {
      // Counts and indices are packed with no padding between contours or sets. A contour without
      // indices has a null pointer and writes just its count.
      out.U16(set.contours[k].numIndices);
      out.Put(set.contours[k].indices, set.contours[k].indexBytes);
    }
  }
}

void miInquireOCNurbSurface(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miNurbSurfaceForm>(element);
  miWriter out(element, destination);
  out.U16(form->points.vertexType == DD_HOMOGENOUS_POINT ? Rational : NonRational);
  out.U16(form->uOrder);
  out.U16(form->vOrder);
  out.Skip(2);
  out.U32(form->numUKnots);
  out.U32(form->numVKnots);
  out.U16(form->mPts);
  out.U16(form->nPts);
  // The loop count closes the fixed part. The knots, the surface points and then the loops follow
  // in that order, each loop led by its number of curves.
  out.U32(form->numTrimLoops);
  out.Floats(form->uKnots, form->numUKnots);
  out.Floats(form->vKnots, form->numVKnots);
  miWriteLists(out, form->points, false);
  for (uint32_t l = 0; l < form->numTrimLoops; l++) {
    const miTrimLoop &loop = form->trimLoops[l];
    out.U32(loop.numCurves);
    for (uint32_t k = 0; k < loop.numCurves; k++) {
      const miTrimCurve &curve = loop.curves[k];
      // In a trim curve the third coordinate is the weight, so DD_3D_POINT marks the rational case
      // and gives 3 floats per point instead of 2.
      bool rational = curve.pointType == DD_3D_POINT;
      out.U8(curve.visibility);
      out.Skip(1);
      out.U16(curve.order);
      out.U16(rational ? Rational : NonRational);
      out.U16(curve.approxMethod);
      out.F(curve.tolerance);
      out.F(curve.tMin);
      out.F(curve.tMax);
      out.U32(curve.numKnots);
      out.U32(curve.numPoints);
      out.Floats(curve.knots, curve.numKnots);
      out.Floats(curve.points, curve.numPoints * (rational ? 3 : 2));
    }
  }
}

void miInquireOCCellArray(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miCellArrayForm>(element);
  bool extended = element->elementType == miOCExtCellArray;
  // Plain cell arrays hold 16-bit colour indices, so 3 by 2 cells take 12 bytes; the extended one
  // uses the size of its colour type.
  uint64_t colourBytes = extended ? miColourBytes(form->colourType) : 2;
  miWriter out(element, destination);
  if (extended) {
    out.U16(uint16_t(form->colourType));
    out.Skip(2);
  }
  miWriteLists(out, form->corners, false);
  out.U32(form->dx);
  out.U32(form->dy);
  // Widening dx first makes the whole product 64-bit, so large dimensions do not wrap at 32 bits.
  out.Put(form->colours, uint64_t(form->dx) * form->dy * colourBytes);
}

void miInquireOCGdp(const ddElement *element, uint8_t *destination) {
  auto *form = miFormOf<miGdpForm>(element);
  miWriter out(element, destination);
  out.U32(form->gdpId);
  out.U32(form->points.lists[0].numPoints);
  // Both counts precede both blocks of data: the points come next and the numBytes bytes of data
  // last.
  out.U32(form->numBytes);
  miWriteLists(out, form->points, false);
  out.Put(form->data, form->numBytes);
}
