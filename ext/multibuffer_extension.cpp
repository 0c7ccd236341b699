// The Multi-Buffering extension's start-up and close-down (the per-screen
// record wrapping the window-positioned procedure, the window private that
// points at a window's buffers, the four resource types), its two event
// swappers, and the resource delete procedures that tie a set's life to its
// window and to its buffers' IDs.
#include "allocator.h"
#include "builtin_extensions.h"
#include "byte_swap.h"
#include "dispatch.h"
#include "ext/multibuffer.h"
#include "extension.h"
#include "gc.h"
#include "privates.h"
#include "request_io.h"
#include "window.h"

MultibufferState Mbuf;

namespace {

MultibufferScreen *ScreenRecordOf(ScreenRecord *screen) {
  return static_cast<MultibufferScreen *>(screen->privates[Mbuf.screenPrivateIndex]);
}

// Gives the screens their procedure back and frees their records.
void UnwrapScreens(int count) {
  for (int i = 0; i < count; i++) {
    ScreenRecord *screen = ScreenTable.screens[i];
    MultibufferScreen *record = ScreenRecordOf(screen);
    if (!record) continue;
    screen->WindowMoved = record->windowMoved;
    ServerFree(record);
    screen->privates[Mbuf.screenPrivateIndex] = nullptr;
  }
}

bool WrapScreens() {
  for (int i = 0; i < ScreenTable.screenCount; i++) {
    ScreenRecord *screen = ScreenTable.screens[i];
    auto *record = static_cast<MultibufferScreen *>(ServerAlloc(sizeof(MultibufferScreen)));
    if (!record || !ReserveWindowPrivate(screen, Mbuf.windowPrivateIndex, 0)) {
      ServerFree(record);
      UnwrapScreens(i);
      return false;
    }
    record->windowMoved = screen->WindowMoved;
    screen->WindowMoved = mbufPositionWindow;
    screen->privates[Mbuf.screenPrivateIndex] = record;
  }
  return true;
}

// ClobberNotify: buffer; UpdateNotify: buffer, time.
void mbufSwapClobberNotify(const WireEvent *source, WireEvent *destination) {
  *destination = *source;
  SwapFieldsInPlace(reinterpret_cast<uint8_t *>(destination) + 2, "sl");
}
void mbufSwapUpdateNotify(const WireEvent *source, WireEvent *destination) {
  *destination = *source;
  SwapFieldsInPlace(reinterpret_cast<uint8_t *>(destination) + 2, "sll");
}

void mbufCloseDown(ExtensionRecord *) { UnwrapScreens(ScreenTable.screenCount); }

// The set is gone: the window no longer points at it.
void FreeSet(MultibufferSet *set) {
  if (set->window) set->window->privates[Mbuf.windowPrivateIndex] = nullptr;
  ServerFree(set);
}

}  // namespace

MultibufferSet *mbufSetOf(WindowRecord *window) {
  return static_cast<MultibufferSet *>(window->privates[Mbuf.windowPrivateIndex]);
}

Multibuffer *mbufLookupBuffer(uint32_t id) {
  return static_cast<Multibuffer *>(FindResourceByType(id, Mbuf.bufferType));
}

int mbufBadBuffer(ClientRecord *client, uint32_t id) {
  return FailRequest(client, Mbuf.errorBase + 0, id);
}

// The window moved or changed size: its buffers take the new size, keeping
// their contents where the bit gravity puts them.
bool mbufPositionWindow(WindowRecord *window, int x, int y) {
  ScreenRecord *screen = window->drawable.screen;
  bool result = ScreenRecordOf(screen)->windowMoved(window, x, y);
  MultibufferSet *set = mbufSetOf(window);
  if (!set) return result;
  if (set->width == window->drawable.width && set->height == window->drawable.height) {
    // A move alone carries the contents along: a later resize places them
    // from where the window is now.
    set->x = window->drawable.x;
    set->y = window->drawable.y;
    return result;
  }
  int width = window->drawable.width, height = window->drawable.height;
  int dw = width - set->width, dh = height - set->height;
  int sourceX = 0, sourceY = 0, destinationX, destinationY;
  ApplyGravity(0, 0, set->x - window->drawable.x, set->y - window->drawable.y, dw, dh, window->bitGravity,
               &destinationX, &destinationY);
  // The old contents, clipped to both sizes.
  int copyWidth = set->width, copyHeight = set->height;
  if (destinationX < 0) sourceX = -destinationX, copyWidth += destinationX, destinationX = 0;
  if (destinationY < 0) sourceY = -destinationY, copyHeight += destinationY, destinationY = 0;
  if (destinationX + copyWidth > width) copyWidth = width - destinationX;
  if (destinationY + copyHeight > height) copyHeight = height - destinationY;
  bool forget = window->bitGravity == GravityForget;
  // Whatever the old contents leave uncovered (a larger window, or static
  // gravity with a move) shows the background.
  bool covered = !forget && destinationX == 0 && destinationY == 0 && copyWidth >= width && copyHeight >= height;
  set->width = uint16_t(width);
  set->height = uint16_t(height);
  set->x = window->drawable.x;
  set->y = window->drawable.y;
  for (int i = 0; i < set->count; i++) {
    Multibuffer &buffer = set->Buffers()[i];
    PixmapRecord *pixmap = screen->CreatePixmap(screen, width, height, window->drawable.depth);
    if (!pixmap) {
      mbufDestroyBuffers(window);
      break;
    }
    if (!covered) mbufPaintBackground(window, &pixmap->drawable, 0, 0, width, height);
    if (!forget && copyWidth > 0 && copyHeight > 0) {
      GCRecord *gc = BorrowScratchGC(window->drawable.depth, screen);
      if (gc) {
        ValidateGCForDrawable(&pixmap->drawable, gc);
        OwnedRegion unwanted(gc->ops->CopyArea(&buffer.pixmap->drawable, &pixmap->drawable, gc, sourceX, sourceY,
                                               copyWidth, copyHeight, destinationX, destinationY));
        ReturnScratchGC(gc);
      }
    }
    pixmap->drawable.id = buffer.id;
    screen->FreePixmap(buffer.pixmap);
    buffer.pixmap = pixmap;
    if (i != set->displayed) ReplaceResourceValue(buffer.id, Mbuf.drawableType, pixmap);
  }
  return result;
}

