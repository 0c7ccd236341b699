// Searching a primitive: the clip volume becomes a small cube around the
// search point and the primitive's own render procedure runs with the
// level-1 pick tests in place, so anything of it that survives clipping
// lies within the search distance.
#pragma once
#include <cstdint>

#include "ext/pex/dd/matrix.h"

struct ddRenderer;
struct ddElement;
struct miDDContext;

// The search column of output-command types 79 to 101; 0.
int miSearchPrimitive(ddRenderer *renderer, ddElement *element);
// The search column of the generalized drawing primitives (102, 103): never
// found; each logs its name once a generation.  0.
int miTestSearchGdp3d(ddRenderer *renderer, ddElement *element);
int miSearchPickGdp2d(ddRenderer *renderer, ddElement *element);

// The cube of half-size searchDistance (0.0001 when not above 0) around
// searchPosition: min x, y, z, max x, y, z.
void miSearchBox(const miDDContext *context, float box[6]);
// The box mapped onto -1..1 in each axis; the identity when the box has no
// x extent.
void miSearchBoxMatrix(const float box[6], ddMatrix matrix);
