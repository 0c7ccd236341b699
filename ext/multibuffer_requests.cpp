// The Multi-Buffering requests in both byte orders: making, showing and
// destroying a window's image buffers (a display waits out its minimum
// delay asleep), their attributes and event selections, the buffer
// information of a screen, and clearing part of a buffer.
#include <vector>

#include "allocator.h"
#include "client.h"
#include "core_utilities.h"
#include "dispatch.h"
#include "ext/extension_requests.h"
#include "ext/multibuffer.h"
#include "os_connection.h"
#include "privates.h"
#include "region.h"
#include "screen.h"
#include "sleep_until.h"
#include "window.h"

namespace {

// Answers the extension's requests through one table of handlers shared by clients of both byte
// orders, so a handler reads its fields in the server's order. A handler checks the request length
// before it reads a field, then resolves IDs to windows or buffers, and only then changes
// anything. The state sits in the MultibufferSet reached from a window or from a buffer, and
// mbufCreateBuffers, mbufPerformDisplay and similar calls do the work on it. A display that is not
// yet due puts its client to sleep and is later handled again from the start.
constexpr uint32_t UpdateHintBit = 1, EventMaskBit = 1;
constexpr int InputOnlyClass = 2;

struct VersionReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint8_t major, minor;
  uint8_t pad[22];
};
struct CountReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint16_t count;
  uint8_t pad[22];
};
// The buffers' IDs follow this packet, one 4-byte unit each, so length equals the number of
// buffers.
struct MultibufferAttributesReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint16_t displayed;
  uint8_t updateAction, updateHint, windowMode;
  uint8_t pad[19];
};
struct BufferAttributesReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint32_t window, eventMask;
  uint16_t index;
  uint8_t side;
  uint8_t pad[13];
};
// Followed by one 8-byte record per visual of each depth: the visual's ID, a 16-bit maximum, the
// depth and a zero byte.
struct BufferInfoReply {
  uint8_t type, unused;
  uint16_t sequence;
  uint32_t length;
  uint16_t normal, stereo;
  uint8_t pad[20];
};
// Each reply must fill one wire packet exactly, so a field that is added or widened has to be
// taken out of pad. In CountReply the header takes 8 bytes, count 2 and pad 22, which makes 32.
static_assert(sizeof(VersionReply) == WirePacketSize && sizeof(CountReply) == WirePacketSize &&
              sizeof(MultibufferAttributesReply) == WirePacketSize && sizeof(BufferAttributesReply) == WirePacketSize &&
              sizeof(BufferInfoReply) == WirePacketSize);

// Reads the second word of the request, so the caller must have checked that the length is at
// least 2. Null means the ID gave no window, and callers report BadWindow with that same word.
WindowRecord *RequestWindow(ClientRecord *client) {
  uint32_t id = RequestCard32(client, 4);
  WindowRecord *window = FindWindowForClient(id, client);
  return window;
}

// The offset is in bytes, and the result points into the request buffer itself rather than at a
// copy. The values are already in the server's order because the table marks them as trailing
// Card32.
const uint32_t *RequestList(ClientRecord *client, int offset) {
  return reinterpret_cast<const uint32_t *>(client->requestBuffer + offset);
}

int mbufGetBufferVersion(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  auto reply = ReplyFor<VersionReply>(client, 0);
  reply.major = 1;
  reply.minor = 1;
  WriteExtensionReply(client, &reply, sizeof reply, "");
  return FinishRequest(client, ErrorSuccess);
}

