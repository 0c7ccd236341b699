// LBX PutImage and GetImage: images travel coded, bitmaps with
// two-dimensional fax coding and 8-bit ZPixmaps with PackBits.  PutImage is
// decoded into the ordinary core request; GetImage reads the image as the
// core does and codes it when that pays.
#include <bit>
#include <cstring>

#include "allocator.h"
#include "dispatch.h"
#include "drawable.h"
#include "drawing_requests.h"
#include "ext/lbx/lbx_image_coding.h"
#include "ext/lbx/lbx_internal.h"
#include "screen.h"
#include "window.h"
#include "x_protocol.h"
#include "request_io.h"

namespace {

// These values travel on the wire: a PutImage request carries one in byte 6, a GetImage reply in
// byte 16. Only a reply may use MethodNone, which means the pixels follow uncoded.
constexpr int MethodNone = 0, MethodPackBits = 1, MethodFax = 2;
constexpr int FormatXYPixmap = 1, FormatZPixmap = 2;
// Coded data starts right after these 27 bytes, so it is not 4-byte aligned; the shortest request
// that passes is 7 units, or 28 bytes.
constexpr int PutImageFixed = 27;
constexpr int CoreHeader = 24;
// The largest image a GetImage reply may carry at once.
constexpr uint64_t MostImageBytes = 64ull << 20;

bool LsbFirst() { return ScreenTable.bitmapBitOrder == 0; }

// Lends the rebuilt request to the core handler by swapping the client's buffer and length. Both
// must be put back before returning, because the caller frees the rebuilt buffer.
int RunCorePutImage(ClientRecord *client, uint8_t *rebuilt, long bytes) {
  uint8_t *original = client->requestBuffer;
  uint32_t originalLength = client->requestLength;
  client->requestBuffer = rebuilt;
  client->requestLength = uint32_t(bytes / 4);
  int result = RequestVector[OpPutImage](client);
  client->requestBuffer = original;
  client->requestLength = originalLength;
  return result;
}

// Reads the rectangle as GetImage would into a cleared buffer; size and
// depth out.  The buffer is null (and the size 0) when nothing is read.
int ReadImage(ClientRecord *client, uint32_t id, int x, int y, int width, int height, uint32_t planeMask,
              int format, uint8_t **image, uint64_t *size, DrawableHeader **drawableOut) {
  DrawableHeader *drawable = LookUpRequestDrawable(client, id);
  if (!drawable) return FailRequest(client, ErrorBadDrawable, id);
  if (drawable->type == DrawableInputOnlyWindow) return ErrorBadMatch;
  if (!ReadableRectangle(drawable, x, y, width, height)) return ErrorBadMatch;
  int depth = drawable->depth;
  // Shifting a 32-bit value by 32 is undefined, so depth 32 gets its mask directly. Depth 8 gives
  // 0xFF.
  uint32_t depthPlanes = depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
  // An XYPixmap line is one bit per pixel padded to 32 bits: width 33 takes (33 + 31) / 32 * 4 = 8
  // bytes.
  uint64_t lineBytes = format == FormatZPixmap ? uint64_t(PaddedLineBytes(width, depth)) : (uint64_t(width) + 31) / 32 * 4;
  // Mask bits above the depth must not count, or the buffer would be sized for planes that are
  // never read.
  int planes = format == FormatZPixmap ? 1 : std::popcount(planeMask & depthPlanes);
  *size = uint64_t(planes) * height * lineBytes;
  *drawableOut = drawable;
  *image = nullptr;
  // A zero width or height, or an XYPixmap mask that selects no plane, is a success without
  // pixels. The drawable is already set, since the reply still needs its depth and visual.
  if (*size == 0) return ErrorSuccess;
  if (*size > MostImageBytes) return ErrorBadAlloc;
  *image = static_cast<uint8_t *>(ServerAllocZeroed(long(*size)));
  if (!*image) return ErrorBadAlloc;
  if (format == FormatZPixmap) {
    drawable->screen->GetImage(drawable, x, y, width, height, unsigned(format), planeMask, *image);
    return ErrorSuccess;
  }
  uint8_t *at = *image;
  // Planes are stored from the highest bit down, and only selected ones advance the write
  // position, which matches the count used for the size.
  for (uint32_t plane = 1u << (depth - 1); plane; plane >>= 1)
    if (planeMask & plane) {
      drawable->screen->GetImage(drawable, x, y, width, height, unsigned(format), plane, at);
      at += height * lineBytes;
    }
  return ErrorSuccess;
}

// Codes the image after the reply header; the method, with the coded
// length, or MethodNone.
int CodeImage(int format, int depth, int width, int height, uint8_t *image, uint64_t size, uint8_t *out,
              long *coded) {
  // The raw size is the capacity, so a coding that would grow the image returns -1 and the raw
  // pixels go out instead.
  if (format == FormatZPixmap && depth == 8) {
    *coded = lbxEncodePackBits(image, width, height, out, long(size));
    return *coded >= 0 ? MethodPackBits : MethodNone;
  }
  if (depth != 1) return MethodNone;
  // The fax coder wants the most significant bit first. The second reversal restores the image,
  // which is sent as it stands if coding fails.
  if (LsbFirst()) lbxReverseBits(image, long(size));
  *coded = lbxEncodeFax2D(image, width, height, out, long(size));
  if (LsbFirst()) lbxReverseBits(image, long(size));
  return *coded >= 0 ? MethodFax : MethodNone;
}

}  // namespace

