/* Forced in front of the transport library's source: its BSD socket calls
 * go to the socket layer instead of the host.  The system headers come
 * first, so that their declarations keep their own names; the calls after
 * them are renamed by the macros below.  Only the TCP ("tcp", "inet")
 * transport with numeric ports is built. */
#ifndef CORVANE_XTRANS_REDIRECT_H
#define CORVANE_XTRANS_REDIRECT_H

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "xtrans_sockets.h"

#define socket(f, t, p) XtransSocket((f), (t), (p))
#define bind(d, a, l) XtransBind((d), (a), (l))
#define listen(d, b) XtransListen((d), (b))
#define accept(d, a, l) XtransAccept((d), (a), (void *)(l))
#define setsockopt(d, lv, o, v, l) XtransSetsockopt((d), (lv), (o), (v), (l))
#define getsockopt(d, lv, o, v, l) XtransGetsockopt((d), (lv), (o), (v), (void *)(l))
#define getsockname(d, a, l) XtransGetsockname((d), (a), (void *)(l))
#define getpeername(d, a, l) XtransGetpeername((d), (a), (void *)(l))
#define shutdown(d, h) XtransShutdown((d), (h))
#define read(d, b, n) XtransRead((d), (b), (n))
#define readv(d, v, n) XtransReadv((d), (v), (n))
#define write(d, b, n) XtransWrite((d), (b), (n))
#define writev(d, v, n) XtransWritev((d), (v), (n))
#define close(d) XtransClose(d)
#define ioctl(d, r, a) XtransIoctl((d), (unsigned long)(r), (void *)(a))
#define fcntl(d, c, a) XtransFcntl((d), (c), (long)(a))
/* Ports are numeric only: no service names are looked up. */
#define getservbyname(n, p) ((struct servent *)0)

#endif
