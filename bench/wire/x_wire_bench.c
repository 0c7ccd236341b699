/* The whole-server benchmarks: a small raw-protocol X client that measures
 * round trips (InternAtom, GetGeometry), 500x500 PutImage and GetImage, 1x1
 * fills one write each and pipelined, pipelined ChangeGC and window
 * operations among many siblings against a running server, and the floors
 * of the same work on this machine (a loopback echo, a loopback stream plus
 * a copy of the same bytes, small requests of 20, 16 and 4 bytes streamed to
 * a peer that walks them), for the caller to print side by side.  One line per figure:
 * "name value unit".  Usage: x_wire_bench PORT figures... */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { ImageSide = 500, ImageBytes = ImageSide * ImageSide, Siblings = 100000, MappedInTurn = 20000 };

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Die(const char *what) {
  perror(what);
  exit(1);
}

/* send may take only part of the data, hence the loop; a length of 0 sends nothing. MSG_NOSIGNAL
   makes a closed peer an error return instead of a SIGPIPE. */
static void SendAll(int fd, const void *data, size_t length) {
  const char *p = data;
  while (length > 0) {
    ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
    if (n <= 0) Die("send");
    p += n;
    length -= (size_t)n;
  }
}

static void ReadAll(int fd, void *buffer, size_t length) {
  char *p = buffer;
  while (length > 0) {
    ssize_t n = recv(fd, p, length, 0);
    if (n <= 0) Die("recv");
    p += n;
    length -= (size_t)n;
  }
}

static int ConnectTo(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons(port)};
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, (struct sockaddr *)&to, sizeof to) < 0) Die("connect");
  int one = 1;
  /* Without this a small write could be held back until earlier data is acknowledged, and the
     one-at-a-time figures would measure that wait. */
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

/* ---- The floors: a loopback peer of our own in a child process. ---- */

enum FloorKind { Echo, Sink, Source, Walk };

enum { BatchBytes = 16384, PipelinedRequests = 1000000 };

/* Starts a child that serves one connection in the chosen way and returns the connected socket;
   the caller ends both with StopFloorPeer. Port 0 in at lets the kernel choose a free port, which
   getsockname then reads back. Listening before the fork means the parent can connect before the
   child reaches accept. */
static int StartFloorPeer(enum FloorKind kind, pid_t *child) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in at = {.sin_family = AF_INET};
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  if (bind(listener, (struct sockaddr *)&at, sizeof at) < 0 || listen(listener, 1) < 0) Die("floor listen");
  getsockname(listener, (struct sockaddr *)&at, &length);
  *child = fork();
  if (*child == 0) {
    /* The peer stands where the server runs (the caller names its processor). */
    const char *cpu = getenv("X_WIRE_BENCH_PEER_CPU");
    if (cpu) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(atoi(cpu), &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    int fd = accept(listener, NULL, NULL);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    static char frame[ImageBytes], buffer[ImageBytes + 64];
    for (;;) {
      if (kind == Echo) {
        char packet[32];
        /* MSG_WAITALL comes back short when the stream ends, so a short count is the parent
           closing its side, the normal finish. */
        if (recv(fd, packet, sizeof packet, MSG_WAITALL) != sizeof packet) _exit(0);
        SendAll(fd, packet, sizeof packet);
      } else if (kind == Sink) {
        /* An image arrives and is copied into the frame; a byte acknowledges a batch. */
        uint32_t count;
        if (recv(fd, &count, 4, MSG_WAITALL) != 4) _exit(0);
        for (uint32_t i = 0; i < count; i++) {
          ReadAll(fd, buffer, ImageBytes);
          memcpy(frame, buffer, ImageBytes);
        }
        SendAll(fd, "k", 1);
      } else if (kind == Walk) {
        /* A count, then that many requests, read as they come and walked
         * by their length fields; a byte acknowledges the last. */
        uint32_t count;
        if (recv(fd, &count, 4, MSG_WAITALL) != 4) _exit(0);
        const uint8_t *bytes = (const uint8_t *)buffer;
        size_t have = 0, at = 0;
        unsigned sum = 0;
        for (uint32_t walked = 0; walked < count;) {
          /* Reads in behind the kept tail. That tail is less than one request, at most 19 bytes
             for the 20-byte ones, so BatchBytes more still fit in buffer. */
          ssize_t n = recv(fd, buffer + have, BatchBytes, 0);
          if (n <= 0) _exit(0);
          have += (size_t)n;
          while (walked < count && have - at >= 4) {
            /* The length is low byte first and in units of 4 bytes: 5, 0 means 20. Zero would
               leave at where it is forever, so it ends the child with status 1. */
            size_t length = 4u * (size_t)(bytes[at + 2] | bytes[at + 3] << 8);
            if (length == 0) _exit(1);
            if (have - at < length) break;
            /* The sum reads each request's first byte and decides the answer below, so the
               compiler cannot drop the reads. The parent ignores which letter comes back. */
            sum += bytes[at];
            at += length;
            walked++;
          }
          /* A full read of 16384 bytes holds 819 requests of 20 and 4 bytes of the next, which
             move to the front. The ranges may overlap, so memcpy would not do. */
          memmove(buffer, buffer + at, have - at);
          have -= at;
          at = 0;
        }
        SendAll(fd, sum ? "k" : "z", 1);
      } else {
        /* A 20-byte request is answered by a copy of the frame. */
        char request[20];
        if (recv(fd, request, sizeof request, MSG_WAITALL) != sizeof request) _exit(0);
        memcpy(buffer, frame, ImageBytes);
        SendAll(fd, buffer, ImageBytes);
      }
    }
  }
  /* The child's copy of the listener keeps the port open, so the parent can drop its own before
     connecting. */
  close(listener);
  return ConnectTo(ntohs(at.sin_port));
}

