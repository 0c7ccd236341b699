// The XDMCP display side's own state, shared by its files and its tests:
// the state machine's record, the lists a Request carries, and the
// datagram procedures (the socket layer, or a test's fake manager).
#pragma once
#include <cstdint>

#include "server_time.h"
#include "socket_layer.h"
#include "xdmcp.h"

extern "C" {
#include <X11/Xdmcp.h>
}

// What the display is doing or waiting for.
enum XdmcpStateId : int {
  XdmcpQuery = 0,
  XdmcpBroadcast = 1,
  XdmcpIndirect = 2,
  XdmcpCollectQuery = 3,
  XdmcpCollectBroadcast = 4,
  XdmcpCollectIndirect = 5,
  XdmcpStartConnection = 6,
  XdmcpAwaitRequestResponse = 7,
  XdmcpAwaitManageResponse = 8,
  XdmcpManage = 9,
  XdmcpRunSession = 10,
  XdmcpOff = 11,
  XdmcpAwaitUserInput = 12,
  XdmcpKeepAlive = 13,
  XdmcpAwaitAlive = 14,
};

constexpr int XdmcpBroadcastLimit = 10;
constexpr int XdmcpSchemeLimit = 255;  // an ARRAYofARRAY8 holds at most 255
constexpr uint32_t XdmcpDefaultKeepAliveSeconds = XDM_DEF_DORMANCY;
constexpr uint32_t XdmcpMaxKeepAliveSeconds = XDM_MAX_DORMANCY;

struct XdmcpState {
  int state = XdmcpOff;
  int startState = XdmcpOff;
  int retryCount = 0;
  // The next time-out on the 32-bit millisecond clock; armed says whether
  // there is one, so that any clock value can be a deadline.
  bool timeoutArmed = false;
  uint32_t timeout = 0;
  uint32_t keepAliveSeconds = XdmcpDefaultKeepAliveSeconds;
  uint32_t sessionId = 0;
  int sessionDescriptor = -1;
  sockets::SocketAddress managerAddress{};
  // The manager that answered Willing; known only from that answer until
  // discovery starts again.
  bool requestAddressKnown = false;
  sockets::SocketAddress requestAddress{};
  sockets::SocketAddress broadcastAddresses[XdmcpBroadcastLimit]{};
  int broadcastCount = 0;
  int udpDescriptor = -1;
  ARRAY16 connectionTypes{};
  ARRAYofARRAY8 connectionAddresses{};
  uint32_t connectionGeneration = 0;
  ARRAYofARRAY8 authenticationNames{};
  ARRAYofARRAY8 authenticationData{};
  XdmcpAuthenticationProcs authenticationProcs[XdmcpSchemeLimit]{};
  // Index of the scheme a Willing named; -1 is the empty scheme, which has
  // an empty name and no procedures.
  int chosenScheme = -1;
  ARRAYofARRAY8 authorizationNames{};
  ARRAY8 displayClass{};
  ARRAY8 displayId{};
  uint16_t displayNumber = 0;
  bool oneSession = false;
  // The last device event time the wakeup hook saw.
  ServerTime seenDeviceEvent{};
};
extern XdmcpState Xdmcp;

// The display class -class gave (null: the default).
extern const char *XdmcpClassOption;

// How datagrams come and go.
struct XdmcpDatagramProcs {
  // A datagram descriptor able to broadcast, or -1 (a warning is printed).
  int (*open)();
  bool (*send)(int descriptor, const uint8_t *data, int length, const sockets::SocketAddress &to);
  // The size of the datagram read into buffer, or 0 when none waits.
  int (*receive)(int descriptor, uint8_t *buffer, int size, sockets::SocketAddress *from);
};
extern XdmcpDatagramProcs XdmcpDatagrams;
extern const XdmcpDatagramProcs XdmcpSocketDatagrams;

// Packet senders.
void SendXdmcpQuery();
void SendXdmcpRequest();
void SendXdmcpManage();
void SendXdmcpKeepAlive();
// Reads one datagram and hands it to its receiver.
void ReceiveXdmcpPacket();

// The state machine's steps that the receivers take.
void SendXdmcpForState();
void DeclareXdmcpSessionDead(const char *reason);
[[noreturn]] void XdmcpFatal(const char *reason, const ARRAY8 &text);
uint32_t XdmcpNow();
void ArmXdmcpTimeout(uint32_t milliseconds);
// Back to the start state for a new discovery.
void EnterXdmcpStartState();

// The scheme's name and procedures (-1: the empty scheme).
const ARRAY8 &XdmcpSchemeName(int scheme);
const XdmcpAuthenticationProcs *XdmcpSchemeProcs(int scheme);
int FindXdmcpScheme(const ARRAY8 &name);
// Frees every list (for tests and a clean exit).
void ClearXdmcpLists();
