// Replies that carry a tag instead of data the proxy holds already: the
// connection set-up of a client whose proxy asked for it as a tag, and the
// tagged data written in the requester's byte order.  The rule for each:
// make the tag over the current data when there is none; send the data
// when the proxy's flag for the tag was clear; then set the flag.
#include <cstring>

#include "allocator.h"
#include "byte_swap.h"
#include "client_connections.h"
#include "connection_setup.h"
#include "dispatch.h"
#include "ext/lbx/lbx_internal.h"
#include "request_io.h"
#include "screen.h"
#include "x_protocol.h"

namespace {

int Padded(int length) { return (length + 3) & ~3; }

// Sends the LBX set-up reply: a 12-byte prefix with the tag, then the
// block when the proxy lacks it, else the client's ID base and each
// root's event masks.
void SendSetupReply(ClientRecord *client, LbxProxy *proxy, const uint8_t *block, int blockBytes) {
  LbxTag *tag = nullptr;
  bool send = lbxTaggedData(&lbxSetupTag, LbxTagSetup, uint32_t(blockBytes), const_cast<uint8_t *>(block), proxy,
                            &tag);
  bool swapped = client->swapped;
  int screens = ScreenTable.screenCount;
  uint8_t prefix[12] = {};
  prefix[0] = 1;
  prefix[1] = send ? 0 : 1;
  lbxPut16(prefix + 2, ProtocolMajorVersion, swapped);
  lbxPut16(prefix + 4, ProtocolMinorVersion, swapped);
  lbxPut16(prefix + 6, uint16_t(send ? blockBytes / 4 + 1 : screens + 2), swapped);
  lbxPut32(prefix + 8, lbxSetupTag, swapped);
  client->WriteOutput(client, 12, prefix);
  if (send) {
    if (swapped)
      WriteSwappedConnectionSetup(client, blockBytes, block);
    else
      client->WriteOutput(client, blockBytes, const_cast<uint8_t *>(block));
    return;
  }
  uint32_t words[1 + 3] = {};
  lbxPut32(reinterpret_cast<uint8_t *>(&words[0]), client->idBase, swapped);
  for (int s = 0; s < screens && s < 3; s++)
    lbxPut32(reinterpret_cast<uint8_t *>(&words[1 + s]), SetupBlockRootInputMasks(s), swapped);
  client->WriteOutput(client, 4 * (1 + screens), words);
}

}  // namespace

int lbxEstablishConnection(ClientRecord *client) {
  uint8_t *request = client->requestBuffer;
  long bytes = long(client->requestLength) * 4;
  if (bytes < 16) return -1;
  const auto *prefix = reinterpret_cast<const WireConnectionPrefix *>(request + 4);
  int nameLength = prefix->authorizationNameLength, dataLength = prefix->authorizationDataLength;
  if (16 + Padded(nameLength) + long(Padded(dataLength)) > bytes) return -1;
  const char *reason = nullptr;
  if (prefix->majorVersion != ProtocolMajorVersion || prefix->minorVersion != ProtocolMinorVersion)
    reason = "Protocol version mismatch";
  else
    reason = AuthorizeClient(client, nameLength, reinterpret_cast<const char *>(request + 16), dataLength,
                             request + 16 + Padded(nameLength));
  if (client->state != ClientStateInitial) return FinishRequest(client, ErrorSuccess);
  if (reason) return SendConnectionSetup(client, reason);
  LbxProxy *proxy = lbxProxyOf(client);
  if (!proxy) return SendConnectionSetup(client, nullptr);
  int blockBytes = 0;
  const uint8_t *block = EstablishClientSetup(client, &blockBytes);
  SendSetupReply(client, proxy, block, blockBytes);
  FinishClientSetup(client);
  return FinishRequest(client, ErrorSuccess);
}

const RequestHandler lbxInitialVector[3] = {RejectUnknownRequest, HandleConnectionPrefix, lbxEstablishConnection};

void lbxWriteTagData(ClientRecord *client, const LbxTag *tag, const uint8_t *data, uint32_t size) {
  if (tag->type == LbxTagFontInfo) return lbxWriteFontTagData(client, tag, data, size);
  bool byWords = tag->type == LbxTagKeyboardMap || (tag->type == LbxTagProperty && tag->format == 32);
  bool byShorts = tag->type == LbxTagProperty && tag->format == 16;
  auto *bytes = const_cast<uint8_t *>(data);
  if (!client->swapped || (!byWords && !byShorts))
    client->WriteOutput(client, int(size), bytes);
  else if (byWords)
    WriteCopySwapped32(client, int(size), bytes);
  else
    WriteCopySwapped16(client, int(size), bytes);
}
