// The four canonical key types and the choice of one for a core key: a
// key's first two core symbols make its one group, a lone lower-case
// letter stands for both of its cases, and the symbols decide between
// ONE_LEVEL, TWO_LEVEL, ALPHABETIC and KEYPAD.
#include "ext/xkb.h"

namespace {

constexpr uint8_t Shift = 1, Lock = 2;
constexpr uint32_t NoSymbol = 0, NumLockSym = 0xFF7F;

// Latin-1 case pairs: A-Z and the accented capitals 0xC0 to 0xDE (but the
// multiplication sign) against their small letters 32 above.
bool IsUpper(uint32_t sym) { return (sym >= 'A' && sym <= 'Z') || (sym >= 0xC0 && sym <= 0xDE && sym != 0xD7); }
bool IsLower(uint32_t sym) { return (sym >= 'a' && sym <= 'z') || (sym >= 0xE0 && sym <= 0xFE && sym != 0xF7); }
uint32_t UpperOf(uint32_t sym) { return IsLower(sym) ? sym - 32 : sym; }
uint32_t LowerOf(uint32_t sym) { return IsUpper(sym) ? sym + 32 : sym; }
bool IsKeypad(uint32_t sym) { return sym >= 0xFF80 && sym <= 0xFFBD; }

}  // namespace

XkbKeyType XkbCanonicalType(int index, uint8_t numLockMods) {
  switch (index) {
    case XkbTwoLevel: return {Shift, 2, 1, false, {{Shift, 1, 0}}};
    // Shift and Lock together give the first level; Lock alone stays in
    // the state, so a lookup can still capitalise.  The first entry of each
    // level names the fewest modifiers (clients such as xdotool take it as
    // the way to reach the level), so the plain first level leads.
    case XkbAlphabetic: return {Shift | Lock, 2, 3, true, {{0, 0, 0}, {Shift, 1, 0}, {Lock, 0, Lock}}};
    case XkbKeypad:
      if (!numLockMods || numLockMods == Shift) return {Shift, 2, 1, false, {{Shift, 1, 0}}};
      return {uint8_t(Shift | numLockMods), 2, 2, false, {{Shift, 1, 0}, {numLockMods, 1, 0}}};
    default: return {0, 1, 0, false, {}};
  }
}

uint8_t XkbNumLockModifiers(const KeyClass *keys) {
  const KeySymMap &map = keys->keySyms;
  uint8_t mods = 0;
  for (int k = map.minKeyCode; k <= map.maxKeyCode; k++)
    for (int column = 0; column < map.mapWidth; column++)
      if (map.map[long(k - map.minKeyCode) * map.mapWidth + column] == NumLockSym) mods |= keys->modifierMap[k];
  return mods;
}

XkbKeySymbols XkbSymbolsOfCoreKey(const KeySymMap *map, int keycode) {
  const uint32_t *row = map->map + long(keycode - map->minKeyCode) * map->mapWidth;
  uint32_t first = row[0], second = map->mapWidth > 1 ? row[1] : NoSymbol;
  if (second == NoSymbol && (IsLower(first) || IsUpper(first))) {
    first = LowerOf(first);
    second = UpperOf(first);
  }
  if (first == NoSymbol && second == NoSymbol) return {XkbOneLevel, 0, 0, {}};
  if (second == NoSymbol) return {XkbOneLevel, 1, 1, {first}};
  uint8_t type = XkbTwoLevel;
  if (IsKeypad(first) || IsKeypad(second))
    type = XkbKeypad;
  else if (first != second && LowerOf(second) == first && UpperOf(first) == second)
    type = XkbAlphabetic;
  return {type, 1, 2, {first, second}};
}
