/* The X transport library, built once for the server's TCP listeners and
 * connections; its socket calls reach the socket layer through the forced
 * xtrans_redirect.h (see this folder's CMakeLists.txt). */
#define XSERV_t 1
#define TRANS_SERVER 1
#define TCPCONN 1

#include <X11/Xtrans/transport.c>
