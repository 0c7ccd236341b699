// Lookups of windows, drawables and resource owners for a request, using and
// refreshing the client's one-entry drawable cache.
#include "client.h"
#include "core_utilities.h"
#include "drawable.h"
#include "resource.h"
#include "window.h"

WindowRecord *FindWindowForClient(uint32_t id, ClientRecord *client) {
  if (id == 0) return nullptr;
  if (id == client->cachedDrawableId) {
    DrawableHeader *cached = client->cachedDrawable;
    return cached && cached->type == DrawableWindow ? reinterpret_cast<WindowRecord *>(cached) : nullptr;
  }
  auto *window = static_cast<WindowRecord *>(FindResourceByType(id, ResourceTypeWindow));
  // Only drawable windows go into the cache: InputOnly windows are found but
  // must never be taken for a drawable from it.
  if (window && window->drawable.type == DrawableWindow) {
    client->cachedDrawable = &window->drawable;
    client->cachedDrawableId = id;
    client->cachedGC = nullptr;
    client->cachedGCId = 0;
  }
  return window;
}

DrawableHeader *FindDrawableForClient(uint32_t id, ClientRecord *client) {
  if (id == 0) return nullptr;
  if (id == client->cachedDrawableId) return client->cachedDrawable;
  auto *drawable = static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
  if (drawable && drawable->type == DrawableInputOnlyWindow) return nullptr;
  return drawable;
}

ClientRecord *FindClientOfResource(uint32_t id) {
  int index = ClientIndexOfId(id);
  // Server-internal IDs belong to no client.
  if (index == 0 || (id & ServerInternalIdBit) || !ClientTable) return nullptr;
  if (!FindResourceByClass(id, ResourceClassAny)) return nullptr;
  return ClientTable[index];
}
