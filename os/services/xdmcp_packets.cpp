// The XDMCP packets: the four the display sends (Query and its broadcast
// and indirect forms, Request, Manage, KeepAlive) and the seven it acts on.
// Every received packet is checked for its sender, the state it may come
// in and the exact length its fields add up to; anything else is ignored
// and changes nothing, not even the retry count.
#include <cstring>

#include "authorization.h"
#include "host_access.h"
#include "os/services/xdmcp_state.h"
#include "screen_saver_settings.h"

namespace {

size_t SizeOf(const ARRAY8 &a) { return 2 + size_t(a.length); }
size_t SizeOf(const ARRAY16 &a) { return 1 + 2 * size_t(a.length); }
size_t SizeOf(const ARRAYofARRAY8 &a) {
  size_t size = 1;
  for (int i = 0; i < a.length; i++) size += SizeOf(a.data[i]);
  return size;
}

bool SameBytes(const ARRAY8 &a, const ARRAY8 &b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
}

// One outgoing packet in the shared send buffer: the header is written
// first, so the body length is known up front; a packet longer than a
// datagram may be is not sent.
class OutgoingPacket {
 public:
  OutgoingPacket(int opcode, size_t length) {
    buffer_ = XdmcpBuffer{Storage, int(sizeof Storage), 0, 0};
    ok_ = length <= sizeof Storage - 6;
    XdmcpHeader header{XDM_PROTOCOL_VERSION, CARD16(opcode), CARD16(length)};
    ok_ = ok_ && XdmcpWriteHeader(&buffer_, &header);
  }
  OutgoingPacket &Card8(unsigned v) { return Put(XdmcpWriteCARD8(&buffer_, v)); }
  OutgoingPacket &Card16(unsigned v) { return Put(XdmcpWriteCARD16(&buffer_, v)); }
  OutgoingPacket &Card32(unsigned v) { return Put(XdmcpWriteCARD32(&buffer_, v)); }
  OutgoingPacket &Array8(const ARRAY8 &a) { return Put(XdmcpWriteARRAY8(&buffer_, const_cast<ARRAY8 *>(&a))); }
  OutgoingPacket &Array16(const ARRAY16 &a) { return Put(XdmcpWriteARRAY16(&buffer_, const_cast<ARRAY16 *>(&a))); }
  OutgoingPacket &Arrays(const ARRAYofARRAY8 &a) {
    return Put(XdmcpWriteARRAYofARRAY8(&buffer_, const_cast<ARRAYofARRAY8 *>(&a)));
  }
  bool SendTo(const sockets::SocketAddress &to) {
    return ok_ && XdmcpDatagrams.send(Xdmcp.udpDescriptor, Storage, buffer_.pointer, to);
  }

