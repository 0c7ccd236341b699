// The XDMCP state machine: discovery, the Request and Manage exchange, the
// session's keep-alive, retransmission with a doubling time-out, and the
// reset or terminate at the session's end.  It runs from the wait loop's
// block and wakeup hooks and from the client open and close paths.
#include <cstdlib>
#include <cstring>

#include "authorization.h"
#include "block_wakeup.h"
#include "diagnostics.h"
#include "generation.h"
#include "host_access.h"
#include "os/services/xdmcp_state.h"
#include "options.h"
#include "platform/dos/clock.h"
#include "screen_saver_settings.h"
#include "server_time.h"
#include "socket_layer.h"
#include "wait_loop.h"

XdmcpState Xdmcp;

namespace {

constexpr int RetransmitLimit = XDM_RTX_LIMIT;
constexpr int KeepAliveRetransmitLimit = XDM_KA_RTX_LIMIT;

// Where a time-out sends each waiting state back to; a state without an
// entry sends again from where it is.
int StateToResend(int state) {
  switch (state) {
    case XdmcpCollectQuery: return XdmcpQuery;
    case XdmcpCollectBroadcast: return XdmcpBroadcast;
    case XdmcpCollectIndirect: return XdmcpIndirect;
    case XdmcpAwaitRequestResponse: return XdmcpStartConnection;
    case XdmcpAwaitManageResponse: return XdmcpManage;
    case XdmcpAwaitAlive: return XdmcpKeepAlive;
    default: return state;
  }
}

bool TimeoutReached(uint32_t now) { return Xdmcp.timeoutArmed && int32_t(now - Xdmcp.timeout) >= 0; }

void ClearTimeout() {
  Xdmcp.timeoutArmed = false;
  Xdmcp.timeout = 0;
}

// Whether a keyboard or mouse event arrived since the last wakeup: the PC's
// devices have no descriptors to be ready.
bool DeviceEventArrived() {
  ServerTime last = LastDeviceEventTime;
  bool arrived = TimeStampOrder(last, Xdmcp.seenDeviceEvent) != 0;
  Xdmcp.seenDeviceEvent = last;
  return arrived;
}

void RestartDiscovery() {
  EnterXdmcpStartState();
  Xdmcp.retryCount = 0;
  SendXdmcpForState();
}

void RetransmitXdmcp() {
  XdmcpState &x = Xdmcp;
  x.retryCount++;
  if (x.state == XdmcpAwaitAlive && x.retryCount >= KeepAliveRetransmitLimit) {
    DeclareXdmcpSessionDead("too many keepalive retransmissions");
    return;
  }
  if (x.retryCount >= RetransmitLimit) {
    PrintError("XDM: too many retransmissions\n");
    x.state = XdmcpAwaitUserInput;
    ClearTimeout();
    x.retryCount = 0;
    return;
  }
  x.state = StateToResend(x.state);
  SendXdmcpForState();
}

uint16_t DisplayNumberOf(const char *name) {
  long value = std::strtol(name ? name : "0", nullptr, 10);
  return value < 0 || value > 0xFFFF ? 0 : uint16_t(value);
}

void RegisterHooks() { AddBlockWakeupHandlers(XdmcpBlockHook, XdmcpWakeupHook, nullptr); }

}  // namespace

uint32_t XdmcpNow() { return CurrentMilliseconds(); }

void ArmXdmcpTimeout(uint32_t milliseconds) {
  Xdmcp.timeout = XdmcpNow() + milliseconds;
  Xdmcp.timeoutArmed = true;
}

void EnterXdmcpStartState() {
  Xdmcp.state = Xdmcp.startState;
  Xdmcp.requestAddressKnown = false;
}

void SendXdmcpForState() {
  XdmcpState &x = Xdmcp;
  switch (x.state) {
    case XdmcpQuery:
    case XdmcpBroadcast:
    case XdmcpIndirect: SendXdmcpQuery(); break;
    case XdmcpStartConnection: SendXdmcpRequest(); break;
    case XdmcpManage: SendXdmcpManage(); break;
    case XdmcpKeepAlive: SendXdmcpKeepAlive(); break;
    default: break;
  }
  uint32_t seconds = x.retryCount >= 4 ? XDM_MAX_RTX : uint32_t(XDM_MIN_RTX) << x.retryCount;
  ArmXdmcpTimeout((seconds < XDM_MAX_RTX ? seconds : XDM_MAX_RTX) * 1000);
}

