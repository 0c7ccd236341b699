// SEAM: sprite, focus, input event processing and grabs; the sprite, focus and grab code of the core replaces this file.
// The least of them the devices and event delivery need: the sprite sits on
// the root of its screen and follows the pointer's position there; key,
// button and modifier state is kept; device events go up the tree from the
// root; there are no crossing or focus events, no grabs and no freezing.
#include <algorithm>

#include "allocator.h"
#include "diagnostics.h"
#include "dispatch.h"
#include "event_delivery.h"
#include "grab.h"
#include "input_device.h"
#include "input_events.h"
#include "input_processing.h"
#include "resource.h"
#include "screen.h"
#include "screen_saver_settings.h"
#include "sprite.h"
#include "window.h"
#include "window_links.h"

SpriteState Sprite;
WindowRecord **SpriteTrace = nullptr;
int32_t SpriteTraceCount = 0;
int32_t SpriteTraceSize = 0;

namespace {

constexpr int InitialTraceSize = 32;

void NoteTime(const WireEvent *event) {
  CurrentServerTime.milliseconds = EventTime(event);
  LastDeviceEventTime = CurrentServerTime;
}

void PlaceSprite(WindowRecord *root, int x, int y) {
  ScreenRecord *screen = root->drawable.screen;
  Sprite.hotScreen = Sprite.physScreen = screen;
  Sprite.hotX = Sprite.physX = x;
  Sprite.hotY = Sprite.physY = y;
  Sprite.spriteWindow = root;
  SpriteTrace[0] = root;
  SpriteTraceCount = 1;
}

bool Toggle(uint8_t *bits, int index, bool down) {
  uint8_t bit = uint8_t(1 << (index & 7));
  bool was = bits[index >> 3] & bit;
  bits[index >> 3] = down ? bits[index >> 3] | bit : bits[index >> 3] & ~bit;
  return was;
}

void CountModifiers(KeyClass *keys, int key, bool down) {
  keys->prevState = keys->state;
  for (int i = 0; i < ModifierCount; i++) {
    if (!(keys->modifierMap[key] & (1 << i))) continue;
    int32_t &n = keys->modifierKeyCount[i];
    n = down ? n + 1 : n - 1;
    if (n <= 0) n = 0;
    keys->state = n ? keys->state | uint16_t(1 << i) : keys->state & ~uint16_t(1 << i);
  }
}

int PointerState() { return PointerDevice() ? PointerDevice()->button->state : 0; }
int KeyboardState() { return KeyboardDevice() ? KeyboardDevice()->key->state : 0; }

}  // namespace

void ResetSpriteState() {
  if (!SpriteTrace) {
    SpriteTrace = static_cast<WindowRecord **>(ServerAlloc(InitialTraceSize * long(sizeof(WindowRecord *))));
    if (!SpriteTrace) FatalServerError("failed to allocate spriteTrace");
    SpriteTraceSize = InitialTraceSize;
  }
  SpriteTraceCount = 0;
  Sprite = {};
}

void CenterSpriteOnRoot(WindowRecord *root) {
  ScreenRecord *screen = root->drawable.screen;
  PlaceSprite(root, screen->width / 2, screen->height / 2);
  Sprite.hotLimits = {0, 0, int16_t(screen->width), int16_t(screen->height)};
  Sprite.spriteCursor = root->cursorNone ? nullptr : EffectiveCursor(root);
  screen->ClampCursorLimits(screen, Sprite.spriteCursor, &Sprite.hotLimits, &Sprite.physLimits);
  screen->ConfineCursor(screen, &Sprite.physLimits);
  screen->SetPointerPosition(screen, Sprite.physX, Sprite.physY, false);
  screen->ShowCursor(screen, Sprite.spriteCursor);
}

void SwitchSpriteScreen(ScreenRecord *screen, int x, int y) { PlaceSprite(RootWindows[screen->index], x, y); }

