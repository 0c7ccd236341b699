// The GC procedures every frame buffer shares: slots 1 to 6 of their
// GCFuncTables, the composite clip that their validators compute, the copy
// of an op table, and the GC private index of the frame buffers.
#pragma once
#include <cstdint>

#include "region.h"

struct cfbGCPrivate;
struct DrawableHeader;
struct GCOpTable;
struct GCRecord;

// The index under which a GC's cfbGCPrivate lives, and that private.
extern int miFrameBufferGCIndex;
cfbGCPrivate *miGCPrivateOf(GCRecord *gc);

void miChangeGCNone(GCRecord *gc, uint32_t mask);
void miCopyGCNone(GCRecord *source, uint32_t mask, GCRecord *destination);
void miFreeGCState(GCRecord *gc);
void miReplaceClip(GCRecord *gc, int kind, void *value, int count);
void miRemoveClip(GCRecord *gc);
void miDuplicateClip(GCRecord *destination, GCRecord *source);

// The GC's clip for drawing on the drawable, into its cfbGCPrivate.
void miRecomputeGCClip(GCRecord *gc, DrawableHeader *drawable);
// The drawable's span box (miDrawableSpanBox) cut to the extents of the GC's
// composite clip once a frame buffer has made one: no span outside it can
// paint anything, so drawing code may leave out all that lies beyond.
RegionBox miClippedSpanBox(const DrawableHeader *drawable, GCRecord *gc);

GCOpTable *miCopyOpTable(const GCOpTable *table);
void miFreeOpTable(GCOpTable *table);

int miSharedGCPrivateIndex();
void miSetGCPrivateIndex(int index);
