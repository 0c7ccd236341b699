// The cursor requests CreateCursor, CreateGlyphCursor and FreeCursor, and
// QueryBestSize: their checks in protocol order and their replies.  Making
// and freeing the cursors is the cursor code's.
#include <cstring>

#include "allocator.h"
#include "cursor.h"
#include "cursor_internal.h"
#include "drawing_requests.h"
#include "gc.h"
#include "privates.h"
#include "request_io.h"
#include "resource.h"
#include "screen.h"
#include "window.h"
#include "wire_layouts.h"

namespace {

constexpr int FormatXYPixmap = 1;

struct QueryBestSizeReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t width, height;
  uint8_t pad2[20];
};
static_assert(sizeof(QueryBestSizeReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpQueryBestSize), 8, sizeof(QueryBestSizeReply),
                              {WIRE_FIELD(QueryBestSizeReply, width), WIRE_FIELD(QueryBestSizeReply, height)}));

PixmapRecord *LookUpPixmap(uint32_t id) {
  auto *pixmap = static_cast<PixmapRecord *>(FindResourceByType(id, ResourceTypePixmap));
  return pixmap;
}

CursorColours ColoursAt(const ClientRecord *client, int offset) {
  return {RequestCard16(client, offset), RequestCard16(client, offset + 2), RequestCard16(client, offset + 4),
          RequestCard16(client, offset + 6), RequestCard16(client, offset + 8), RequestCard16(client, offset + 10)};
}

// Plane 0 of a depth-1 pixmap as a cursor bitmap.
uint8_t *ReadBitmap(PixmapRecord *pixmap) {
  DrawableHeader &d = pixmap->drawable;
  auto *bits = static_cast<uint8_t *>(ServerAllocZeroed(CursorBitmapBytes(d.width, d.height)));
  if (bits) d.screen->GetImage(&d, 0, 0, d.width, d.height, FormatXYPixmap, 1, bits);
  return bits;
}

// The source and mask pixmaps of CreateCursor: 0, BadPixmap or BadMatch.
int CheckCursorPixmaps(ClientRecord *client, PixmapRecord **source, PixmapRecord **mask) {
  const uint32_t maskId = RequestCard32(client, 12);
  *source = LookUpPixmap(RequestCard32(client, 8));
  if (!*source) return FailRequest(client, ErrorBadPixmap, RequestCard32(client, 8));
  *mask = maskId ? LookUpPixmap(maskId) : nullptr;
  if (maskId && !*mask) return FailRequest(client, ErrorBadPixmap, maskId);
  const DrawableHeader &s = (*source)->drawable;
  // The protocol asks depth 1 of the source whether a mask is given or not.
  if (s.depth != 1) return ErrorBadMatch;
  if (*mask) {
    const DrawableHeader &m = (*mask)->drawable;
    if (m.depth != 1 || m.width != s.width || m.height != s.height) return ErrorBadMatch;
  }
  // A hot spot on the right or bottom edge is still inside.
  if (RequestCard16(client, 28) > s.width || RequestCard16(client, 30) > s.height) return ErrorBadMatch;
  return ErrorSuccess;
}

}  // namespace

int HandleCreateCursor(ClientRecord *client) {
  if (client->requestLength != 8) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  PixmapRecord *source, *mask;
  if (int error = CheckCursorPixmaps(client, &source, &mask)) return error;
  const DrawableHeader &s = source->drawable;
  uint8_t *sourceBits = ReadBitmap(source);
  uint8_t *maskBits = mask ? ReadBitmap(mask)
                           : static_cast<uint8_t *>(ServerAllocZeroed(CursorBitmapBytes(s.width, s.height)));
  if (!sourceBits || !maskBits) {
    ServerFree(sourceBits);
    ServerFree(maskBits);
    return ErrorBadAlloc;
  }
  if (!mask) cursor_detail::SetAllPixels(maskBits, s.width, s.height);
  const CursorMetrics metrics = {s.width, s.height, RequestCard16(client, 28), RequestCard16(client, 30)};
  CursorRecord *cursor = MakeCursorFromBits(sourceBits, maskBits, metrics, ColoursAt(client, 16));
  // A cursor that could not be added has been released already.
  if (!cursor || !AddResource(id, ResourceTypeCursor, cursor)) return ErrorBadAlloc;
  return FinishRequest(client, ErrorSuccess);
}

int HandleCreateGlyphCursor(ClientRecord *client) {
  if (client->requestLength != 8) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  if (!IsNewIdAcceptable(id, client)) return FailRequest(client, ErrorBadIDChoice, id);
  CursorRecord *cursor = nullptr;
  ErrorReport refused = MakeGlyphCursor(RequestCard32(client, 8), RequestCard16(client, 16), RequestCard32(client, 12),
                                        RequestCard16(client, 18), ColoursAt(client, 20), &cursor);
  if (refused.error) return FailRequest(client, refused);
  if (!AddResource(id, ResourceTypeCursor, cursor)) return ErrorBadAlloc;
  return FinishRequest(client, ErrorSuccess);
}

int HandleFreeCursor(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  const uint32_t id = RequestCard32(client, 4);
  if (!FindResourceByType(id, ResourceTypeCursor)) return FailRequest(client, ErrorBadCursor, id);
  ReleaseResource(id, ResourceTypeNone);
  return FinishRequest(client, ErrorSuccess);
}

int HandleQueryBestSize(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  const int sizeClass = client->requestBuffer[1];
  if (sizeClass > BestSizeStipple) return FailRequest(client, ErrorBadValue, uint32_t(sizeClass));
  DrawableHeader *drawable = LookUpRequestDrawable(client, RequestCard32(client, 4));
  if (!drawable) return FailRequest(client, ErrorBadDrawable, RequestCard32(client, 4));
  if (sizeClass != BestSizeCursor && drawable->type != DrawablePixmap &&
      drawable->windowClass == WindowClassInputOnly)
    return ErrorBadMatch;
  uint16_t width = RequestCard16(client, 8), height = RequestCard16(client, 10);
  drawable->screen->QueryBestSize(sizeClass, &width, &height, drawable->screen);
  auto reply = ReplyFor<QueryBestSizeReply>(client, 0);
  reply.width = width;
  reply.height = height;
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}
