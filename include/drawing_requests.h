// The request handlers for pixmaps, images, copies, points, lines, arcs,
// polygons, rectangle fills and ClearArea, and the drawable and GC lookups
// that the drawing and GC requests share.
#pragma once
#include <cstdint>

#include "client.h"
#include "drawable.h"
#include "gc.h"

// The drawable and GC of a drawing request, through the client's one-entry
// caches; validates the GC for the drawable when their serial numbers
// differ.  Returns 0, or fails the request with BadDrawable or BadGC (naming
// the ID) or BadMatch.
int LookUpDrawableAndGCRecords(ClientRecord *client, uint32_t drawableId, uint32_t gcId, DrawableHeader **drawable,
                               GCRecord **gc);
// The same, with the common case in line: both cached, the GC validated
// for the drawable.
inline int LookUpDrawableAndGC(ClientRecord *client, uint32_t drawableId, uint32_t gcId, DrawableHeader **drawable,
                               GCRecord **gc) {
  DrawableHeader *d = client->cachedDrawable;
  GCRecord *g = client->cachedGC;
  if (gcId != 0 && gcId == client->cachedGCId && drawableId == client->cachedDrawableId && g && d &&
      g->serialNumber == d->serialNumber) {
    *drawable = d;
    *gc = g;
    return 0;
  }
  return LookUpDrawableAndGCRecords(client, drawableId, gcId, drawable, gc);
}
// A drawable by ID, input-only windows included, or null.
DrawableHeader *LookUpRequestDrawable(ClientRecord *client, uint32_t id);
// A GC by ID in the resource database, or null.
GCRecord *FindRequestGC(uint32_t id);
// A GC by ID, through the client's GC cache (in line), or null.
inline GCRecord *LookUpRequestGC(ClientRecord *client, uint32_t id) {
  if (client->cachedGC && client->cachedGCId == id) return client->cachedGC;
  return FindRequestGC(id);
}

// Whether GetImage may read the rectangle of the drawable: inside a
// pixmap, or inside a viewable window (with its border) and the screen.
bool ReadableRectangle(DrawableHeader *drawable, long x, long y, long width, long height);

int HandleCreatePixmap(ClientRecord *client);
int HandleFreePixmap(ClientRecord *client);
int HandleClearArea(ClientRecord *client);
int HandleCopyArea(ClientRecord *client);
int HandleCopyPlane(ClientRecord *client);
int HandlePolyFillRectangle(ClientRecord *client);
int HandlePolyPoint(ClientRecord *client);
int HandlePolyLine(ClientRecord *client);
int HandlePolySegment(ClientRecord *client);
int HandlePolyRectangle(ClientRecord *client);
int HandleFillPoly(ClientRecord *client);
int HandlePolyArc(ClientRecord *client);
int HandlePolyFillArc(ClientRecord *client);
int HandlePutImage(ClientRecord *client);
int HandleGetImage(ClientRecord *client);
