// The saver window a client describes with SetAttributes: the checks of the
// request (the rules of window creation, the values one by one), the record
// that holds the pixmaps, cursor and colormap it names, and the window made
// from it when the core's saver turns on and destroyed when it turns off.
#include <bit>

#include "allocator.h"
#include "client_connections.h"
#include "colormap.h"
#include "core_utilities.h"
#include "ext/extension_requests.h"
#include "ext/screen_saver_ext.h"
#include "privates.h"
#include "screen.h"
#include "screen_saver.h"
#include "window.h"
#include "window_links.h"

namespace {

// Keeps one set of saver window attributes per screen, owned by the client that set it, and turns
// it into a real window whenever the saver comes on. SetAttributes checks the request into a local
// record, copies it to the heap, and ties it to both the screen's private record and a resource.
// Plain values stay in a list ready for window creation, while pixmaps, cursor and colormap are
// kept apart and applied afterwards. Destroying the window leaves the attributes in place for the
// next time. Calls that may drop the private record are followed by a fresh lookup wherever it is
// still needed.
constexpr uint32_t KnownAttributeBits = 0x7FFF;  // CWBackPixmap .. CWCursor
constexpr uint32_t ParentRelative = 1;

void DropReferences(SaverAttributes *a) {
  // Null members are skipped, so a record whose values were only partly taken can be released too.
  if (a->backgroundPixmap) a->screen->FreePixmap(a->backgroundPixmap);
  if (a->borderPixmap) a->screen->FreePixmap(a->borderPixmap);
  if (a->cursor) ReleaseCursor(a->cursor, 0);
  a->backgroundPixmap = a->borderPixmap = nullptr;
  a->cursor = nullptr;
}

void FreeRecord(SaverAttributes *a) {
  DropReferences(a);
  ServerFree(a->values);
  ServerFree(a);
}

// A pixmap named as a background or border: of the window's depth and
// screen; it is referenced and held.
int HoldPixmap(ClientRecord *client, SaverAttributes *a, uint32_t id, PixmapRecord **held) {
  auto *pixmap = static_cast<PixmapRecord *>(FindResourceByType(id, ResourceTypePixmap));
  if (!pixmap) return FailRequest(client, ErrorBadPixmap, id);
  // The depth and screen compared here are those CheckWindow has resolved, so it must run before
  // the values are taken.
  if (pixmap->drawable.depth != a->depth || pixmap->drawable.screen != a->screen) return ErrorBadMatch;
  // The count keeps the pixmap alive even if the client frees its id before the saver comes on.
  // The holder is set only after every check, so a failure leaves nothing to release.
  pixmap->refCount++;
  *held = pixmap;
  return ErrorSuccess;
}

int CheckLimit(ClientRecord *client, uint32_t value, uint32_t limit) {
  return value > limit ? FailRequest(client, ErrorBadValue, value) : ErrorSuccess;
}

// One value of the client's list for the attribute bit; the value to store
// goes to *out, and *stored tells whether the bit stays in the stored mask.
int TakeValue(ClientRecord *client, SaverAttributes *a, uint32_t bit, uint32_t value, uint32_t *out,
              bool *stored) {
  WindowRecord *root = RootWindows[a->screen->index];
  *out = value;
  *stored = true;
  switch (bit) {
    case CWBackPixmap:
      // Zero means no background and stays in the list as a plain value. ParentRelative does too,
      // but needs the root's depth. A real pixmap is held in the record instead, and its bit
      // leaves the mask.
      if (value == 0) return ErrorSuccess;
      if (value == ParentRelative) return a->depth == root->drawable.depth ? ErrorSuccess : ErrorBadMatch;
      *stored = false;
      return HoldPixmap(client, a, value, &a->backgroundPixmap);
    case CWBorderPixmap:
      // Zero copies the parent's border, which is possible only at the root's depth.
      if (value == 0) return a->depth == root->drawable.depth ? ErrorSuccess : ErrorBadMatch;
      *stored = false;
      return HoldPixmap(client, a, value, &a->borderPixmap);
    case CWBitGravity:
    case CWWinGravity: return CheckLimit(client, value, GravityStatic);
    case CWBackingStore: return CheckLimit(client, value, BackingStoreAlways);
    case CWSaveUnder: return CheckLimit(client, value, 1);
    // The client's value is still checked, so 2 is an error, but 1 is stored whatever was sent.
    case CWOverrideRedirect:
      *out = 1;  // the saver window always covers everything
      return CheckLimit(client, value, 1);
    case CWColormap: {
      auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(value, ResourceTypeColormap));
      if (!colormap) return FailRequest(client, ErrorBadColor, value);
      if (ColormapVisual(colormap) != a->visual || ColormapScreen(colormap) != a->screen) return ErrorBadMatch;
      // Only the id is kept, without a reference; saverCreateWindow applies it once the window
      // exists.
      a->colormap = value;
      *stored = false;
      return ErrorSuccess;
    }
    case CWCursor: {
      if (value == 0) return ErrorSuccess;
      auto *cursor = static_cast<CursorRecord *>(FindResourceByType(value, ResourceTypeCursor));
      if (!cursor) return FailRequest(client, ErrorBadCursor, value);
      // The record's own reference, given back by DropReferences.
      ReferenceCursor(cursor);
      a->cursor = cursor;
      *stored = false;
      return ErrorSuccess;
    }
  }
  return ErrorSuccess;  // pixels, planes, event masks: as given
}

