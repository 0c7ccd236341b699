// The GC requests: CreateGC, ChangeGC, CopyGC, SetDashes, SetClipRectangles
// and FreeGC.  Each checks length, IDs, lookups and values in that order and
// hands the work to the GC code, whose refusals name the offending value.
#include "client.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "gc.h"
#include "request_io.h"
#include "resource.h"
#include "x_protocol.h"

namespace {

// The number of values a value mask names, counted in line a set bit at a
// time (the target has no population-count instruction and the library's
// count is a call): a request names few values, mostly one or two.
constexpr uint32_t ValueCount(uint32_t mask) {
  uint32_t n = 0;
  // Each round clears the lowest set bit: 1100 becomes 1000 and then 0, so the count is 2. An
  // empty mask takes no round.
  for (; mask; mask &= mask - 1) ++n;
  return n;
}
static_assert(ValueCount(0) == 0 && ValueCount(0x4) == 1 && ValueCount(0x7FFFFF) == 23 && ValueCount(~0u) == 32);

}  // namespace

int HandleCreateGC(ClientRecord *client) {
  // Four units cover the fixed fields up to the mask at offset 12; the full length can be checked
  // only once the mask is known.
  if (client->requestLength < 4) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4), mask = RequestCard32(client, 12);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  DrawableHeader *drawable = LookUpRequestDrawable(client, RequestCard32(client, 8));
  if (!drawable) return FailRequest(client, ErrorBadDrawable, RequestCard32(client, 8));
  // An InputOnly window cannot be drawn to, so no GC can be made for it.
  if (drawable->type == DrawableInputOnlyWindow) return FailRequest(client, ErrorBadMatch, id);
  // One 32-bit value follows for each bit set: a mask of 0xC needs 4 + 2 = 6 units. As this comes
  // after the ID and the drawable, their errors win when several things are wrong.
  if (client->requestLength != 4u + ValueCount(mask)) return ErrorBadLength;
  ErrorReport error;
  // NewGC releases what it had built when it fails, so a null result leaves nothing to clean up
  // here.
  GCRecord *gc = NewGC(drawable, mask, reinterpret_cast<const uint32_t *>(client->requestBuffer + 16), &error);
  // A refused value names itself; a shortage names the GC.
  if (!gc) return FailRequest(client, error.error, error.error == ErrorBadAlloc ? id : error.value);
  if (!AddResource(id, ResourceTypeGC, gc)) return FailRequest(client, ErrorBadAlloc, id);
  return FinishRequest(client, ErrorSuccess);
}

int HandleChangeGC(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  GCRecord *gc = LookUpRequestGC(client, RequestCard32(client, 4));
  if (!gc) return FailRequest(client, ErrorBadGC, RequestCard32(client, 4));
  uint32_t mask = RequestCard32(client, 8);
  // ChangeGCValues gets no count of the values, only the mask, so this check is what keeps it from
  // reading past the request.
  if (client->requestLength != 3u + ValueCount(mask)) return ErrorBadLength;
  ErrorReport refused = ChangeGCValues(gc, mask, reinterpret_cast<const uint32_t *>(client->requestBuffer + 12));
  // The report carries both the error code and the value to name in it.
  if (refused.error) return FailRequest(client, refused);
  return FinishRequest(client, ErrorSuccess);
}

int HandleCopyGC(ClientRecord *client) {
  if (client->requestLength != 4) return ErrorBadLength;
  GCRecord *source = LookUpRequestGC(client, RequestCard32(client, 4));
  if (!source) return FailRequest(client, ErrorBadGC, RequestCard32(client, 4));
  GCRecord *destination = LookUpRequestGC(client, RequestCard32(client, 8));
  if (!destination) return FailRequest(client, ErrorBadGC, RequestCard32(client, 8));
  // A GC's tile and private state belong to one screen and depth, so values may pass only between
  // GCs that agree in both.
  if (source->screen != destination->screen || source->depth != destination->depth) return ErrorBadMatch;
  ErrorReport refused = CopyGCValues(source, destination, RequestCard32(client, 12));
  if (refused.error) return FailRequest(client, refused);
  return FinishRequest(client, ErrorSuccess);
}

int HandleSetDashes(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  unsigned count = RequestCard16(client, 10);
  // The same as (12 + count + 3) / 4: 5 dashes need 5 units and 0 dashes need 3.
  if (client->requestLength != (count + 15) / 4) return ErrorBadLength;
  // An empty dash list is refused before the GC is looked up, so it gives BadValue even when the
  // GC ID is wrong too.
  if (count == 0) return FailRequest(client, ErrorBadValue, 0);
  GCRecord *gc = LookUpRequestGC(client, RequestCard32(client, 4));
  if (!gc) return FailRequest(client, ErrorBadGC, RequestCard32(client, 4));
  ErrorReport refused = SetGCDashes(gc, RequestCard16(client, 8), count, client->requestBuffer + 12);
  if (refused.error) return FailRequest(client, refused);
  return FinishRequest(client, ErrorSuccess);
}

int HandleSetClipRectangles(ClientRecord *client) {
  if (client->requestLength < 3) return ErrorBadLength;
  unsigned ordering = client->requestBuffer[1];
  // The orderings run from 0 up to this one, and the value is unsigned, so one comparison covers
  // the range.
  if (ordering > OrderingYXBanded) return FailRequest(client, ErrorBadValue, ordering);
  GCRecord *gc = LookUpRequestGC(client, RequestCard32(client, 4));
  if (!gc) return FailRequest(client, ErrorBadGC, RequestCard32(client, 4));
  // Three units of header and two for each rectangle make every valid length odd.
  if (client->requestLength % 2 == 0) return ErrorBadLength;
  // A length of 7 gives (28 - 12) / 8 = 2 rectangles; a length of 3 gives none, which is passed on
  // as an empty list.
  int count = static_cast<int>((client->requestLength * 4 - 12) / 8);
  // The clip origin is signed: 0xFFFE is -2.
  auto x = static_cast<int16_t>(RequestCard16(client, 8)), y = static_cast<int16_t>(RequestCard16(client, 10));
  if (int error = SetGCClipRectangles(gc, x, y, count,
                                      reinterpret_cast<const WireRectangle *>(client->requestBuffer + 12), ordering))
    return FailRequest(client, error, 0);
  return FinishRequest(client, ErrorSuccess);
}

int HandleFreeGC(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t id = RequestCard32(client, 4);
  // ReleaseResource is given no type, so the ID must be known to be a GC before it is called.
  if (!LookUpRequestGC(client, id)) return FailRequest(client, ErrorBadGC, id);
  ReleaseResource(id, ResourceTypeNone);
  return FinishRequest(client, ErrorSuccess);
}