 private:
  OutgoingPacket &Put(int written) {
    ok_ = ok_ && written;
    return *this;
  }
  static inline BYTE Storage[XDM_MAX_MSGLEN];
  XdmcpBuffer buffer_;
  bool ok_;
};

// A byte array read from a packet, freed with it.
struct ReadArray8 {
  ARRAY8 value{};
  ReadArray8() = default;
  ReadArray8(const ReadArray8 &) = delete;
  ReadArray8 &operator=(const ReadArray8 &) = delete;
  ~ReadArray8() { XdmcpDisposeARRAY8(&value); }
  bool From(XdmcpBuffer &b) { return XdmcpReadARRAY8(&b, &value); }
};

bool SameSender(const sockets::SocketAddress &a, const sockets::SocketAddress &b) {
  return a.family == b.family && a.port == b.port && a.address == b.address;
}

bool FromManager(const sockets::SocketAddress &from) { return SameSender(from, Xdmcp.managerAddress); }

bool FromRequestAddress(const sockets::SocketAddress &from) {
  return Xdmcp.requestAddressKnown && SameSender(from, Xdmcp.requestAddress);
}

// The names agree with the chosen scheme, and a named scheme's validator
// accepts the data.
bool AuthenticationChecks(const ARRAY8 &name, const ARRAY8 &data, int opcode) {
  if (!SameBytes(name, XdmcpSchemeName(Xdmcp.chosenScheme))) return false;
  if (name.length == 0) return true;
  const XdmcpAuthenticationProcs *procs = XdmcpSchemeProcs(Xdmcp.chosenScheme);
  return procs && procs->validate && procs->validate(data.data, data.length, opcode);
}

// The authentication data of a Request: what the chosen scheme makes, else
// none.
ARRAY8 RequestAuthenticationData(BYTE *storage, int size) {
  const XdmcpAuthenticationProcs *procs = XdmcpSchemeProcs(Xdmcp.chosenScheme);
  if (!procs || !procs->generate) return ARRAY8{};
  int length = procs->generate(storage, size, REQUEST);
  if (length <= 0 || length > size) return ARRAY8{};
  return ARRAY8{CARD16(length), storage};
}

void ReceiveXdmcpWilling(XdmcpBuffer &b, size_t length, const sockets::SocketAddress &from) {
  XdmcpState &x = Xdmcp;
  bool collecting = (x.state == XdmcpCollectQuery && FromManager(from)) || x.state == XdmcpCollectBroadcast ||
                    x.state == XdmcpCollectIndirect;
  if (!collecting) return;
  ReadArray8 name, host, status;
  if (!name.From(b) || !host.From(b) || !status.From(b)) return;
  if (length != SizeOf(name.value) + SizeOf(host.value) + SizeOf(status.value)) return;
  x.requestAddress = from;
  x.requestAddressKnown = true;
  x.chosenScheme = FindXdmcpScheme(name.value);
  x.retryCount = 0;
  x.state = XdmcpStartConnection;
  SendXdmcpForState();
}

// Only the manager that was asked directly says no: a broadcast goes on
// collecting, and in indirect mode the managers the query was forwarded to
// answer only when willing.
void ReceiveXdmcpUnwilling(XdmcpBuffer &b, size_t length, const sockets::SocketAddress &from) {
  XdmcpState &x = Xdmcp;
  if ((x.state != XdmcpCollectQuery && x.state != XdmcpCollectIndirect) || !FromManager(from)) return;
  ReadArray8 host, status;
  if (!host.From(b) || !status.From(b)) return;
  if (length != SizeOf(host.value) + SizeOf(status.value)) return;
  static const char text[] = "Host unwilling";
  XdmcpFatal("Manager unwilling", ARRAY8{CARD16(sizeof text - 1), (CARD8 *)text});
}

bool InstallAuthorization(const ARRAY8 &name, const ARRAY8 &data) {
  const XdmcpAuthenticationProcs *procs = XdmcpSchemeProcs(Xdmcp.chosenScheme);
  const char *text = reinterpret_cast<const char *>(name.data);
  if (procs && procs->addAuthorization) return procs->addAuthorization(name.length, text, data.length, data.data);
  return AddAuthorizationEntry(name.length, text, data.length, data.data);
}

void ReceiveXdmcpAccept(XdmcpBuffer &b, size_t length, const sockets::SocketAddress &from) {
  XdmcpState &x = Xdmcp;
  if (x.state != XdmcpAwaitRequestResponse || !FromRequestAddress(from)) return;
  CARD32 session;
  ReadArray8 authenticationName, authenticationData, authorizationName, authorizationData;
  if (!XdmcpReadCARD32(&b, &session) || !authenticationName.From(b) || !authenticationData.From(b) ||
      !authorizationName.From(b) || !authorizationData.From(b))
    return;
  if (length != 4 + SizeOf(authenticationName.value) + SizeOf(authenticationData.value) +
                    SizeOf(authorizationName.value) + SizeOf(authorizationData.value))
    return;
  if (!AuthenticationChecks(authenticationName.value, authenticationData.value, ACCEPT))
    XdmcpFatal("Authentication Failure", authenticationName.value);
  AddSelfHost(reinterpret_cast<const uint8_t *>(&x.requestAddress), sizeof x.requestAddress);
  if (!InstallAuthorization(authorizationName.value, authorizationData.value)) AddSelfHostsToAccessList();
  x.sessionId = session;
  x.retryCount = 0;
  x.state = XdmcpManage;
  SendXdmcpForState();
}

void ReceiveXdmcpDecline(XdmcpBuffer &b, size_t length, const sockets::SocketAddress &from) {
  if (!FromRequestAddress(from)) return;
  ReadArray8 status, name, data;
  if (!status.From(b) || !name.From(b) || !data.From(b)) return;
  if (length != SizeOf(status.value) + SizeOf(name.value) + SizeOf(data.value)) return;
  if (AuthenticationChecks(name.value, data.value, DECLINE)) XdmcpFatal("Session declined", status.value);
}

void ReceiveXdmcpRefuse(XdmcpBuffer &b, size_t length, const sockets::SocketAddress &from) {
  XdmcpState &x = Xdmcp;
  if (x.state != XdmcpAwaitManageResponse || !FromRequestAddress(from) || length != 4) return;
  CARD32 session;
  if (!XdmcpReadCARD32(&b, &session) || session != x.sessionId) return;
  x.retryCount = 0;
  x.state = XdmcpStartConnection;
  SendXdmcpForState();
}

void ReceiveXdmcpFailed(XdmcpBuffer &b, size_t length, const sockets::SocketAddress &from) {
  XdmcpState &x = Xdmcp;
  if (x.state != XdmcpAwaitManageResponse || !FromRequestAddress(from)) return;
  CARD32 session;
  ReadArray8 status;
  if (!XdmcpReadCARD32(&b, &session) || !status.From(b) || length != 4 + SizeOf(status.value)) return;
  if (session == x.sessionId) XdmcpFatal("Session failed", status.value);
}

void ReceiveXdmcpAlive(XdmcpBuffer &b, size_t length, const sockets::SocketAddress &from) {
  XdmcpState &x = Xdmcp;
  if (x.state != XdmcpAwaitAlive || !FromRequestAddress(from) || length != 5) return;
  CARD8 running;
  CARD32 session;
  if (!XdmcpReadCARD8(&b, &running) || !XdmcpReadCARD32(&b, &session)) return;
  if (!running || session != x.sessionId) {
    DeclareXdmcpSessionDead("Alive respose indicates session dead");
    return;
  }
  x.state = XdmcpRunSession;
  x.retryCount = 0;
  uint32_t now = XdmcpNow();
  if (now - LastDeviceEventTime.milliseconds > x.keepAliveSeconds * 1000) {
    x.keepAliveSeconds *= 2;
    if (x.keepAliveSeconds > XdmcpMaxKeepAliveSeconds) x.keepAliveSeconds = XdmcpMaxKeepAliveSeconds;
  }
  ArmXdmcpTimeout(x.keepAliveSeconds * 1000);
}

}  // namespace

