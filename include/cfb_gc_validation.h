// The GC validation the colour frame buffer (at each depth) and the banked
// screen share; each layer names only the procedures its op table gets.
#pragma once
#include <cstdint>

#include "cfb_gc_private.h"

struct DrawableHeader;
struct GCOpTable;
struct GCRecord;

// A layer's procedure choices: the prebuilt table that serves the GC as it
// is (null when none does) and, group by group, the slots of the GC's own
// table.
struct cfbGCChoices {
  GCOpTable *(*prebuilt)(GCRecord *gc, cfbGCPrivate *priv);
  void (*lines)(GCRecord *gc, cfbGCPrivate *priv, DrawableHeader *drawable, GCOpTable *ops);
  void (*text)(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops);
  void (*spans)(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops);
  void (*area)(GCRecord *gc, cfbGCPrivate *priv, GCOpTable *ops);
};

// Brings the GC's derived state up to date for the drawable after the
// changes: the composite clip and its one-box flag, a narrow stipple padded
// to a word, the rotated copy of a narrow tile or stipple, the reduced
// raster op and its words; then the table: a prebuilt one, or the GC's own
// copy with the slot groups the changes made stale chosen again.
template <int PSZ>
void cfbValidateGCWith(const cfbGCChoices &choices, GCRecord *gc, uint32_t changes, DrawableHeader *drawable);
