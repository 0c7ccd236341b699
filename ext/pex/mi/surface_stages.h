// The stages the surface primitives share on their way to level 1: facet
// normals, normals through transforms, culling, the polygon and strip
// clippers, and the render procedures of fill areas, triangle strips,
// quadrilateral meshes and sets of fill-area sets.
#pragma once
#include <cstdint>

#include "ext/pex/mi/render_pipeline.h"

// Byte size of the colour a facet of a type carries.
uint32_t miFacetColourBytes(uint32_t facetType);
// Whether facets carry a colour or a normal.
bool miFacetsHaveColour(const miFacetList *facets);
bool miFacetsHaveNormal(const miFacetList *facets);

// The inverse transpose of one of the current state's matrices, recomputed
// when its stale bit (miInvMcToWcStale ... miInvCcToDcStale) is set.
const float (*miNormalMatrix(miDDContext *context, uint32_t staleBit))[4];

// Whether a facet whose normal has this z in clip coordinates is culled by
// the cull mode (0 none, 1 back faces, else front faces).  A NaN counts as
// facing away.
inline bool miFacetCulled(uint16_t cullMode, float z) {
  if (cullMode == 0) return false;
  return cullMode == 1 ? !(z >= 0) : !(z < 0);
}

// One facet carrying the area's normal (and the first given facet's
// colour), unless the facets already carry normals.  0 or BadAlloc.
int miFillAreaNormal(miDDContext *context, const miVertexListSet *set, miFacetList *facets, miFacetList **out);
// Facet normals through a normal matrix, each renormalised; lists without
// normals are returned as they are.  0 or BadAlloc.
int miComputeFacetNormals(miDDContext *context, miFacetList *in, miFacetList **out, const float (*matrix)[4]);

// Boundaries are closed in place (the first vertex repeated at the end).
int miCloseFillAreas(miVertexListSet *set);
// 0, 1 (view mode with input not 4D), BadAlloc.  The facets pass through.
int miClipFillAreas(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
                    miFacetList **outFacets, miClipMode mode);
// The area goes whole or stays whole by its one facet.  0 or BadAlloc.
int miCullFillAreas(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
                    miFacetList **outFacets);

int miRenderFillAreas(ddRenderer *renderer, ddElement *element);
// Lit colours in world coordinates by the interpolation method: one facet
// colour per area (flat) or one colour per vertex.  0 or BadAlloc.
int miLightFillAreas(ddRenderer *renderer, miDDContext *context, miVertexListSet *in, miFacetList *facets,
                     miVertexListSet **out, miFacetList **outFacets);

// One facet per strip triangle: normals (keeping given colours), or
// colours and normals for flat lighting.  0, 1 (no triangle), BadAlloc.
int miStripFacetNormals(miDDContext *context, const miVertexListSet *set, miFacetList *facets, miFacetList **out);
int miStripFacets(miDDContext *context, const miVertexListSet *set, miFacetList *facets, miFacetList **out);
// 0, 1 (input not 4D, or no strip), BadAlloc.  One facet per output
// vertex after each strip's second.
int miClipTriangleStrips(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
                         miFacetList **outFacets, miClipMode mode);
// Culled triangles end a strip; the surviving runs become strips.
int miCullTriangleStrips(miDDContext *context, miVertexListSet *in, miFacetList *facets, miVertexListSet **out,
                         miFacetList **outFacets);
int miLightTriangleStrips(ddRenderer *renderer, miDDContext *context, miVertexListSet *in, miFacetList *facets,
                          miVertexListSet **out, miFacetList **outFacets);
int miRenderTriangleStrip(ddRenderer *renderer, ddElement *element);
int miRenderQuadMesh(ddRenderer *renderer, ddElement *element);
int miRenderSetOfFillAreaSets(ddRenderer *renderer, ddElement *element);
// NURBS curves, drawn as polyline sets; NURBS surfaces, drawn as meshes,
// fill-area sets, polyline sets or markers.
int miRenderNurbCurve(ddRenderer *renderer, ddElement *element);
int miRenderNurbSurface(ddRenderer *renderer, ddElement *element);
