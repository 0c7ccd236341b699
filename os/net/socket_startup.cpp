// Socket layer start-up.
#include "socket_layer_startup.h"

// SEAM: socket layer start-up; the socket layer of os/net replaces it.
void InitSocketLayer() {}
