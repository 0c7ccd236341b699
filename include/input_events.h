// The fields of the device, crossing and focus events inside the 32-byte
// protocol event, read and written in place by the input code: time, root,
// event window, child, root and event positions, state and the flags byte.
#pragma once
#include <cstdint>
#include <cstring>

#include "x_protocol.h"

// Byte offsets shared by KeyPress to LeaveNotify.
namespace device_event {
constexpr int Time = 4;
constexpr int Root = 8;
constexpr int Event = 12;
constexpr int Child = 16;
constexpr int RootX = 20;
constexpr int RootY = 22;
constexpr int EventX = 24;
constexpr int EventY = 26;
constexpr int State = 28;
constexpr int SameScreen = 30;  // key, button and motion events
constexpr int Mode = 30;        // crossing events
constexpr int Flags = 31;       // crossing events: 2 same screen, 1 focus
}  // namespace device_event

// FocusIn and FocusOut: the window at 4, the mode at 8.
namespace focus_event {
constexpr int Window = 4;
constexpr int Mode = 8;
}  // namespace focus_event

inline uint32_t EventCard32(const WireEvent *event, int offset) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t *>(event) + offset, 4);
  return v;
}
inline void SetEventCard32(WireEvent *event, int offset, uint32_t v) {
  std::memcpy(reinterpret_cast<uint8_t *>(event) + offset, &v, 4);
}
inline int16_t EventInt16(const WireEvent *event, int offset) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t *>(event) + offset, 2);
  return v;
}
inline void SetEventCard16(WireEvent *event, int offset, int v) {
  uint16_t u = uint16_t(v);
  std::memcpy(reinterpret_cast<uint8_t *>(event) + offset, &u, 2);
}
inline uint8_t EventByte(const WireEvent *event, int offset) {
  return reinterpret_cast<const uint8_t *>(event)[offset];
}
inline void SetEventByte(WireEvent *event, int offset, uint8_t v) { reinterpret_cast<uint8_t *>(event)[offset] = v; }

inline uint32_t EventTime(const WireEvent *e) { return EventCard32(e, device_event::Time); }
inline void SetEventTime(WireEvent *e, uint32_t t) { SetEventCard32(e, device_event::Time, t); }
inline int EventRootX(const WireEvent *e) { return EventInt16(e, device_event::RootX); }
inline int EventRootY(const WireEvent *e) { return EventInt16(e, device_event::RootY); }
inline void SetEventRootPosition(WireEvent *e, int x, int y) {
  SetEventCard16(e, device_event::RootX, x);
  SetEventCard16(e, device_event::RootY, y);
}
inline void SetEventState(WireEvent *e, int state) { SetEventCard16(e, device_event::State, state); }

// A device event as the input layers build it: type, detail, time and the
// root position; the rest is filled at delivery.
inline WireEvent MakeDeviceEvent(uint8_t type, uint8_t detail, uint32_t time, int rootX = 0, int rootY = 0) {
  WireEvent event = {};
  event.type = type;
  event.detail = detail;
  SetEventTime(&event, time);
  SetEventRootPosition(&event, rootX, rootY);
  return event;
}
