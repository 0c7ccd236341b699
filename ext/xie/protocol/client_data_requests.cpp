// The requests that work on a running photoflo: PutClientData and
// GetClientData feed a client import and drain a client export (and run
// the scheduler), QueryPhotoflo tells the state and which elements wait,
// Await stops reading the client until the run ends, Abort ends it.
#include <algorithm>
#include <vector>

#include "client_connections.h"
#include "ext/extension_requests.h"
#include "ext/xie/flo/strips.h"
#include "ext/xie/protocol/flo_errors.h"
#include "ext/xie/protocol/photoflo_runs.h"
#include "ext/xie/protocol/xie_memory.h"
#include "request_io.h"
#include "wire_layouts.h"

namespace {

constexpr uint32_t PutDataOffset = 20;

struct QueryPhotofloReply {
  uint8_t type, state;
  uint16_t sequence;
  uint32_t length;
  uint16_t expected, available;
  uint8_t pad[20];
};
static_assert(sizeof(QueryPhotofloReply) == WirePacketSize);
constexpr char QueryPhotofloLayout[] = "ss";
static_assert(LayoutDescribes(QueryPhotofloLayout, 8, sizeof(QueryPhotofloReply),
                              {WIRE_FIELD(QueryPhotofloReply, expected), WIRE_FIELD(QueryPhotofloReply, available)}));

enum FloState : uint8_t { FloInactive = 1, FloActive = 2, FloMissing = 3 };

bool Active(const Photoflo *flo) { return flo->flags & PhotofloActive; }

// The flo a client-data request names, active; else null with the FloID
// or FloAccess error sent.
Photoflo *RunningFlo(ClientRecord *client) {
  uint32_t spaceId = RequestCard32(client, 4), floId = RequestCard32(client, 8);
  Photoflo *flo = XieLookupFlo(spaceId, floId);
  if (!flo) {
    XieSendFloIdError(client, spaceId, floId);
    return nullptr;
  }
  if (!Active(flo)) {
    XieSendFloAccessError(client, flo);
    return nullptr;
  }
  flo->reqClient = client;
  return flo;
}

// The element the request names, when it is a linked element of the kind
// (client import or export) whose first input has the band; else null with
// FloElement or FloValue recorded.
FloElement *ClientElement(Photoflo *flo, uint16_t phototag, uint8_t band, uint8_t kind) {
  FloElement *element = phototag && phototag <= flo->elementCount ? flo->elements[phototag] : nullptr;
  if (!element || !(element->flags & kind) || !element->runPrivate || !element->inputCount) {
    XieSetFloError(flo, phototag, element ? XieElementTypeOf(element) : 0, FloErrorElement);
    return nullptr;
  }
  if (band >= element->inputs[0].bandCount || band >= 3) {
    XieSetElementFloValueError(flo, element, band);
    return nullptr;
  }
  return element;
}

// A request that fed or drained the run ends it when it failed or finished.
int EndOfRequest(ClientRecord *client, Photoflo *flo) {
  if (FloFailed(flo) || !Active(flo)) XieFinishFlo(flo);
  return FinishRequest(client, ErrorSuccess);
}

// Whole units of the band's size, swapped in place for a byte-swapped
// client: 16-bit values for 2-byte units, 32-bit for 4, 8 and 16.
bool UnitsFit(Photoflo *flo, FloElement *element, uint8_t unit, uint8_t *data, uint32_t bytes, bool swapped) {
  uint32_t width = unit == 2 ? 2 : (unit == 4 || unit == 8 || unit == 16) ? 4 : 1;
  if (width > 1 && bytes % unit) {
    XieSetElementFloValueError(flo, element, bytes);
    return false;
  }
  if (swapped && width > 1)
    for (uint8_t *at = data; at < data + bytes; at += width) std::reverse(at, at + width);
  return true;
}

}  // namespace

