// Picking a primitive: the clip volume becomes the pick aperture (the DC
// hit box brought to NPC, or the NPC hit volume) met with the view's clip
// limits, and the primitive's own render procedure runs with the level-1
// pick tests in place, which record a hit when anything survives
// clipping.  Annotation text is tested at its origin and then character by
// character, since it is placed in NPC.
#pragma once
#include <cstdint>

#include "ext/pex/dd/matrix.h"

struct ddRenderer;
struct ddElement;

// The clip part of a view entry: miViewClip flags and the NPC clip limits
// (min x, y, z, max x, y, z).
struct miViewClipPart {
  uint16_t clipFlags;
  float limits[6];
};

// The pick column of output-command types 79-82 and 85-101; 0.
int miPickPrimitive(ddRenderer *renderer, ddElement *element);
// The pick column of 83 and 84: 0 or an error of the text layout or
// clipping.
int miPickAnnotationText(ddRenderer *renderer, ddElement *element);
int miPickAnnotationText2D(ddRenderer *renderer, ddElement *element);
// The pick column of the generalized drawing primitives (102, 103): never
// picked; each logs its name once a generation.  0.
int miTestPickGdp3d(ddRenderer *renderer, ddElement *element);
int miTestPickGdp2d(ddRenderer *renderer, ddElement *element);

// The aperture box (six floats) met with the volume the view clips to (its
// clip limits where its flags clip, NPC 0..1 elsewhere); 1 when nothing of
// the box is left, else 0 with the result box.
int miClipAperture(const float box[6], const miViewClipPart &view, float result[6]);
// The box mapped onto -1..1 in each axis; an axis without extent is first
// widened around its centre, so the matrix stays finite.
void miApertureMatrix(const float box[6], ddMatrix matrix);
// The DC hit box of the rendering context in NPC, z over the renderer's
// viewport depth.
void miDcHitBoxToNpc(const ddRenderer *renderer, float box[6]);
// Where a homogeneous NPC point lies against the view's clip limits: x
// below 1, above 2; y below 8, above 4; z below 16, above 32.
uint32_t miNpcOutcode(const miViewClipPart &view, const ddPoint4 &point);
