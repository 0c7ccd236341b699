// Depth cueing of the primitives' vertex colours.
#pragma once
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_forms.h"

struct ddRenderer;

// Fetches the depth-cue entry into the context when it is stale: planes
// mapped to clip-space z, mode, scalings and the converted colour.  0 or
// the fetch's or conversion's error.
int miApplyDepthCue(ddRenderer *renderer, miDDContext *context);
// Copies of the lists with an RGB float colour faded by depth (the input
// itself when depth cueing is off).  0, BadAlloc or the fetch's error.
int miDepthCuePolylines(ddRenderer *renderer, miVertexListSet *in, miVertexListSet **out);
int miDepthCueFillAreas(ddRenderer *renderer, miVertexListSet *in, const miFacetList *facets, miVertexListSet **out);
int miDepthCueTriangleStrips(ddRenderer *renderer, miVertexListSet *in, const miFacetList *facets,
                             miVertexListSet **out);
