// Opening and closing fonts: a font is found by walking a copy of the font
// path, following aliases back to its first element, and becomes a
// resource of type 4 shared by reference count; the walk can sleep on an
// element that answers later and resumes where it stopped.  Also the
// default font and the fonts the server opens for itself.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "client_sleep.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "font_internal.h"
#include "fonts.h"
#include "lbx.h"
#include "resource.h"
#include "screen.h"
#include "x_protocol.h"

FontRecord *DefaultFont = nullptr;

namespace {

// Aliases followed before the name counts as unknown (an alias may name
// itself).
constexpr int MaxAliasSteps = 20;
// Font names are at most 255 bytes (the length byte of font listings).
constexpr int MaxFontNameLength = 255;

struct OpenFontClosure {
  ClientRecord *client;
  int currentElement;
  int elementCount;
  FontPathEntry **elements;
  uint32_t flags;
  bool slept;
  char *requestedName;  // as the request carried it: the name cache's key
  int requestedLength;
  uint32_t fontId;
  char *name;  // replaced by alias targets
  int nameLength;
  int aliasSteps;
  FontRecord *nonCachable;
};

bool ContinueOpenFont(ClientRecord *client, void *data);
extern const FontTurnProcs RestTurns;

void FreeClosure(OpenFontClosure *c) {
  ReleaseFontPathCopy(c->elements, c->elementCount);
  ServerFree(c->name);
  ServerFree(c->requestedName);
  ServerFree(c);
}

char *CopyName(const char *name, int length) {
  auto *copy = static_cast<char *>(ServerAlloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, name, size_t(length));
  copy[length] = '\0';
  return copy;
}

// Makes a found font the ID's resource; the status of doing so.
int AdoptFont(OpenFontClosure *c, FontRecord *font) {
  if (!FontElementOf(font)) SetFontElement(font, c->elements[c->currentElement]);
  if (++FontReferenceCount(font) == 1) {
    RetainFontPathElement(FontElementOf(font));
    for (int i = 0; i < ScreenTable.screenCount; i++) {
      ScreenRecord *screen = ScreenTable.screens[i];
      if (screen->FontOpened && !screen->FontOpened(screen, font)) {
        CloseFontResource(font, 0);
        return FontAllocFailure;
      }
    }
  }
  // The reference is taken first: a failed add closes it again.
  if (!AddResource(c->fontId, ResourceTypeFont, font)) return FontAllocFailure;
  if (PatternCache && font != c->nonCachable) CacheFontName(PatternCache, c->requestedName, c->requestedLength, font);
  return FontSuccessful;
}

// One walk along the path; returns after going to sleep (true in `asleep`)
// or with the final status.
int WalkPath(ClientRecord *client, OpenFontClosure *c, FontRecord **font, bool *asleep) {
  int status = FontNoSuchName;
  while (c->currentElement < c->elementCount) {
    FontPathEntry *element = c->elements[c->currentElement];
    FontRecord *nonCachable =
        c->nonCachable && FontElementOf(c->nonCachable) == element ? c->nonCachable : nullptr;
    char *alias = nullptr;
    status = FontElementOpenFont(client, element, c->flags, c->name, c->nameLength, c->fontId, font, &alias,
                                 nonCachable);
    if (status == FontNameIsAlias && alias) {
      if (++c->aliasSteps > MaxAliasSteps) return FontNoSuchName;
      // The target lives in the element's own buffers: keep a copy.
      char *target = CopyName(alias, int(std::strlen(alias)));
      if (!target) return FontAllocFailure;
      ServerFree(c->name);
      c->name = target;
      c->nameLength = int(std::strlen(target));
      c->currentElement = 0;
      continue;
    }
    if (status == FontNoSuchName || status == FontNameIsAlias) {
      c->currentElement++;
      continue;
    }
    if (status == FontSuspended) {
      if (!c->slept) {
        if (!PutClientToSleep(client, ContinueOpenFont, c)) return FontAllocFailure;
        c->slept = true;
      }
      *asleep = true;
    }
    return status;
  }
  return status;
}

}  // namespace

int FontStatusToError(int status) {
  switch (status) {
    case FontSuccessful: return ErrorSuccess;
    case FontAllocFailure: return ErrorBadAlloc;
    case FontNoSuchName:
    case FontBadPath: return ErrorBadName;
    case FontBadCharRange:
    case FontBadFormat: return ErrorBadValue;
    default: return status;
  }
}

