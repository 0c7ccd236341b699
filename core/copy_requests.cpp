// The requests CopyArea and CopyPlane: their checks, the GC's copy, and the
// GraphicsExpose or NoExpose report of what the copy could not read.
#include <bit>

#include "client.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "gc.h"
#include "region.h"
#include "request_io.h"
#include "screen.h"
#include "x_protocol.h"

namespace {

// The fields both requests share, at their offsets in the request.
struct CopyFields {
  uint32_t sourceId, destinationId, gcId;
  int sourceX, sourceY, destinationX, destinationY, width, height;
};

CopyFields ReadCopyFields(const ClientRecord *client) {
  auto s16 = [client](int offset) { return int(int16_t(RequestCard16(client, offset))); };
  return {RequestCard32(client, 4), RequestCard32(client, 8), RequestCard32(client, 12), s16(16), s16(18),
          s16(20),                  s16(22),                  RequestCard16(client, 24), RequestCard16(client, 26)};
}

// The destination and GC through the drawing lookup, then the source: the
// destination itself when the IDs are equal, else a drawable of its own that
// is not input-only.
int LookUpCopy(ClientRecord *client, const CopyFields &f, DrawableHeader **source, DrawableHeader **destination,
               GCRecord **gc) {
  if (int error = LookUpDrawableAndGC(client, f.destinationId, f.gcId, destination, gc)) return error;
  if (f.sourceId == f.destinationId) {
    *source = *destination;
    return ErrorSuccess;
  }
  *source = LookUpRequestDrawable(client, f.sourceId);
  if (!*source) return FailRequest(client, ErrorBadDrawable, f.sourceId);
  if ((*source)->type == DrawableInputOnlyWindow) return FailRequest(client, ErrorBadMatch, f.sourceId);
  return ErrorSuccess;
}

// The report a copy owes when its GC asks for graphics exposures.
void ReportCopyExposures(ClientRecord *client, GCRecord *gc, DrawableHeader *destination, uint32_t id,
                         OwnedRegion exposed) {
  if (gc->graphicsExposures)
    destination->screen->SendGraphicsExposeEvents(client, exposed.get(), id, client->requestBuffer[0], 0);
}

}  // namespace

int HandleCopyArea(ClientRecord *client) {
  if (client->requestLength != 7) return ErrorBadLength;
  const CopyFields f = ReadCopyFields(client);
  DrawableHeader *source, *destination;
  GCRecord *gc;
  if (int error = LookUpCopy(client, f, &source, &destination, &gc)) return error;
  if (source->screen != destination->screen || source->depth != destination->depth)
    return FailRequest(client, ErrorBadMatch, f.destinationId);
  OwnedRegion exposed(gc->ops->CopyArea(source, destination, gc, f.sourceX, f.sourceY, f.width, f.height,
                                        f.destinationX, f.destinationY));
  ReportCopyExposures(client, gc, destination, f.destinationId, std::move(exposed));
  return FinishRequest(client, ErrorSuccess);
}

int HandleCopyPlane(ClientRecord *client) {
  if (client->requestLength != 8) return ErrorBadLength;
  const CopyFields f = ReadCopyFields(client);
  DrawableHeader *source, *destination;
  GCRecord *gc;
  if (int error = LookUpCopy(client, f, &source, &destination, &gc)) return error;
  if (source->screen != destination->screen) return FailRequest(client, ErrorBadMatch, f.destinationId);
  const uint32_t plane = RequestCard32(client, 28);
  const uint32_t highest = source->depth >= 32 ? 0x80000000u : 1u << (source->depth - 1);
  if (plane == 0 || !std::has_single_bit(plane) || plane > highest) return FailRequest(client, ErrorBadValue, plane);
  OwnedRegion exposed(gc->ops->CopyPlane(source, destination, gc, f.sourceX, f.sourceY, f.width, f.height,
                                         f.destinationX, f.destinationY, plane));
  ReportCopyExposures(client, gc, destination, f.destinationId, std::move(exposed));
  return FinishRequest(client, ErrorSuccess);
}
