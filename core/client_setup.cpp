// A client's life on the core's side: the record made for an accepted
// connection, the connection prefix and set-up check, the refusal or the
// set-up block (built once per generation) sent in the client's byte
// order, and the close-down that retains or destroys the client by its
// close-down mode.
#include "connection_setup.h"

#include <algorithm>
#include <cstring>

#include "allocator.h"
#include "byte_swap.h"
#include "callback_list.h"
#include "client.h"
#include "client_sleep.h"
#include "dispatch.h"
#include "fonts.h"
#include "generation.h"
#include "generation_steps.h"
#include "options.h"
#include "client_connections.h"
#include "grab.h"
#include "input_device.h"
#include "privates.h"
#include "request_io.h"
#include "selections.h"
#include "server_grab.h"
#include "setup_block_layout.h"
#include "resource.h"
#include "screen.h"
#include "window.h"

// Takes a client from an accepted connection to its destruction. MakeNewClient queues a
// pseudo-request that passes through the set-up handlers twice: HandleConnectionPrefix lengthens
// and rewinds it, then HandleConnectionSetup reads it whole and has the client refused or
// admitted. All clients are sent the same SetupBlock, patched in place for the one being admitted,
// so BuildConnectionSetupBlock must have succeeded before. ShutDownClient ends a client in one
// call or two, with the record's gone flag telling them apart. EstablishedClientCount and
// ResetAwaitsSetUp together decide when the last departure ends the generation.
CallbackList *ClientStateListeners = nullptr;

