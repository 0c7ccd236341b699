// Replies and events on their way to a proxied client: replies pass
// whole; events are cut to the bytes that carry information, pointer
// motion goes as 4- or 8-byte differences from the client's previous
// motion event, and motion is held back unless the proxy allowed it.
#include <cstring>

#include "ext/lbx/lbx_internal.h"
#include "x_protocol.h"

namespace {

uint8_t SquishedLengthOf(uint8_t type) {
  switch (type) {
    case EventFocusIn: case EventFocusOut: case EventNoExpose: case EventVisibilityNotify:
    case EventDestroyNotify: case EventMapRequest: case EventResizeRequest:
      return 12;
    case EventUnmapNotify: case EventMapNotify: case EventGravityNotify: case EventColormapNotify:
      return 16;
    case EventExpose: case EventCirculateNotify: case EventCirculateRequest: case EventPropertyNotify:
    case EventSelectionClear:
      return 20;
    case EventGraphicsExpose: case EventCreateNotify: case EventReparentNotify: case EventSelectionNotify:
      return 24;
    case EventConfigureNotify: case EventConfigureRequest: case EventSelectionRequest:
      return 28;
    default:
      return 32;
  }
}

// Offsets of the motion event's fields.
constexpr int SequenceAt = 2, TimeAt = 4, RootAt = 8, EventWindowAt = 12, ChildAt = 16, RootXAt = 20,
              RootYAt = 22, EventXAt = 24, EventYAt = 26, StateAt = 28, SameScreenAt = 30;

bool SameReference(const uint8_t *event, const uint8_t *last) {
  return event[1] == last[1] && std::memcmp(event + RootAt, last + RootAt, 12) == 0 &&
         std::memcmp(event + StateAt, last + StateAt, 2) == 0 && event[SameScreenAt] == last[SameScreenAt];
}

int16_t Coordinate(const uint8_t *at, bool swapped) { return int16_t(lbxGet16(at, swapped)); }

// Makes the delta of a motion event against the client's last one; its
// length (4 or 8), or 0 when the event must go whole.
int MakeMotionDelta(LbxClient *lc, const uint8_t *event, uint8_t *delta) {
  bool swapped = lc->client->swapped;
  uint8_t *last = lc->lastMotion;
  uint16_t sequence = lbxGet16(event + SequenceAt, swapped);
  uint32_t time = lbxGet32(event + TimeAt, swapped);
  int16_t rootX = Coordinate(event + RootXAt, swapped), rootY = Coordinate(event + RootYAt, swapped);
  int16_t eventX = Coordinate(event + EventXAt, swapped), eventY = Coordinate(event + EventYAt, swapped);
  int length = 0;
  if (last[0] && SameReference(event, last)) {
    auto dx = int16_t(eventX - Coordinate(last + EventXAt, false));
    auto dy = int16_t(eventY - Coordinate(last + EventYAt, false));
    auto drootX = int16_t(rootX - Coordinate(last + RootXAt, false));
    auto drootY = int16_t(rootY - Coordinate(last + RootYAt, false));
    uint32_t dsequence = uint16_t(sequence - lbxGet16(last + SequenceAt, false));
    uint32_t dtime = time - lbxGet32(last + TimeAt, false);
    if (dx == drootX && dy == drootY && dx >= -128 && dx <= 127 && dy >= -128 && dy <= 127) {
      if (dsequence == 0 && dtime <= 255) {
        delta[0] = uint8_t(lbxEventBase + 1);
        delta[1] = uint8_t(dtime);
        delta[2] = uint8_t(int8_t(dx));
        delta[3] = uint8_t(int8_t(dy));
        length = 4;
      } else if (dsequence <= 65535 && dtime <= 65535) {
        bool proxySwapped = lbxProxyOwnClient(lc->proxy) && lbxProxyOwnClient(lc->proxy)->swapped;
        delta[0] = uint8_t(lbxEventBase + 2);
        delta[1] = uint8_t(int8_t(dx));
        delta[2] = uint8_t(int8_t(dy));
        delta[3] = 0;
        lbxPut16(delta + 4, uint16_t(dtime), proxySwapped);
        lbxPut16(delta + 6, uint16_t(dsequence), proxySwapped);
        length = 8;
      }
    }
  }
  lbxPut16(last + SequenceAt, sequence, false);
  lbxPut32(last + TimeAt, time, false);
  lbxPut16(last + RootXAt, uint16_t(rootX), false);
  lbxPut16(last + RootYAt, uint16_t(rootY), false);
  lbxPut16(last + EventXAt, uint16_t(eventX), false);
  lbxPut16(last + EventYAt, uint16_t(eventY), false);
  if (length == 0) {
    last[0] = 1;  // the record holds a reference now
    last[1] = event[1];
    std::memcpy(last + RootAt, event + RootAt, 12);
    std::memcpy(last + StateAt, event + StateAt, 2);
    last[SameScreenAt] = event[SameScreenAt];
  }
  return length;
}

void WriteEvent(LbxClient *lc, uint8_t *event) {
  lc->replyBytesRemaining -= 32;
  if (lbxThrottleMotion(lc, event)) return;
  if ((event[0] & 0x7F) == EventMotionNotify && !(event[0] & EventSentBit)) {
    uint8_t delta[8];
    if (int length = MakeMotionDelta(lc, event, delta)) {
      lbxOutputSwitchPending = true;
      lc->savedUncompressedWrite(lc->client, length, delta);
      return;
    }
  }
  int length = lbxSquishedLength(lc->proxy, event);
  lbxOutputSwitchPending = true;
  lc->savedWrite(lc->client, length, event);
}

// The length of the message that starts with data.
int32_t MessageLength(LbxClient *lc, const uint8_t *data, int count) {
  bool swapped = lc->client->swapped;
  if (lc->client->state != ClientStateRunning) return 8 + 4 * int32_t(lbxGet16(data + 6, swapped));
  if (data[0] == EventReply) return int32_t(32 + 4 * int64_t(lbxGet32(data + 4, swapped)));
  return count;
}

}  // namespace