// Walks the client's values (from byte 28 of the request) with
// CWOverrideRedirect added to its mask.
int TakeValues(ClientRecord *client, SaverAttributes *a, uint32_t clientMask) {
  int at = 28;
  uint32_t mask = clientMask | CWOverrideRedirect;
  uint32_t *out = a->values;
  a->mask = 0;
  // Takes the bits lowest first, the order in which the client sent the values. With a client mask
  // of 0x4002 the walk covers 0x4202: 0x2 reads byte 28, 0x200 takes 1 without reading, and 0x4000
  // reads byte 32.
  for (uint32_t rest = mask; rest; rest &= rest - 1) {
    uint32_t bit = rest & ~(rest - 1);
    if (!(bit & KnownAttributeBits)) return FailRequest(client, ErrorBadValue, clientMask);
    // An override-redirect the client did not give takes no value.
    uint32_t value = 1;
    if (clientMask & bit) {
      value = RequestCard32(client, at);
      at += 4;
    }
    bool stored;
    if (int error = TakeValue(client, a, bit, value, out, &stored)) return error;
    // A value held elsewhere doesn't advance the output, so the next one overwrites its slot and
    // the list stays in step with the stored mask.
    if (stored) {
      a->mask |= bit;
      out++;
    }
  }
  return ErrorSuccess;
}

// The window creation rules against the root; fills the resolved class,
// depth and visual.
int CheckWindow(ClientRecord *client, WindowRecord *root, SaverAttributes *a, uint32_t mask) {
  // Copies are checked so that on failure the record still has the class the client sent, which is
  // the value reported.
  unsigned windowClass = a->windowClass;
  int depth = a->depth;
  uint32_t visual = a->visual;
  if (int error = CheckNewWindow(root, &windowClass, a->borderWidth, &depth, &visual, mask))
    return error == ErrorBadValue ? FailRequest(client, error, a->windowClass) : error;
  a->windowClass = uint8_t(windowClass);
  a->depth = uint8_t(depth);
  a->visual = visual;
  return ErrorSuccess;
}

void UninstallSaverColormap(ScreenRecord *screen, SaverScreenPrivate *p) {
  if (!p->installedColormap) return;
  // Looked up by id again because the colormap may have been freed since it was installed; then
  // only the note of it is cleared.
  if (auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(p->installedColormap, ResourceTypeColormap)))
    screen->UninstallColormap(colormap);
  p->installedColormap = 0;
}

void FreeSaverWindow(ScreenSaverRecord &record) {
  if (!record.saverWindow) return;
  // Cleared before the release, so that code run while the window goes away no longer finds it in
  // the core's record.
  record.saverWindow = nullptr;
  ReleaseResource(record.saverWindowId, ResourceTypeNone);
}