bool IsCursorConfinedToScreen() { return Sprite.confinedToScreen; }
WindowRecord *SpriteRootWindow() { return SpriteTrace[0]; }
WindowRecord *SpriteWindow() { return Sprite.spriteWindow; }
CursorRecord *SpriteCursor() { return Sprite.spriteCursor; }
void SpritePosition(int *x, int *y) {
  *x = Sprite.physX;
  *y = Sprite.physY;
}

void DispatchKeyboardInput(WireEvent *event, InputDevice *keyboard, int count) {
  NoteTime(event);
  KeyClass *keys = keyboard->key;
  int key = event->detail;
  SetEventState(event, keys->state | PointerState());
  SetEventRootPosition(event, Sprite.hotX, Sprite.hotY);
  bool press = event->type == EventKeyPress;
  if (Toggle(keys->down, key, press) == press) return;
  CountModifiers(keys, key, press);
  DeliverUpWindowTree(Sprite.spriteWindow, event, nullptr, nullptr, keyboard, count);
}

void DispatchPointerInput(WireEvent *event, InputDevice *pointer, int count) {
  NoteTime(event);
  ButtonClass *buttons = pointer->button;
  SetEventState(event, buttons->state | KeyboardState());
  if (event->type == EventMotionNotify) {
    const RegionBox &limits = Sprite.physLimits;
    Sprite.hotX = Sprite.physX = std::clamp(EventRootX(event), int(limits.x1), limits.x2 - 1);
    Sprite.hotY = Sprite.physY = std::clamp(EventRootY(event), int(limits.y1), limits.y2 - 1);
  } else {
    bool press = event->type == EventButtonPress;
    int physical = event->detail;
    if (Toggle(buttons->down, physical, press) == press) return;
    buttons->buttonsDown = uint8_t(press ? buttons->buttonsDown + 1 : buttons->buttonsDown - 1);
    buttons->motionMask = buttons->buttonsDown ? EventMaskButtonMotion : 0;
    int logical = buttons->map[physical];
    if (!logical) return;
    event->detail = uint8_t(logical);
    if (logical <= 5)
      buttons->state = press ? buttons->state | uint16_t(0x80 << logical) : buttons->state & ~uint16_t(0x80 << logical);
    EventFilters[EventMotionNotify] = EventMaskPointerMotion | buttons->state | buttons->motionMask;
  }
  SetEventRootPosition(event, Sprite.hotX, Sprite.hotY);
  DeliverUpWindowTree(Sprite.spriteWindow, event, nullptr, nullptr, pointer, count);
}

// No grabs are kept: an implicit grab starts and ends nothing.
void StartPointerGrab(InputDevice *, PassiveGrab *, ServerTime, bool) {}
void EndPointerGrab(InputDevice *) {}
void StartKeyboardGrab(InputDevice *, PassiveGrab *, ServerTime, bool) {}
void EndKeyboardGrab(InputDevice *) {}
void EnqueueFrozenEvent(WireEvent *, InputDevice *, int) {}
void ResetGrabState() {}

// A destroyed window gives back its do-not-propagate slot and its other
// clients' selections; the sprite and the motion hint forget it.
void ForgetWindowInEvents(WindowRecord *window, bool destroyed) {
  if (InputDevice *pointer = PointerDevice())
    if (pointer->valuator->motionHintWindow == window) pointer->valuator->motionHintWindow = nullptr;
  if (Sprite.spriteWindow == window) Sprite.spriteWindow = SpriteTrace[0];
  if (!destroyed) return;
  ReleaseDontPropagateSlot(window);
  while (window->optional && window->optional->extraClients)
    ReleaseResource(window->optional->extraClients->resource, ResourceTypeNone);
}

void RefreshSpriteWindow() {}
void RecheckSpriteCursor(WindowRecord *) {}
void RecheckCursorConfinement(WindowRecord *) {}