// The drawable value is the buffer's pixmap, or the window while the buffer
// is the displayed one: then the displayed buffer's pixmap goes.
int mbufFreeBufferDrawable(void *value, ResourceId) {
  auto *drawable = static_cast<DrawableHeader *>(value);
  PixmapRecord *pixmap = reinterpret_cast<PixmapRecord *>(drawable);
  if (drawable->type == DrawableWindow) {
    MultibufferSet *set = mbufSetOf(reinterpret_cast<WindowRecord *>(drawable));
    if (!set || set->displayed < 0) return 0;
    Multibuffer &buffer = set->Buffers()[set->displayed];
    pixmap = buffer.pixmap;
    buffer.pixmap = nullptr;
  } else if (Multibuffer *buffer = static_cast<Multibuffer *>(FindResourceByType(drawable->id, Mbuf.bufferType));
             buffer && buffer->pixmap == pixmap) {
    buffer->pixmap = nullptr;
  }
  if (pixmap) pixmap->drawable.screen->FreePixmap(pixmap);
  return 0;
}

int mbufFreeBuffer(void *value, ResourceId) {
  auto *buffer = static_cast<Multibuffer *>(value);
  while (MultibufferSelection *selection = buffer->selections) {
    buffer->selections = selection->next;
    ReleaseResourceOfType(selection->resource, Mbuf.selectionType, true);
    ServerFree(selection);
  }
  MultibufferSet *set = buffer->set;
  if (--set->refCount > 0) return 0;
  if (set->window) ReleaseResourceOfType(set->window->drawable.id, Mbuf.setType, true);
  FreeSet(set);
  return 0;
}

// Under the window's ID: freed with the window, by DestroyImageBuffers or
// by a new CreateImageBuffers.  With every buffer still there the buffers
// go too (last first; the last one frees the set); otherwise some already
// went with their client, and the rest stay until theirs goes, shown no
// longer in the window.
int mbufFreeBufferSet(void *value, ResourceId) {
  auto *set = static_cast<MultibufferSet *>(value);
  if (set->count == 0) {  // none was made, or the set could not be added
    FreeSet(set);
    return 0;
  }
  if (set->refCount == set->count) {
    for (int i = set->count - 1; i >= 0; i--) ReleaseResource(set->Buffers()[i].id, ResourceTypeNone);
    return 0;
  }
  mbufSetDisplayedBuffer(set, -1);
  set->window->privates[Mbuf.windowPrivateIndex] = nullptr;
  set->window = nullptr;
  return 0;
}

int mbufFreeSelection(void *value, ResourceId) {
  auto *selection = static_cast<MultibufferSelection *>(value);
  Multibuffer *buffer = selection->buffer;
  for (MultibufferSelection **link = &buffer->selections; *link; link = &(*link)->next) {
    if (*link == selection) {
      *link = selection->next;
      break;
    }
  }
  mbufRecomputeOtherMask(buffer);
  ServerFree(selection);
  return 0;
}

void mbufInit() {
  Mbuf.screenPrivateIndex = NextScreenPrivateIndex();
  if (Mbuf.screenPrivateIndex < 0) return;
  Mbuf.windowPrivateIndex = NextWindowPrivateIndex();
  if (!WrapScreens()) return;
  Mbuf.drawableType = AllocResourceType(mbufFreeBufferDrawable);
  Mbuf.bufferType = AllocResourceType(mbufFreeBuffer);
  Mbuf.setType = AllocResourceType(mbufFreeBufferSet);
  Mbuf.selectionType = AllocResourceType(mbufFreeSelection);
  ExtensionRecord *extension = nullptr;
  if (Mbuf.drawableType && Mbuf.bufferType && Mbuf.setType && Mbuf.selectionType) {
    Mbuf.drawableType |= ResourceClassDrawable | ResourceClassCached;
    extension = RegisterExtension("Multi-Buffering", 2, 1, mbufDispatch, mbufDispatchSwapped, mbufCloseDown,
                                  RequestMinorByte);
  }
  if (!extension) {
    UnwrapScreens(ScreenTable.screenCount);
    return;
  }
  Mbuf.majorOpcode = extension->majorOpcode;
  Mbuf.eventBase = extension->firstEvent;
  Mbuf.errorBase = extension->firstError;
  EventByteSwappers[Mbuf.eventBase + 0] = mbufSwapClobberNotify;
  EventByteSwappers[Mbuf.eventBase + 1] = mbufSwapUpdateNotify;
}
