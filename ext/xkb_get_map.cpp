// XKEYBOARD GetMap: the client map of the core keyboard (the four
// canonical key types, each key's symbols as one group, the modifier map),
// whole or for a range of types and keys.  The server map (actions,
// behaviours, explicit components, virtual modifiers) is not built and is
// refused with BadValue.
#include "ext/extension_requests.h"
#include "ext/xkb.h"

namespace {

enum MapPart : uint16_t {
  KeyTypes = 1 << 0,
  KeySyms = 1 << 1,
  ModifierMap = 1 << 2,
  ServerParts = 0xF8,  // explicit components, actions, behaviours, virtual modifiers and their map
  AllParts = 0xFF,
};

// The request's fields, by byte offset.
enum Field : int {
  DeviceSpec = 4, Full = 6, Partial = 8, FirstType = 10, TypeCount = 11, FirstKeySym = 12, KeySymCount = 13,
  FirstKeyAction = 14, VirtualMods = 18, FirstModMapKey = 22, ModMapKeyCount = 23,
};

// A range of types or keys.
struct Range {
  int first, count;
};

struct Ranges {
  Range types, syms, modmap;
};

// A range the client names must lie within [low, high]; an empty range is
// allowed anywhere.
bool Within(Range range, int low, int high) {
  return range.count == 0 || (range.first >= low && range.first + range.count - 1 <= high);
}

int CheckRequest(ClientRecord *client, const KeySymMap &map, Ranges *ranges) {
  uint16_t full = RequestCard16(client, Full), partial = RequestCard16(client, Partial);
  if ((full | partial) & ~AllParts) return BadValueOf(client, full | partial);
  if (full & partial) return ErrorBadMatch;
  if ((full | partial) & ServerParts) return BadValueOf(client, (full | partial) & ServerParts);
  // The fields of a part not asked for in part must be zero.
  bool zeroTypes = !RequestByte(client, FirstType) && !RequestByte(client, TypeCount);
  bool zeroSyms = !RequestByte(client, FirstKeySym) && !RequestByte(client, KeySymCount);
  bool zeroModMap = !RequestByte(client, FirstModMapKey) && !RequestByte(client, ModMapKeyCount);
  bool zeroServer = !RequestCard16(client, VirtualMods);
  for (int at = FirstKeyAction; at < VirtualMods; at++) zeroServer = zeroServer && !RequestByte(client, at);
  for (int at = VirtualMods + 2; at < FirstModMapKey; at++) zeroServer = zeroServer && !RequestByte(client, at);
  for (int at = ModMapKeyCount + 1; at < 26; at++) zeroServer = zeroServer && !RequestByte(client, at);
  if ((!(partial & KeyTypes) && !zeroTypes) || (!(partial & KeySyms) && !zeroSyms) ||
      (!(partial & ModifierMap) && !zeroModMap) || !zeroServer)
    return ErrorBadMatch;

  int min = map.minKeyCode, keys = map.maxKeyCode - map.minKeyCode + 1;
  Range none = {0, 0}, allKeys = {min, keys};
  auto pick = [&](MapPart part, Range all, int first, int count) {
    return (full & part) ? all : (partial & part) ? Range{first, count} : none;
  };
  ranges->types = pick(KeyTypes, {0, XkbTypeCount}, RequestByte(client, FirstType), RequestByte(client, TypeCount));
  ranges->syms = pick(KeySyms, allKeys, RequestByte(client, FirstKeySym), RequestByte(client, KeySymCount));
  ranges->modmap =
      pick(ModifierMap, allKeys, RequestByte(client, FirstModMapKey), RequestByte(client, ModMapKeyCount));
  if (!Within(ranges->types, 0, XkbTypeCount - 1)) return BadValueOf(client, RequestByte(client, FirstType));
  if (!Within(ranges->syms, min, map.maxKeyCode)) return BadValueOf(client, RequestByte(client, FirstKeySym));
  if (!Within(ranges->modmap, min, map.maxKeyCode))
    return BadValueOf(client, RequestByte(client, FirstModMapKey));
  return ErrorSuccess;
}

void WriteType(XkbReply *reply, const XkbKeyType &type) {
  reply->Card8(type.mods);
  reply->Card8(type.mods);
  reply->Card16(0);
  reply->Card8(type.levels);
  reply->Card8(type.entryCount);
  reply->Card8(type.hasPreserve);
  reply->Card8(0);
  for (int i = 0; i < type.entryCount; i++) {
    const XkbTypeEntry &entry = type.entries[i];
    reply->Card8(1);  // active: no virtual modifiers to resolve
    reply->Card8(entry.mods);
    reply->Card8(entry.level);
    reply->Card8(entry.mods);
    reply->Card16(0);
    reply->Card16(0);
  }
  for (int i = 0; type.hasPreserve && i < type.entryCount; i++) {
    reply->Card8(type.entries[i].preserve);
    reply->Card8(type.entries[i].preserve);
    reply->Card16(0);
  }
}

void WriteSymbols(XkbReply *reply, const XkbKeySymbols &key) {
  for (int group = 0; group < 4; group++) reply->Card8(group < key.groups ? key.type : 0);
  reply->Card8(key.groups);  // wrapping into range, no redirection
  reply->Card8(key.width);
  reply->Card16(key.groups * key.width);
  for (int i = 0; i < key.groups * key.width; i++) reply->Card32(key.syms[i]);
}

int CountSymbols(const KeySymMap &map, Range keys) {
  int total = 0;
  for (int k = keys.first; k < keys.first + keys.count; k++) {
    XkbKeySymbols key = XkbSymbolsOfCoreKey(&map, k);
    total += key.groups * key.width;
  }
  return total;
}

int CountModifierKeys(const KeyClass *keys, Range range) {
  int total = 0;
  for (int k = range.first; k < range.first + range.count; k++) total += keys->modifierMap[k] != 0;
  return total;
}

void WriteHeader(XkbReply *reply, ClientRecord *client, const KeyClass *keys, const Ranges &ranges) {
  const KeySymMap &map = keys->keySyms;
  uint16_t present = (ranges.types.count ? KeyTypes : 0) | (ranges.syms.count ? KeySyms : 0) |
                     (ranges.modmap.count ? ModifierMap : 0);
  reply->Begin(client, 0);  // device ID
  reply->Card16(0);
  reply->Card8(map.minKeyCode);
  reply->Card8(map.maxKeyCode);
  reply->Card16(present);
  reply->Card8(ranges.types.first);
  reply->Card8(ranges.types.count);
  reply->Card8(XkbTypeCount);
  reply->Card8(ranges.syms.first);
  reply->Card16(CountSymbols(map, ranges.syms));
  reply->Card8(ranges.syms.count);
  reply->Card8(0);   // first key action
  reply->Card16(0);  // total actions
  for (int i = 0; i < 7; i++) reply->Card8(0);  // the rest of actions, behaviours, explicit components
  reply->Card8(ranges.modmap.first);
  reply->Card8(ranges.modmap.count);
  reply->Card8(CountModifierKeys(keys, ranges.modmap));
  for (int i = 0; i < 4; i++) reply->Card8(0);  // virtual modifier map, unused
  reply->Card16(0);                              // virtual modifiers
}

}  // namespace

int xkbGetMap(ClientRecord *client) {
  if (client->requestLength != 7) return ErrorBadLength;
  InputDevice *keyboard = XkbKeyboardFor(client, RequestCard16(client, DeviceSpec));
  if (!keyboard) return XkbKeyboardError();
  const KeyClass *keys = keyboard->key;
  Ranges ranges;
  if (int error = CheckRequest(client, keys->keySyms, &ranges)) return error;

  static XkbReply reply;
  WriteHeader(&reply, client, keys, ranges);
  uint8_t numLock = XkbNumLockModifiers(keys);
  for (int t = ranges.types.first; t < ranges.types.first + ranges.types.count; t++)
    WriteType(&reply, XkbCanonicalType(t, numLock));
  for (int k = ranges.syms.first; k < ranges.syms.first + ranges.syms.count; k++)
    WriteSymbols(&reply, XkbSymbolsOfCoreKey(&keys->keySyms, k));
  for (int k = ranges.modmap.first; k < ranges.modmap.first + ranges.modmap.count; k++) {
    if (!keys->modifierMap[k]) continue;
    reply.Card8(k);
    reply.Card8(keys->modifierMap[k]);
  }
  reply.Finish(client);
  return FinishRequest(client, ErrorSuccess);
}
