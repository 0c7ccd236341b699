// The TCP/IP kit of the emulated PC: TCP and UDP socket records with
// 8192-byte buffers (a TCP record receives into 1 MiB), a poll that moves
// what is ready, a timed active open, name resolution, BOOTP, and the
// machine's own address and host name.  It runs over non-blocking host
// sockets; the socket layer is its only user besides the rexec starter.
// Addresses are in host byte order here.
#pragma once
#include <cstddef>
#include <cstdint>

struct KitSocket;

constexpr size_t KitBufferSize = 8192;
constexpr uint32_t KitLoopbackAddress = 0x7F000001;

// What the Network section tells the kit before it starts.
struct KitSettings {
  uint32_t ownAddress = 0;  // 0: not configured (BOOTP or loopback only)
  uint32_t netmask = 0;
  uint32_t gateway = 0;
  uint32_t bootpServer = 0xFFFFFFFF;  // all ones: broadcast
  unsigned bootpTimeoutSeconds = 30;
  int debugLevel = 0;
};

// Start-up once per program run (opens the packet driver); later calls only
// take the new settings.  Shut-down releases the packet driver.
void KitStart(const KitSettings &settings);
void KitShutdown();
bool KitIsStarted();

// Moves what is ready on every socket record; returns how many records it
// moved data or state for.
int KitPoll();
// Whether the host has not been looked at by KitPoll in this millisecond.
bool KitHostLookDue();
// The DOS idle call for the network: waits up to the given milliseconds
// until a kit socket or another watched descriptor (the input sources) is
// ready; true when it waited and a kit socket woke it.
bool KitIdle(unsigned milliseconds);
// After a KitIdle that a kit socket woke: moves what the wake-up found
// ready, as KitPoll would, without asking the host again.
int KitPollWoken();

// Ports below 1024 are moved up by this much on the host, so that the
// privileged services run without root; the CORVANE_PORT_SHIFT environment
// variable sets it at start-up.
void KitSetPortShift(unsigned shift);

// Socket records.
KitSocket *KitNewTcpSocket();
KitSocket *KitNewUdpSocket();
void KitReleaseSocket(KitSocket *socket);
void KitSetNoDelay(KitSocket *socket);

// TCP.  A listening record takes exactly one connection; the connection then
// lives in that record.
bool KitListen(KitSocket *socket, uint16_t port, uint32_t address);
// Whether a listener could take the port: a bind alone, so that no
// connection is ever accepted (and reset) by the test.
bool KitPortIsFree(uint16_t port);
// Starts an active open from localPort (0: any) towards address:port.
bool KitOpen(KitSocket *socket, uint16_t localPort, uint32_t address, uint16_t port);
// After a failed KitOpen: whether it failed because the local port is in use.
bool KitLocalPortBusy(const KitSocket *socket);
// Waits for an active open: 1 established, 0 timed out, -1 refused.
int KitWaitEstablished(KitSocket *socket, unsigned seconds);
bool KitIsEstablished(const KitSocket *socket);
// True once the peer closed, a close is under way, or the connection failed.
bool KitIsPastEstablished(const KitSocket *socket);
bool KitIsClosed(const KitSocket *socket);
size_t KitReceivedBytes(const KitSocket *socket);
// Takes what the record holds and, once that is all, what the host holds
// beyond it, up to length bytes, without waiting.
size_t KitRead(KitSocket *socket, void *buffer, size_t length);
// Accepts what it can without waiting: straight to the host while nothing is
// queued, the rest into the transmit buffer; returns the bytes accepted.
size_t KitWrite(KitSocket *socket, const void *data, size_t length);
struct KitPiece {
  const void *data;
  size_t length;
};
constexpr int KitMaxPieces = 16;
// KitWrite of the pieces in order (at most KitMaxPieces), in one host call.
size_t KitWriteGathered(KitSocket *socket, const KitPiece *pieces, int count);
size_t KitTransmitSpace(const KitSocket *socket);
// Starts the close; true when the record is closed already.
bool KitClose(KitSocket *socket);
// Why an open failed or a connection broke ("" when it did not).
const char *KitErrorText(const KitSocket *socket);
bool KitPeerAddress(const KitSocket *socket, uint32_t *address, uint16_t *port);
bool KitLocalAddress(const KitSocket *socket, uint32_t *address, uint16_t *port);

// UDP.  remoteAddress 0 and remotePort 0 accept datagrams from anybody.
bool KitUdpOpen(KitSocket *socket, uint16_t localPort, uint32_t remoteAddress, uint16_t remotePort);
void KitSetReceiveBuffer(KitSocket *socket, size_t bytes);
bool KitDatagramWaiting(const KitSocket *socket);
// Takes the oldest datagram, at most length bytes; -1 when none waits.
long KitReceiveDatagram(KitSocket *socket, void *buffer, size_t length, uint32_t *fromAddress,
                        uint16_t *fromPort);
bool KitSendDatagram(KitSocket *socket, const void *data, size_t length);

// The machine.  Both the loopback address and the own address are this
// machine.
uint32_t KitOwnAddress();
bool KitIsThisMachine(uint32_t address);
// Copies the host name; false (and an empty buffer) when it does not fit.
bool KitHostName(char *buffer, size_t size);
// The DNS client: the address of a name, 0 when there is no answer.
uint32_t KitResolveName(const char *name);
// The same question without waiting: start it, then ask each pass.
struct KitLookup;
KitLookup *KitStartLookup(const char *name);  // null when it cannot start
// True once answered; *address is then the answer (0: none).
bool KitLookupDone(KitLookup *lookup, uint32_t *address);
// Ends a lookup, answered or not, and frees it.
void KitEndLookup(KitLookup *lookup);
// One BOOTP exchange; sets the address, netmask, gateway and host name.
bool KitBootp();
// Prints to the console (the kit's start-up messages).
void KitConsolePrint(const char *text);
int KitDebugLevel();

// IP fragment reassembly for the link layer.  Takes a copy of one fragment
// (a frame from its link header); returns the whole datagram, laid out as a
// frame, when this fragment completes it, else null.
uint8_t *KitReassembleFragment(const uint8_t *frame, size_t linkHeaderLength, size_t length);
bool KitHasPendingFragments();
void KitExpireFragments();
// Frees a datagram KitReassembleFragment returned; false for other frames.
bool KitReleaseReassembled(uint8_t *frame);
