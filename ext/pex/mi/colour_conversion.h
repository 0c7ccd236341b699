// Colours on their way through the rendering pipeline: every colour is
// brought into the rendering colour model (RGB float; an indexed colour
// through the renderer's colour table), the colours vertex and facet lists
// carry likewise, and a converted colour becomes a pixel through the
// renderer's colour-approximation table.  Also the highlight colour taken
// from a colour table, and the two edge-flag steps of surface edges.
#pragma once
#include <cstdint>

#include "ext/pex/dd/colour_specifier.h"
#include "ext/pex/mi/oc_forms.h"

struct ddRenderer;
struct ddLutHandle;
struct miDDContext;

// Rendering colour models.
enum miColourModel : int16_t { miModelImpDep = 0, miModelRgb = 1, miModelCie = 2, miModelHsv = 3, miModelHls = 4 };

// Reads one colour value of its source type at *src (4, 12 or 8 bytes),
// writes three floats at *dst and advances both.
using miColourConverter = void (*)(ddRenderer *renderer, const uint8_t **src, uint8_t **dst);
// The converter of a source colour type under a rendering colour model:
// null when none exists (a type outside 0-6, a model whose row is empty).
// Models outside 0-4 take the RGB row.
miColourConverter miColourConverterFor(int16_t model, int16_t colourType);
// The entry that means the colour is already in the model: it copies.
void miNoColourConversion(ddRenderer *renderer, const uint8_t **src, uint8_t **dst);

// 0, or 1 when no converter exists (dst untouched).  src and dst may be
// the same specifier.
int miConvertColour(ddRenderer *renderer, const ddColourSpecifier &src, int16_t model, ddColourSpecifier *dst);
// The vertex or facet colours of a list in the model: *out is the input
// when nothing needs converting, else the next scratch list of the
// renderer's context.  0, 1 (no converter) or BadAlloc.
int miConvertVertexColours(ddRenderer *renderer, miVertexListSet *in, int16_t model, miVertexListSet **out);
int miConvertFacetColours(ddRenderer *renderer, miFacetList *in, int16_t model, miFacetList **out);

// The pixel of a converted (RGB float) colour through the entry of the
// renderer's colour-approximation table; components are limited to
// [0, 1] (NaN 0) first.  0.
int miColourToPixel(ddRenderer *renderer, uint16_t approxIndex, const ddColourSpecifier &colour, uint32_t *pixel);

// The colour of the defined entry with the highest index of a colour
// table; without a table or a defined entry, RGB (1, 0.41, 0.71).
void miHighestEntryColour(const ddLutHandle *table, ddColourSpecifier *dest);

// Surface edges: a copy of the lists with every edge visible (lists that
// have edge flags come back as they are), and the runs of visible edges of
// lists with edge flags (lists without come back as they are).  Lists of
// fewer than 2 vertices are dropped.  0 or BadAlloc.
int miAddEdgeFlags(miDDContext *context, miVertexListSet *in, miVertexListSet **out);
int miSplitAtInvisibleEdges(miDDContext *context, miVertexListSet *in, miVertexListSet **out);
