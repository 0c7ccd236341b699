// The InternAtom and GetAtomName requests.
#include "atoms.h"
#include "client.h"
#include "dispatch.h"
#include "request_io.h"
#include "wire_layouts.h"
#include "x_protocol.h"

namespace {

// Turns names into atom numbers and back for clients, using the atom table of core/atoms.cpp. Each
// handler checks the request length, looks up the atom and sends a 32-byte reply; GetAtomName then
// sends the name's bytes after it.
struct InternAtomReply {
  uint8_t type;
  uint8_t pad;
  uint16_t sequence;
  uint32_t length;
  uint32_t atom;
  uint8_t unused[20];
};
static_assert(sizeof(InternAtomReply) == WirePacketSize);
static_assert(LayoutDescribes(CoreReplyLayout(OpInternAtom), 8, sizeof(InternAtomReply),
                              {WIRE_FIELD(InternAtomReply, atom)}));

struct GetAtomNameReply {
  uint8_t type;
  uint8_t pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t nameLength;
  uint8_t unused[22];
};
static_assert(sizeof(GetAtomNameReply) == WirePacketSize);
static_assert(LayoutDescribes(CoreReplyLayout(OpGetAtomName), 8, sizeof(GetAtomNameReply),
                              {WIRE_FIELD(GetAtomNameReply, nameLength)}));

}  // namespace

int HandleInternAtom(ClientRecord *client) {
  // Lengths count 4-byte units: 2 covers the 8 fixed bytes, so nameLength can be read only after
  // this check.
  if (client->requestLength < 2) return ErrorBadLength;
  uint16_t nameLength = RequestCard16(client, 4);
  // The name is padded to 4 bytes: 5 characters need (8 + 5 + 3) / 4 = 4 units.
  if (client->requestLength != (8u + nameLength + 3) / 4) return ErrorBadLength;
  uint8_t onlyIfExists = client->requestBuffer[1];
  if (onlyIfExists > 1) return FailRequest(client, ErrorBadValue, onlyIfExists);
  const char *name = reinterpret_cast<const char *>(client->requestBuffer + 8);
  // With onlyIfExists set, an unknown name gives atom 0, which is sent as a normal reply.
  uint32_t atom = AtomForName(name, nameLength, !onlyIfExists);
  if (atom == AtomAllocFailed) return ErrorBadAlloc;
  auto reply = ReplyFor<InternAtomReply>(client, 0);
  reply.atom = atom;
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetAtomName(ClientRecord *client) {
  if (client->requestLength != 2) return ErrorBadLength;
  uint32_t atom = RequestCard32(client, 4);
  const char *name = NameOfAtom(atom);
  if (!name) return FailRequest(client, ErrorBadAtom, atom);
  uint16_t length = uint16_t(NameLengthOfAtom(atom));
  // Counts the padded name in 4-byte units: the 7 bytes of PRIMARY give 2.
  auto reply = ReplyFor<GetAtomNameReply>(client, (length + 3u) / 4);
  reply.nameLength = length;
  WriteReplyToClient(client, sizeof reply, &reply);
  // The output layer pads the name to a multiple of 4 bytes.
  client->WriteOutput(client, length, const_cast<char *>(name));
  return FinishRequest(client, ErrorSuccess);
}
