// PolyText8/16 and ImageText8/16: the requests' checks, the walk over the
// text items with their font changes, and the glyph loading before each
// draw.  A path element may have to fetch glyphs first: the request then
// goes on from a heap copy with a scratch copy of its GC, the client asleep,
// and the GC the request named already looking as it will after the whole
// request.
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "client_sleep.h"
#include "dispatch.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "font_internal.h"
#include "fonts.h"
#include "gc.h"
#include "request_io.h"
#include "resource.h"
#include "x_protocol.h"

namespace {

// The GC values a scratch copy of the request's GC takes: function, plane
// mask, colours, fill style, tile, stipple, pattern origin, font, subwindow
// mode, clip origin and clip mask.
constexpr uint32_t TextGCValues = 0xEFD0F;
constexpr uint8_t FontShift = 255;

enum class WalkState { NeverSlept, GoingToSleep, Sleeping };

struct PolyTextClosure {
  ClientRecord *client;
  DrawableHeader *drawable;
  GCRecord *gc;          // the request's GC, a scratch copy once slept
  GCRecord *requestGC;   // the GC the request named
  const uint8_t *item;
  const uint8_t *end;
  uint8_t *data;  // the items copied when the client sleeps
  int x, y;
  uint8_t requestType;
  int itemSize;
  uint32_t drawableId;
  int error;
  uint32_t errorValue;
  bool slept;
  // The fonts the items name, each referenced when the request goes to
  // sleep; the replay uses them in order and drops each reference.
  FontRecord **heldFonts;
  int heldCount, heldUsed, heldCapacity;
  FontRecord *lastFontNamed;
};

struct ImageTextClosure {
  ClientRecord *client;
  DrawableHeader *drawable;
  GCRecord *gc;
  int count;
  const uint8_t *characters;
  uint8_t *data;
  int x, y;
  uint8_t requestType;
  int itemSize;
  uint32_t drawableId;
  bool slept;
};

uint32_t BigEndian32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void SetGCFont(GCRecord *gc, FontRecord *font, DrawableHeader *drawable) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(font);
  ApplyGCValueList(gc, GCFont, &value, true);
  if (drawable) ValidateGCForDrawable(drawable, gc);
}

// The drawable of a request that slept, looked up again: it may have gone
// or its ID may now name a drawable the GC cannot draw on.
DrawableHeader *RecheckDrawable(uint32_t id, GCRecord *gc, int *error, uint32_t *errorValue) {
  auto *drawable = static_cast<DrawableHeader *>(FindResourceByClass(id, ResourceClassDrawable));
  if (!drawable) {
    *error = ErrorBadDrawable;
    *errorValue = id;
    return nullptr;
  }
  if (drawable->depth != gc->depth || drawable->screen != gc->screen) {
    *error = ErrorBadMatch;
    *errorValue = id;
    return nullptr;
  }
  if (gc->serialNumber != drawable->serialNumber) ValidateGCForDrawable(drawable, gc);
  return drawable;
}

// A scratch GC of the request GC's depth with its text values, validated
// for the drawable; null when none can be had.
GCRecord *ScratchTextGC(GCRecord *gc, DrawableHeader *drawable) {
  GCRecord *scratch = BorrowScratchGC(gc->depth, gc->screen);
  if (!scratch) return nullptr;
  CopyGCValues(gc, scratch, TextGCValues);
  if (drawable) ValidateGCForDrawable(drawable, scratch);
  return scratch;
}

void ReturnTextGC(GCRecord *scratch) {
  const uintptr_t none = 0;
  ApplyGCValueList(scratch, GCClipMask, &none, true);
  CloseFontResource(scratch->font, 0);
  scratch->font = nullptr;
  ReturnScratchGC(scratch);
}

void ReportTextError(ClientRecord *client, uint8_t requestType, int error, uint32_t value) {
  if (error != ErrorSuccess && client != ServerClient && !client->gone)
    ReportClientError(client, requestType, 0, value, error);
}

// --- PolyText ----------------------------------------------------------------

bool ContinuePolyText(ClientRecord *client, void *data);

bool HoldFont(PolyTextClosure *c, FontRecord *font) {
  if (c->heldCount == c->heldCapacity) {
    const int capacity = c->heldCapacity ? 2 * c->heldCapacity : 8;
    auto *grown =
        static_cast<FontRecord **>(ServerRealloc(c->heldFonts, long(capacity) * long(sizeof(FontRecord *))));
    if (!grown) return false;
    c->heldFonts = grown;
    c->heldCapacity = capacity;
  }
  ++FontReferenceCount(font);
  c->heldFonts[c->heldCount++] = font;
  return true;
}

