// The mapping requests of the core keyboard and pointer: the modifier
// mapping, the keysym mapping and the pointer button mapping, set and read
// back, with MappingNotify to every client after a change.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "device_info.h"
#include "input_device.h"
#include "lbx.h"
#include "request_io.h"

namespace {

enum MappingStatus : uint8_t { MappingSuccess = 0, MappingBusy = 1, MappingFailed = 2 };

struct StatusReply {
  uint8_t type, status;
  uint16_t sequence;
  uint32_t length;
  uint8_t pad[24];
};
struct CountReply {  // GetModifierMapping, GetKeyboardMapping, GetPointerMapping
  uint8_t type, count;
  uint16_t sequence;
  uint32_t length;
  uint8_t pad[24];
};
static_assert(sizeof(StatusReply) == 32 && sizeof(CountReply) == 32);

int ReplyStatus(ClientRecord *client, uint8_t status) {
  auto reply = ReplyFor<StatusReply>(client, 0);
  reply.status = status;
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

KeyClass *CoreKeys() { return KeyboardDevice()->key; }

bool KeyIsDown(const uint8_t *down, int code) { return down[code >> 3] & (1 << (code & 7)); }

// Keycodes outside the keyboard's range are refused, the last one first.
bool FindKeycodeOutOfRange(const uint8_t *keys, int count, uint8_t *bad) {
  const KeySymMap &map = CoreKeys()->keySyms;
  for (int i = count - 1; i >= 0; i--) {
    if (keys[i] && (keys[i] < map.minKeyCode || keys[i] > map.maxKeyCode)) {
      *bad = keys[i];
      return true;
    }
  }
  return false;
}

bool AllModifiersAllowed(const uint8_t *keys, int count) {
  for (int i = 0; i < count; i++)
    if (keys[i] && !IsModifierAllowed(keys[i], KeyboardDevice())) return false;
  return true;
}

// Installs a new modifier key table of perModifier keycodes per modifier.
bool ReplaceModifierTable(const uint8_t *keys, int perModifier) {
  KeyClass *k = CoreKeys();
  int size = ModifierCount * perModifier;
  uint8_t *table = nullptr;
  if (size) {
    table = static_cast<uint8_t *>(ServerAlloc(size));
    if (!table) return false;
    std::memcpy(table, keys, size);
  }
  ServerFree(k->modifierKeyMap);
  k->modifierKeyMap = table;
  k->maxKeysPerModifier = uint8_t(perModifier);
  std::memset(k->modifierMap, 0, sizeof k->modifierMap);
  for (int i = 0; i < size; i++)
    if (keys[i]) k->modifierMap[keys[i]] |= uint8_t(1 << (i / perModifier));
  return true;
}

}  // namespace

int HandleSetModifierMapping(ClientRecord *client) {
  if (client->requestLength < 1) return ErrorBadLength;
  int perModifier = client->requestBuffer[1];
  if (client->requestLength != 1u + 2u * perModifier) return ErrorBadLength;
  const uint8_t *keys = client->requestBuffer + 4;
  int count = ModifierCount * perModifier;
  uint8_t bad;
  if (FindKeycodeOutOfRange(keys, count, &bad)) return FailRequest(client, ErrorBadValue, bad);
  // A proxy's copy of the modifier map goes, whatever the answer.
  lbxInvalidateModifierTag();
  KeyClass *k = CoreKeys();
  InputDevice *keyboard = KeyboardDevice();
  if (!ModifierKeysFreeToChange(keyboard, k->modifierKeyMap, k->maxKeysPerModifier, keys, perModifier) ||
      !ModifierKeysFreeToChange(keyboard, keys, perModifier, k->modifierKeyMap, k->maxKeysPerModifier))
    return ReplyStatus(client, MappingBusy);
  if (!AllModifiersAllowed(keys, count)) return ReplyStatus(client, MappingFailed);
  if (!ReplaceModifierTable(keys, perModifier)) return ErrorBadAlloc;
  lbxInvalidateModifierTag();
  BroadcastMappingNotify(MappingModifier, 0, 0);
  return ReplyStatus(client, MappingSuccess);
}

int HandleGetModifierMapping(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  KeyClass *k = CoreKeys();
  int perModifier = k->maxKeysPerModifier;
  auto reply = ReplyFor<CountReply>(client, uint32_t(2 * perModifier));
  reply.count = uint8_t(perModifier);
  WriteReplyToClient(client, sizeof reply, &reply);
  if (perModifier) client->WriteOutput(client, ModifierCount * perModifier, k->modifierKeyMap);
  return FinishRequest(client, ErrorSuccess);
}

int HandleChangeKeyboardMapping(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  int count = client->requestBuffer[1];
  int first = client->requestBuffer[4];
  int perKeycode = client->requestBuffer[5];
  if (client->requestLength != 2u + uint32_t(count * perKeycode)) return ErrorBadLength;
  KeySymMap &map = CoreKeys()->keySyms;
  if (first < map.minKeyCode || first > map.maxKeyCode) return FailRequest(client, ErrorBadValue, uint32_t(first));
  if (first + count - 1 > map.maxKeyCode || perKeycode == 0)
    return FailRequest(client, ErrorBadValue, uint32_t(perKeycode));
  if (count) {
    KeySymMap source = {reinterpret_cast<uint32_t *>(client->requestBuffer + 8), uint8_t(first),
                        uint8_t(first + count - 1), perKeycode};
    if (!CopyKeySymbolMap(&map, &source)) return ErrorBadAlloc;
  }
  lbxInvalidateKeyboardTag();
  BroadcastMappingNotify(MappingKeyboard, first, count);
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetKeyboardMapping(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  int first = client->requestBuffer[4];
  int count = client->requestBuffer[5];
  const KeySymMap &map = CoreKeys()->keySyms;
  if (first < map.minKeyCode || first > map.maxKeyCode) return FailRequest(client, ErrorBadValue, uint32_t(first));
  if (first + count > map.maxKeyCode + 1) return FailRequest(client, ErrorBadValue, uint32_t(count));
  auto reply = ReplyFor<CountReply>(client, uint32_t(map.mapWidth * count));
  reply.count = uint8_t(map.mapWidth);
  WriteReplyToClient(client, sizeof reply, &reply);
  if (count) {
    uint32_t *keysyms = map.map + long(first - map.minKeyCode) * map.mapWidth;
    int bytes = count * map.mapWidth * 4;
    if (client->swapped)
      WriteCopySwapped32(client, bytes, keysyms);
    else
      client->WriteOutput(client, bytes, keysyms);
  }
  return FinishRequest(client, ErrorSuccess);
}

int HandleSetPointerMapping(ClientRecord *client) {
  if (client->requestLength < 1) return ErrorBadLength;
  int n = client->requestBuffer[1];
  if (client->requestLength != uint32_t(4 + n + 3) / 4) return ErrorBadLength;
  ButtonClass *buttons = PointerDevice()->button;
  if (n != buttons->numButtons) return FailRequest(client, ErrorBadValue, uint32_t(n));
  const uint8_t *map = client->requestBuffer + 4;
  uint8_t bad;
  if (FindBadOrRepeatedByte(map, n, 1, 255, &bad)) return FailRequest(client, ErrorBadValue, bad);
  for (int i = 1; i <= n; i++)
    if (buttons->map[i] != map[i - 1] && KeyIsDown(buttons->down, i)) return ReplyStatus(client, MappingBusy);
  std::memcpy(buttons->map + 1, map, n);
  BroadcastMappingNotify(MappingPointer, 0, 0);
  return ReplyStatus(client, MappingSuccess);
}

int HandleGetPointerMapping(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  ButtonClass *buttons = PointerDevice()->button;
  int n = buttons->numButtons;
  auto reply = ReplyFor<CountReply>(client, uint32_t(n + 3) / 4);
  reply.count = uint8_t(n);
  WriteReplyToClient(client, sizeof reply, &reply);
  uint8_t padded[256] = {};
  std::memcpy(padded, buttons->map + 1, n);
  if (n) client->WriteOutput(client, (n + 3) & ~3, padded);
  return FinishRequest(client, ErrorSuccess);
}
