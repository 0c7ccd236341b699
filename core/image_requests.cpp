// The image requests: PutImage checks the image's format, depth, left pad
// and length against the request before the GC draws it; GetImage checks
// the rectangle and streams the image through one bounded chunk buffer.
#include <bit>
#include <cstring>

#include "allocator.h"
#include "client.h"
#include "dispatch.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "gc.h"
#include "os_connection.h"
#include "request_io.h"
#include "screen.h"
#include "window.h"
#include "wire_layouts.h"
#include "x_protocol.h"

namespace {

constexpr int FormatXYBitmap = 0, FormatXYPixmap = 1, FormatZPixmap = 2;

struct GetImageReply {
  uint8_t type, depth;
  uint16_t sequence;
  uint32_t length;
  uint32_t visual;
  uint8_t pad[20];
};
static_assert(sizeof(GetImageReply) == WirePacketSize);
static_assert(LayoutDescribes(CoreReplyLayout(OpGetImage), 8, sizeof(GetImageReply), {WIRE_FIELD(GetImageReply, visual)}));
constexpr long ChunkBytes = 8192;

long BitmapLineBytes(long width) { return ((width + 31) / 32) * 4; }

// The bytes of one line of the image, or a negative error code (BadValue
// names the format).
long PutImageLineBytes(DrawableHeader *drawable, int format, int depth, long width, int leftPad) {
  switch (format) {
    case FormatXYBitmap:
      if (depth != 1 || leftPad >= ScreenTable.bitmapScanlinePad) return -ErrorBadMatch;
      return BitmapLineBytes(width + leftPad);
    case FormatXYPixmap:
      if (depth != drawable->depth || leftPad >= ScreenTable.bitmapScanlinePad) return -ErrorBadMatch;
      return BitmapLineBytes(width + leftPad) * depth;
    case FormatZPixmap:
      if (depth != drawable->depth || leftPad != 0) return -ErrorBadMatch;
      return PaddedLineBytes(width, depth);
    default:
      return -ErrorBadValue;
  }
}

}  // namespace

// The window or pixmap rectangle a GetImage may read.
bool ReadableRectangle(DrawableHeader *drawable, long x, long y, long width, long height) {
  if (drawable->type == DrawablePixmap)
    return x >= 0 && y >= 0 && x + width <= drawable->width && y + height <= drawable->height;
  auto *window = reinterpret_cast<WindowRecord *>(drawable);
  const long bw = window->borderWidth, sx = drawable->x + x, sy = drawable->y + y;
  const ScreenRecord *screen = drawable->screen;
  return window->realized && sx >= 0 && sy >= 0 && sx + width <= screen->width && sy + height <= screen->height &&
         x >= -bw && y >= -bw && x + width <= drawable->width + bw && y + height <= drawable->height + bw;
}

namespace {

// Lines per chunk: the buffer holds at most 8192 bytes (one line when a line
// is longer), and a partial image's chunk is a whole number of words.  An
// empty image (no bytes per line, or no lines) has no chunk.
long LinesPerChunk(long lineBytes, long height) {
  if (lineBytes == 0 || height == 0) return 0;
  if (lineBytes >= ChunkBytes) return 1;
  long lines = ChunkBytes / lineBytes;
  if (lines >= height) return height;
  while (lines > 1 && (lines * lineBytes) % 4) --lines;
  while ((lines * lineBytes) % 4) ++lines;
  return lines;
}

// `unsent` counts down the image bytes still to write: the output buffer
// makes room for them, so that the chunks leave together.
void StreamPlane(ClientRecord *client, DrawableHeader *drawable, int x, int y, int width, int height, int format,
                 uint32_t planeMask, long lineBytes, long chunkLines, uint8_t *buffer, uint64_t *unsent) {
  if (chunkLines <= 0) return;  // an empty image: nothing to stream, and no step to make
  for (long done = 0; done < height;) {
    long lines = chunkLines < height - done ? chunkLines : height - done;
    drawable->screen->GetImage(drawable, x, static_cast<int>(y + done), width, static_cast<int>(lines), format,
                               planeMask, buffer);
    ReserveClientOutput(client, static_cast<long>(*unsent < uint64_t(LongReplyRoom) ? *unsent : LongReplyRoom));
    client->WriteOutput(client, static_cast<int>(lines * lineBytes), buffer);
    *unsent -= uint64_t(lines * lineBytes);
    done += lines;
  }
}

}  // namespace