// A text request that must wait for glyphs goes on from a heap copy of its
// closure and of the bytes it has still to read, with a scratch copy of its
// GC, the client asleep.  Null (the request's GC untouched) when any of it
// cannot be had.
template <class Closure>
Closure *SleepingCopy(Closure *c, const uint8_t *bytes, long length, ClientResumeProc resume) {
  auto *copy = static_cast<Closure *>(ServerAlloc(sizeof(Closure)));
  auto *saved = static_cast<uint8_t *>(ServerAlloc(length > 0 ? length : 1));
  GCRecord *scratch = copy && saved ? ScratchTextGC(c->gc, c->drawable) : nullptr;
  if (!scratch || !PutClientToSleep(c->client, resume, copy)) {
    if (scratch) ReturnTextGC(scratch);
    ServerFree(saved);
    ServerFree(copy);
    return nullptr;
  }
  if (length > 0) std::memcpy(saved, bytes, size_t(length));
  *copy = *c;
  copy->data = saved;
  copy->gc = scratch;  // it holds its own reference to the font it copied
  copy->slept = true;
  return copy;
}

PolyTextClosure *GoToSleep(PolyTextClosure *c) {
  const long left = c->end - c->item;
  PolyTextClosure *copy = SleepingCopy(c, c->item, left, ContinuePolyText);
  if (!copy) return nullptr;
  copy->item = copy->data;
  copy->end = copy->data + left;
  return copy;
}

void FinishPolyText(PolyTextClosure *c) {
  ReportTextError(c->client, c->requestType, c->error, c->errorValue);
  if (!c->slept) return;
  WakeSleepingClient(c->client);
  for (int i = c->heldUsed; i < c->heldCount; i++) CloseFontResource(c->heldFonts[i], 0);
  ReturnTextGC(c->gc);
  ServerFree(c->heldFonts);
  ServerFree(c->data);
  ServerFree(c);
}

// A font change: false when the walk ends here.
bool ChangeFont(PolyTextClosure *c, WalkState state) {
  if (c->end - c->item < 5) {
    c->error = ErrorBadLength;
    return false;
  }
  FontRecord *font;
  if (state == WalkState::Sleeping && c->heldUsed < c->heldCount) {
    font = c->heldFonts[c->heldUsed];
  } else {
    const uint32_t id = BigEndian32(c->item + 1);
    font = static_cast<FontRecord *>(FindResourceByType(id, ResourceTypeFont));
    if (!font) {
      c->error = ErrorBadFont;
      c->errorValue = id;
      return false;
    }
  }
  if (state == WalkState::GoingToSleep) {
    if (!HoldFont(c, font)) {
      c->error = ErrorBadAlloc;
      return false;
    }
    c->lastFontNamed = font;
  } else {
    if (c->drawable && font != c->gc->font) SetGCFont(c->gc, font, c->drawable);
    if (state == WalkState::Sleeping && c->heldUsed < c->heldCount) CloseFontResource(c->heldFonts[c->heldUsed++], 0);
  }
  c->item += 5;
  return true;
}

bool ContinuePolyText(ClientRecord *client, void *data) {
  auto *c = static_cast<PolyTextClosure *>(data);
  if (client->gone) {
    if (c->gc->font) FontElementClientDied(client, FontElementOf(c->gc->font));
    if (!c->slept) return true;
    c->drawable = nullptr;
  } else if (c->slept && c->drawable) {
    c->drawable = RecheckDrawable(c->drawableId, c->gc, &c->error, &c->errorValue);
  }
  WalkState state = c->slept ? WalkState::Sleeping : WalkState::NeverSlept;
  while (c->error == ErrorSuccess && c->end - c->item > 2) {
    if (c->item[0] == FontShift) {
      if (!ChangeFont(c, state)) break;
      continue;
    }
    const int length = c->item[0];
    const int delta = int8_t(c->item[1]);
    const uint8_t *characters = c->item + 2;
    if (c->end - characters < long(length) * c->itemSize) {
      c->error = ErrorBadLength;
      break;
    }
    if (state != WalkState::GoingToSleep) {
      const int status =
          c->drawable ? LoadGlyphsOfFont(client, c->gc->font, length, c->itemSize, characters) : FontSuccessful;
      if (status == FontSuspended) {
        if (c->slept) return true;  // the element signals the client again
        PolyTextClosure *copy = GoToSleep(c);
        if (!copy) {
          c->error = ErrorBadAlloc;
          break;
        }
        c = copy;
        state = WalkState::GoingToSleep;
        continue;
      }
      if (status != FontSuccessful) {
        c->error = FontStatusToError(status);
        break;
      }
      if (c->drawable) {
        c->x += delta;
        if (c->itemSize == 1)
          c->x = c->gc->ops->PolyText8(c->drawable, c->gc, c->x, c->y, length, const_cast<uint8_t *>(characters));
        else
          c->x = c->gc->ops->PolyText16(c->drawable, c->gc, c->x, c->y, length,
                                        reinterpret_cast<uint16_t *>(const_cast<uint8_t *>(characters)));
      }
    }
    c->item += 2 + length * c->itemSize;
  }
  if (state == WalkState::GoingToSleep) {
    // The request's GC looks as it will once the request is done.
    if (c->lastFontNamed && c->lastFontNamed != c->requestGC->font)
      SetGCFont(c->requestGC, c->lastFontNamed, c->drawable);
    // The replay after the wake-up meets any error again where it lies.
    c->item = c->data;
    c->lastFontNamed = nullptr;
    c->error = ErrorSuccess;
    c->errorValue = 0;
    return true;
  }
  FinishPolyText(c);
  return true;
}

