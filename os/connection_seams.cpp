// Stand-ins for the listeners and connections of the OS layer, which are
// not built yet: with no listener no client ever becomes ready, so there is
// nothing to accept or check.
#include "connections.h"

// SEAM: listening sockets (none); the listeners and connections of the OS layer replace it.
void CreateListeningSockets() {}
void ResetListeningSockets() {}
bool AcceptNewConnections(ClientRecord *, void *) { return true; }
void CheckAllConnections() {}
