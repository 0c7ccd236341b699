// The transforms of the pipeline's last stages: NPC to device coordinates
// by the renderer's NPC subvolume and viewport (with the viewport and clip
// list as the GCs' clip), the view matrices of the top state level from
// the view table, and the renderer's clip list as X rectangles.
#pragma once
#include <cstdint>

#include "ext/pex/dd/matrix.h"
#include "x_protocol.h"

struct BoxRegion;
struct DrawableHeader;
struct GCRecord;
struct PEXTypedList;
struct ddRenderer;
struct miDDContext;

// M = NPC to device for the renderer on the drawable (null: none).  With a
// context while rendering, also the GCs' clip (viewport and clip list) and
// its stale bit.  0 or BadAlloc (M the identity then).
int miComputeNpcToDcTransform(ddRenderer *renderer, DrawableHeader *drawable, ddMatrix M, miDDContext *context);
// The top level's view matrices and clip flags from the view entry, then
// its composites with the modelling transform.
void miComputeViewTransform(ddRenderer *renderer, miDDContext *context);
// The NPC box a view clips to (min x, y, z, max x, y, z): its clip limits
// on the axes and planes its clip flags name, 0..1 elsewhere and on an axis
// whose limits hold nothing.
void miViewClipVolume(uint16_t clipFlags, const float limits[6], float volume[6]);
// The viewport (not the whole drawable) intersected with the clip list as
// the clip of every GC of the context.  0 or BadAlloc.
int miClipGCsToViewport(ddRenderer *renderer, DrawableHeader *drawable, miDDContext *context);
// The GC's clip becomes a copy of the region.  0 or BadAlloc.
int miSetGCClipRegion(GCRecord *gc, const BoxRegion *region);

// The clip list's device rectangles (y up from the bottom of a drawable of
// the height) as X rectangles, computed in 32 bits and kept inside the
// coordinate range; inverted rectangles are left out.  *rectangles is a
// heap array of *count entries (null for none), the caller's to free.
// 0 or BadAlloc.
int miClipListRectangles(const PEXTypedList *clipList, int32_t height, WireRectangle **rectangles, int *count);
