// The hits of a pick-all: each hit's path, from the outermost structure to
// the hit element, appended to the renderer's hits until they hold the
// most the pick asked for; MaxHitsReached goes to the picking client when
// that many were recorded.  Each path counts the structures it names.
#include "allocator.h"
#include "client.h"
#include "ext/pex/dd/pick_state.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/structure_traversal.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "x_protocol.h"

namespace {

// The client of the latest BeginPickAll may have gone since (it need not
// own the renderer): its record is compared, never read, until it is found
// among the connected clients.
bool StillConnected(const ClientRecord *client) {
  for (int32_t i = 1; i < ClientTableEnd; i++)
    if (ClientTable[i] == client) return !client->gone;
  return false;
}

}  // namespace

int ddRecordPickHit(ddRenderer *renderer, uint16_t depth, const ddPathNode *hit) {
  PEXTypedList *hits = renderer->pickHits;
  if (!hits) return ErrorBadAlloc;
  if (hits->count >= renderer->pickMaxHits) {
    renderer->pickMorePicks = 0;
    return ErrorSuccess;
  }
  renderer->pickMorePicks = 1;
  PEXTypedList *path = PEXTypedListCreate(PEXListPickPath);
  if (!path) return ErrorBadAlloc;
  uint32_t levels = 0;
  for (const ddPathNode *node = hit; node && levels < depth; node = node->next) levels++;
  ddPickPathEntry entry = {};
  for (uint32_t i = 0; i < levels && !PEXTypedListAdd(&entry, 1, path); i++) {
  }
  if (path->count != levels || PEXTypedListAdd(&path, 1, hits)) {
    PEXTypedListFree(path);
    return ErrorBadAlloc;
  }
  ddPickPathEntry *entries = PEXTypedListItems<ddPickPathEntry>(path);
  const ddPathNode *node = hit;
  for (uint32_t i = 0; i < levels; i++, node = node->next)
    entries[levels - 1 - i] = {node->structure, node->offset, node->pickId};
  ddHoldPickPath(path, false);
  if (renderer->pickSendEvent && hits->count == renderer->pickMaxHits && StillConnected(renderer->client))
    return ddSendPEXEvent(renderer->client, renderer->rendId);
  return ErrorSuccess;
}
