// What the XKEYBOARD files share: the extension's state, the check of a
// request's device, the canonical key types, how a core key's symbols
// become one group of an XKB key, and replies built in the client's byte
// order.  The extension describes the core keyboard as it is: one group,
// the four canonical key types, the core modifier map.
#pragma once
#include <cstddef>
#include <cstdint>

#include "client.h"
#include "input_device.h"

// Requests are refused (BadAccess) until a client has asked for a version
// with UseExtension.
struct XkbExtensionState {
  int errorBase;  // the Keyboard error
  bool initialised[MaxClients];
  // The repeat timing in milliseconds, from the Keyboard section until a
  // client sets it; back to the section's in every server generation.
  int repeatDelay, repeatInterval;
};
extern XkbExtensionState Xkb;

constexpr uint16_t XkbUseCoreKeyboard = 0x100;
// The core keyboard of the named device, or null with the Keyboard error's
// value in the client's errorValue.  There is no input extension, so the
// keyboard's device ID is 0.
InputDevice *XkbKeyboardFor(ClientRecord *client, uint16_t deviceSpec);
int XkbKeyboardError();
// The Keyboard error for a feedback class or ID the core keyboard lacks: it
// has one keyboard feedback (class 0, ID 0), which holds its bell and LEDs.
int XkbCheckFeedback(ClientRecord *client, uint16_t feedbackClass, uint16_t feedbackId);

// The canonical key types, at their fixed indices.
enum XkbTypeIndex : uint8_t { XkbOneLevel = 0, XkbTwoLevel = 1, XkbAlphabetic = 2, XkbKeypad = 3 };
constexpr int XkbTypeCount = 4;

// One map entry of a key type: the modifiers that select a level, and the
// ones of those a lookup leaves in the state.
struct XkbTypeEntry {
  uint8_t mods, level, preserve;
};
struct XkbKeyType {
  uint8_t mods, levels, entryCount;
  bool hasPreserve;
  XkbTypeEntry entries[3];
};
// numLockMods: the real modifiers bound to the Num_Lock keys (KEYPAD's
// second modifier; without one it reacts to Shift alone).
XkbKeyType XkbCanonicalType(int index, uint8_t numLockMods);
uint8_t XkbNumLockModifiers(const KeyClass *keys);

// A key's one group: its type and its 0, 1 or 2 symbols.  A key without
// symbols has no group.
struct XkbKeySymbols {
  uint8_t type, groups, width;
  uint32_t syms[2];
};
XkbKeySymbols XkbSymbolsOfCoreKey(const KeySymMap *map, int keycode);

// A reply assembled in the client's byte order (the largest, a whole key
// map, fits with room to spare).
struct XkbReply {
  bool swapped;
  size_t size = 0;
  uint8_t bytes[8192];

  void Card8(unsigned v) { bytes[size++] = uint8_t(v); }
  void Card16(unsigned v);
  void Card32(uint32_t v);
  void PadTo4() {
    while (size % 4) bytes[size++] = 0;
  }
  // Header fields: the reply's length once the whole reply is written.
  void Begin(ClientRecord *client, uint8_t data);
  void Finish(ClientRecord *client);
};

int xkbSelectEvents(ClientRecord *client);
int xkbGetState(ClientRecord *client);
int xkbLatchLockState(ClientRecord *client);
void XkbResetControls();
int xkbGetControls(ClientRecord *client);
int xkbSetControls(ClientRecord *client);
int xkbGetMap(ClientRecord *client);
int xkbBell(ClientRecord *client);
int xkbGetIndicatorState(ClientRecord *client);
int xkbGetNamedIndicator(ClientRecord *client);
int xkbGetNames(ClientRecord *client);