// Photospace 4, flo 8, element 12, final 14, band 15, byte count 16, the
// data from 20; nothing past the request is read.
int XieHandlePutClientData(ClientRecord *client) {
  if (client->requestLength < PutDataOffset / 4) return ErrorBadLength;
  uint32_t bytes = RequestCard32(client, 16);
  if (uint64_t(PutDataOffset) + bytes > uint64_t(client->requestLength) * 4) return ErrorBadLength;
  Photoflo *flo = RunningFlo(client);
  if (!flo) return FinishRequest(client, ErrorSuccess);
  uint8_t band = client->requestBuffer[15];
  uint8_t *data = client->requestBuffer + PutDataOffset;
  FloElement *element = ClientElement(flo, RequestCard16(client, 12), band, ElementIsClientImport);
  if (element && UnitsFit(flo, element, element->unitSize[band], data, bytes, client->swapped))
    flo->clientDataOps->store(flo, element, band, data, bytes, client->requestBuffer[14]);
  return EndOfRequest(client, flo);
}

// Photospace 4, flo 8, maximum bytes 12, element 16, terminate 18, band 19.
int XieHandleGetClientData(ClientRecord *client) {
  if (client->requestLength != 5) return ErrorBadLength;
  Photoflo *flo = RunningFlo(client);
  if (!flo) return FinishRequest(client, ErrorSuccess);
  uint8_t band = client->requestBuffer[19];
  if (FloElement *element = ClientElement(flo, RequestCard16(client, 16), band, ElementIsClientExport))
    flo->clientDataOps->fetch(flo, element, band, RequestCard32(client, 12), client->requestBuffer[18]);
  return EndOfRequest(client, flo);
}

int XieHandleQueryPhotoflo(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  Photoflo *flo = XieLookupFlo(RequestCard32(client, 4), RequestCard32(client, 8));
  uint16_t *tags = nullptr, imports = 0, exports = 0;
  if (flo && Active(flo) && !flo->clientDataOps->list(flo, &tags, &imports, &exports)) {
    flo->reqClient = client;  // the run's error reaches the requester too
    return EndOfRequest(client, flo);
  }
  // Each list is padded to an even count of 16-bit phototags.
  uint32_t expected = (imports + 1u) & ~1u, available = (exports + 1u) & ~1u;
  auto reply = ReplyFor<QueryPhotofloReply>(client, (expected + available) / 2);
  reply.state = !flo ? FloMissing : Active(flo) ? FloActive : FloInactive;
  reply.expected = imports;
  reply.available = exports;
  WriteExtensionReply(client, &reply, sizeof reply, QueryPhotofloLayout);
  if (tags) {
    std::vector<uint16_t> list(tags, tags + expected + available);
    if (client->swapped)
      for (uint16_t &tag : list) tag = Swap16(tag);
    client->WriteOutput(client, int(list.size() * 2), list.data());
  }
  XieCountedFree(tags);
  return FinishRequest(client, ErrorSuccess);
}

int XieHandleAwait(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  Photoflo *flo = XieLookupFlo(RequestCard32(client, 4), RequestCard32(client, 8));
  if (!flo || !Active(flo)) return FinishRequest(client, ErrorSuccess);
  auto *grown = static_cast<ClientRecord **>(
      XieCountedRealloc(flo->awaitClients, (CheckedSize(flo->awaitCount) + 1) * sizeof(ClientRecord *)));
  if (!grown) return FailRequest(client, ErrorBadAlloc, 0);
  flo->awaitClients = grown;
  flo->awaitClients[flo->awaitCount++] = client;
  StopReadingClient(client);
  return FinishRequest(client, ErrorSuccess);
}

int XieHandleAbort(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  Photoflo *flo = XieLookupFlo(RequestCard32(client, 4), RequestCard32(client, 8));
  if (flo && Active(flo)) XieAbortFlo(flo, client, false);
  return FinishRequest(client, ErrorSuccess);
}