int lbxSquishedLength(const LbxProxy *proxy, const uint8_t *event) {
  return proxy->squishMessages ? SquishedLengthOf(event[0]) : 32;
}

bool lbxThrottleMotion(LbxClient *lc, const uint8_t *event) {
  if (event[0] != EventMotionNotify) return false;
  if (lc->proxy->motionAllowance == 0) {
    lbxDebug(0x40, "throttling motion event for client %d\n", lc->client->index);
    return true;
  }
  lc->proxy->motionAllowance--;
  return false;
}

void lbxWriteToClient(ClientRecord *client, int count, void *data) {
  LbxClient *lc = lbxClientOf(client);
  if (count <= 0 || !lc) return;
  auto *bytes = static_cast<uint8_t *>(data);
  lbxOutputSwitchPending = true;
  if (lc->replyBytesRemaining > 0) {
    lc->replyBytesRemaining -= (count + 3) & ~3;
    lc->savedWrite(client, count, data);
    return;
  }
  // A set-up message or a reply whose header came whole; anything else is
  // a run of 32-byte events (a partial one is not sent).
  if (client->state != ClientStateRunning || bytes[0] == EventReply) {
    if (count < 8) return lc->savedWrite(client, count, data);
    lc->replyBytesRemaining = MessageLength(lc, bytes, count) - ((count + 3) & ~3);
    lc->savedWrite(client, count, data);
    return;
  }
  lc->replyBytesRemaining = 0;
  for (int at = 0; at + 32 <= count; at += 32) WriteEvent(lc, bytes + at);
  lc->replyBytesRemaining = 0;
}

void lbxWriteUncompressed(ClientRecord *client, int count, void *data) {
  LbxClient *lc = lbxClientOf(client);
  if (!lc) return;
  if (count == 32 && lbxThrottleMotion(lc, static_cast<uint8_t *>(data))) return;
  lbxOutputSwitchPending = true;
  lc->savedUncompressedWrite(client, count, data);
}
