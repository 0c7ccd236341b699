// The connection set-up for a client of the other byte order: its
// connection prefix is swapped in place, and the set-up prefix and block it
// is sent are written swapped, from a copy so that the block stays usable
// for other clients.
#include <cstring>

#include "allocator.h"
#include "byte_swap.h"
#include "setup_block_layout.h"

void SwapConnectionPrefix(WireConnectionPrefix *prefix) {
  prefix->majorVersion = Swap16(prefix->majorVersion);
  prefix->minorVersion = Swap16(prefix->minorVersion);
  prefix->authorizationNameLength = Swap16(prefix->authorizationNameLength);
  prefix->authorizationDataLength = Swap16(prefix->authorizationDataLength);
}

void WriteSwappedSetupPrefix(ClientRecord *client, const WireSetupPrefix *prefix) {
  WireSetupPrefix swapped = *prefix;
  swapped.majorVersion = Swap16(prefix->majorVersion);
  swapped.minorVersion = Swap16(prefix->minorVersion);
  swapped.length = Swap16(prefix->length);
  client->WriteOutput(client, sizeof swapped, &swapped);
}

namespace {

// A cursor over the copy: swaps one record of a layout when it fits.
struct BlockWalk {
  uint8_t *bytes;
  int count;
  int at;
  bool Fits(int size) const { return at + size <= count; }
  uint8_t *Take(int size, const char *layout) {
    uint8_t *record = bytes + at;
    if (layout) SwapFieldsInPlace(record, layout);
    at += size;
    return record;
  }
};

// One screen: the root description, then each depth with its visuals.
bool SwapScreen(BlockWalk &walk) {
  if (!walk.Fits(SetupRootBytes)) return false;
  int depthCount = walk.bytes[walk.at + 39];
  walk.Take(SetupRootBytes, "lllllsssssslbbbb");
  for (int d = 0; d < depthCount; d++) {
    if (!walk.Fits(SetupDepthBytes)) return false;
    uint16_t visualCount;
    std::memcpy(&visualCount, walk.bytes + walk.at + 2, 2);
    walk.Take(SetupDepthBytes, "bbs");
    for (int v = 0; v < visualCount; v++) {
      if (!walk.Fits(SetupVisualBytes)) return false;
      walk.Take(SetupVisualBytes, "lbbslll");
    }
  }
  return true;
}

}  // namespace

void WriteSwappedConnectionSetup(ClientRecord *client, int count, const uint8_t *block) {
  uint8_t *copy = static_cast<uint8_t *>(ServerAlloc(count));
  if (!copy) {
    client->closeRequested = -1;
    return;
  }
  std::memcpy(copy, block, size_t(count));
  BlockWalk walk = {copy, count, 0};
  if (walk.Fits(SetupFixedBytes)) {
    uint16_t vendorLength;
    std::memcpy(&vendorLength, copy + 16, 2);
    int screenCount = copy[20];
    int formatCount = copy[21];
    walk.Take(SetupFixedBytes, "llllss");
    walk.at += ((vendorLength + 3) & ~3) + formatCount * SetupFormatBytes;
    for (int s = 0; s < screenCount && SwapScreen(walk); s++) {
    }
  }
  client->WriteOutput(client, count, copy);
  ServerFree(copy);
}
