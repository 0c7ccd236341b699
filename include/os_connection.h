// A client connection as the OS layer keeps it: the socket descriptor, one
// input buffer from which whole requests are handed to the dispatcher, one
// output buffer (and for LBX an output chain) into which replies, events and
// errors are queued until they are drained, and the hooks through which the
// connection is read, written, flushed and closed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "client_buffers.h"
#include "socket_layer.h"

struct ClientRecord;
struct _XtransConnInfo;

constexpr int32_t ClientBufferSize = 4096;
// Buffers larger than this are freed rather than kept as spares.
constexpr int32_t SpareBufferLimit = 8192;

struct InputBuffer {
  InputBuffer *next;  // on the spare list
  uint8_t *data;
  uint8_t *current;    // the request last handed out
  int32_t held;        // bytes in data
  int32_t lastLength;  // of the request last handed out; 0 when none is pending
  int32_t size;
};

struct OutputBuffer {
  OutputBuffer *next;  // on the spare list or in the output chain
  int32_t size;
  uint8_t *data;
  int32_t count;         // bytes queued, pads included
  int32_t uncompressed;  // chain buffers sent with compression off
};

struct OsConnection {
  int32_t descriptor;
  InputBuffer *input;
  OutputBuffer *output;
  uint32_t authorizationId;
  uint32_t connectTime;        // 0 once the client is admitted
  _XtransConnInfo *transport;  // null after a fatal write error
  OutputBuffer *chainHead, *chainTail;
  void (*closeHook)(ClientRecord *client);
  long (*writeHook)(int descriptor, const sockets::IoPiece *pieces, int count);
  long (*readHook)(int descriptor, void *buffer, size_t length);
  int (*flushHook)(ClientRecord *client, OsConnection *connection, const uint8_t *extra, int extraCount);
  void (*compressOffHook)(int descriptor);
  void (*compressOnHook)(int descriptor);
};

// Descriptor -> index of the client whose output it carries (0: none).
extern int ClientByOutputDescriptor[64];
// The client on whose behalf the write or read hook runs (for LBX).
extern ClientRecord *CurrentWriteClient;
extern ClientRecord *CurrentReadClient;

// Requests.
int ClientRequestLength(const uint8_t *request, ClientRecord *client, int available, bool *partial);
int FetchClientRequest(ClientRecord *client);
int InjectClientRequest(ClientRecord *client, const uint8_t *bytes, int count);
void RewindClientRequest(ClientRecord *client);

// Output.  QueueClientOutput is the client's WriteOutput hook.
void QueueClientOutput(ClientRecord *client, int count, void *bytes);
int DrainClientOutput(ClientRecord *client, OsConnection *connection, const uint8_t *extra, int extraCount);
// Room in the output buffer for the next `bytes` of a long reply written in
// pieces (at most LongReplyRoom), so that it leaves in few large writes.
constexpr long LongReplyRoom = 1L << 20;
void ReserveClientOutput(ClientRecord *client, long bytes);
// DrainAllClientOutput, DrainUrgentOutput and FreeSpareBuffers: client_buffers.h.
void MarkUrgentOutput();
void FreeConnectionBuffers(OsConnection *connection);

// LBX: connections carrying several clients.
int FetchRequestViaHooks(ClientRecord *client);
int SwitchClientInput(ClientRecord *client, ClientRecord *other);
void AttachClientOutput(ClientRecord *ignored, ClientRecord *client);
bool ClientHasQueuedOutput(ClientRecord *client);
bool ClientHasWholeRequest(ClientRecord *client);
void MarkClientWriteBlocked(ClientRecord *client);
int ClientInputBytes(ClientRecord *client);
void SkipClientInput(ClientRecord *client, int bytes, int nextLength);
int AppendClientRequest(ClientRecord *client, const uint8_t *bytes, int count);
int DrainOutputChain(ClientRecord *client, OsConnection *connection, const uint8_t *extra, int extraCount);
// The WriteOutputChain hook of such connections.
void QueueOutputInChain(ClientRecord *client, int count, void *bytes);
bool GrowOutputBuffer(OutputBuffer *buffer, int32_t length);
OutputBuffer *NewChainBuffer(int32_t size);
