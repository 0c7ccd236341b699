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

// Shared with picking.  An axis of the box [low, high] onto -1..1 in the
// matrix; an axis with less extent than the smallest search distance
// allows is left as it is (Skip, when it has none at all) or widened
// around its centre first (Widen), so no scale is infinite.
enum class miAxisWithoutExtent : uint8_t { Skip, Widen };
void miMapAxisOntoClip(ddMatrix matrix, int axis, float low, float high, miAxisWithoutExtent without);
// The render procedure of the element's type from the render column.
void miRunRenderProcedure(ddRenderer *renderer, ddElement *element);
// Prints the name once in each server generation: a network full of
// generalized drawing primitives must not flood the log.
void miLogOncePerGeneration(const char *name, uint32_t *generation);
