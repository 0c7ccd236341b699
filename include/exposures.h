// Exposure reports: repainting what became visible in a window and the
// Expose, GraphicsExpose and NoExpose events that report it.
#pragma once
#include <cstdint>

#include "region.h"

struct ClientRecord;
struct WindowRecord;

// A report of more boxes than this is painted and sent as its bounding box.
constexpr int ExposureBoxLimit = 25;

// One Expose per box, each moved by (-dx, -dy), counts running down to 0.
void miSendExposeEvents(WindowRecord *window, BoxRegion *region, int dx, int dy);
// One GraphicsExpose per box of the region, or one NoExpose without one.
void miSendGraphicsExposeEvents(ClientRecord *client, BoxRegion *region, uint32_t drawable, int major,
                                int minor);
// Repaints region (screen coordinates; left empty) with the background and
// reports it, with the caller's other area, to the Exposure selectors.
void miWindowExposeRegion(WindowRecord *window, BoxRegion *region, BoxRegion *other);