namespace {

// A connection still in its set-up when the last client leaves was made
// while that client was there: the reset would close it unanswered, so the
// reset waits until it is set up (and the generation goes on) or goes
// without being set up.
bool ResetAwaitsSetUp = false;

bool AnotherClientInSetUp(const ClientRecord *leaving) {
  for (int i = 1; i < ClientTableEnd; i++) {
    const ClientRecord *client = ClientTable[i];
    // The comparison relies on the order of the states: those below ClientStateRunning belong to
    // the set-up. The leaving client is passed over because its own record is still in the table.
    if (client && client != leaving && !client->gone && client->state < ClientStateRunning) return true;
  }
  return false;
}

constexpr uint32_t ReleaseNumber = 3121;
const char Vendor[] = "Pelmar";
constexpr int VendorLength = sizeof Vendor - 1;
constexpr int IdBaseOffset = 4;
constexpr int IdMaskOffset = 8;
constexpr int RootInputMasksOffset = 16;
constexpr uint16_t MaxRequestUnits = 65535;

uint8_t *SetupBlock = nullptr;
int SetupBlockSize = 0;
// Byte offsets of the roots within SetupBlock. They are recorded because the depths behind a root
// vary in length, so a later root's place can't be computed from its index.
int RootOffsets[MaxScreens];
WireSetupPrefix SetupPrefix;

// The 4-byte pseudo-request in front of a new connection's first bytes:
// opcode 1 (the prefix handler), 16 bytes with the 12-byte prefix.
const uint8_t PrefixRequest[4] = {1, 0, 4, 0};

// Rounds up to a multiple of 4: 6 becomes 8, and 8 stays 8.
int Padded(int length) { return (length + 3) & ~3; }

// Values are stored in the server's own byte order; a swapped client's copy is converted when it
// is sent. Copying bytes avoids any demand on the alignment of the target.
void Put32(uint8_t *at, uint32_t value) { std::memcpy(at, &value, 4); }
void Put16(uint8_t *at, uint16_t value) { std::memcpy(at, &value, 2); }

void NoteClientState(ClientRecord *client) { InvokeCallbacks(&ClientStateListeners, client); }

void ForgetClient(ClientRecord *client) {
  int index = client->index;
  // NextClientIndex stays the lowest free slot, and the table's end is trimmed past trailing empty
  // slots. With clients 1, 2 and 5 and an end of 6, forgetting 5 brings the end down to 3. Slot 0
  // is never trimmed away.
  if (index < NextClientIndex) NextClientIndex = index;
  ClientTable[index] = nullptr;
  ServerFree(client);
  while (ClientTableEnd > 1 && !ClientTable[ClientTableEnd - 1]) ClientTableEnd--;
}

void WriteFixedPart(uint8_t *block) {
  // Clearing first zeroes the padding behind the vendor name and the ID base and mask, which
  // EstablishClientSetup fills in for each client.
  std::memset(block, 0, SetupFixedBytes + Padded(VendorLength));
  Put32(block, ReleaseNumber);
  Put32(block + 12, uint32_t(PointerMotionBufferSize()));
  Put16(block + 16, VendorLength);
  Put16(block + 18, MaxRequestUnits);
  block[20] = uint8_t(ScreenTable.screenCount);
  block[21] = uint8_t(ScreenTable.pixmapFormatCount);
  block[22] = uint8_t(ScreenTable.imageByteOrder);
  block[23] = uint8_t(ScreenTable.bitmapBitOrder);
  block[24] = uint8_t(ScreenTable.bitmapScanlineUnit);
  block[25] = uint8_t(ScreenTable.bitmapScanlinePad);
  KeyboardKeycodeRange(&block[26], &block[27]);
  std::memcpy(block + SetupFixedBytes, Vendor, VendorLength);
  // The 6 letters of the name take 8 bytes, so the formats begin 8 bytes after the fixed part.
  uint8_t *format = block + SetupFixedBytes + Padded(VendorLength);
  for (int i = 0; i < ScreenTable.pixmapFormatCount; i++, format += SetupFormatBytes) {
    std::memset(format, 0, SetupFormatBytes);
    format[0] = ScreenTable.pixmapFormats[i].depth;
    format[1] = ScreenTable.pixmapFormats[i].bitsPerPixel;
    format[2] = ScreenTable.pixmapFormats[i].scanlinePad;
  }
}

void WriteRoot(uint8_t *at, const ScreenRecord *screen, int index) {
  std::memset(at, 0, SetupRootBytes);
  // Without root windows the ID is written as 0. Bytes 16 to 19 are left at zero here, because the
  // input masks change during the generation and are written by UpdateRootInputMasks.
  WindowRecord *root = RootWindows ? RootWindows[index] : nullptr;
  Put32(at, root ? root->drawable.id : 0);
  Put32(at + 4, screen->defaultColormap);
  Put32(at + 8, screen->whitePixel);
  Put32(at + 12, screen->blackPixel);
  Put16(at + 20, screen->width);
  Put16(at + 22, screen->height);
  Put16(at + 24, screen->widthMillimetres);
  Put16(at + 26, screen->heightMillimetres);
  Put16(at + 28, screen->minInstalledColormaps);
  Put16(at + 30, screen->maxInstalledColormaps);
  Put32(at + 32, screen->rootVisual);
  at[36] = screen->backingStoreSupport;
  at[37] = screen->saveUnderSupport ? 1 : 0;
  at[38] = screen->rootDepth;
  at[39] = uint8_t(screen->depthCount);
}

void WriteDepth(uint8_t *at, const ScreenRecord *screen, const DepthRecord &depth) {
  std::memset(at, 0, SetupDepthBytes + SetupVisualBytes * depth.visualCount);
  at[0] = depth.depth;
  Put16(at + 2, depth.visualCount);
  uint8_t *visual = at + SetupDepthBytes;
  for (int v = 0; v < depth.visualCount; v++, visual += SetupVisualBytes) {
    Put32(visual, depth.visualIds[v]);
    const VisualRecord *record = FindScreenVisual(screen, depth.visualIds[v]);
    // An unknown visual keeps its ID and zeros for the rest; its entry can't be dropped, as the
    // count is already written.
    if (!record) continue;
    visual[4] = uint8_t(record->visualClass);
    visual[5] = uint8_t(record->bitsPerRGBValue);
    Put16(visual + 6, record->colormapEntries);
    Put32(visual + 8, record->redMask);
    Put32(visual + 12, record->greenMask);
    Put32(visual + 16, record->blueMask);
  }
}

// Appends one screen's depths; false (block freed) on lack of memory.
bool AppendDepths(const ScreenRecord *screen, int *size) {
  for (int d = 0; d < screen->depthCount; d++) {
    const DepthRecord &depth = screen->depths[d];
    int grow = SetupDepthBytes + SetupVisualBytes * depth.visualCount;
    // The block may move, so positions are kept as offsets rather than pointers. The result gets
    // its own variable because SetupBlock is still needed to free the old block on failure.
    auto *grown = static_cast<uint8_t *>(ServerRealloc(SetupBlock, *size + grow));
    if (!grown) {
      FreeConnectionSetupBlock();
      return false;
    }
    SetupBlock = grown;
    WriteDepth(SetupBlock + *size, screen, depth);
    *size += grow;
  }
  return true;
}

// The event masks every client has selected on each root, as the block
// tells a new client.
void UpdateRootInputMasks() {
  for (int s = 0; s < ScreenTable.screenCount; s++) {
    WindowRecord *root = RootWindows ? RootWindows[s] : nullptr;
    uint32_t masks = 0;
    // The window's own mask is joined with those of the other clients, which exist only if the
    // root has its optional part.
    if (root) masks = root->eventMask | (root->optional ? root->optional->extraClientMasks : 0);
    Put32(SetupBlock + RootOffsets[s] + RootInputMasksOffset, masks);
  }
}

int SendRefusal(ClientRecord *client, const char *reason) {
  int length = int(std::strlen(reason));
  // The length in 4-byte units is rounded up: the 25 characters of the version mismatch text count
  // as 7 units.
  WireSetupPrefix prefix = {0, uint8_t(length), ProtocolMajorVersion, ProtocolMinorVersion,
                            uint16_t((length + 3) / 4)};
  if (client->swapped)
    WriteSwappedSetupPrefix(client, &prefix);
  else
    client->WriteOutput(client, sizeof prefix, &prefix);
  client->WriteOutput(client, length, const_cast<char *>(reason));
  client->closeRequested = -1;
  return -1;
}

}  // namespace

