// The keyboard and pointer mappings as data: copying keysym maps of any
// width over each other, the modifier key table derived from the modifier
// map, the checks the mapping requests make, and MappingNotify to every
// client.
#include <algorithm>
#include <bit>
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "event_writing.h"
#include "input_device.h"
#include "input_events.h"

namespace {

uint32_t *Row(const KeySymMap *map, int keycode) {
  return map->map + long(keycode - map->minKeyCode) * map->mapWidth;
}

// Widens the destination to the given width, keeping its rows.
bool Widen(KeySymMap *destination, int width) {
  long rows = long(destination->maxKeyCode) - destination->minKeyCode + 1;
  auto *map = static_cast<uint32_t *>(ServerAllocZeroed(rows * width * long(sizeof(uint32_t))));
  if (!map) return false;
  for (long r = 0; r < rows && destination->map; r++)
    std::memcpy(map + r * width, destination->map + r * destination->mapWidth,
                destination->mapWidth * sizeof(uint32_t));
  ServerFree(destination->map);
  destination->map = map;
  destination->mapWidth = width;
  return true;
}

}  // namespace

bool CopyKeySymbolMap(KeySymMap *destination, const KeySymMap *source) {
  int width = source->mapWidth;
  if (width > destination->mapWidth && !Widen(destination, width)) return false;
  for (int k = source->minKeyCode; k <= source->maxKeyCode; k++) {
    uint32_t *row = Row(destination, k);
    std::memcpy(row, Row(source, k), width * sizeof(uint32_t));
    std::memset(row + width, 0, (destination->mapWidth - width) * sizeof(uint32_t));
  }
  return true;
}

bool BuildModifierKeyTable(KeyClass *keys) {
  int counts[ModifierCount] = {};
  int widest = 0;
  for (int k = 8; k < 256; k++)
    for (int i = 0; i < ModifierCount; i++)
      if (keys->modifierMap[k] & (1 << i)) widest = std::max(widest, ++counts[i]);
  uint8_t *table = nullptr;
  if (widest) {
    table = static_cast<uint8_t *>(ServerAllocZeroed(ModifierCount * widest));
    if (!table) return false;
  }
  int filled[ModifierCount] = {};
  for (int k = 8; k < 256; k++)
    for (int i = 0; i < ModifierCount; i++)
      if (keys->modifierMap[k] & (1 << i)) table[i * widest + filled[i]++] = uint8_t(k);
  ServerFree(keys->modifierKeyMap);
  keys->modifierKeyMap = table;
  keys->maxKeysPerModifier = uint8_t(widest);
  return true;
}

bool FindBadOrRepeatedByte(const uint8_t *list, int length, int low, int high, uint8_t *bad) {
  for (int i = 0; i < length; i++) {
    if (!list[i]) continue;
    bool repeated = std::memchr(list + i + 1, list[i], length - i - 1) != nullptr;
    if (list[i] < low || list[i] > high || repeated) {
      *bad = list[i];
      return true;
    }
  }
  return false;
}

bool ModifierKeysFreeToChange(InputDevice *device, const uint8_t *map1, int perModifier1, const uint8_t *map2,
                              int perModifier2) {
  const uint8_t *down = device->key->down;
  for (int i = 0; i < ModifierCount; i++) {
    for (int j = 0; j < perModifier1; j++) {
      uint8_t key = map1[i * perModifier1 + j];
      if (!key || !(down[key >> 3] & (1 << (key & 7)))) continue;
      if (!perModifier2 || !std::memchr(map2 + i * perModifier2, key, perModifier2)) return false;
    }
  }
  return true;
}

void BroadcastMappingNotify(MappingRequest request, int firstKeycode, int count) {
  WireEvent event = {};
  event.type = EventMappingNotify;
  event.body[0] = request;
  if (request == MappingKeyboard) {
    event.body[1] = uint8_t(firstKeycode);
    event.body[2] = uint8_t(count);
  }
  for (int i = 1; i < ClientTableEnd; i++) {
    ClientRecord *client = ClientTable[i];
    if (!client || client->state != ClientStateRunning) continue;
    event.sequence = uint16_t(client->sequence);
    WriteClientEvents(client, 1, &event);
  }
}

int CountSetBits(uint32_t value) { return std::popcount(value); }

void SetFeedbackLedBit(InputDevice *device, int led, bool on) {
  KeyboardFeedback *feedback = device->keyboardFeedbacks;
  if (!feedback || led < 1 || led > 32) return;
  uint32_t bit = 1u << (led - 1);
  feedback->controls.leds = on ? feedback->controls.leds | bit : feedback->controls.leds & ~bit;
}
