// ColorList resources: the colormap cells a photoflo allocated for its
// client, given back when the list is purged or freed; the requests that
// create, destroy, purge and query lists; and the forgetting of clients
// and colormaps that go while a list still names them.
#include "colormap.h"
#include "ext/extension_requests.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/xie_memory.h"
#include "ext/xie/protocol/xie_resources.h"
#include "request_io.h"
#include "wire_layouts.h"

namespace {

// The 8-byte reply head, the colormap ID at offset 8 and 20 bytes of padding make 32 bytes; the
// cells are written after it, one 32-bit value each.
struct QueryColorListReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint32_t colormap;
  uint8_t pad[20];
};
static_assert(sizeof(QueryColorListReply) == WirePacketSize);
// Covers only what follows the 8-byte head, so the assertion starts at offset 8; the padding is
// not described.
constexpr char QueryColorListLayout[] = "l";
static_assert(LayoutDescribes(QueryColorListLayout, 8, sizeof(QueryColorListReply),
                              {WIRE_FIELD(QueryColorListReply, colormap)}));

// Sends the ColorList error itself when the ID names no list, so a caller that gets null only has
// to finish the request with ErrorSuccess.
ColorList *RequestColorList(ClientRecord *client) {
  uint32_t id = RequestCard32(client, 4);
  ColorList *list = XieLookupColorList(id);
  if (!list) XieSendResourceError(client, XieErrorColorList, id);
  return list;
}

}  // namespace

// Drops one reference and goes on only for the last: with a count of 2 the first call leaves 1 and
// returns, the second frees the list.
int XieDeleteColorList(void *value, ResourceId) {
  auto *list = static_cast<ColorList *>(value);
  if (list->refCount-- != 1) return 0;
  auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(list->colormapId, ResourceTypeColormap));
  // The ID is looked up again because the stored pointer may be stale. Unless the ID still leads
  // to that same record, null is passed and no cells are given back to a colormap.
  XiePurgeColorListCells(list, colormap == list->colormap ? colormap : nullptr);
  XieCountedFree(list);
  return 0;
}

// A null colormap means the cells are dropped without being given back. The array is freed and the
// fields are reset either way, so purging an already empty list does nothing.
void XiePurgeColorListCells(ColorList *list, ColormapRecord *colormap) {
  // Cells are given back under the owner's client index, so an owner that is forgotten or gone
  // rules the call out.
  if (list->cells && colormap && list->owner && !list->owner->gone)
    ColormapFreeColors(colormap, list->owner->index, int(list->cellCount), list->cells, 0);
  XieCountedFree(list->cells);
  list->owner = nullptr;
  list->colormapId = 0;
  list->colormap = nullptr;
  list->cellCount = 0;
  list->cells = nullptr;
}

// May change the list it returns: one whose colormap ID no longer leads to the stored record comes
// back empty. A colormapId of 0 marks a list with no colormap and skips the test.
ColorList *XieLookupColorList(uint32_t id) {
  auto *list = static_cast<ColorList *>(FindResourceByType(id, Xie.colorListType));
  if (list && list->colormapId && FindResourceByType(list->colormapId, ResourceTypeColormap) != list->colormap)
    XiePurgeColorListCells(list, nullptr);  // its colormap is gone: the cells went with it
  return list;
}

// Clears only the owner, so no list keeps a pointer to a departing client. The cell array stays
// until the next purge, which then frees it without calling ColormapFreeColors.
void XieColorListsForgetClient(ClientRecord *client) {
  XieForEachResourceOfType(Xie.colorListType, [client](void *value) {
    auto *list = static_cast<ColorList *>(value);
    if (list->owner == client) list->owner = nullptr;
  });
}

int XieHandleCreateColorList(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  auto *list = XieAllocZeroed<ColorList>();
  if (!list) return FailRequest(client, ErrorBadAlloc, id);
  list->id = id;
  list->refCount = 1;
  if (!AddResource(id, Xie.colorListType, list)) return FailRequest(client, ErrorBadAlloc, id);
  return FinishRequest(client, ErrorSuccess);
}

// Releases the resource's own reference through XieDeleteColorList; a list with further references
// outlives the request.
int XieHandleDestroyColorList(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  if (ColorList *list = RequestColorList(client)) ReleaseResourceOfType(list->id, Xie.colorListType, false);
  return FinishRequest(client, ErrorSuccess);
}

int XieHandlePurgeColorList(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  // list->colormap can be passed directly because the lookup in RequestColorList has just compared
  // it with the resource table.
  if (ColorList *list = RequestColorList(client)) XiePurgeColorListCells(list, list->colormap);
  return FinishRequest(client, ErrorSuccess);
}

int XieHandleQueryColorList(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  ColorList *list = RequestColorList(client);
  if (!list) return FinishRequest(client, ErrorSuccess);
  // The cell count is also the reply's extra length in 32-bit words: 3 cells add 3 words, the 12
  // bytes written below.
  auto reply = ReplyFor<QueryColorListReply>(client, list->cellCount);
  reply.colormap = list->colormapId;
  WriteExtensionReply(client, &reply, sizeof reply, QueryColorListLayout);
  if (list->cellCount) {
    int bytes = int(list->cellCount * 4);
    if (client->swapped)
      WriteCopySwapped32(client, bytes, list->cells);
    else
      client->WriteOutput(client, bytes, list->cells);
  }
  return FinishRequest(client, ErrorSuccess);
}
