// The kit's socket records and shared state, seen only by the kit's own
// files: the record table, the shared host listeners and datagram ports, and
// the mapping between the PC's addresses and ports and the host's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/net/byte_ring.h"
#include "platform/net/tcpip_kit.h"

// A TCP record's receive ring: large enough that a stream of requests asks
// the host once for many of the server's 4096-byte reads, and that the
// sender is woken for more space rarely.
constexpr size_t KitReceiveRingSize = 1 << 20;

enum class KitTcpState {
  Unused,       // allocated, not opened
  Listening,    // waiting for its one connection
  Opening,      // active open under way
  Established,
  PeerClosed,   // the peer sent its close; received data may remain
  Closing,      // we closed: sending what is queued, then waiting for the peer
  Closed,
};

// A host listening socket shared by every record listening on its port.
struct KitListenPort {
  uint16_t port;  // the PC's port
  int hostDescriptor;
  int users;
};

// A host datagram socket shared by every UDP record on its local port.
struct KitDatagramPort {
  uint16_t port;
  int hostDescriptor;
  int users;
};

struct KitDatagram {
  std::vector<uint8_t> data;
  uint32_t fromAddress;
  uint16_t fromPort;
};

struct KitSocket {
  bool isTcp = true;
  KitTcpState state = KitTcpState::Unused;
  int hostDescriptor = -1;  // TCP connection or active open
  bool noDelay = false;
  bool sentClose = false;   // our half is shut on the host socket
  // A read came back short (or empty) since the last wait: the host socket
  // held no more then, so a read before the next poll or wait would only
  // be told to try again.
  bool drained = false;
  uint64_t closeDeadline = 0;
  const char *error = "";  // why the connection failed, for messages
  bool portBusy = false;    // the last open failed on its local port
  KitListenPort *listenPort = nullptr;
  uint32_t listenAddress = 0;
  ByteRing receive{KitReceiveRingSize};
  ByteRing transmit{KitBufferSize};
  // UDP
  KitDatagramPort *datagramPort = nullptr;
  uint16_t localPort = 0;
  uint32_t remoteAddress = 0;
  uint16_t remotePort = 0;
  size_t receiveBufferSize = KitBufferSize;
  size_t queuedBytes = 0;
  std::deque<KitDatagram> datagrams;
};

// The machine as the kit knows it: settings, and what BOOTP learned.
struct KitHostState {
  uint32_t ownAddress = 0;
  uint32_t netmask = 0;
  uint32_t gateway = 0;
  uint32_t bootpServer = 0xFFFFFFFF;
  unsigned bootpTimeoutSeconds = 30;
  std::string hostName;  // empty: the host's own name
  int debugLevel = 0;
};
KitHostState &KitMachine();

// Every live record, oldest first (datagrams go to the oldest matching one).
std::vector<KitSocket *> &KitSockets();

// Fields of packets in network byte order.
inline uint32_t KitGet32(const uint8_t *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline uint16_t KitGet16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Port and address mapping between the PC and the host.
uint16_t KitHostPort(uint16_t port);
uint16_t KitProgramPort(uint16_t hostPort);
// The host address the kit's own address stands on: the own address itself
// when the host has it, else the host's loopback.  Every host socket of the
// kit is bound to it, never to every interface.
uint32_t KitHostBindAddress();
// The host address a connection or datagram to this address goes to: the
// own address to the host address above; the loopback address and
// broadcasts to the host's loopback.
uint32_t KitHostAddress(uint32_t address);

// Host socket helpers.
// Binds a host socket to the host port of a program port on the kit's own
// host address, with SO_REUSEADDR when asked; false when the bind fails.
bool KitBindHostPort(int descriptor, uint16_t port, bool reuseAddress);
int KitOpenHostListener(uint16_t port);
int KitOpenHostDatagramSocket(uint16_t port);
void KitCloseHostDescriptor(int descriptor);
// Takes a host descriptor off the idle call's watch list before it closes.
void KitForgetHostDescriptor(int descriptor);
uint64_t KitMonotonicMilliseconds();

// TCP and UDP steps of the poll.
bool KitPollTcp(KitSocket *socket);
bool KitPollDatagramPort(KitDatagramPort *port);
std::vector<KitDatagramPort *> &KitDatagramPorts();
// Poll events the idle wait watches for on a record (0: none).
short KitTcpWaitEvents(const KitSocket *socket, int *descriptor);

// The packet driver under the kit: drains frames the link layer received.
int KitDrainLinkLayer();
bool KitLinkLayerBusy();
