// The modifier map and the keyboard map under tags: each travels to a
// proxy once, and again only after the core changes it.  A keyboard-map
// tag names the key range of the request that made it; a request for
// another range replaces it (every proxy drops the old one), so a tag never
// stands for keys a proxy was not sent.
#include "byte_swap.h"
#include "ext/lbx/lbx_internal.h"
#include "input_device.h"
#include "lbx.h"
#include "request_io.h"

namespace {

void WriteHeader(ClientRecord *client, int count, uint32_t words, uint32_t tag) {
  uint8_t reply[32] = {};
  reply[0] = EventReply;
  reply[1] = uint8_t(count);
  lbxPut16(reply + 2, uint16_t(client->sequence), client->swapped);
  lbxPut32(reply + 4, words, client->swapped);
  lbxPut32(reply + 8, tag, client->swapped);
  client->WriteOutput(client, 32, reply);
}

}  // namespace

int lbxGetModifierMapping(ClientRecord *client) {
  InputDevice *keyboard = KeyboardDevice();
  if (!keyboard || !keyboard->key) return RejectUnknownRequest(client);
  KeyClass *keys = keyboard->key;
  int perModifier = keys->maxKeysPerModifier;
  auto size = uint32_t(ModifierCount * perModifier);
  LbxTag *tag = nullptr;
  bool send = lbxTaggedData(&lbxModifierTag, LbxTagModifierMap, size, keys->modifierKeyMap, lbxProxyOf(client),
                            &tag);
  WriteHeader(client, perModifier, send ? size / 4 : 0, tag ? tag->id : 0);
  if (send && size) client->WriteOutput(client, int(size), keys->modifierKeyMap);
  return FinishRequest(client, ErrorSuccess);
}

int lbxGetKeyboardMapping(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  InputDevice *keyboard = KeyboardDevice();
  if (!keyboard || !keyboard->key) return RejectUnknownRequest(client);
  const KeySymMap &map = keyboard->key->keySyms;
  int first = client->requestBuffer[4], count = client->requestBuffer[5];
  if (first < map.minKeyCode || first > map.maxKeyCode) return FailRequest(client, ErrorBadValue, uint32_t(first));
  if (first + count > map.maxKeyCode + 1) return FailRequest(client, ErrorBadValue, uint32_t(count));
  LbxTag *held = lbxFindTag(lbxKeyboardTag);
  if (held && (held->firstKey != first || held->keyCount != count || held->format != map.mapWidth))
    lbxInvalidateKeyboardTag();
  uint32_t *keysyms = map.map + long(first - map.minKeyCode) * map.mapWidth;
  auto size = uint32_t(count * map.mapWidth * 4);
  LbxTag *tag = nullptr;
  bool send = lbxTaggedData(&lbxKeyboardTag, LbxTagKeyboardMap, size, reinterpret_cast<uint8_t *>(keysyms),
                            lbxProxyOf(client), &tag);
  if (tag) {
    tag->firstKey = uint8_t(first);
    tag->keyCount = uint8_t(count);
    tag->format = uint16_t(map.mapWidth);
  }
  WriteHeader(client, map.mapWidth, send ? size / 4 : 0, tag ? tag->id : 0);
  // The keysyms are the server's own map: a byte-swapped client gets a
  // swapped copy.
  if (send && size && client->swapped)
    WriteCopySwapped32(client, int(size), keysyms);
  else if (send && size)
    client->WriteOutput(client, int(size), keysyms);
  return FinishRequest(client, ErrorSuccess);
}
