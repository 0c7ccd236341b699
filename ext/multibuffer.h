// The Multi-Buffering extension's records: a window's set of image buffers
// (pixmaps of the window's size, one of them shown in the window), the
// other clients' event selections on a buffer, the extension's state, and
// the buffer operations its requests (and the 3-D extension) call.
#pragma once
#include <cstdint>

#include "resource.h"
#include "screen.h"
#include "server_time.h"

struct ClientRecord;
struct PixmapRecord;
struct WindowRecord;
struct MultibufferSet;
struct Multibuffer;

enum MultibufferUpdateAction : uint8_t {
  MultibufferUpdateUndefined = 0,
  MultibufferUpdateBackground = 1,
  MultibufferUpdateUntouched = 2,
  MultibufferUpdateCopied = 3,
};

// The events a buffer can select.
constexpr uint32_t MultibufferExposureMask = 0x8000;
constexpr uint32_t MultibufferClobberMask = 0x02000000;
constexpr uint32_t MultibufferUpdateMask = 0x04000000;
constexpr uint32_t MultibufferEventMasks = MultibufferExposureMask | MultibufferClobberMask | MultibufferUpdateMask;

struct MultibufferSelection {
  MultibufferSelection *next;
  ResourceId resource;  // of the selecting client
  uint32_t mask;
  Multibuffer *buffer;
};

struct Multibuffer {
  MultibufferSet *set;
  ResourceId id;
  uint32_t ownerMask;  // of the client whose ID range holds the buffer's ID
  uint32_t otherMask;  // all other clients' masks together
  MultibufferSelection *selections;
  int32_t index;
  uint8_t side;     // always mono
  uint8_t clobber;  // always unclobbered
  PixmapRecord *pixmap;
};

struct MultibufferSet {
  WindowRecord *window;  // null once the window has gone
  int32_t count;
  int32_t refCount;
  int32_t displayed;  // -1 none
  uint8_t updateAction, updateHint, windowMode;
  ServerTime lastUpdate;
  uint16_t width, height;
  int16_t x, y;  // where the window was last placed
  Multibuffer *Buffers() { return reinterpret_cast<Multibuffer *>(this + 1); }
};

struct MultibufferScreen {
  WindowMovedProc windowMoved;  // the screen's own procedure
};

struct MultibufferState {
  int majorOpcode, eventBase, errorBase;
  int screenPrivateIndex, windowPrivateIndex;
  ResourceType drawableType, bufferType, setType, selectionType;
};
extern MultibufferState Mbuf;

MultibufferSet *mbufSetOf(WindowRecord *window);
// The buffer of that ID, or null.
Multibuffer *mbufLookupBuffer(uint32_t id);
int mbufBadBuffer(ClientRecord *client, uint32_t id);

// Buffer operations (ext/multibuffer_buffers.cpp).
int mbufCreateBuffers(WindowRecord *window, int count, const uint32_t *ids, int updateAction, int updateHint);
PixmapRecord *mbufBufferPixmap(WindowRecord *window, int index);
int mbufDisplayBuffers(const uint32_t *ids, int count);
void mbufDestroyBuffers(WindowRecord *window);
void mbufPerformDisplay(MultibufferSet **sets, Multibuffer **buffers, int count);
void mbufSetDisplayedBuffer(MultibufferSet *set, int index);
int mbufSelectInput(Multibuffer *buffer, ClientRecord *client, uint32_t mask);
void mbufRecomputeOtherMask(Multibuffer *buffer);
// Looks the IDs up as buffers of different windows: 0, the extension's
// BadBuffer or BadMatch with *badId the ID at fault.
int mbufCollectBuffers(const uint32_t *ids, int count, MultibufferSet **sets, Multibuffer **buffers,
                       uint32_t *badId);
// Paints the window's background over a box of a drawable of the window's
// size; false when the window has no background.
bool mbufPaintBackground(WindowRecord *window, DrawableHeader *drawable, int x, int y, int width, int height);
void mbufSendExposures(Multibuffer *buffer, BoxRegion *region);
bool mbufPositionWindow(WindowRecord *window, int x, int y);

// Delete procedures.
int mbufFreeBufferDrawable(void *value, ResourceId id);
int mbufFreeBuffer(void *value, ResourceId id);
int mbufFreeBufferSet(void *value, ResourceId id);
int mbufFreeSelection(void *value, ResourceId id);

// Requests (ext/multibuffer_requests.cpp).
int mbufDispatch(ClientRecord *client);
int mbufDispatchSwapped(ClientRecord *client);
