// The small LBX requests: QueryVersion, ModifySequence, AllowMotion and
// IncrementPixel.  The requests that only serve the proxy do not consume a
// sequence number of the client they arrive for.
#include <climits>

#include "colormap.h"
#include "ext/lbx/lbx_internal.h"
#include "request_io.h"
#include "resource.h"
#include "screen.h"

namespace {

// Each reference is one more entry in the client's list of held cells, so
// one request adds at most this many (a proxy asks for one per client that
// allocated the colour).
constexpr uint32_t MostIncrements = 1024;

}  // namespace

int lbxQueryVersion(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  uint8_t reply[32] = {};
  reply[0] = EventReply;
  lbxPut16(reply + 2, uint16_t(client->sequence), client->swapped);
  lbxPut16(reply + 8, 0, client->swapped);
  lbxPut16(reply + 10, 1, client->swapped);
  client->WriteOutput(client, 32, reply);
  return FinishRequest(client, ErrorSuccess);
}

int lbxModifySequence(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  client->sequence += RequestCard32(client, 4) - 1;
  return FinishRequest(client, ErrorSuccess);
}

int lbxAllowMotion(ClientRecord *client) {
  client->sequence--;
  if (client->requestLength < 2) return ErrorBadLength;
  LbxProxy *proxy = lbxProxyOf(client);
  long long allowance = (long long)proxy->motionAllowance + int32_t(RequestCard32(client, 4));
  proxy->motionAllowance = int32_t(allowance < 0 ? 0 : allowance > INT_MAX ? INT_MAX : allowance);
  return FinishRequest(client, ErrorSuccess);
}

int lbxIncrementPixel(ClientRecord *client) {
  if (client->requestLength < 4) return ErrorBadLength;
  auto *colormap = static_cast<ColormapRecord *>(FindResourceByType(RequestCard32(client, 4), ResourceTypeColormap));
  uint32_t pixel = RequestCard32(client, 8);
  uint32_t count = RequestCard32(client, 12);
  if (!colormap || colormap->visualClass > 3 || pixel >= uint32_t(colormap->visual->colormapEntries))
    return FinishRequest(client, ErrorSuccess);
  WireRGBEntry rgb = {};
  if (ColormapQueryColors(colormap, 1, &pixel, &rgb).error) return FinishRequest(client, ErrorSuccess);
  if (count > MostIncrements) count = MostIncrements;
  for (uint32_t k = 0; k < count; k++) {
    uint16_t red = rgb.red, green = rgb.green, blue = rgb.blue;
    uint32_t allocated = 0;
    if (ColormapAllocColor(colormap, &red, &green, &blue, &allocated, client->index) != 0) break;
  }
  return FinishRequest(client, ErrorSuccess);
}
