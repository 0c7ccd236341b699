// XKEYBOARD GetNames over the core keyboard: the names of the four
// canonical key types, and no name for anything else (keyboard components,
// levels, indicators, virtual modifiers, groups, keys), since the core
// keyboard has none.  Every part a client asks for is in the reply, so its
// library reads a complete, if mostly empty, description.
#include <bit>
#include <cstring>

#include "atoms.h"
#include "ext/extension_requests.h"
#include "ext/xkb.h"

namespace {

enum NamePart : uint32_t {
  ComponentNames = 0x3F,  // keycodes, geometry, symbols, physical symbols, types, compat: an atom each
  KeyTypeNames = 1 << 6,
  LevelNames = 1 << 7,
  IndicatorNames = 1 << 8,
  KeyNames = 1 << 9,
  AllNames = 0x3FFF,  // with key aliases, virtual modifier, group and radio group names
};

const char *const TypeNames[XkbTypeCount] = {"ONE_LEVEL", "TWO_LEVEL", "ALPHABETIC", "KEYPAD"};

int TotalLevels(uint8_t numLock) {
  int total = 0;
  for (int t = 0; t < XkbTypeCount; t++) total += XkbCanonicalType(t, numLock).levels;
  return total;
}

void WriteHeader(XkbReply *reply, ClientRecord *client, uint32_t which, const KeySymMap &map, int levels) {
  int keys = map.maxKeyCode - map.minKeyCode + 1;
  reply->Begin(client, 0);  // device ID
  reply->Card32(which);
  reply->Card8(map.minKeyCode);
  reply->Card8(map.maxKeyCode);
  reply->Card8(XkbTypeCount);
  reply->Card8(0);   // group names
  reply->Card16(0);  // virtual modifier names
  reply->Card8(map.minKeyCode);
  reply->Card8((which & KeyNames) ? keys : 0);
  reply->Card32(0);  // indicator names
  reply->Card8(0);   // radio groups
  reply->Card8(0);   // key aliases
  reply->Card16((which & LevelNames) ? levels : 0);
  reply->Card32(0);
}

}  // namespace

int xkbGetNames(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  InputDevice *keyboard = XkbKeyboardFor(client, RequestCard16(client, 4));
  if (!keyboard) return XkbKeyboardError();
  uint32_t which = RequestCard32(client, 8);
  if (which & ~uint32_t(AllNames)) return BadValueOf(client, which);
  const KeySymMap &map = keyboard->key->keySyms;
  uint8_t numLock = XkbNumLockModifiers(keyboard->key);
  int levels = TotalLevels(numLock);

  uint32_t typeAtoms[XkbTypeCount];
  for (int t = 0; t < XkbTypeCount; t++) {
    typeAtoms[t] = AtomForName(TypeNames[t], unsigned(std::strlen(TypeNames[t])), true);
    if (typeAtoms[t] == AtomAllocFailed) return ErrorBadAlloc;
  }

  static XkbReply reply;
  WriteHeader(&reply, client, which, map, levels);
  for (int part = 0; part < std::popcount(uint32_t(ComponentNames)); part++)
    if (which & (1u << part)) reply.Card32(0);
  if (which & KeyTypeNames)
    for (uint32_t atom : typeAtoms) reply.Card32(atom);
  if (which & LevelNames) {
    for (int t = 0; t < XkbTypeCount; t++) reply.Card8(XkbCanonicalType(t, numLock).levels);
    reply.PadTo4();
    for (int l = 0; l < levels; l++) reply.Card32(0);
  }
  if (which & KeyNames)
    for (int k = map.minKeyCode; k <= map.maxKeyCode; k++) reply.Card32(0);
  reply.Finish(client);
  return FinishRequest(client, ErrorSuccess);
}