// Returns null when the table is full, memory runs out or the first request can't be queued.
// NextClientIndex and ClientTableEnd move only after the last step that can fail, so a failure has
// just the slot and the record to undo.
ClientRecord *MakeNewClient(OsConnection *connection) {
  int index = NextClientIndex;
  if (index >= MaxClients) return nullptr;
  auto *client = static_cast<ClientRecord *>(ServerAlloc(long(std::max<uint32_t>(PrivateIndices.clientRecordSize, sizeof(ClientRecord)))));
  if (!client) return nullptr;
  ClientTable[index] = client;
  InitClientRecord(client, index, connection);
  if (!SetUpClientPrivateArea(client) || !InitClientResourceTable(client)) {
    ClientTable[index] = nullptr;
    ServerFree(client);
    return nullptr;
  }
  if (!InjectClientRequest(client, PrefixRequest, sizeof PrefixRequest)) {
    // From here on the client has a resource table, which must be released before the record that
    // it belongs to is freed.
    ReleaseClientResources(client);
    ClientTable[index] = nullptr;
    ServerFree(client);
    return nullptr;
  }
  // Only a client placed at the very end extends the table; one that fills a gap leaves the end
  // where it is.
  if (index == ClientTableEnd) ClientTableEnd++;
  while (NextClientIndex < MaxClients && ClientTable[NextClientIndex]) NextClientIndex++;
  NoteClientState(client);
  return client;
}

int HandleConnectionPrefix(ClientRecord *client) {
  uint8_t *request = client->requestBuffer;
  auto *prefix = reinterpret_cast<WireConnectionPrefix *>(request + 4);
  if (prefix->byteOrder != 'l' && prefix->byteOrder != 'B') {
    client->closeRequested = -1;
    return -1;
  }
  if (prefix->byteOrder == 'B') {
    client->swapped = 1;
    // The prefix is swapped in place, so HandleConnectionSetup finds its fields in the server's
    // byte order on the second pass.
    SwapConnectionPrefix(prefix);
  }
  // Name and data are padded separately. A name of 18 bytes and data of 16 make 5 + 4 = 9 units;
  // with the 4 units already in the pseudo-request its length becomes 13, or 52 bytes.
  uint16_t length = uint16_t(Padded(prefix->authorizationNameLength) / 4 +
                             Padded(prefix->authorizationDataLength) / 4);
  // The pseudo-request's length was written in the server's byte order;
  // from now on the OS layer reads lengths in the client's.
  uint16_t field;
  std::memcpy(&field, request + 2, 2);
  field = uint16_t(field + length);
  if (client->swapped) field = Swap16(field);
  // The new opcode sends the rewound request on to the set-up handler, and the new length makes it
  // wait for the authorization name and data.
  request[0] = 2;
  std::memcpy(request + 2, &field, 2);
  RewindClientRequest(client);
  return FinishRequest(client, ErrorSuccess);
}