// The held pixmaps and cursor, each with a reference of the window's own.
bool GiveHeldAttributes(WindowRecord *window, SaverAttributes *a) {
  ScreenRecord *screen = window->drawable.screen;
  uint32_t changed = 0;
  if (PixmapRecord *pixmap = a->backgroundPixmap) {
    if (window->backgroundKind == BackgroundPixmap) screen->FreePixmap(window->background.pixmap);
    // The record keeps its reference and the window gets another, so the window can go while the
    // record stays ready to make the next one.
    pixmap->refCount++;
    window->backgroundKind = BackgroundPixmap;
    window->background.pixmap = pixmap;
    changed |= CWBackPixmap;
  }
  if (PixmapRecord *pixmap = a->borderPixmap) {
    if (!window->borderPixelSet && window->border.pixmap) screen->FreePixmap(window->border.pixmap);
    pixmap->refCount++;
    window->borderPixelSet = 0;
    window->border.pixmap = pixmap;
    changed |= CWBorderPixmap;
  }
  if (CursorRecord *cursor = a->cursor) {
    // The cursor is kept in the window's optional part, which may have to be allocated; on failure
    // the caller releases the window.
    if (!EnsureWindowOptional(window)) return false;
    if (window->optional->cursor) ReleaseCursor(window->optional->cursor, 0);
    ReferenceCursor(cursor);
    window->optional->cursor = cursor;
    window->cursorNone = 0;
    TrimWindowOptional(window);
    changed |= CWCursor;
  }
  if (changed) screen->ChangeWindowAttributes(window, changed);
  return true;
}

void InstallSaverColormap(WindowRecord *window, SaverScreenPrivate *p) {
  uint32_t id = EffectiveColormap(window);
  // A colormap that is already installed isn't noted, so turning the saver off won't uninstall one
  // that was there before.
  if (!id || IsColormapInstalled(id)) return;
  auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(id, ResourceTypeColormap));
  if (!colormap) return;
  p->installedColormap = id;
  window->drawable.screen->InstallColormap(colormap);
}

}  // namespace

int saverSetAttributes(ClientRecord *client) {
  // The mask is read only if the 7 fixed words are there. Each bit in it must have one value word:
  // a mask of 0x4002 has two bits, so the length must be 9.
  uint32_t clientMask = client->requestLength >= 7 ? RequestCard32(client, 24) : 0;
  if (client->requestLength < 7 || client->requestLength - 7 != uint32_t(std::popcount(clientMask)))
    return ErrorBadLength;
  DrawableHeader *drawable = saverRequestDrawable(client);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, RequestCard32(client, 4));
  ScreenRecord *screen = drawable->screen;
  WindowRecord *root = RootWindows[screen->index];
  SaverAttributes a = {screen, client, 0, RequestInt16(client, 8), RequestInt16(client, 10),
                       RequestCard16(client, 12), RequestCard16(client, 14), RequestCard16(client, 16),
                       RequestByte(client, 18), RequestByte(client, 19), RequestCard32(client, 20),
                       nullptr, nullptr, nullptr, 0, 0, nullptr};
  if (!a.width || !a.height) return FailRequest(client, ErrorBadValue, 0);
  if (a.windowClass > WindowClassInputOnly) return FailRequest(client, ErrorBadValue, a.windowClass);
  if (int error = CheckWindow(client, root, &a, clientMask)) return error;
  SaverScreenPrivate *p = saverScreenPrivate(screen);
  // Only the client that set the attributes may replace them; the test comes before a private
  // record is obtained for the screen.
  if (p && p->attributes && p->attributes->client != client) return ErrorBadAccess;
  p = saverGetScreenPrivate(screen);
  if (!p) return ErrorBadAlloc;
  auto *record = static_cast<SaverAttributes *>(ServerAlloc(sizeof(SaverAttributes)));
  // One word more than the client sent leaves room for the override-redirect that TakeValues adds:
  // two values give 3 words, 12 bytes.
  a.values = static_cast<uint32_t *>(ServerAlloc(long(client->requestLength - 7 + 1) * 4));
  if (!record || !a.values) {
    ServerFree(record);
    ServerFree(a.values);
    saverCheckScreenPrivate(screen);
    return ErrorBadAlloc;
  }
  // The local record is copied to the heap even on failure, since FreeRecord releases what was
  // already held and frees the record itself.
  if (int error = TakeValues(client, &a, clientMask)) {
    *record = a;
    FreeRecord(record);
    saverCheckScreenPrivate(screen);
    return error;
  }
  *record = a;
  // The old attributes go only now, after the new ones have passed every check, so a refused
  // request leaves them as they were.
  if (p->attributes) {
    ReleaseResourceOfType(p->attributes->resource, Saver.attributesType, true);
    saverFreeScreenAttributes(screen);
    // Taking the old window away may have freed the private record.
    p = saverGetScreenPrivate(screen);
    if (!p) {
      FreeRecord(record);
      return ErrorBadAlloc;
    }
  }
  record->resource = FakeClientID(client->index);
  // Attached before the resource is added, so that if the add fails the delete procedure finds the
  // record here and detaches it.
  p->attributes = record;
  // A failed add has freed the record through the delete procedure.
  return AddResource(record->resource, Saver.attributesType, record) ? ErrorSuccess : ErrorBadAlloc;
}