void SendXdmcpQuery() {
  XdmcpState &x = Xdmcp;
  static const int Opcodes[] = {QUERY, BROADCAST_QUERY, INDIRECT_QUERY};
  int kind = x.state;  // 0 query, 1 broadcast, 2 indirect
  if (kind < XdmcpQuery || kind > XdmcpIndirect) return;
  x.state = kind + XdmcpCollectQuery;
  OutgoingPacket packet(Opcodes[kind], SizeOf(x.authenticationNames));
  packet.Arrays(x.authenticationNames);
  if (kind != XdmcpBroadcast) {
    packet.SendTo(x.managerAddress);
    return;
  }
  for (int i = 0; i < x.broadcastCount; i++) packet.SendTo(x.broadcastAddresses[i]);
}

void SendXdmcpRequest() {
  XdmcpState &x = Xdmcp;
  static BYTE generated[XDM_MAX_MSGLEN];
  ARRAY8 authenticationData = RequestAuthenticationData(generated, sizeof generated);
  const ARRAY8 &authenticationName = XdmcpSchemeName(x.chosenScheme);
  size_t length = 2 + SizeOf(x.connectionTypes) + SizeOf(x.connectionAddresses) + SizeOf(authenticationName) +
                  SizeOf(authenticationData) + SizeOf(x.authorizationNames) + SizeOf(x.displayId);
  OutgoingPacket packet(REQUEST, length);
  packet.Card16(x.displayNumber)
      .Array16(x.connectionTypes)
      .Arrays(x.connectionAddresses)
      .Array8(authenticationName)
      .Array8(authenticationData)
      .Arrays(x.authorizationNames)
      .Array8(x.displayId);
  if (packet.SendTo(x.requestAddress)) x.state = XdmcpAwaitRequestResponse;
}

void SendXdmcpManage() {
  XdmcpState &x = Xdmcp;
  OutgoingPacket packet(MANAGE, 4 + 2 + SizeOf(x.displayClass));
  packet.Card32(x.sessionId).Card16(x.displayNumber).Array8(x.displayClass);
  x.state = XdmcpAwaitManageResponse;
  packet.SendTo(x.requestAddress);
}

void SendXdmcpKeepAlive() {
  XdmcpState &x = Xdmcp;
  OutgoingPacket packet(KEEPALIVE, 2 + 4);
  packet.Card16(x.displayNumber).Card32(x.sessionId);
  x.state = XdmcpAwaitAlive;
  packet.SendTo(x.requestAddress);
}

void ReceiveXdmcpPacket() {
  static BYTE storage[XDM_MAX_MSGLEN];
  sockets::SocketAddress from{};
  int received = XdmcpDatagrams.receive(Xdmcp.udpDescriptor, storage, sizeof storage, &from);
  if (received <= 0) return;
  XdmcpBuffer buffer{storage, int(sizeof storage), 0, received};
  XdmcpHeader header;
  if (!XdmcpReadHeader(&buffer, &header) || header.version != XDM_PROTOCOL_VERSION) return;
  // A datagram shorter than its header says is cut off; bytes after the
  // packet are not read as its fields.
  if (header.length > received - 6) return;
  buffer.count = 6 + header.length;
  using Receiver = void (*)(XdmcpBuffer &, size_t, const sockets::SocketAddress &);
  Receiver receiver = nullptr;
  switch (header.opcode) {
    case WILLING: receiver = ReceiveXdmcpWilling; break;
    case UNWILLING: receiver = ReceiveXdmcpUnwilling; break;
    case ACCEPT: receiver = ReceiveXdmcpAccept; break;
    case DECLINE: receiver = ReceiveXdmcpDecline; break;
    case REFUSE: receiver = ReceiveXdmcpRefuse; break;
    case FAILED: receiver = ReceiveXdmcpFailed; break;
    case ALIVE: receiver = ReceiveXdmcpAlive; break;
    default: return;
  }
  receiver(buffer, header.length, from);
}