// Decodes the pixels behind a rebuilt core header and runs the core handler on the result, whose
// error or success is returned.
int lbxPutImage(ClientRecord *client) {
  long bytes = long(client->requestLength) * 4;
  if (bytes < PutImageFixed) return ErrorBadLength;
  const uint8_t *request = client->requestBuffer;
  // The request states the length of its core equivalent in 4-byte units; it sizes the buffer and
  // bounds the decoder's output.
  long rebuiltBytes = 4L * RequestCard16(client, 4);
  int method = request[6];
  if (method != MethodPackBits && method != MethodFax) return FailRequest(client, ErrorBadValue, uint32_t(method));
  // The rebuilt request must at least hold the header written into it.
  if (rebuiltBytes < CoreHeader) return ErrorBadLength;
  auto *rebuilt = static_cast<uint8_t *>(ServerAllocZeroed(rebuiltBytes));
  if (!rebuilt) return ErrorBadAlloc;
  int width = RequestCard16(client, 16), height = RequestCard16(client, 18);
  const uint8_t *in = request + PutImageFixed;
  long inLength = bytes - PutImageFixed;
  uint8_t *out = rebuilt + CoreHeader;
  long outSize = rebuiltBytes - CoreHeader;
  if (method == MethodPackBits) {
    lbxDecodePackBits(in, inLength, out, outSize, width, height);
  } else {
    int rows = lbxDecodeFax2D(in, inLength, out, outSize, width, height);
    if (rows == height && LsbFirst()) lbxReverseBits(out, rows * lbxFaxStride(width));
  }
  // From here the core header is filled in. Multi-byte fields are copied as raw bytes, so they
  // keep the byte order they arrived in.
  rebuilt[0] = OpPutImage;
  rebuilt[1] = request[7];
  std::memcpy(rebuilt + 2, request + 4, 2);
  std::memcpy(rebuilt + 4, request + 8, 16);  // drawable, GC, width, height, x, y
  // The core request has left-pad before depth; here the two bytes come in the opposite order.
  rebuilt[20] = request[25];
  rebuilt[21] = request[24];
  int result = RunCorePutImage(client, rebuilt, rebuiltBytes);
  ServerFree(rebuilt);
  return result;
}

int lbxGetImage(ClientRecord *client) {
  if (client->requestLength != 6) return ErrorBadLength;
  int format = client->requestBuffer[20];
  if (format != FormatXYPixmap && format != FormatZPixmap) return FailRequest(client, ErrorBadValue, uint32_t(format));
  // Coordinates are signed, so 0xFFFF means -1, while width and height are unsigned.
  int x = int16_t(RequestCard16(client, 8)), y = int16_t(RequestCard16(client, 10));
  int width = RequestCard16(client, 12), height = RequestCard16(client, 14);
  uint8_t *image = nullptr;
  uint64_t size = 0;
  DrawableHeader *drawable = nullptr;
  if (int error = ReadImage(client, RequestCard32(client, 4), x, y, width, height, RequestCard32(client, 16), format,
                            &image, &size, &drawable))
    return error;
  // Coded data is written directly behind the 32-byte header, so header and data can go out in one
  // write.
  auto *reply = static_cast<uint8_t *>(ServerAllocZeroed(long(size + 32 + 4)));
  if (!reply) {
    ServerFree(image);
    return ErrorBadAlloc;
  }
  long coded = 0;
  int method = image ? CodeImage(format, drawable->depth, width, height, image, size, reply + 32, &coded) : MethodNone;
  bool swapped = client->swapped;
  auto units = uint32_t((size + 3) / 4);
  // Pixmaps report visual 0. The cast relies on all other drawables that get this far being
  // windows.
  uint32_t visual = drawable->type == DrawablePixmap ? 0 : EffectiveVisual(reinterpret_cast<WindowRecord *>(drawable));
  reply[0] = EventReply;
  reply[1] = drawable->depth;
  lbxPut16(reply + 2, uint16_t(client->sequence), swapped);
  // The length field counts what is actually sent, and the next field the uncoded size. With 800
  // raw bytes coded to 101, they hold 26 and 200.
  lbxPut32(reply + 4, method ? uint32_t((coded + 3) / 4) : units, swapped);
  lbxPut32(reply + 8, units, swapped);
  lbxPut32(reply + 12, visual, swapped);
  reply[16] = uint8_t(method);
  ClientWriter write = lbxClientOf(client) ? client->WriteOutputChain : client->WriteOutput;
  if (method) {
    write(client, int(32 + coded), reply);
  } else {
    write(client, 32, reply);
    // An uncoded image comes from its own buffer after the header; an empty one sends the header
    // alone.
    if (size) write(client, int(size), image);
  }
  ServerFree(reply);
  ServerFree(image);
  return FinishRequest(client, ErrorSuccess);
}