// All checks come before mbufCreateBuffers, so a refused request leaves the buffers the window
// already has untouched.
int mbufCreateImageBuffers(ClientRecord *client) {
  if (client->requestLength <= 3) return ErrorBadLength;
  WindowRecord *window = RequestWindow(client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  if (window->drawable.windowClass == InputOnlyClass) return ErrorBadMatch;
  uint8_t action = RequestByte(client, 8), hint = RequestByte(client, 9);
  if (action > MultibufferUpdateCopied) return FailRequest(client, ErrorBadValue, action);
  if (hint > 2) return FailRequest(client, ErrorBadValue, hint);
  // Lengths count 4-byte words and three come before the list: a request of length 5 carries 2
  // IDs.
  int count = int(client->requestLength - 3);
  const uint32_t *ids = RequestList(client, 12);
  for (int i = 0; i < count; i++) {
    // An ID given twice would not yet be in use at either check, so the list is also compared with
    // itself. For 7, 8, 7 the third entry is refused with BadIDChoice.
    bool repeated = false;
    for (int j = 0; j < i && !repeated; j++) repeated = ids[j] == ids[i];
    if (repeated || !IsNewIdAcceptable(ids[i], client)) return FailRequest(client, ErrorBadIDChoice, ids[i]);
  }
  if (int error = mbufCreateBuffers(window, count, ids, action, hint)) return error;
  auto reply = ReplyFor<CountReply>(client, 0);
  MultibufferSet *set = mbufSetOf(window);
  // The count is read back from the window's set, or is 0 without one, rather than repeating how
  // many IDs were asked for.
  reply.count = uint16_t(set ? set->count : 0);
  WriteExtensionReply(client, &reply, sizeof reply, "s");
  return FinishRequest(client, ErrorSuccess);
}

int mbufDestroyImageBuffers(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  WindowRecord *window = RequestWindow(client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  mbufDestroyBuffers(window);
  return FinishRequest(client, ErrorSuccess);
}

// The latest of the sets' last updates plus the delay.
ServerTime ActivationTime(MultibufferSet **sets, int count, uint16_t delay) {
  ServerTime latest = {0, 0};
  for (int i = 0; i < count; i++) {
    ServerTime t = sets[i]->lastUpdate;
    uint32_t milliseconds = t.milliseconds + delay;
    // An unsigned sum smaller than what it started from has wrapped, and the carry goes into
    // months: 4294967290 plus a delay of 10 gives 4 milliseconds and one month more.
    if (milliseconds < t.milliseconds) t.months += 1;
    t.milliseconds = milliseconds;
    if (TimeStampOrder(t, latest) > 0) latest = t;
  }
  return latest;
}

// Sleeps until the display is due and has the request read again then.
bool WaitForActivation(ClientRecord *client, ServerTime activation) {
  // A false result means the caller displays now, either because the time has come or because the
  // client could not be put to sleep.
  if (TimeStampOrder(activation, CurrentServerTime) <= 0) return false;
  if (!sleepClientUntil(client, activation, nullptr, nullptr)) return false;
  // The request was swapped in place before its handler ran and will be swapped again when it is
  // reread, so it goes back to the client's order here. The field string must stay the same as
  // this request's entry in MbufRequests.
  if (client->swapped) SwapExtensionRequest(client, "ss", TrailingValues::Card32);
  RewindClientRequest(client);
  // Rereading the request counts it a second time, so this first pass is taken off the sequence
  // number.
  client->sequence -= 1;
  return true;
}

// Nothing found here is kept across a sleep: the second pass looks the buffers up again and works
// out the due time afresh, so a buffer destroyed meanwhile is noticed.
int mbufDisplayImageBuffers(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  int count = int(client->requestLength - 2);
  if (count == 0) return FinishRequest(client, ErrorSuccess);
  std::vector<MultibufferSet *> sets(static_cast<size_t>(count));
  std::vector<Multibuffer *> buffers(static_cast<size_t>(count));
  uint32_t badId = 0;
  if (int error = mbufCollectBuffers(RequestList(client, 8), count, sets.data(), buffers.data(), &badId))
    return FailRequest(client, error, badId);
  // WaitForActivation compares against CurrentServerTime, which has to be brought up to date
  // first.
  RefreshCurrentTime();
  // Success here ends only this pass; the buffers are shown when the request is read again.
  if (WaitForActivation(client, ActivationTime(sets.data(), count, RequestCard16(client, 4)))) return FinishRequest(client, ErrorSuccess);
  mbufPerformDisplay(sets.data(), buffers.data(), count);
  return FinishRequest(client, ErrorSuccess);
}

// The number of values matches the mask's bits.
bool ValuesMatchMask(ClientRecord *client, uint32_t mask) {
  // Needs a length of at least 3, which both callers check first, as the unsigned subtraction
  // would wrap below that. A mask of 1 calls for length 4 and a mask of 0 for length 3.
  return client->requestLength - 3 == uint32_t(__builtin_popcount(mask));
}

int mbufSetMBufferAttributes(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  WindowRecord *window = RequestWindow(client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  MultibufferSet *set = mbufSetOf(window);
  if (!set) return ErrorBadMatch;
  uint32_t mask = RequestCard32(client, 8);
  // The length is judged before the mask's bits, so an unknown bit without its value gives
  // BadLength, and with its value BadValue.
  if (!ValuesMatchMask(client, mask)) return ErrorBadLength;
  if (mask & ~UpdateHintBit) return FailRequest(client, ErrorBadValue, mask);
  if (mask & UpdateHintBit) {
    uint32_t hint = RequestCard32(client, 12);
    if (hint > 2) return FailRequest(client, ErrorBadValue, hint);
    set->updateHint = uint8_t(hint);
  }
  return FinishRequest(client, ErrorSuccess);
}

int mbufGetMBufferAttributes(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  WindowRecord *window = RequestWindow(client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  MultibufferSet *set = mbufSetOf(window);
  if (!set) return ErrorBadAccess;
  // Room for at least one ID is asked for even when the set is empty, so a null result can only
  // mean that memory ran out.
  auto *ids = static_cast<uint32_t *>(ServerAlloc(long(set->count ? set->count : 1) * 4));
  if (!ids) return ErrorBadAlloc;
  for (int i = 0; i < set->count; i++) ids[i] = set->Buffers()[i].id;
  auto reply = ReplyFor<MultibufferAttributesReply>(client, uint32_t(set->count));
  reply.displayed = uint16_t(set->displayed);
  reply.updateAction = set->updateAction;
  reply.updateHint = set->updateHint;
  reply.windowMode = set->windowMode;
  WriteExtensionReply(client, &reply, sizeof reply, "s");
  if (set->count) WriteCard32List(client, set->count * 4, ids);
  ServerFree(ids);
  return FinishRequest(client, ErrorSuccess);
}

int mbufSetBufferAttributes(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  Multibuffer *buffer = mbufLookupBuffer(id);
  if (!buffer) return mbufBadBuffer(client, id);
  uint32_t mask = RequestCard32(client, 8);
  if (!ValuesMatchMask(client, mask)) return ErrorBadLength;
  if (mask & ~EventMaskBit) return FailRequest(client, ErrorBadValue, mask);
  if (mask & EventMaskBit) return mbufSelectInput(buffer, client, RequestCard32(client, 12));
  return FinishRequest(client, ErrorSuccess);
}

int mbufGetBufferAttributes(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  Multibuffer *buffer = mbufLookupBuffer(id);
  if (!buffer) return mbufBadBuffer(client, id);
  auto reply = ReplyFor<BufferAttributesReply>(client, 0);
  reply.window = buffer->set->window ? buffer->set->window->drawable.id : 0;
  // The client whose ID range holds the buffer has its mask in the buffer itself. Other clients
  // are found in the selection list by the client part of each selection's resource ID.
  if (ClientIndexOfId(buffer->id) == client->index) {
    reply.eventMask = buffer->ownerMask;
  } else {
    for (MultibufferSelection *s = buffer->selections; s; s = s->next)
      if (ClientIndexOfId(s->resource) == client->index) reply.eventMask = s->mask;
  }
  reply.index = uint16_t(buffer->index);
  reply.side = buffer->side;
  WriteExtensionReply(client, &reply, sizeof reply, "lls");
  return FinishRequest(client, ErrorSuccess);
}

void Put(std::vector<uint8_t> &out, const void *bytes, size_t n) {
  auto *b = static_cast<const uint8_t *>(bytes);
  out.insert(out.end(), b, b + n);
}

int mbufGetBufferInfo(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  // Windows and pixmaps serve equally well here, since the drawable is used only to find its
  // screen.
  DrawableHeader *drawable = FindDrawableForClient(id, client);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, id);
  ScreenRecord *screen = drawable->screen;
  std::vector<uint8_t> records;
  int count = 0;
  for (int d = 0; d < screen->depthCount; d++) {
    const DepthRecord &depth = screen->depths[d];
    for (int v = 0; v < depth.visualCount; v++, count++) {
      // The records go out as raw bytes, so the visual ID is swapped by hand. The zero maximum
      // reads the same in both orders, and the tail consists of single bytes.
      uint32_t visual = client->swapped ? Swap32(depth.visualIds[v]) : depth.visualIds[v];
      uint16_t maxBuffers = 0;
      uint8_t tail[2] = {depth.depth, 0};
      Put(records, &visual, 4);
      Put(records, &maxBuffers, 2);
      Put(records, tail, 2);
    }
  }
  // Each record is 8 bytes, or two length units: 3 visuals give 24 bytes and a length of 6.
  auto reply = ReplyFor<BufferInfoReply>(client, uint32_t(count * 2));
  reply.normal = uint16_t(count);
  WriteExtensionReply(client, &reply, sizeof reply, "ss");
  if (count) client->WriteOutput(client, int(records.size()), records.data());
  return FinishRequest(client, ErrorSuccess);
}

// Stereo windows are not offered.
int mbufCreateStereoWindow(ClientRecord *) { return ErrorBadRequest; }

int mbufClearImageBufferArea(ClientRecord *client) {
  if (client->requestLength != 5) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  Multibuffer *buffer = mbufLookupBuffer(id);
  if (!buffer) return mbufBadBuffer(client, id);
  uint8_t exposures = RequestByte(client, 19);
  if (exposures > 1) return FailRequest(client, ErrorBadValue, exposures);
  WindowRecord *window = buffer->set->window;
  // A buffer can outlive its window's set, and its window is then null; there is no background to
  // paint from, so the request succeeds without effect.
  if (!window) return FinishRequest(client, ErrorSuccess);
  int x = RequestInt16(client, 8), y = RequestInt16(client, 10);
  int width = RequestCard16(client, 12), height = RequestCard16(client, 14);
  // Zero stands for the window's whole size, not for the distance to its edge. With x 10 and a
  // window 100 wide the area runs from 10 to 110, and the exposures are cut back to 10 to 100
  // below.
  if (!width) width = window->drawable.width;
  if (!height) height = window->drawable.height;
  // The displayed buffer's contents are in the window, so that is where the clearing must be done.
  bool displayed = buffer->index == buffer->set->displayed;
  mbufPaintBackground(window, displayed ? &window->drawable : &buffer->pixmap->drawable, x, y, width, height);
  if (exposures) {
    RegionBox box = ClampedBox(x, y, long(x) + width, long(y) + height);
    RegionBox whole = {0, 0, int16_t(window->drawable.width), int16_t(window->drawable.height)};
    OwnedRegion region = NewOwnedRegion(&box), inside = NewOwnedRegion(&whole);
    // If either region could not be made, the area stays cleared and just the exposures are left
    // out.
    if (region && inside) {
      miRegionIntersect(region.get(), region.get(), inside.get());
      mbufSendExposures(buffer, region.get());
    }
  }
  return FinishRequest(client, ErrorSuccess);
}

// Entries carry no opcode, so their position ties them to the minor opcode and the order must not
// change. The string gives the fields after the header that need swapping, with b for a byte
// passed over.
const ExtensionRequest MbufRequests[] = {
    {mbufGetBufferVersion, "", TrailingValues::None, nullptr},
    {mbufCreateImageBuffers, "lbbbb", TrailingValues::Card32, nullptr},
    {mbufDestroyImageBuffers, "l", TrailingValues::None, nullptr},
    {mbufDisplayImageBuffers, "ss", TrailingValues::Card32, nullptr},
    {mbufSetMBufferAttributes, "ll", TrailingValues::Card32, nullptr},
    {mbufGetMBufferAttributes, "l", TrailingValues::None, nullptr},
    {mbufSetBufferAttributes, "ll", TrailingValues::Card32, nullptr},
    {mbufGetBufferAttributes, "l", TrailingValues::None, nullptr},
    {mbufGetBufferInfo, "l", TrailingValues::None, nullptr},
    {mbufCreateStereoWindow, "", TrailingValues::None, nullptr},
    {mbufClearImageBufferArea, "lssss", TrailingValues::None, nullptr},
};

}  // namespace

int mbufDispatch(ClientRecord *client) { return DispatchExtensionRequest(client, MbufRequests); }
int mbufDispatchSwapped(ClientRecord *client) { return DispatchSwappedExtensionRequest(client, MbufRequests); }