int HandlePutImage(ClientRecord *client) {
  if (client->requestLength < 6) return ErrorBadLength;
  DrawableHeader *drawable;
  GCRecord *gc;
  if (int error = LookUpDrawableAndGC(client, RequestCard32(client, 4), RequestCard32(client, 8), &drawable, &gc))
    return error;
  const int format = client->requestBuffer[1];
  const uint16_t width = RequestCard16(client, 12), height = RequestCard16(client, 14);
  const int leftPad = client->requestBuffer[20], depth = client->requestBuffer[21];
  long lineBytes = PutImageLineBytes(drawable, format, depth, width, leftPad);
  if (lineBytes < 0) return FailRequest(client, static_cast<int>(-lineBytes), format);
  // In 64 bits: width and height up to 65535 and 32 planes cannot wrap.
  const uint64_t words = 6 + (uint64_t(lineBytes) * height + 3) / 4;
  if (words != client->requestLength) return ErrorBadLength;
  const int x = static_cast<int16_t>(RequestCard16(client, 16));
  const int y = static_cast<int16_t>(RequestCard16(client, 18));
  gc->ops->PutImage(drawable, gc, depth, x, y, width, height, leftPad, format, client->requestBuffer + 24);
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetImage(ClientRecord *client) {
  if (client->requestLength != 5) return ErrorBadLength;
  const int format = client->requestBuffer[1];
  if (format != FormatXYPixmap && format != FormatZPixmap) return FailRequest(client, ErrorBadValue, format);
  const uint32_t id = RequestCard32(client, 4);
  DrawableHeader *drawable = LookUpRequestDrawable(client, id);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, id);
  if (drawable->type == DrawableInputOnlyWindow) return ErrorBadMatch;
  const int x = static_cast<int16_t>(RequestCard16(client, 8)), y = static_cast<int16_t>(RequestCard16(client, 10));
  const int width = RequestCard16(client, 12), height = RequestCard16(client, 14);
  const uint32_t planeMask = RequestCard32(client, 16);
  if (!ReadableRectangle(drawable, x, y, width, height)) return ErrorBadMatch;
  const int depth = drawable->depth;
  const uint32_t depthPlanes = depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
  const long lineBytes = format == FormatZPixmap ? PaddedLineBytes(width, depth) : BitmapLineBytes(width);
  const int planes = format == FormatZPixmap ? 1 : std::popcount(planeMask & depthPlanes);
  const long chunkLines = LinesPerChunk(lineBytes, height);
  // Cleared, so that nothing of the heap reaches the client whatever the
  // screen leaves unwritten.
  auto *buffer = static_cast<uint8_t *>(ServerAllocZeroed(chunkLines ? chunkLines * lineBytes : 4));
  if (!buffer) return ErrorBadAlloc;
  auto reply = ReplyFor<GetImageReply>(client, uint32_t((uint64_t(lineBytes) * height * planes + 3) / 4));
  reply.depth = static_cast<uint8_t>(depth);
  reply.visual = drawable->type == DrawablePixmap ? 0 : EffectiveVisual(reinterpret_cast<WindowRecord *>(drawable));
  WriteReplyAs(client, OpGetImage, sizeof reply, &reply);
  uint64_t unsent = uint64_t(lineBytes) * height * planes;
  if (format == FormatZPixmap) {
    StreamPlane(client, drawable, x, y, width, height, format, planeMask, lineBytes, chunkLines, buffer, &unsent);
  } else {
    for (uint32_t plane = 1u << (depth - 1); plane; plane >>= 1)
      if (planeMask & plane)
        StreamPlane(client, drawable, x, y, width, height, format, plane, lineBytes, chunkLines, buffer, &unsent);
  }
  ServerFree(buffer);
  return FinishRequest(client, ErrorSuccess);
}