int HandleConnectionSetup(ClientRecord *client) {
  uint8_t *request = client->requestBuffer;
  const auto *prefix = reinterpret_cast<const WireConnectionPrefix *>(request + 4);
  const char *name = reinterpret_cast<const char *>(request + 16);
  const uint8_t *data = request + 16 + Padded(prefix->authorizationNameLength);
  const char *reason = nullptr;
  if (prefix->majorVersion != ProtocolMajorVersion || prefix->minorVersion != ProtocolMinorVersion)
    reason = "Protocol version mismatch";
  else
    reason = AuthorizeClient(client, prefix->authorizationNameLength, name, prefix->authorizationDataLength, data);
  // This test must precede the use of the reason: while authorization is still pending, a null
  // reason does not mean that the client is admitted, and nothing is answered yet.
  if (client->state == ClientStateAuthenticating) return FinishRequest(client, ErrorSuccess);
  return SendConnectionSetup(client, reason);
}

// Admits the client and returns the shared block, which the caller must not free. The block
// carries this client's ID base only until the next client is established, so it has to be written
// out before then.
const uint8_t *EstablishClientSetup(ClientRecord *client, int *size) {
  EstablishedClientCount++;
  // A client has completed its set-up, so the generation goes on and the postponed reset is
  // dropped.
  ResetAwaitsSetUp = false;
  client->requestVector = client->swapped ? SwappedRequestVector : RequestVector;
  // The pseudo-requests of the set-up must not count in the client's sequence numbers.
  client->sequence = 0;
  Put32(SetupBlock + IdBaseOffset, client->idBase);
  Put32(SetupBlock + IdMaskOffset, ResourceIdMask);
  UpdateRootInputMasks();
  *size = SetupBlockSize;
  return SetupBlock;
}

// Reads back the masks as last written for a client being established; selections made since then
// are not included.
uint32_t SetupBlockRootInputMasks(int screen) {
  uint32_t masks;
  std::memcpy(&masks, SetupBlock + RootOffsets[screen] + RootInputMasksOffset, 4);
  return masks;
}

// The state changes before the listeners are called, so they see a running client.
void FinishClientSetup(ClientRecord *client) {
  client->state = ClientStateRunning;
  NoteClientState(client);
}

// A null reason admits the client, and any other is sent as the refusal. The prefix must go out
// before the block, since it tells the client how many bytes follow.
int SendConnectionSetup(ClientRecord *client, const char *reason) {
  if (reason) return SendRefusal(client, reason);
  int size = 0;
  EstablishClientSetup(client, &size);
  if (client->swapped) {
    WriteSwappedSetupPrefix(client, &SetupPrefix);
    WriteSwappedConnectionSetup(client, SetupBlockSize, SetupBlock);
  } else {
    client->WriteOutput(client, sizeof SetupPrefix, &SetupPrefix);
    client->WriteOutput(client, SetupBlockSize, SetupBlock);
  }
  FinishClientSetup(client);
  return FinishRequest(client, ErrorSuccess);
}