namespace {

// A client whose open took a whole share waits out a turn before its next
// request, so that the clients that sent theirs meanwhile come first (the
// closure counts the turns still to wait).
void RestAfterOpen(ClientRecord *client, void *turnsLeft) {
  if (!client) return;
  const uintptr_t left = reinterpret_cast<uintptr_t>(turnsLeft);
  if (left == 0 || !QueueFontTurn(client, &RestTurns, reinterpret_cast<void *>(left - 1), nullptr))
    WakeSleepingClient(client);
}

bool NothingToStop(void *) { return true; }

const FontTurnProcs RestTurns = {.run = RestAfterOpen, .stop = NothingToStop};

bool ContinueOpenFont(ClientRecord *client, void *data) {
  auto *c = static_cast<OpenFontClosure *>(data);
  int status = FontSuccessful;
  bool longOpen = false;
  if (client->gone) {
    if (c->currentElement < c->elementCount) FontElementClientDied(client, c->elements[c->currentElement]);
  } else {
    FontRecord *font = nullptr;
    bool asleep = false;
    const FontShare share = BeginFontShare();
    status = WalkPath(client, c, &font, &asleep);
    if (asleep) return true;
    longOpen = FontShareUsed(share);
    if (status == FontSuccessful && !font) status = FontNoSuchName;
    if (status == FontSuccessful) status = AdoptFont(c, font);
    if (status != FontSuccessful && client != ServerClient)
      ReportClientError(client, OpOpenFont, 0, c->fontId, FontStatusToError(status));
  }
  if (c->slept)
    WakeSleepingClient(client);
  else if (longOpen && client != ServerClient)
    QueueFontTurn(client, &RestTurns, reinterpret_cast<void *>(uintptr_t(1)), nullptr);
  FreeClosure(c);
  return true;
}

}  // namespace

int OpenFontForClient(ClientRecord *client, uint32_t fontId, uint32_t flags, int length, const char *name) {
  if (length <= 0 || length > MaxFontNameLength) return ErrorBadName;
  FontRecord *nonCachable = nullptr;
  if (PatternCache) {
    if (FontRecord *cached = FindCachedFont(PatternCache, name, length)) {
      if (FontIsCachable(cached)) {
        ++FontReferenceCount(cached);
        return AddResource(fontId, ResourceTypeFont, cached) ? ErrorSuccess : ErrorBadAlloc;
      }
      nonCachable = cached;
    }
  }
  auto *c = static_cast<OpenFontClosure *>(ServerAllocZeroed(sizeof(OpenFontClosure)));
  if (!c) return ErrorBadAlloc;
  c->requestedName = CopyName(name, length);
  c->name = CopyName(name, length);
  c->elements = CopyFontPath(&c->elementCount);
  if (!c->requestedName || !c->name || !c->elements) {
    if (c->elements) ReleaseFontPathCopy(c->elements, c->elementCount);
    ServerFree(c->requestedName);
    ServerFree(c->name);
    ServerFree(c);
    return ErrorBadAlloc;
  }
  c->client = client;
  c->flags = flags;
  c->requestedLength = c->nameLength = length;
  c->fontId = fontId;
  c->nonCachable = nonCachable;
  ContinueOpenFont(client, c);
  return ErrorSuccess;
}

int CloseFontResource(void *value, ResourceId) {
  auto *font = static_cast<FontRecord *>(value);
  if (!font || --FontReferenceCount(font) > 0) return 0;
  lbxInvalidateFontTag(font);
  // Every font leaves the name cache, cachable or not: the cache must never
  // keep a font that is gone.
  if (PatternCache) UncacheFont(PatternCache, font);
  for (int i = 0; i < ScreenTable.screenCount; i++) {
    ScreenRecord *screen = ScreenTable.screens[i];
    if (screen->FontClosed) screen->FontClosed(screen, font);
  }
  if (font == DefaultFont) DefaultFont = nullptr;
  FontPathEntry *element = FontElementOf(font);
  FontElementCloseFont(element, font);
  if (element) ReleaseFontPathElement(element);
  return 0;
}

FontRecord *OpenServerFont(const char *name, uint32_t *fontId) {
  *fontId = FakeClientID(0);
  OpenFontForClient(ServerClient, *fontId, FontLoadEverything, int(std::strlen(name)), name);
  return static_cast<FontRecord *>(FindResourceByType(*fontId, ResourceTypeFont));
}

int OpenDefaultFont(const char *name) {
  uint32_t id;
  DefaultFont = OpenServerFont(name, &id);
  return DefaultFont != nullptr;
}

void FontClientDied(ClientRecord *client) {
  StopFontTurnsOf(client);
  for (int i = 0; i < FontPathCount; i++) FontElementClientDied(client, FontPath[i]);
}

int LoadGlyphsOfFont(ClientRecord *client, FontRecord *font, unsigned count, int itemSize, const uint8_t *data) {
  if (!font) return FontSuccessful;
  return FontElementLoadGlyphs(client, font, false, count, itemSize, data);
}
