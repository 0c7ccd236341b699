// The byte-swapping primitives: array and field-layout swaps, list items,
// and the writers of swapped list data, which never touch their source
// except where their contract says they swap in place.
#include "byte_swap.h"

#include <cstring>
#include <utility>

#include "allocator.h"

void SwapLongArray(uint32_t *values, int count) {
  for (; count >= 8; count -= 8, values += 8) {
    values[0] = Swap32(values[0]);
    values[1] = Swap32(values[1]);
    values[2] = Swap32(values[2]);
    values[3] = Swap32(values[3]);
    values[4] = Swap32(values[4]);
    values[5] = Swap32(values[5]);
    values[6] = Swap32(values[6]);
    values[7] = Swap32(values[7]);
  }
  for (; count > 0; count--, values++) *values = Swap32(*values);
}

void SwapShortArray(uint16_t *values, int count) {
  for (; count >= 16; count -= 16, values += 16)
    for (int i = 0; i < 16; i++) values[i] = Swap16(values[i]);
  for (; count > 0; count--, values++) *values = Swap16(*values);
}

static void Swap16At(uint8_t *p) { std::swap(p[0], p[1]); }
static void Swap32At(uint8_t *p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

int LayoutBytes(const char *layout) {
  int bytes = 0;
  for (; *layout; layout++) bytes += *layout == 'l' ? 4 : *layout == 's' ? 2 : 1;
  return bytes;
}

int SwapFieldsInPlace(uint8_t *bytes, const char *layout) {
  uint8_t *p = bytes;
  for (; *layout; layout++) {
    switch (*layout) {
      case 'l': Swap32At(p); p += 4; break;
      case 's': Swap16At(p); p += 2; break;
      default: p += 1; break;
    }
  }
  return int(p - bytes);
}

void SwapTimeCoord(uint8_t *item) { SwapFieldsInPlace(item, "lss"); }
void SwapRGBEntry(uint8_t *item) { SwapFieldsInPlace(item, "sss"); }
void SwapColorItem(uint8_t *item) { SwapFieldsInPlace(item, "lsss"); }
void ByteSwapCharMetrics(uint8_t *metrics) { SwapFieldsInPlace(metrics, "ssssss"); }

void SwapAndWrite32(ClientRecord *client, int count, void *values) {
  int bytes = count & ~3;
  SwapLongArray(static_cast<uint32_t *>(values), bytes / 4);
  client->WriteOutput(client, bytes, values);
}

// Writes reversed copies of items of the given size, through the largest
// buffer that can be had (down to one item on the stack).
static void WriteCopySwappedItems(ClientRecord *client, int count, const void *source, int itemSize,
                                  void (*swapItem)(uint8_t *)) {
  int total = count - count % itemSize;
  if (total <= 0) return;
  int size = total;
  uint8_t *buffer = nullptr;
  while (size > itemSize && !(buffer = static_cast<uint8_t *>(ServerAlloc(size)))) size /= 2;
  uint8_t one[16];
  bool onStack = !buffer;
  if (onStack) {
    buffer = one;
    size = itemSize;
  }
  size -= size % itemSize;
  const uint8_t *from = static_cast<const uint8_t *>(source);
  for (int done = 0; done < total;) {
    int piece = total - done < size ? total - done : size;
    std::memcpy(buffer, from + done, size_t(piece));
    for (int i = 0; i < piece; i += itemSize) swapItem(buffer + i);
    client->WriteOutput(client, piece, buffer);
    done += piece;
  }
  if (!onStack) ServerFree(buffer);
}

void WriteCopySwapped32(ClientRecord *client, int count, void *values) {
  WriteCopySwappedItems(client, count, values, 4, Swap32At);
}

void WriteCopySwapped16(ClientRecord *client, int count, void *values) {
  WriteCopySwappedItems(client, count, values, 2, Swap16At);
}

void WriteSwappedTimeCoords(ClientRecord *client, int count, void *coords) {
  WriteCopySwappedItems(client, count, coords, 8, SwapTimeCoord);
}

void WriteSwappedRGBList(ClientRecord *client, int count, void *entries) {
  WriteCopySwappedItems(client, count, entries, 8, SwapRGBEntry);
}

// Host entries: family, pad, 16-bit address length, the address padded to
// 4 bytes.  The walk steps by the unswapped length and stops at the end of
// the data.
void WriteSwappedHostEntries(ClientRecord *client, int count, void *entries) {
  uint8_t *p = static_cast<uint8_t *>(entries);
  uint8_t *end = p + count;
  while (end - p >= 4) {
    uint16_t length;
    std::memcpy(&length, p + 2, 2);
    Swap16At(p + 2);
    p += 4 + ((length + 3) & ~3);
  }
  client->WriteOutput(client, count, entries);
}
