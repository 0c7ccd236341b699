// The reflection model of the surface primitives and the eye point its
// specular term looks from.
#pragma once
#include "ext/pex/dd/matrix.h"
#include "ext/pex/mi/dd_context.h"

struct ddRenderer;

// The lit colour of a surface colour at a world point with a unit world
// normal, by the light state, the reflection model and its coefficients
// (limited to [0, 1]); three finite floats, not clamped above.  0 or a
// table fetch's error.
int miApplyLighting(ddRenderer *renderer, miDDContext *context, const float *point, const float *surface,
                    const float *normal, float *out);
// The eye position (or, |w| below 1e-30, the unit direction towards the
// eye) from the inverse of the current view.  A singular view reports
// Singular and looks along +z.
PEXInversion miUpdateEyePoint(ddRenderer *renderer, miDDContext *context);