// Replaces any earlier block. On lack of memory it returns false and leaves no block behind.
bool BuildConnectionSetupBlock() {
  FreeConnectionSetupBlock();
  int size = SetupFixedBytes + Padded(VendorLength) + SetupFormatBytes * ScreenTable.pixmapFormatCount +
             SetupRootBytes * ScreenTable.screenCount;
  SetupBlock = static_cast<uint8_t *>(ServerAlloc(size));
  if (!SetupBlock) return false;
  WriteFixedPart(SetupBlock);
  size = SetupFixedBytes + Padded(VendorLength) + SetupFormatBytes * ScreenTable.pixmapFormatCount;
  for (int s = 0; s < ScreenTable.screenCount; s++) {
    const ScreenRecord *screen = ScreenTable.screens[s];
    RootOffsets[s] = size;
    WriteRoot(SetupBlock + size, screen, s);
    size += SetupRootBytes;
    if (!AppendDepths(screen, &size)) return false;
  }
  SetupBlockSize = size;
  // The leading 1 marks success, where a refusal has 0, and the length is given in 4-byte units.
  SetupPrefix = {1, 0, ProtocolMajorVersion, ProtocolMinorVersion, uint16_t(size / 4)};
  return true;
}

void FreeConnectionSetupBlock() {
  ServerFree(SetupBlock);
  SetupBlock = nullptr;
  SetupBlockSize = 0;
}

// Counts a client without the rest of EstablishClientSetup; ShutDownClient takes the count back
// when the client goes.
void CountEstablishedClient() { EstablishedClientCount++; }

int HandleNoOperation(ClientRecord *client) {
  if (client->requestLength < 1) return ErrorBadLength;
  return FinishRequest(client, ErrorSuccess);
}

// The first call cuts a live client off from grabs, selections and its connection. It then
// destroys the client, or stops there if the client is to be retained or is asleep. A call for a
// client already gone skips the first half and destroys it whatever its close-down mode. After
// destruction the record is freed, so callers must not read it.
void ShutDownClient(ClientRecord *client) {
  bool reallyClose = client->gone || client->closeDownMode == CloseDownDestroyAll;
  if (!client->gone) {
    ReleaseClientServerGrab(client);
    ReleaseClientSelections(client);
    FontClientDied(client);
    if (!reallyClose) {
      ReleaseNonRetainedResources(client);
      client->state = ClientStateRetained;
      NoteClientState(client);
    }
    client->gone = 1;
    // Gone first: the events its grabs held must go to the other clients.
    ReleaseClientGrabs(client);
    CloseClientConnection(client);
    // Clients that leave during their set-up were never counted, so they must not lower the count.
    if (client->state > ClientStateAuthenticating) EstablishedClientCount--;
  }
  if (!reallyClose) return;
  // The sleeper's resume procedure still refers to this record, so it can't be freed yet. The
  // signal queues that procedure, and WakeSleepingClient, finding the client gone, removes the
  // sleep record and calls this function again.
  if (IsClientSleeping(client)) {
    SignalSleepingClient(client);
    return;
  }
  // A reset is due when the last running client goes, or when one was postponed. Say client 1
  // leaves while client 2 is in set-up: the count is 0, but the reset waits. If client 2 then
  // fails its set-up, it was never running, yet ResetAwaitsSetUp lets it through and the stop bits
  // are set.
  if (EstablishedClientCount == 0 && (client->state == ClientStateRunning || ResetAwaitsSetUp)) {
    ResetAwaitsSetUp = AnotherClientInSetUp(client);
    if (!ResetAwaitsSetUp) GenerationStopBits |= TerminateAtReset ? GenerationStopTerminate : GenerationStopReset;
  }
  client->state = ClientStateGone;
  // Listeners are told while the record and its resources still exist; the record itself is freed
  // last.
  NoteClientState(client);
  ReleaseClientResources(client);
  ForgetClient(client);
}

void ShutDownAllClients() {
  // ClientTableEnd may shrink during the loop and is read again on each round. A live client whose
  // mode retains it is only retained by this pass, while one retained earlier is destroyed.
  for (int i = 1; i < ClientTableEnd; i++)
    if (ClientRecord *client = ClientTable[i]) ShutDownClient(client);
}

void KillTemporaryRetainedClients() {
  for (int i = 1; i < ClientTableEnd; i++) {
    ClientRecord *client = ClientTable[i];
    // The gone test spares clients that have chosen this mode but are still connected.
    if (client && client->gone && client->closeDownMode == CloseDownRetainTemporary) ShutDownClient(client);
  }
}
