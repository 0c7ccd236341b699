// The lookup of a drawing request's drawable and GC: the client's one-entry
// caches first, then the resource database, with the depth and screen match
// and the validation of the GC for the drawable.
#include "client.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "gc.h"
#include "request_io.h"
#include "resource.h"
#include "x_protocol.h"

DrawableHeader *LookUpRequestDrawable(ClientRecord *client, uint32_t id) {
  if (id != 0 && id == client->cachedDrawableId && client->cachedDrawable) return client->cachedDrawable;
  auto *drawable = static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
  return drawable;
}

GCRecord *FindRequestGC(uint32_t id) { return static_cast<GCRecord *>(FindResourceByType(id, ResourceTypeGC)); }

int LookUpDrawableAndGCRecords(ClientRecord *client, uint32_t drawableId, uint32_t gcId, DrawableHeader **drawable,
                               GCRecord **gc) {
  if (gcId != 0 && gcId == client->cachedGCId && drawableId == client->cachedDrawableId && client->cachedGC &&
      client->cachedDrawable) {
    *drawable = client->cachedDrawable;
    *gc = client->cachedGC;
  } else {
    *drawable = LookUpRequestDrawable(client, drawableId);
    if (!*drawable) return FailRequest(client, ErrorBadDrawable, drawableId);
    *gc = LookUpRequestGC(client, gcId);
    if (!*gc) return FailRequest(client, ErrorBadGC, gcId);
    if ((*gc)->depth != (*drawable)->depth || (*gc)->screen != (*drawable)->screen) return ErrorBadMatch;
    client->cachedDrawable = *drawable;
    client->cachedDrawableId = drawableId;
    client->cachedGC = *gc;
    client->cachedGCId = gcId;
  }
  if ((*gc)->serialNumber != (*drawable)->serialNumber) ValidateGCForDrawable(*drawable, *gc);
  return ErrorSuccess;
}