int saverUnsetAttributes(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  DrawableHeader *drawable = saverRequestDrawable(client);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, RequestCard32(client, 4));
  ScreenRecord *screen = drawable->screen;
  SaverScreenPrivate *p = saverScreenPrivate(screen);
  // A client that doesn't own the attributes changes nothing and still gets success.
  if (p && p->attributes && p->attributes->client == client) {
    ReleaseResourceOfType(p->attributes->resource, Saver.attributesType, true);
    saverFreeScreenAttributes(screen);
    saverCheckScreenPrivate(screen);
  }
  return FinishRequest(client, ErrorSuccess);
}

void saverFreeScreenAttributes(ScreenRecord *screen) {
  SaverScreenPrivate *p = saverScreenPrivate(screen);
  if (!p || !p->attributes) return;
  FreeRecord(p->attributes);
  // Cleared before the saver is forced off and on below; otherwise saverCreateWindow would build a
  // window from the freed record.
  p->attributes = nullptr;
  if (p->hasWindow) {
    // The window goes with the saver; the core's own takes its place.
    SetScreenSaverState(ScreenSaverForce, 0);
    SetScreenSaverState(ScreenSaverForce, 1);
  }
}

int saverFreeAttributes(void *value, ResourceId) {
  auto *record = static_cast<SaverAttributes *>(value);
  ScreenRecord *screen = record->screen;
  SaverScreenPrivate *p = saverScreenPrivate(screen);
  // A record that is the screen's current one must be detached as well as freed; any other is
  // simply freed.
  if (p && p->attributes == record) {
    saverFreeScreenAttributes(screen);
    saverCheckScreenPrivate(screen);
  } else {
    FreeRecord(record);
  }
  return 0;
}

bool saverCreateWindow(ScreenRecord *screen) {
  ScreenSaverRecord &core = ScreenSavers[screen->index];
  if (core.saverWindow) {
    FreeSaverWindow(core);
    if (SaverScreenPrivate *p = saverScreenPrivate(screen)) {
      UninstallSaverColormap(screen, p);
      p->hasWindow = 0;
      saverCheckScreenPrivate(screen);
    }
  }
  // Looked up again because the check above may have freed the private record. Without attributes
  // the answer is false and no window is made.
  SaverScreenPrivate *p = saverScreenPrivate(screen);
  if (!p || !p->attributes) return false;
  SaverAttributes *a = p->attributes;
  p->installedColormap = 0;
  // While another client has the server grabbed, no window is made from these attributes.
  if (GrabbingClient && GrabbingClient != a->client) return false;
  WindowRecord *root = RootWindows[screen->index];
  ErrorReport error;
  // Only the plain values are passed here; the held pixmaps and cursor follow, then the colormap,
  // all before the window is mapped.
  WindowRecord *window = NewWindow(core.saverWindowId, root, a->x, a->y, a->width, a->height, a->borderWidth,
                                   a->windowClass, a->mask, a->values, a->depth, ServerClient, a->visual, &error);
  if (!window || !AddResource(window->drawable.id, ResourceTypeWindow, window)) return false;
  if (!GiveHeldAttributes(window, a)) {
    ReleaseResource(window->drawable.id, ResourceTypeNone);
    return false;
  }
  if (a->colormap) ApplyWindowAttributes(window, CWColormap, &a->colormap, ServerClient);
  DoMapWindow(window, ServerClient);
  // Set only after every step that can fail, so saverDestroyWindow never acts on a half-made
  // window.
  p->hasWindow = 1;
  core.saverWindow = window;
  InstallSaverColormap(window, p);
  return true;
}

bool saverDestroyWindow(ScreenRecord *screen) {
  SaverScreenPrivate *p = saverScreenPrivate(screen);
  // False tells the caller that the saver had no window made from a client's attributes, and
  // nothing is touched.
  if (!p || !p->hasWindow) return false;
  FreeSaverWindow(ScreenSavers[screen->index]);
  p->hasWindow = 0;
  UninstallSaverColormap(screen, p);
  saverCheckScreenPrivate(screen);
  return true;
}