void DeclareXdmcpSessionDead(const char *reason) {
  PrintError("XDM: %s, declaring session dead\n", reason);
  EnterXdmcpStartState();
  YieldFlag = true;
  GenerationStopBits |= GenerationStopReset;
  ClearTimeout();
  Xdmcp.retryCount = 0;
  SendXdmcpForState();
}

void XdmcpFatal(const char *reason, const ARRAY8 &text) {
  int length = text.data ? text.length : 0;
  const char *bytes = text.data ? reinterpret_cast<const char *>(text.data) : "";
  FatalServerError("XDMCP fatal error: %s %*.*s\n", reason, length, length, bytes);
}

void StartXdmcp() {
  XdmcpState &x = Xdmcp;
  x.state = x.startState;
  if (x.state == XdmcpOff) return;
  ResetXdmcpAuthorizationNames();
  RegisterAuthorizationNames();
  const char *displayClass = XdmcpClassOption ? XdmcpClassOption : "Corvane";
  SetXdmcpDisplayClass(displayClass, int(std::strlen(displayClass)));
  DisableSelfHostsAccess();
  RegisterHooks();
  x.retryCount = 0;
  x.displayNumber = DisplayNumberOf(DisplayName);
  x.seenDeviceEvent = LastDeviceEventTime;
  if (x.udpDescriptor < 0) x.udpDescriptor = XdmcpDatagrams.open();
  EnterXdmcpStartState();
  SendXdmcpForState();
}

void RestartXdmcp() {
  XdmcpState &x = Xdmcp;
  EnterXdmcpStartState();
  if (x.state == XdmcpOff) return;
  RegisterHooks();
  x.retryCount = 0;
  SendXdmcpForState();
}

void XdmcpBlockHook(void *, WaitTime **timeout, DescriptorMask *readMask) {
  XdmcpState &x = Xdmcp;
  if (x.state == XdmcpOff) return;
  if (x.udpDescriptor >= 0) AddToMask(*readMask, x.udpDescriptor);
  if (!x.timeoutArmed) return;
  int32_t left = int32_t(x.timeout - XdmcpNow());
  LimitWaitTime(timeout, left > 0 ? uint32_t(left) : 0);
}

// Time-outs are looked at in every wakeup, not only when nothing was ready:
// a stream of datagrams or busy clients must not hold back a retransmission.
void XdmcpWakeupHook(void *, int result, DescriptorMask *readMask) {
  XdmcpState &x = Xdmcp;
  if (x.state == XdmcpOff) return;
  if (result > 0 && x.udpDescriptor >= 0 && MaskHas(*readMask, x.udpDescriptor)) {
    ReceiveXdmcpPacket();
    RemoveFromMask(*readMask, x.udpDescriptor);
  }
  if (DeviceEventArrived()) {
    if (x.state == XdmcpAwaitUserInput)
      RestartDiscovery();
    else if (x.state == XdmcpRunSession)
      x.keepAliveSeconds = XdmcpDefaultKeepAliveSeconds;
  }
  if (result > 0 && !MaskIsEmpty(ClientSockets) && x.state == XdmcpRunSession)
    ArmXdmcpTimeout(x.keepAliveSeconds * 1000);
  if (!TimeoutReached(XdmcpNow())) return;
  if (x.state == XdmcpRunSession) {
    x.state = XdmcpKeepAlive;
    SendXdmcpForState();
  } else {
    RetransmitXdmcp();
  }
}

void NoteXdmcpSessionStart(int descriptor) {
  XdmcpState &x = Xdmcp;
  if (x.state != XdmcpAwaitManageResponse) return;
  x.state = XdmcpRunSession;
  x.sessionDescriptor = descriptor;
  // The manager's connection answers the Manage: the keep-alive starts
  // afresh.
  x.retryCount = 0;
  ArmXdmcpTimeout(x.keepAliveSeconds * 1000);
}

void NoteXdmcpSessionEnd(int descriptor) {
  XdmcpState &x = Xdmcp;
  if (x.state != XdmcpRunSession && x.state != XdmcpAwaitAlive) return;
  if (descriptor != x.sessionDescriptor) return;
  EnterXdmcpStartState();
  x.sessionDescriptor = -1;
  GenerationStopBits |= x.oneSession ? GenerationStopTerminate : GenerationStopReset;
  YieldFlag = true;
}
