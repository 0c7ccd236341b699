// The requests that read device state: the pointer's motion history inside
// a window (GetMotionEvents) and the keys down (QueryKeymap), and the
// forgetting of the motion-hint window they and QueryPointer do first.
#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "core_utilities.h"
#include "event_delivery.h"
#include "grab.h"
#include "input_device.h"
#include "request_io.h"
#include "sprite.h"
#include "window.h"
#include "wire_layouts.h"

namespace {

// Answers two state queries and writes their replies. HandleGetMotionEvents first drops the
// pointer's hint window if the client is owed a fresh hint, then fetches the history for a clipped
// time range, filters it in place and sends it after a fixed 32-byte header. HandleQueryKeymap
// copies the key bits straight into its reply. Both replies count their length in 4-byte words
// beyond the first 32 bytes.
struct MotionEventsReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint32_t count;
  uint8_t pad2[20];
};
static_assert(LayoutDescribes(CoreReplyLayout(OpGetMotionEvents), 8, sizeof(MotionEventsReply),
                              {WIRE_FIELD(MotionEventsReply, count)}));
struct KeymapReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint8_t keys[32];
};
static_assert(sizeof(MotionEventsReply) == 32 && sizeof(KeymapReply) == 40);

constexpr uint32_t PointerMotionHintMask = 0x80;

// Keeps the entries inside the window's outer box, made relative to its
// origin; returns how many were kept.
int KeepInsideWindow(WindowRecord *window, TimeCoord *entries, int count) {
  // Compacts in place: kept never exceeds i, so a write can't reach an entry not yet read. With
  // the window origin at 100,50, an entry at 130,70 becomes 30,20.
  const DrawableHeader &d = window->drawable;
  int kept = 0;
  for (int i = 0; i < count; i++) {
    TimeCoord e = entries[i];
    if (PointInOuterBox(window, e.x, e.y)) entries[kept++] = {e.time, int16_t(e.x - d.x), int16_t(e.y - d.y)};
  }
  return kept;
}

}  // namespace

// The caller must have checked that a hint window is set, as its masks are read here. Under a grab
// only the grabbing client can clear it; without one, a client that selected hints on that window
// can. Once it is cleared, the next motion there is written out again instead of being suppressed.
void ClearMotionHintWindow(InputDevice *device, ClientRecord *client) {
  WindowRecord *hint = device->valuator->motionHintWindow;
  PassiveGrab *grab = device->grab;
  bool owed;
  if (grab && GrabBelongsTo(grab, client))
    owed = (grab->eventMask & PointerMotionHintMask) ||
           (grab->ownerEvents && (ClientEventMaskOnWindow(hint, client) & PointerMotionHintMask));
  else
    owed = !grab && (ClientEventMaskOnWindow(hint, client) & PointerMotionHintMask);
  if (owed) device->valuator->motionHintWindow = nullptr;
}

int HandleGetMotionEvents(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  WindowRecord *window = FindWindowForClient(RequestCard32(client, 4), client);
  if (!window) return FailRequest(client, ErrorBadWindow, RequestCard32(client, 4));
  InputDevice *pointer = PointerDevice();
  ValuatorClass *valuator = pointer->valuator;
  // Done before the times are looked at, so an empty or future range still earns the client its
  // next hint.
  if (valuator->motionHintWindow) ClearMotionHintWindow(pointer, client);
  ServerTime start = TimeStampFromClientTime(RequestCard32(client, 8));
  ServerTime stop = TimeStampFromClientTime(RequestCard32(client, 12));
  TimeCoord *entries = nullptr;
  int count = 0;
  // A reversed range, a start in the future or a device without history leaves entries null and
  // count 0, which still gets a successful, empty reply.
  if (TimeStampOrder(start, stop) <= 0 && TimeStampOrder(start, CurrentServerTime) <= 0 &&
      valuator->motionBufferSize) {
    if (TimeStampOrder(stop, CurrentServerTime) > 0) stop = CurrentServerTime;
    entries = static_cast<TimeCoord *>(ServerAlloc(valuator->motionBufferSize * long(sizeof(TimeCoord))));
    if (!entries) return ErrorBadAlloc;
    count = valuator->motionProc(pointer, entries, start.milliseconds, stop.milliseconds, window->drawable.screen);
    // The clamp keeps the filter inside the allocated buffer whatever count the motion procedure
    // returns.
    count = KeepInsideWindow(window, entries, std::clamp(count, 0, int(valuator->motionBufferSize)));
  }
  // Each entry is two words, so 3 entries give length 6, or 24 bytes after the header.
  auto reply = ReplyFor<MotionEventsReply>(client, uint32_t(2 * count));
  reply.count = uint32_t(count);
  WriteReplyToClient(client, sizeof reply, &reply);
  int bytes = count * int(sizeof(TimeCoord));
  if (bytes) {
    if (client->swapped)
      WriteSwappedTimeCoords(client, bytes, entries);
    else
      client->WriteOutput(client, bytes, entries);
  }
  ServerFree(entries);
  return FinishRequest(client, ErrorSuccess);
}

int HandleQueryKeymap(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  // The structure is 40 bytes, 8 past the basic 32, hence the length of 2 words.
  auto reply = ReplyFor<KeymapReply>(client, 2);
  std::memcpy(reply.keys, KeyboardDevice()->key->down, sizeof reply.keys);
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}