static void StopFloorPeer(int fd, pid_t child) {
  /* Closing first ends the child's recv and so its loop; waiting first would hang, with each
     process waiting for the other. */
  close(fd);
  waitpid(child, NULL, 0);
}

static double EchoFloor(int count) {
  pid_t child;
  int fd = StartFloorPeer(Echo, &child);
  char packet[32] = {0};
  double start = Now();
  for (int i = 0; i < count; i++) {
    SendAll(fd, packet, sizeof packet);
    ReadAll(fd, packet, sizeof packet);
  }
  double rate = count / (Now() - start);
  StopFloorPeer(fd, child);
  return rate;
}

static double SinkFloor(int count) {
  pid_t child;
  int fd = StartFloorPeer(Sink, &child);
  static char image[ImageBytes];
  uint32_t n = (uint32_t)count;
  double start = Now();
  SendAll(fd, &n, 4);
  for (int i = 0; i < count; i++) SendAll(fd, image, ImageBytes);
  char ack;
  /* The byte arrives after the last image has been copied; stopping the clock before it would
     count data still sitting in socket buffers. */
  ReadAll(fd, &ack, 1);
  double rate = count / (Now() - start);
  StopFloorPeer(fd, child);
  return rate;
}

static double SourceFloor(int count) {
  pid_t child;
  int fd = StartFloorPeer(Source, &child);
  static char image[ImageBytes];
  char request[20] = {0};
  double start = Now();
  for (int i = 0; i < count; i++) {
    SendAll(fd, request, sizeof request);
    ReadAll(fd, image, ImageBytes);
  }
  double rate = count / (Now() - start);
  StopFloorPeer(fd, child);
  return rate;
}

/* Requests written BatchBytes at a time, as a client library buffers them. */
struct Batch {
  int fd;
  size_t used;
  uint8_t bytes[BatchBytes];
};

static void Flush(struct Batch *b) {
  SendAll(b->fd, b->bytes, b->used);
  b->used = 0;
}

static void Queue(struct Batch *b, const void *request, size_t length) {
  /* Requests are not split between batches: at 20 bytes, 819 fill 16380 and the next one flushes
     first. length must not exceed BatchBytes, and the last batch stays here until the caller calls
     Flush. */
  if (b->used + length > sizeof b->bytes) Flush(b);
  memcpy(b->bytes + b->used, request, length);
  b->used += length;
}

/* `count` copies of one small request streamed to a peer that walks them:
 * requests per second. */
