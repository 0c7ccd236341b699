// Server timestamps: a month is one wrap of the 32-bit millisecond clock, so
// (months, milliseconds) orders times across wraps.
#pragma once
#include <cstdint>

struct ServerTime {
  uint32_t months;
  uint32_t milliseconds;
};

// The server's current time, refreshed by the dispatcher.
extern ServerTime CurrentServerTime;

// -1 if a is earlier than b, 0 if equal, 1 if later.
int TimeStampOrder(ServerTime a, ServerTime b);
// A client's 32-bit time as a server time: 0 is the current time; other
// values are placed in the month that puts them nearest the current time.
ServerTime TimeStampFromClientTime(uint32_t clientTime);
