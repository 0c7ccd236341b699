// The DOS extender's keyboard and mouse event-queue service.  Started by
// the program, it records every scan-code byte the keyboard interrupt
// brings and every button change the mouse driver reports, in order, as
// 12-byte events in a ring in DOS memory; the program takes one event at a
// time.  The record: 16-bit words at 0 (room, in events), 2 (events
// queued), 4 (next to read) and 6 (next to write), words and bytes 8 to 31
// for the program, then the events.  An event: byte 0 kind (1 mouse
// buttons, 2 key), 1 the BIOS shift flags, 2 the mouse condition bits,
// 3 the buttons (bit 0 left, bit 1 right, bit 2 middle), 4-5 and 6-7 the
// mouse position, byte 7 a key's scan-code byte, 8-11 the time in
// milliseconds.
#pragma once
#include <cstdint>

constexpr int EventQueueHeaderSize = 32;
constexpr int EventQueueEventSize = 12;
constexpr uint8_t QueuedMouseEvent = 1;
constexpr uint8_t QueuedKeyEvent = 2;

// Starts the service with room for `size` events; the record's linear
// address in conventional memory, or 0 when it cannot start (already
// running, a size outside 1-1000, no DOS memory).
uint32_t DosEventQueueStart(int size);
void DosEventQueueStop();
bool DosEventQueueRunning();
// Takes the oldest event; false when there is none.  The input that has
// become due by then (the keyboard's repeats, the input script's lines)
// arrives first, as its interrupts would have.
bool DosEventQueueTake(uint8_t event[EventQueueEventSize]);
int DosEventQueueCount();
bool DosEventQueueFull();