static double WalkFloor(const void *request, size_t length, int count) {
  pid_t child;
  static struct Batch b;
  b.fd = StartFloorPeer(Walk, &child);
  b.used = 0;
  uint32_t n = (uint32_t)count;
  double start = Now();
  /* The count goes out directly, ahead of the queued requests, since the peer reads it first.
     length has to agree with the request's own length field, by which the peer steps. */
  SendAll(b.fd, &n, 4);
  for (int i = 0; i < count; i++) Queue(&b, request, length);
  Flush(&b);
  char ack;
  ReadAll(b.fd, &ack, 1);
  double rate = count / (Now() - start);
  StopFloorPeer(b.fd, child);
  return rate;
}

/* ---- The X client. ---- */

struct X {
  int fd;
  uint32_t idBase, nextId, root;
  uint8_t depth;
  uint16_t width, height;
};

/* Ids run on consecutively, which MakeSiblings and WindowFigures use to name a window from its
   index alone. The OR works as an addition because the server leaves the low bits of idBase clear. */
static uint32_t NewId(struct X *x) { return x->idBase | x->nextId++; }

static void OpenX(struct X *x, uint16_t port) {
  x->fd = ConnectTo(port);
  /* 'l' announces low byte first, followed by protocol 11.0 and no authorization data. Later
     fields are copied straight from memory, so the client has to run on a little-endian machine. */
  uint8_t prefix[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  SendAll(x->fd, prefix, sizeof prefix);
  uint8_t head[8];
  ReadAll(x->fd, head, 8);
  if (head[0] != 1) {
    fprintf(stderr, "connection refused\n");
    exit(1);
  }
  size_t length = (size_t)(head[6] | head[7] << 8) * 4;
  uint8_t *block = malloc(length);
  ReadAll(x->fd, block, length);
  memcpy(&x->idBase, block + 4, 4);
  uint16_t vendor;
  memcpy(&vendor, block + 16, 2);
  /* The first screen follows 32 fixed bytes, the vendor string padded to a multiple of 4, and 8
     bytes for each pixmap format: a 14-byte vendor and 3 formats put it at 32 + 16 + 24 = 72. */
  size_t at = 32 + ((vendor + 3u) & ~3u) + 8u * block[21];
  memcpy(&x->root, block + at, 4);
  memcpy(&x->width, block + at + 20, 2);
  memcpy(&x->height, block + at + 22, 2);
  x->depth = block[at + 38];
  x->nextId = 1;
  free(block);
}

/* InternAtom "PRIMARY" only-if-exists: one request with a reply. */
static void RoundTrip(struct X *x) {
  /* The server handles a connection's requests in order, so this reply also shows that everything
     sent before it has been dealt with, which makes it a barrier around timed work. Length 4
     counts 4-byte units, and the 7 letters carry one byte of padding. */
  uint8_t request[16] = {16, 1, 4, 0, 7, 0, 0, 0, 'P', 'R', 'I', 'M', 'A', 'R', 'Y', 0};
  SendAll(x->fd, request, sizeof request);
  uint8_t reply[32];
  for (;;) {
    ReadAll(x->fd, reply, 32);
    /* Anything other than a reply or an error is taken as a 32-byte event and skipped. An error
       from an earlier request that has no reply surfaces here too. */
    if (reply[0] == 1) return;
    if (reply[0] == 0) {
      fprintf(stderr, "X error %d on request %d\n", reply[1], reply[10]);
      exit(1);
    }
  }
}

static void Request(struct X *x, uint8_t opcode, uint8_t data, const void *body, size_t bodyLength) {
  /* The length field counts the head as well: a 16-byte body gives 5. bodyLength has to be a
     multiple of 4, or the division would leave its last bytes uncounted. */
  uint8_t head[4] = {opcode, data, (uint8_t)((bodyLength / 4 + 1) & 0xFF), (uint8_t)((bodyLength / 4 + 1) >> 8)};
  /* A small request goes out in one write, as a client library sends it
     (two writes would be two segments and could wake the server twice). */
  uint8_t whole[256];
  if (bodyLength <= sizeof whole - 4) {
    memcpy(whole, head, 4);
    if (bodyLength) memcpy(whole + 4, body, bodyLength);
    SendAll(x->fd, whole, bodyLength + 4);
    return;
  }
  SendAll(x->fd, head, 4);
  SendAll(x->fd, body, bodyLength);
}

static uint32_t CreateGC(struct X *x) {
  uint32_t gc = NewId(x), body[2] = {gc, x->root};
  uint32_t withMask[3] = {body[0], body[1], 0};
  Request(x, 55, 0, withMask, sizeof withMask);
  return gc;
}

static double PutImageRate(struct X *x, int count) {
  uint32_t gc = CreateGC(x);
  size_t length = 24 + ImageBytes;
  uint8_t *request = calloc(1, length);
  /* 250024 bytes are 62506 units, which still fits the 16-bit length field. Rows of 500 bytes are
     a multiple of 4 and need no padding. */
  uint32_t words = (uint32_t)(length / 4);
  request[0] = 72;
  request[1] = 2;  /* ZPixmap */
  request[2] = (uint8_t)(words & 0xFF);
  request[3] = (uint8_t)(words >> 8);
  memcpy(request + 4, &x->root, 4);
  memcpy(request + 8, &gc, 4);
  uint16_t size[2] = {ImageSide, ImageSide};
  memcpy(request + 12, size, 4);
  request[21] = x->depth;
  /* Has the GC made before the clock starts; the second round trip waits until the last image has
     been handled. */
  RoundTrip(x);
  double start = Now();
  for (int i = 0; i < count; i++) SendAll(x->fd, request, length);
  RoundTrip(x);
  free(request);
  return count / (Now() - start);
}

static double GetImageRate(struct X *x, int count) {
  uint8_t body[16];
  memcpy(body, &x->root, 4);
  uint16_t geometry[4] = {0, 0, ImageSide, ImageSide};
  memcpy(body + 4, geometry, 8);
  uint32_t planes = 0xFFFFFFFF;
  memcpy(body + 12, &planes, 4);
  static uint8_t image[ImageBytes + 32];
  double start = Now();
  for (int i = 0; i < count; i++) {
    Request(x, 73, 2, body, sizeof body);
    ReadAll(x->fd, image, 32);
    uint32_t words;
    memcpy(&words, image + 4, 4);
    /* The header's word count gives the length of the pixels: 62500 words for a root of one byte a
       pixel, which is what image has room for. */
    ReadAll(x->fd, image + 32, (size_t)words * 4);
  }
  return count / (Now() - start);
}

static double FillRate(struct X *x, int count) {
  uint32_t gc = CreateGC(x);
  uint8_t body[16];
  memcpy(body, &x->root, 4);
  memcpy(body + 4, &gc, 4);
  RoundTrip(x);
  double start = Now();
  for (int i = 0; i < count; i++) {
    int16_t rectangle[4] = {(int16_t)(i % 400), (int16_t)(i / 400 % 400), 1, 1};
    memcpy(body + 8, rectangle, 8);
    Request(x, 70, 0, body, sizeof body);
  }
  RoundTrip(x);
  return count / (Now() - start);
}

/* GetGeometry of the root: a round trip with a reply. */
static double GetGeometryRate(struct X *x, int count) {
  RoundTrip(x);
  double start = Now();
  for (int i = 0; i < count; i++) {
    Request(x, 14, 0, &x->root, 4);
    uint8_t reply[32];
    ReadAll(x->fd, reply, 32);
    if (reply[0] != 1) {
      fprintf(stderr, "X error %d on GetGeometry\n", reply[1]);
      exit(1);
    }
  }
  return count / (Now() - start);
}

/* The requests of the pipelined figures, in the client's byte order. */
static void FillRequest(const struct X *x, uint32_t gc, int i, uint8_t request[20]) {
  /* The same 20 bytes that FillRate sends through Request, with the length of 5 units written in.
     Of x only root is read, so main can pass a zeroed one for the floor. */
  request[0] = 70;
  request[1] = 0;
  request[2] = 5;
  request[3] = 0;
  memcpy(request + 4, &x->root, 4);
  memcpy(request + 8, &gc, 4);
  int16_t rectangle[4] = {(int16_t)(i % 400), (int16_t)(i / 400 % 400), 1, 1};
  memcpy(request + 12, rectangle, 8);
}

static void ChangeGCRequest(uint32_t gc, int i, uint8_t request[16]) {
  /* Low byte first, the first word is opcode 56, a zero byte and length 4. The colour runs with i
     from 0 to 255 and round again, so successive requests differ. */
  uint32_t words[4] = {56 | 4u << 16, gc, 1u << 2, (uint32_t)i & 0xFF}; /* GCForeground */
  memcpy(request, words, 16);
}

/* `count` requests made by make(i) queued and sent in batches, then a
 * round trip: nanoseconds per request. */
static double Pipelined(struct X *x, int count, size_t length, uint32_t gc,
                        void (*make)(const struct X *, uint32_t, int, uint8_t *)) {
  static struct Batch b;
  b.fd = x->fd;
  b.used = 0;
  RoundTrip(x);
  double start = Now();
  uint8_t request[32];
  for (int i = 0; i < count; i++) {
    make(x, gc, i, request);
    Queue(&b, request, length);
  }
  /* RoundTrip writes straight to the socket, so the queue has to go out first, or the reply would
     come before the last batch was sent. */
  Flush(&b);
  RoundTrip(x);
  return (Now() - start) / count * 1e9;
}

static void MakeFill(const struct X *x, uint32_t gc, int i, uint8_t *request) { FillRequest(x, gc, i, request); }
static void MakeChangeGC(const struct X *x, uint32_t gc, int i, uint8_t *request) {
  (void)x;
  ChangeGCRequest(gc, i, request);
}

/* A parent window with `count` 1x1 InputOutput children on a grid, three
 * pixels apart, so that no two overlap. */
static uint32_t MakeSiblings(struct X *x, int count, uint32_t *first) {
  uint32_t parent = NewId(x);
  uint32_t body[7] = {parent, x->root, 0, 0, 0, 0, 0};
  int16_t place[2] = {0, 0};
  uint16_t shape[4] = {3000, 3000, 0, 1};  /* width, height, border, InputOutput */
  memcpy(&body[2], place, 4);
  memcpy(&body[3], shape, 8);
  Request(x, 1, 0, body, sizeof body);
  Request(x, 8, 0, &parent, 4);  /* MapWindow */
  *first = x->nextId;
  for (int i = 0; i < count; i++) {
    uint32_t w = NewId(x);
    /* A thousand to a row: child 50000 lands at (0, 150), and 100000 children reach down to y =
       297, well inside the 3000x3000 parent. */
    int16_t at[2] = {(int16_t)(i % 1000 * 3), (int16_t)(i / 1000 * 3)};
    uint16_t size[4] = {1, 1, 0, 1};
    uint32_t child[7] = {w, parent, 0, 0, 0, 0, 0};
    memcpy(&child[2], at, 4);
    memcpy(&child[3], size, 8);
    Request(x, 1, 0, child, sizeof child);
  }
  RoundTrip(x);
  return parent;
}

static void Figure(const char *name, double value, const char *unit) {
  printf("%s %.6g %s\n", name, value, unit);
  /* Flushed at once, so no unwritten line is copied into a peer forked later and printed twice. */
  fflush(stdout);
}

static void WindowFigures(uint16_t port) {
  struct X x;
  OpenX(&x, port);
  uint32_t first;
  MakeSiblings(&x, MappedInTurn, &first);
  double start = Now();
  for (uint32_t i = 0; i < MappedInTurn; i++) {
    uint32_t w = x.idBase | (first + i);
    Request(&x, 8, 0, &w, 4);
  }
  RoundTrip(&x);
  Figure("map-each-of-20000-siblings", Now() - start, "s");
  /* Closing the connection has the server destroy its windows, so the first set does not stand
     beside the second. */
  close(x.fd);

  OpenX(&x, port);
  uint32_t parent = MakeSiblings(&x, Siblings, &first);
  start = Now();
  Request(&x, 9, 0, &parent, 4);  /* MapSubwindows */
  RoundTrip(&x);
  Figure("map-subwindows-of-100000", Now() - start, "s");

  const int operations = 200;
  uint32_t middle = x.idBase | (first + Siblings / 2);
  struct {
    const char *name;
    uint8_t opcode;
    uint16_t mask;
  } ops[] = {{"unmap-map-one-of-100000", 10, 0}, {"raise-one-of-100000", 12, 0x40}, {"move-one-of-100000", 12, 0x3}};
  for (size_t k = 0; k < sizeof ops / sizeof ops[0]; k++) {
    start = Now();
    for (int i = 0; i < operations; i++) {
      if (ops[k].opcode == 10) {
        Request(&x, 10, 0, &middle, 4);
        Request(&x, 8, 0, &middle, 4);
      } else {
        uint32_t body[4] = {middle, ops[k].mask, 0, 0};
        /* Even i sends 0 and odd i sends 1, so the window goes to the top and then to the bottom,
           and the order changes every time. */
        if (ops[k].mask == 0x40) body[2] = i % 2 ? 1 : 0; /* Below, then Above */
        else {
          /* x alternates between 1500 and 1501, with y left at the 150 the child was made with, so
             each request is a real move. */
          body[2] = (uint32_t)(int32_t)(1500 + i % 2);
          body[3] = (uint32_t)(int32_t)(150);
        }
        /* Window and mask take 8 bytes, then 4 for each mask bit: one bit in 0x40 gives 12, two in
           0x3 give 16. */
        Request(&x, 12, 0, body, ops[k].mask == 0x40 ? 12 : 16);
      }
      /* Each operation is waited for, so a figure includes one round trip; an unmap and its map
         count together as one operation. */
      RoundTrip(&x);
    }
    Figure(ops[k].name, (Now() - start) / operations * 1000, "ms");
  }
  close(x.fd);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "use: %s PORT [round-trip|get-geometry|fill-pipelined|change-gc-pipelined|put-image|get-image|fill|windows|echo|floors]...\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  uint16_t port = (uint16_t)atoi(argv[1]);
  for (int i = 2; i < argc; i++) {
    const char *what = argv[i];
    struct X x;
    if (!strcmp(what, "echo")) {
      Figure("floor-echo", EchoFloor(20000), "1/s");
      continue;
    }
    if (!strcmp(what, "floors")) {
      Figure("floor-echo", EchoFloor(20000), "1/s");
      Figure("floor-stream-500x500", SinkFloor(200), "1/s");
      Figure("floor-source-500x500", SourceFloor(200), "1/s");
      uint8_t request[20];
      struct X none = {0};
      FillRequest(&none, 1, 0, request);
      /* WalkFloor returns requests a second, so 1e9 over it is nanoseconds each: 20 million a
         second is 50 ns. */
      Figure("floor-walk-20B", 1e9 / WalkFloor(request, 20, PipelinedRequests), "ns");
      ChangeGCRequest(1, 0, request);
      Figure("floor-walk-16B", 1e9 / WalkFloor(request, 16, PipelinedRequests), "ns");
      const uint8_t noOperation[4] = {127, 0, 1, 0};
      Figure("floor-walk-4B", 1e9 / WalkFloor(noOperation, 4, PipelinedRequests), "ns");
      continue;
    }
    if (!strcmp(what, "windows")) {
      WindowFigures(port);
      continue;
    }
    OpenX(&x, port);
    if (!strcmp(what, "round-trip")) {
      RoundTrip(&x);
      double start = Now();
      for (int k = 0; k < 20000; k++) RoundTrip(&x);
      Figure("round-trip", 20000 / (Now() - start), "1/s");
    } else if (!strcmp(what, "get-geometry")) {
      Figure("get-geometry", GetGeometryRate(&x, 20000), "1/s");
    } else if (!strcmp(what, "fill-pipelined")) {
      Figure("fill-1x1-pipelined", Pipelined(&x, PipelinedRequests, 20, CreateGC(&x), MakeFill), "ns");
    } else if (!strcmp(what, "change-gc-pipelined")) {
      /* The GC has drawn once, as a drawing client's GC has. */
      uint32_t gc = CreateGC(&x);
      uint8_t fill[20];
      FillRequest(&x, gc, 0, fill);
      /* Pipelined begins with a round trip, which waits for this fill before its clock starts. */
      SendAll(x.fd, fill, sizeof fill);
      Figure("change-gc-pipelined", Pipelined(&x, PipelinedRequests, 16, gc, MakeChangeGC), "ns");
    } else if (!strcmp(what, "put-image")) {
      Figure("put-image-500x500", PutImageRate(&x, 200), "1/s");
    } else if (!strcmp(what, "get-image")) {
      Figure("get-image-500x500", GetImageRate(&x, 200), "1/s");
    } else if (!strcmp(what, "fill")) {
      Figure("fill-1x1", FillRate(&x, 200000), "1/s");
    } else {
      fprintf(stderr, "unknown figure %s\n", what);
      return 2;
    }
    close(x.fd);
  }
  return 0;
}
