// The BSD-style socket layer over the TCP/IP kit: a table of 50 descriptors
// (3 to 48 handed out) holding the kit's TCP and UDP socket records, and the
// calls the server's network code is written against, under their BSD names
// in their own namespace.  select never waits for long: it polls the kit
// and reports what is ready now.  Failures return -1 and leave one of the
// error numbers below in errno.
#pragma once
#include <cstddef>
#include <cstdint>

#include "wait_loop.h"

struct KitSocket;

namespace sockets {

constexpr int SlotCount = 50;
constexpr int FirstDescriptor = 3;
constexpr int LastDescriptor = 48;

enum SlotState : uint8_t {
  SlotFree = 0,
  SlotStream = 1,
  SlotDatagram = 2,
  SlotBound = 3,
  SlotListening = 4,
  SlotConnected = 5,
  SlotClosing = 6,
};
constexpr uint8_t SlotNonBlocking = 1 << 0;
constexpr int16_t TypeStream = 1;
constexpr int16_t TypeDatagram = 2;
constexpr int16_t TypeNone = -1;

struct SocketSlot {
  uint8_t state;
  uint8_t flags;
  int16_t type;
  KitSocket *kitSocket;
  uint16_t localPort;   // host order
  uint16_t remotePort;  // host order
  uint32_t address;     // host order
};

// The error numbers of this layer.
constexpr int ErrorBadFamily = 5;
constexpr int ErrorBadDescriptor = 6;
constexpr int ErrorNoDescriptor = 23;
constexpr int ErrorNoConnection = 35;
constexpr int ErrorInProgress = 36;     // a non-blocking connect goes on
constexpr int ErrorAddressInUse = 48;   // the bound local port is busy
constexpr int ErrorInterrupted = 100;  // known to the wait loop, never set here
constexpr int ErrorWouldBlock = 103;
constexpr int ErrorTimedOut = 110;
constexpr int ErrorRefused = 111;

constexpr int FamilyInternet = 2;
constexpr uint16_t DatagramPort = 177;  // XDMCP

// ioctl requests.
constexpr uint32_t RequestSetNonBlocking = 0x8004667e;
constexpr uint32_t RequestBytesAvailable = 0x4004667f;

// A socket address: port and address in network byte order.
struct SocketAddress {
  uint8_t length;
  uint8_t family;
  uint16_t port;
  uint32_t address;
  uint8_t zero[8];
};
static_assert(sizeof(SocketAddress) == 16);

struct HostEntry {
  char *name;
  char **aliases;
  int16_t family;
  int16_t length;
  char **addresses;  // each 4 bytes in network order; ends with null
};

struct IoPiece {
  void *base;
  size_t length;
};

extern SocketSlot SocketTable[SlotCount];
extern int ClosingCount;
extern uint16_t ActiveOpenTimeout;  // seconds an active open may wait
extern bool SocketDebug;

void ResetSocketSlots();

int socket(int family, int type, int protocol);
int bind(int descriptor, const SocketAddress *address, int length);
int listen(int descriptor, int backlog);
int accept(int descriptor, SocketAddress *address, int *length);
void SetConnectTimeout(unsigned seconds);
int connect(int descriptor, const SocketAddress *address, int length);
// connect without the wait: starts the open and returns -1 with
// ErrorInProgress (0 when already connected).  The descriptor is then
// connected and non-blocking, writable once the peer answered, and fails
// in select when the open fails.  ErrorAddressInUse: the bound local port
// is busy.
int StartConnect(int descriptor, const SocketAddress *address, int length);
int select(int count, DescriptorMask *readSet, DescriptorMask *writeSet, DescriptorMask *exceptSet,
           const WaitTime *timeout);
long sendto(int descriptor, const void *data, size_t length, int flags, const SocketAddress *to, int toLength);
long recvfrom(int descriptor, void *buffer, size_t length, int flags, SocketAddress *from, int *fromLength);
int setsockopt(int descriptor, int level, int option, const void *value, int length);
HostEntry *gethostbyname(const char *name);
int getpeername(int descriptor, SocketAddress *address, int *length);
int getsockname(int descriptor, SocketAddress *address, int *length);
long read(int descriptor, void *buffer, size_t length);
long write(int descriptor, const void *data, size_t length);
long readv(int descriptor, const IoPiece *pieces, int count);
long writev(int descriptor, const IoPiece *pieces, int count);
// Free transmit space; -1 with ErrorBadDescriptor once the connection broke
// (a peer that only closed its sending half still receives).
long space_left(int descriptor);
int ioctl(int descriptor, uint32_t request, void *argument);
int close(int descriptor);

}  // namespace sockets
