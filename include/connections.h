// Listening sockets and client connections: the listeners of the display,
// accepting new connections and checking or closing existing ones.
#pragma once

struct ClientRecord;

// Makes the listeners once per run; later generations only reset them.
void CreateListeningSockets();
void ResetListeningSockets();
// Work procedure queued by the wait loop when a listener is readable; the
// closure carries the readable listener descriptors (first mask word).
bool AcceptNewConnections(ClientRecord *ignored, void *readyListeners);
// Closes down every client whose descriptor alone fails a poll: of its
// reading when it is being read, of its writing when its output waits.
void CheckAllConnections();
// Closes down every client whose connection failed while its output was
// being drained (the transport is gone, the client marked for close).
void CloseFailedConnections();
