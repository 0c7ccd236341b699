// The client record: one X connection (or the server's own client 0) with
// its request state, byte order, hooks into the OS layer's buffers and its
// private areas.  The connection set-up and close-down live beside it.
#pragma once
#include <cstdint>

struct ClientRecord;
struct OsConnection;
struct DrawableHeader;
struct GCRecord;
struct WindowRecord;

// A request handler: takes the client whose request is current, returns an
// X error code (0 success) or the client's closeRequested.
using RequestHandler = int (*)(ClientRecord *client);
// A writer of output: (client, byte count, data).  Used for WriteOutput,
// WriteOutputChain and the reply swappers.
using ClientWriter = void (*)(ClientRecord *client, int count, void *data);

// close-down modes
constexpr int32_t CloseDownDestroyAll = 0;
constexpr int32_t CloseDownRetainPermanent = 1;
constexpr int32_t CloseDownRetainTemporary = 2;

// client states
enum ClientState : int32_t {
  ClientStateInitial = 0,
  ClientStateAuthenticating = 1,
  ClientStateRunning = 2,
  ClientStateRetained = 3,
  ClientStateGone = 4,
};

constexpr int MaxClients = 128;
// Resource IDs: bits 22 to 28 name the client, bit 29 marks server-internal.
constexpr int ClientIdShift = 22;
constexpr uint32_t ClientIdMask = 0x7Fu << ClientIdShift;
constexpr uint32_t ResourceIdMask = 0x3FFFFF;

inline int ClientIndexOfId(uint32_t id) { return (id & ClientIdMask) >> ClientIdShift; }

struct ClientRecord {
  int32_t index;
  uint32_t idBase;  // index << 22
  uint8_t *requestBuffer;
  OsConnection *connection;  // null for ServerClient
  int32_t swapped;
  ClientWriter replySwapper;
  uint32_t errorValue;
  uint32_t sequence;
  int32_t closeDownMode;
  int32_t gone;
  int32_t closeRequested;  // 0, or -1 when the client must be closed
  DrawableHeader *cachedDrawable;
  uint32_t cachedDrawableId;
  GCRecord *cachedGC;
  uint32_t cachedGCId;
  WindowRecord **saveSet;
  int32_t saveSetCount;
  const RequestHandler *requestVector;
  uint32_t requestLength;  // current request, 4-byte units
  int32_t priority;
  int32_t state;  // ClientState
  void **privates;
  ClientWriter WriteOutput;
  ClientWriter WriteOutputChain;
  // (request, client, bytes available, out partial) -> bytes or -1.
  int (*RequestLengthOf)(const uint8_t *request, ClientRecord *client, int available, bool *partial);
  // (client) -> bytes of the next whole request, 0 none, negative failure.
  int (*ReadRequest)(ClientRecord *client);
};

// ClientTable[0] is ServerClient; entries 1 to 127 are connections.
extern ClientRecord **ClientTable;
extern ClientRecord *ServerClient;
// One more than the highest client index in use.
extern int32_t ClientTableEnd;

// The lowest client index that may be free; set to 1 when a dispatch loop
// starts.
extern int32_t NextClientIndex;
// Clients that reached the running state and have not closed.
extern int32_t EstablishedClientCount;

// Fills a fresh record for the client of that index (0: ServerClient).
void InitClientRecord(ClientRecord *client, int index, OsConnection *connection);
// Carves the client's private words and areas (ServerClient's area is
// allocated apart); false when that fails.
bool SetUpClientPrivateArea(ClientRecord *client);
// Frees ServerClient's private area at the end of a generation.
void FreeServerClientPrivateArea();
// Has the dispatcher close the client after its present request.
void MarkClientForClose(ClientRecord *client);
// Closes, retains or destroys a client by its close-down mode.
void ShutDownClient(ClientRecord *client);
void ShutDownAllClients();
