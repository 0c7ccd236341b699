/* The socket layer as the transport library calls it: C-callable wrappers
 * that take the host's socket address and I/O vector layouts and the host's
 * request numbers, and translate them for the socket layer. */
#ifndef CORVANE_XTRANS_SOCKETS_H
#define CORVANE_XTRANS_SOCKETS_H

#include <stddef.h>
#include <sys/types.h>

struct sockaddr;
struct iovec;

#ifdef __cplusplus
extern "C" {
#endif

int XtransSocket(int family, int type, int protocol);
int XtransBind(int descriptor, const struct sockaddr *address, unsigned length);
int XtransListen(int descriptor, int backlog);
int XtransAccept(int descriptor, struct sockaddr *address, void *length);
int XtransSetsockopt(int descriptor, int level, int option, const void *value, unsigned length);
int XtransGetsockopt(int descriptor, int level, int option, void *value, void *length);
int XtransGetsockname(int descriptor, struct sockaddr *address, void *length);
int XtransGetpeername(int descriptor, struct sockaddr *address, void *length);
int XtransShutdown(int descriptor, int how);
ssize_t XtransRead(int descriptor, void *buffer, size_t length);
ssize_t XtransReadv(int descriptor, const struct iovec *pieces, int count);
ssize_t XtransWrite(int descriptor, const void *data, size_t length);
ssize_t XtransWritev(int descriptor, const struct iovec *pieces, int count);
int XtransClose(int descriptor);
int XtransIoctl(int descriptor, unsigned long request, void *argument);
int XtransFcntl(int descriptor, int command, long argument);

#ifdef __cplusplus
}
#endif

#endif
