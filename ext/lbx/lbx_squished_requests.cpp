// The squished forms of the core drawing and text requests: drawables and
// GCs named through small per-client caches, coordinates as running sums
// in one or two bytes.  Each is rebuilt into the ordinary core request and
// handed to the core's handler; nothing is read past the request's end.
#include <cstring>

#include "allocator.h"
#include "dispatch.h"
#include "ext/lbx/lbx_internal.h"
#include "x_protocol.h"

namespace {

// Positions 0 to 14 and the escape value 15 together fill the 4-bit field that names a drawable or
// GC in a request.
constexpr int CacheSize = 15;
constexpr int Explicit = 15;
// RunRebuilt stores the length as a 16-bit count of 4-byte units, so 65535 units, or 262140 bytes,
// is the most a rebuilt request can have.
constexpr long MaxRebuiltBytes = 65535L * 4;

// The request's bytes as a cursor that never passes its end.
struct Reader {
  const uint8_t *at;
  const uint8_t *end;
  bool swapped;

  // Compares the bytes left with n instead of forming at + n, which could point past the buffer.
  bool has(long n) const { return end - at >= n; }
};

// A drawable or GC through its cache: positions 0-14 move the entry to the
// front, 15 takes an explicit ID and pushes it in front.
bool TakeId(uint32_t *cache, int nibble, Reader &r, uint32_t *id) {
  if (nibble == Explicit) {
    if (!r.has(4)) return false;
    *id = lbxGet32(r.at, r.swapped);
    r.at += 4;
    // The last entry falls out of the cache. Source and target overlap, hence memmove.
    std::memmove(cache + 1, cache, (CacheSize - 1) * sizeof *cache);
  } else {
    *id = cache[nibble];
    // Closes the gap left by the entry that moves to the front: position 3 shifts entries 0-2 to
    // 1-3, and position 0 shifts nothing.
    std::memmove(cache + 1, cache, size_t(nibble) * sizeof *cache);
  }
  cache[0] = *id;
  return true;
}

// One byte holds -112 to 127. First bytes 0x80-0x8F carry the high 4 bits of a 12-bit two's
// complement number instead: 0x80 0xC8 gives 200, and 0x8F 0x38 gives 0xF38 = 3896, less 4096,
// which is -200.
bool SignedValue(Reader &r, int *value) {
  if (!r.has(1)) return false;
  uint8_t b = r.at[0];
  if (b >= 0x80 && b <= 0x8F) {
    if (!r.has(2)) return false;
    int v = ((b & 0x0F) << 8) | r.at[1];
    *value = v & 0x800 ? v - 0x1000 : v;
    r.at += 2;
  } else {
    *value = int8_t(b);
    r.at += 1;
  }
  return true;
}

// One byte holds 0 to 239. A first byte from 0xF0 up carries the high 4 bits of a 12-bit number,
// so 0xF1 0x2C gives 300 and the limit is 4095.
bool UnsignedValue(Reader &r, int *value) {
  if (!r.has(1)) return false;
  uint8_t b = r.at[0];
  if (b >= 0xF0) {
    if (!r.has(2)) return false;
    *value = ((b & 0x0F) << 8) | r.at[1];
    r.at += 2;
  } else {
    *value = b;
    r.at += 1;
  }
  return true;
}

// Angles are in 64ths of a degree, so 5760 is a quarter turn. A single byte 0x80-0x8F names a
// multiple of it, offset by 4: 0x84 is 0 and 0x88 is 23040, a full circle. Other angles take two
// bytes, high byte first whatever the client's byte order.
bool AngleValue(Reader &r, int *value) {
  if (!r.has(1)) return false;
  uint8_t b = r.at[0];
  if (b >= 0x80 && b <= 0x8F) {
    *value = ((b & 0x0F) - 4) * 5760;
    r.at += 1;
    return true;
  }
  if (!r.has(2)) return false;
  *value = int16_t(uint16_t(r.at[0] << 8 | r.at[1]));
  r.at += 2;
  return true;
}

// One item of a poly request as 16-bit values; false when the request ends
// inside it.  x and y are running sums for all but points and lines.
bool DecodeItem(int minor, Reader &r, int *sumX, int *sumY, int16_t *out, int *count) {
  // Reads through a copy and commits it to r once the whole item is decoded. The sums also change
  // only after the item's last value is read, so a cut-off item leaves both as they were.
  Reader t = r;
  int v[6];
  switch (minor) {
    case LbxPolyPoint: case LbxPolyLine: case LbxFillPoly:
      // These stay differences, because DecodePoly marks the rebuilt request CoordModePrevious.
      if (!SignedValue(t, &v[0]) || !SignedValue(t, &v[1])) return false;
      *count = 2;
      break;
    case LbxPolySegment:
      for (int k = 0; k < 4; k++)
        if (!SignedValue(t, &v[k])) return false;
      *sumX += v[0];
      *sumY += v[1];
      // The second end is relative to the first, and the sums stay at the first: from sums (10,
      // 10), the values 5, 5, 3, 0 give (15, 15)-(18, 15) and leave (15, 15).
      v[0] = *sumX;
      v[1] = *sumY;
      v[2] += *sumX;
      v[3] += *sumY;
      *count = 4;
      break;
    case LbxPolyRectangle: case LbxPolyFillRectangle:
      if (!SignedValue(t, &v[0]) || !SignedValue(t, &v[1]) || !UnsignedValue(t, &v[2]) || !UnsignedValue(t, &v[3]))
        return false;
      v[0] = *sumX += v[0];
      v[1] = *sumY += v[1];
      *count = 4;
      break;
    default:  // arcs
      if (!SignedValue(t, &v[0]) || !SignedValue(t, &v[1]) || !UnsignedValue(t, &v[2]) || !UnsignedValue(t, &v[3]) ||
          !AngleValue(t, &v[4]) || !AngleValue(t, &v[5]))
        return false;
      v[0] = *sumX += v[0];
      v[1] = *sumY += v[1];
      *count = 6;
      break;
  }
  for (int k = 0; k < *count; k++) out[k] = int16_t(v[k]);
  r = t;
  return true;
}

// Stores in the server's byte order, whatever the client's; memcpy frees the target from any
// alignment need.
void Put16(uint8_t *at, int value) {
  auto v = uint16_t(value);
  std::memcpy(at, &v, 2);
}
void Put32(uint8_t *at, uint32_t value) { std::memcpy(at, &value, 4); }

// Runs the rebuilt request through the core's handler; the client's own
// request is current again afterwards (errors name it).
int RunRebuilt(ClientRecord *client, uint8_t *rebuilt, long bytes) {
  uint8_t *original = client->requestBuffer;
  uint32_t originalLength = client->requestLength;
  Put16(rebuilt + 2, int(bytes / 4));
  client->requestBuffer = rebuilt;
  client->requestLength = uint32_t(bytes / 4);
  // The core opcode in byte 0 picks the handler, so callers must fill it in first.
  int result = RequestVector[rebuilt[0]](client);
  client->requestBuffer = original;
  client->requestLength = originalLength;
  return result;
}

// The table follows the order of the minor codes from LbxPolyPoint to LbxPolyFillArc;
// lbxDecodeSquished lets no other minor through to here.
uint8_t CoreOpcode(int minor) {
  static const uint8_t Opcodes[] = {OpPolyPoint, OpPolyLine, OpPolySegment, OpPolyRectangle,
                                    OpPolyArc,   OpFillPoly, OpPolyFillRectangle, OpPolyFillArc};
  return Opcodes[minor - LbxPolyPoint];
}

int DecodePoly(ClientRecord *client, LbxClient *lc, int minor) {
  long bytes = long(client->requestLength) * 4;
  const uint8_t *request = client->requestBuffer;
  bool fill = minor == LbxFillPoly;
  int fixed = fill ? 7 : 6;
  if (bytes < fixed) return ErrorBadLength;
  int padding = request[fill ? 6 : 5];
  // The count comes from the client; without this test the reader's end could fall before its
  // start.
  if (padding > bytes - fixed) return ErrorBadLength;
  Reader r = {request + fixed, request + bytes - padding, client->swapped != 0};
  uint32_t drawable, gc;
  if (!TakeId(lc->drawableCache, request[4] & 0x0F, r, &drawable) || !TakeId(lc->gcCache, request[4] >> 4, r, &gc))
    return ErrorBadLength;
  int header = fill ? 16 : 12;
  // Each 16-bit value takes at least one coded byte, so two bytes per remaining byte hold all of
  // them; the 12 more are slack for one item of six values.
  long room = header + 2 * (r.end - r.at) + 12;
  auto *rebuilt = static_cast<uint8_t *>(ServerAllocZeroed(room));
  if (!rebuilt) return ErrorBadAlloc;
  auto *values = reinterpret_cast<int16_t *>(rebuilt + header);
  long n = 0;
  int sumX = 0, sumY = 0, count = 0;
  while (DecodeItem(minor, r, &sumX, &sumY, values + n, &count)) n += count;
  long total = (header + 2 * n + 3) / 4 * 4;
  // The size is known only after decoding, as an item's coded length varies. Two rectangles, for
  // example, give 12 + 2 * 8 = 28 bytes, or 7 units.
  if (total > MaxRebuiltBytes) {
    ServerFree(rebuilt);
    return ErrorBadLength;
  }
  rebuilt[0] = CoreOpcode(minor);
  rebuilt[1] = 1;  // CoordModePrevious for points and lines
  Put32(rebuilt + 4, drawable);
  Put32(rebuilt + 8, gc);
  if (fill) {
    rebuilt[12] = request[5];  // shape
    rebuilt[13] = 1;           // CoordModePrevious
  }
  int result = RunRebuilt(client, rebuilt, total);
  ServerFree(rebuilt);
  return result;
}

int DecodeCopy(ClientRecord *client, LbxClient *lc, bool plane) {
  long bytes = long(client->requestLength) * 4;
  const uint8_t *request = client->requestBuffer;
  // CopyPlane carries its bit plane in bytes 4-7, which pushes the cache bytes back to 8.
  int cacheAt = plane ? 8 : 4;
  if (bytes < cacheAt + 2) return ErrorBadLength;
  Reader r = {request + cacheAt + 2, request + bytes, client->swapped != 0};
  uint32_t source, destination, gc;
  // The order matters: taking the source reorders the drawable cache, and the destination's
  // position counts in the new order. A copy within one drawable therefore names the destination
  // as position 0.
  if (!TakeId(lc->drawableCache, request[cacheAt] & 0x0F, r, &source) ||
      !TakeId(lc->drawableCache, request[cacheAt + 1] & 0x0F, r, &destination) ||
      !TakeId(lc->gcCache, request[cacheAt + 1] >> 4, r, &gc))
    return ErrorBadLength;
  int v[6];
  // Four signed coordinates come first, then the unsigned width and height, already in the order
  // of the core request.
  for (int k = 0; k < 6; k++)
    if (!(k < 4 ? SignedValue(r, &v[k]) : UnsignedValue(r, &v[k]))) return ErrorBadLength;
  uint8_t rebuilt[32] = {};
  rebuilt[0] = plane ? OpCopyPlane : OpCopyArea;
  Put32(rebuilt + 4, source);
  Put32(rebuilt + 8, destination);
  Put32(rebuilt + 12, gc);
  for (int k = 0; k < 6; k++) Put16(rebuilt + 16 + 2 * k, v[k]);
  if (plane) Put32(rebuilt + 28, lbxGet32(request + 4, client->swapped));
  return RunRebuilt(client, rebuilt, plane ? 32 : 28);
}

// The buffer stays with the client between text requests and only grows. On failure the old buffer
// and its size remain in place.
bool GrowTextBuffer(LbxClient *lc, long size) {
  if (lc->textBufferSize >= size) return true;
  auto *grown = static_cast<uint8_t *>(ServerRealloc(lc->textBuffer, size));
  if (!grown) return false;
  lc->textBuffer = grown;
  lc->textBufferSize = int32_t(size);
  return true;
}

int DecodeText(ClientRecord *client, LbxClient *lc, int minor) {
  long bytes = long(client->requestLength) * 4;
  const uint8_t *request = client->requestBuffer;
  bool image = minor == LbxImageText8 || minor == LbxImageText16;
  int fixed = image ? 6 : 5;
  if (bytes < fixed) return ErrorBadLength;
  Reader r = {request + fixed, request + bytes, client->swapped != 0};
  uint32_t drawable, gc;
  int x, y;
  if (!TakeId(lc->drawableCache, request[4] & 0x0F, r, &drawable) || !TakeId(lc->gcCache, request[4] >> 4, r, &gc) ||
      !SignedValue(r, &x) || !SignedValue(r, &y))
    return ErrorBadLength;
  long text = r.end - r.at;
  // An image string has a character count, which sets its exact length and leaves the padding out:
  // 5 two-byte characters are 10 bytes, and the total is 29 / 4 * 4 = 28. The other text requests
  // pass on everything up to the request's end.
  if (image) {
    long stringBytes = long(request[5]) * (minor == LbxImageText16 ? 2 : 1);
    if (stringBytes > text) return ErrorBadLength;
    text = stringBytes;
  }
  long total = (16 + text + 3) / 4 * 4;
  if (total > MaxRebuiltBytes) return ErrorBadLength;
  if (!GrowTextBuffer(lc, total)) return ErrorBadAlloc;
  uint8_t *rebuilt = lc->textBuffer;
  // The buffer still holds the previous request, so the unused byte 1 and the padding must be
  // cleared.
  std::memset(rebuilt, 0, size_t(total));
  static const uint8_t Opcodes[] = {OpPolyText8, OpPolyText16, OpImageText8, OpImageText16};
  rebuilt[0] = Opcodes[minor - LbxPolyText8];
  if (image) rebuilt[1] = request[5];
  Put32(rebuilt + 4, drawable);
  Put32(rebuilt + 8, gc);
  Put16(rebuilt + 12, x);
  Put16(rebuilt + 14, y);
  std::memcpy(rebuilt + 16, r.at, size_t(text));
  return RunRebuilt(client, rebuilt, total);
}

}  // namespace

// Whatever is neither a poly nor a copy request is taken as text, and DecodeText indexes its
// opcode table by the minor code. The caller must therefore pass on only the squished minors.
int lbxDecodeSquished(ClientRecord *client) {
  LbxClient *lc = lbxClientOf(client);
  int minor = client->requestBuffer[1];
  if (minor >= LbxPolyPoint && minor <= LbxPolyFillArc) return DecodePoly(client, lc, minor);
  if (minor == LbxCopyArea || minor == LbxCopyPlane) return DecodeCopy(client, lc, minor == LbxCopyPlane);
  return DecodeText(client, lc, minor);
}