// --- ImageText ---------------------------------------------------------------

bool ContinueImageText(ClientRecord *client, void *data);

void FinishImageText(ImageTextClosure *c, int error, uint32_t value) {
  ReportTextError(c->client, c->requestType, error, value);
  if (!c->slept) return;
  WakeSleepingClient(c->client);
  ReturnTextGC(c->gc);
  ServerFree(c->data);
  ServerFree(c);
}

// True when the request now sleeps in a heap copy; false (nothing changed)
// when memory runs out.
bool ImageTextToSleep(ImageTextClosure *c) {
  ImageTextClosure *copy = SleepingCopy(c, c->characters, long(c->count) * c->itemSize, ContinueImageText);
  if (!copy) return false;
  copy->characters = copy->data;
  return true;
}

bool ContinueImageText(ClientRecord *client, void *data) {
  auto *c = static_cast<ImageTextClosure *>(data);
  int error = ErrorSuccess;
  uint32_t value = 0;
  if (c->slept && !client->gone && c->drawable) c->drawable = RecheckDrawable(c->drawableId, c->gc, &error, &value);
  if (client->gone || !c->drawable) {
    if (c->gc->font) FontElementClientDied(client, FontElementOf(c->gc->font));
  } else {
    const int status = LoadGlyphsOfFont(client, c->gc->font, unsigned(c->count), c->itemSize, c->characters);
    if (status == FontSuspended) {
      if (c->slept) return true;
      if (ImageTextToSleep(c)) return true;
      error = ErrorBadAlloc;
    } else if (status != FontSuccessful) {
      error = FontStatusToError(status);
    } else if (c->itemSize == 1) {
      c->gc->ops->ImageText8(c->drawable, c->gc, c->x, c->y, c->count, const_cast<uint8_t *>(c->characters));
    } else {
      c->gc->ops->ImageText16(c->drawable, c->gc, c->x, c->y, c->count,
                              reinterpret_cast<uint16_t *>(const_cast<uint8_t *>(c->characters)));
    }
  }
  FinishImageText(c, error, value);
  return true;
}

}  // namespace

int StartPolyText(ClientRecord *client, DrawableHeader *drawable, GCRecord *gc, const uint8_t *items,
                  const uint8_t *end, int x, int y, int requestType, uint32_t drawableId) {
  PolyTextClosure c = {};
  c.client = client;
  c.drawable = drawable;
  c.gc = c.requestGC = gc;
  c.item = items;
  c.end = end;
  c.x = x;
  c.y = y;
  c.requestType = uint8_t(requestType);
  c.itemSize = requestType == OpPolyText8 ? 1 : 2;
  c.drawableId = drawableId;
  ContinuePolyText(client, &c);
  return ErrorSuccess;
}

int StartImageText(ClientRecord *client, DrawableHeader *drawable, GCRecord *gc, int count,
                   const uint8_t *characters, int x, int y, int requestType, uint32_t drawableId) {
  ImageTextClosure c = {};
  c.client = client;
  c.drawable = drawable;
  c.gc = gc;
  c.count = count;
  c.characters = characters;
  c.x = x;
  c.y = y;
  c.requestType = uint8_t(requestType);
  c.itemSize = requestType == OpImageText8 ? 1 : 2;
  c.drawableId = drawableId;
  ContinueImageText(client, &c);
  return ErrorSuccess;
}

namespace {

int16_t RequestInt16(ClientRecord *client, int offset) { return int16_t(RequestCard16(client, offset)); }

}  // namespace

int HandlePolyText(ClientRecord *client) {
  if (client->requestLength < 4) return ErrorBadLength;
  DrawableHeader *drawable;
  GCRecord *gc;
  const uint32_t drawableId = RequestCard32(client, 4);
  if (int error = LookUpDrawableAndGC(client, drawableId, RequestCard32(client, 8), &drawable, &gc)) return error;
  const uint8_t *items = client->requestBuffer + 16;
  const uint8_t *end = client->requestBuffer + long(client->requestLength) * 4;
  if (int error = StartPolyText(client, drawable, gc, items, end, RequestInt16(client, 12), RequestInt16(client, 14),
                                client->requestBuffer[0], drawableId))
    return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

namespace {

int HandleImageText(ClientRecord *client, int itemSize) {
  if (client->requestLength < 4) return ErrorBadLength;
  const int count = client->requestBuffer[1];
  if (client->requestLength != uint32_t((itemSize * count + 19) / 4)) return ErrorBadLength;
  DrawableHeader *drawable;
  GCRecord *gc;
  const uint32_t drawableId = RequestCard32(client, 4);
  if (int error = LookUpDrawableAndGC(client, drawableId, RequestCard32(client, 8), &drawable, &gc)) return error;
  if (int error = StartImageText(client, drawable, gc, count, client->requestBuffer + 16, RequestInt16(client, 12),
                                 RequestInt16(client, 14), client->requestBuffer[0], drawableId))
    return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

}  // namespace

int HandleImageText8(ClientRecord *client) { return HandleImageText(client, 1); }
int HandleImageText16(ClientRecord *client) { return HandleImageText(client, 2); }
