// The remote-file daemon's connection states (read the users file and
// listen, take peers into sessions of their own, serve each, close) and the
// start of the remote-shell exchange: the error port and the connection back
// to it, the two user names and the command, the users check, the idle
// limit.
#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "device_options.h"
#include "diagnostics.h"
#include "os/services/remote_file_daemon_internal.h"
#include "platform/dos/clock.h"
#include "socket_layer.h"

namespace rfd {

namespace {

constexpr int DebugLinesBit = 1 << 9;
constexpr int DebugStatesBit = 1 << 10;
constexpr size_t PortFieldLimit = 5;

const char *ConnectionName(Connection c) {
  static const char *const names[] = {"INITSHOP", "WAITCONN", "CONNECTED", "CLOSECONN", "DISABLED"};
  return names[static_cast<int>(c)];
}

const char *StepName(Step s) {
  static const char *const names[] = {
      "W_CHAR",   "W_PORT",    "W_MY_USR",  "W_HIS_USR", "W_CMD",      "W_FLEN",    "REC_FILE",
      "REC_END",  "SEND_LEN",  "SEND_FILE", "SEND_STOP", "LS_START",   "LS_EXEC",   "LS_SPREP",
      "LS_SENDC", "LS_TRAIL",  "LS_STOP",   "LS_FAIL",   "LP_START",   "LP_GET",    "LP_PRINT",
      "SEND_LEN0", "SEND_FILE0", "NOT INITIALIZED", "CONNECT_BACK"};
  return names[static_cast<int>(s)];
}

void ReportState(Connection c) {
  const Session &d = TheSession();
  if (!(NetDebugLevel & DebugStatesBit)) return;
  if (d.step == Step::WChar)
    PrintError("Next state = <%s-%s>, waitchar = 0x%02x\n", ConnectionName(c), StepName(d.step), d.waitByte);
  else
    PrintError("Next state = <%s-%s>\n", ConnectionName(c), StepName(d.step));
}

void EnterConnection(Connection c) {
  TheSession().connection = c;
  ReportState(c);
}

void EnterShop(Connection c) {
  TheDaemon().connection = c;
  ReportState(c);
}

std::string Dotted(uint32_t networkAddress) {
  const auto *b = reinterpret_cast<const uint8_t *>(&networkAddress);
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

bool IsReserved(unsigned port) { return port >= FirstReservedPort && port <= LastReservedPort; }

int Poll(int descriptor, bool forWriting) {
  DescriptorMask mask;
  ClearMask(mask);
  AddToMask(mask, descriptor);
  WaitTime now{0, 0};
  int r = forWriting ? sockets::select(descriptor + 1, nullptr, &mask, nullptr, &now)
                     : sockets::select(descriptor + 1, &mask, nullptr, nullptr, &now);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void CloseDescriptor(int &descriptor) {
  if (descriptor < 0) return;
  Debug("RCPD: CLOSE fd = %d\n", descriptor);
  sockets::close(descriptor);
  descriptor = -1;
}

// Every resource a connection holds.
void ReleaseConnection() {
  Session &d = TheSession();
  CloseDescriptor(d.peer);
  CloseDescriptor(d.errorChannel);
  if (d.file) std::fclose(d.file);
  d.file = nullptr;
  d.data = {};
  d.print = {};
  d.matches.clear();
  d.ls = Listing{};
  d.failure.clear();
}

void StartShop() {
  Daemon &d = TheDaemon();
  if (!ReadUsersFile()) {
    EnterShop(Connection::Disabled);
    return;
  }
  d.listener = sockets::socket(sockets::FamilyInternet, sockets::TypeStream, 0);
  if (d.listener < 0) {
    Debug("ERROR: socket failed\n");
    EnterShop(Connection::Disabled);
    return;
  }
  sockets::SocketAddress any{};
  any.family = sockets::FamilyInternet;
  any.port = htons(ShellPort);
  if (sockets::bind(d.listener, &any, sizeof any) < 0 || sockets::listen(d.listener, 5) < 0) {
    Debug("ERROR: listen failed\n");
    sockets::close(d.listener);
    d.listener = -1;
    EnterShop(Connection::Disabled);
    return;
  }
  EnterShop(Connection::WaitConn);
}

void ListenerFailed(const char *message) {
  Daemon &d = TheDaemon();
  Debug(message, d.listener);
  sockets::close(d.listener);
  d.listener = -1;
  EnterShop(Connection::InitShop);
}

// Still before its command: a peer that has not yet said what it wants.
bool InHandshake(const Session &s) {
  switch (s.step == Step::WChar ? s.afterWait : s.step) {
    case Step::WPort: case Step::ConnectBack: case Step::WMyUser: case Step::WHisUser: case Step::WCmd:
    case Step::NotInitialized:
      return true;
    default:
      return false;
  }
}

bool Quieter(const Session &a, const Session &b, uint32_t now) {
  uint32_t idleA = now - a.lastActivity, idleB = now - b.lastActivity;
  return idleA != idleB ? idleA > idleB : int32_t(a.serial - b.serial) < 0;
}

// Milliseconds until the session may give way to a new peer, or
// NoEviction when it is at work past its command.
constexpr uint32_t NoEviction = UINT32_MAX;

uint32_t TimeToEviction(const Session &s, uint32_t now) {
  if (!InHandshake(s)) return NoEviction;
  uint32_t age = now - s.acceptedAt;
  return age >= HandshakeGraceMilliseconds ? 0 : HandshakeGraceMilliseconds - age;
}

// A free session, or else the one idle longest before its command, which
// gives way to the new peer; -1 when every session is at work.
int SessionForNewPeer(bool evict) {
  Daemon &d = TheDaemon();
  int quietest = -1;
  uint32_t now = CurrentMilliseconds();
  for (int i = 0; i < SessionLimit; i++) {
    const Session &s = d.sessions[i];
    if (s.connection == Connection::WaitConn) return i;
    if (TimeToEviction(s, now) == 0 && (quietest < 0 || Quieter(s, d.sessions[quietest], now))) quietest = i;
  }
  if (quietest >= 0 && evict) {
    d.current = quietest;
    Debug("RCPD: connection idle, closed for a new peer\n");
    CloseConnection();
  }
  return quietest;
}

void AcceptPeer() {
  Daemon &d = TheDaemon();
  int ready = Poll(d.listener, false);
  if (ready < 0) return ListenerFailed("ERROR: select error on %d\n");
  if (ready == 0) return;
  int slot = SessionForNewPeer(true);
  if (slot < 0) return;  // the peer waits in the listener until a session is free
  sockets::SocketAddress from{};
  int length = sizeof from;
  int peer = sockets::accept(d.listener, &from, &length);
  if (peer < 0) {
    // No descriptor free: the peer waits in the listener until one is.
    if (errno == sockets::ErrorNoDescriptor || errno == sockets::ErrorNoConnection) return;
    return ListenerFailed("ERROR: accept failed\n");
  }
  int on = 1;
  sockets::ioctl(peer, sockets::RequestSetNonBlocking, &on);
  d.current = slot;
  Session &s = TheSession();
  s = Session{};
  s.peer = peer;
  s.peerAddress = from.address;
  s.peerPort = ntohs(from.port);
  s.lastActivity = CurrentMilliseconds();
  s.acceptedAt = s.lastActivity;
  s.serial = ++d.peersTaken;
  Debug("RCPD: CONNESSION ESTABLISHED on fd = %d\n", peer);
  EnterConnection(Connection::Connected);
  WaitFor(0, Step::WPort, PortFieldLimit, "port");
}

// Collects bytes up to the wait byte; a field that outgrows its limit is
// refused whole, never cut to a shorter name.
void CollectBytes() {
  Session &d = TheSession();
  int ready = Readable(d.peer);
  if (ready < 0) {
    Debug("ERROR: select error on %d\n", d.peer);
    return CloseConnection();
  }
  if (ready == 0) return;
  for (size_t n = 0; n <= d.fieldLimit; n++) {
    char c;
    long got = sockets::read(d.peer, &c, 1);
    if (got == 0) return CloseConnection();
    if (got < 0) return;
    d.lastActivity = CurrentMilliseconds();
    // A receiver that cannot take a file answers 0x01 and a line of text
    // where the zero byte would be.
    if (d.waitByte == 0 && d.count == 0 && c == 1 && (d.afterWait == Step::SendFile || d.afterWait == Step::SendLength)) {
      d.peerRefused = true;
      d.waitByte = '\n';
      continue;
    }
    if (static_cast<uint8_t>(c) == d.waitByte) {
      d.buffer[d.count] = '\0';
      EnterStep(d.afterWait);
      return;
    }
    if (d.count >= d.fieldLimit) return FailWith(std::string(d.fieldName) + " too long\n");
    d.buffer[d.count++] = c;
    if (Debugging()) PrintError("<%c>", c >= ' ' && c < 0x7f ? c : '?');
  }
}

// Connects back to the peer's error port from a free reserved port; the
// open runs on while the daemon goes on polling.
bool StartConnectBack() {
  Session &d = TheSession();
  for (unsigned port = LastReservedPort; port >= FirstReservedPort; port--) {
    int s = sockets::socket(sockets::FamilyInternet, sockets::TypeStream, 0);
    if (s < 0) {
      Debug("ERROR: socket failed\n");
      return false;
    }
    sockets::SocketAddress local{}, remote{};
    local.family = remote.family = sockets::FamilyInternet;
    local.port = htons(static_cast<uint16_t>(port));
    remote.port = htons(d.errorPort);
    remote.address = d.peerAddress;
    sockets::bind(s, &local, sizeof local);
    if (sockets::StartConnect(s, &remote, sizeof remote) == 0 || errno == sockets::ErrorInProgress) {
      d.errorChannel = s;
      Debug("RSHD: calling port = 0x%x\n", port);
      return true;
    }
    bool busy = errno == sockets::ErrorAddressInUse;
    sockets::close(s);
    if (!busy) break;
  }
  Debug("ERROR: connect failed\n");
  return false;
}

void TakePort() {
  Session &d = TheSession();
  // An empty field, as rcp sends it, is port 0: no error channel.
  unsigned port = 0;
  bool digits = true;
  for (size_t i = 0; i < d.count; i++) {
    digits &= d.buffer[i] >= '0' && d.buffer[i] <= '9';
    port = port * 10 + unsigned(d.buffer[i] - '0');
  }
  if (!digits || port > 65535) return FailWith("Bad port\n");
  Debug("RCPD: Stderr port = %u\n", port);
  // Only a privileged program can use a reserved source port; rsh and rcp
  // do, and the users file trusts nothing less.
  if (!IsReserved(d.peerPort)) return FailWith("Permission denied.\n");
  d.errorPort = static_cast<uint16_t>(port);
  if (port == 0) {
    PrintError("RSHD: peer = %s\n", Dotted(d.peerAddress).c_str());
    return WaitFor(0, Step::WMyUser, UserNameLimit, "remuser");
  }
  if (!IsReserved(port)) return FailWith("2nd port not reserved\n");
  // The peer waits for this connection before it names its users, so only
  // its host can be checked first: no connection goes out to a host the
  // users file does not name.
  if (!HostIsListed()) return FailWith("Permission denied.\n");
  if (!StartConnectBack()) return CloseConnection();
  d.connectDeadline = CurrentMilliseconds() + uint32_t(sockets::ActiveOpenTimeout) * 1000;
  EnterStep(Step::ConnectBack);
}

void FinishConnectBack() {
  Session &d = TheSession();
  int ready = Writable(d.errorChannel);
  if (ready == 0 && int32_t(CurrentMilliseconds() - d.connectDeadline) < 0) return;
  if (ready <= 0) {
    Debug("ERROR: connect failed\n");
    CloseDescriptor(d.errorChannel);
    return CloseConnection();
  }
  Debug("RCPD: CONNESSION ESTABLISCED on fd = %d\n", d.errorChannel);
  if (Debugging()) {
    Debug("RSHD: peer = 0x%x\n", ntohl(d.peerAddress));
    Debug("RSHD: peer = %s\n", Dotted(d.peerAddress).c_str());
  }
  WaitFor(0, Step::WMyUser, UserNameLimit, "remuser");
}

void TakeCommand() {
  Session &d = TheSession();
  std::memcpy(d.command, d.buffer, d.count + 1);
  Debug("RCPD: cmd = <%s>\n", Printable(d.command).c_str());
  if (!d.myUser[0] || !(TheDaemon().everyoneAllowed || UserIsEnabled()))
    return FailWith(std::string(d.myUser) + ": user not enabled\n");
  if (!SendOk()) return CloseConnection();
  DispatchCommand();
}

void RunStep() {
  Session &d = TheSession();
  switch (d.step) {
    case Step::WChar: return CollectBytes();
    case Step::WPort: return TakePort();
    case Step::ConnectBack: return FinishConnectBack();
    case Step::WMyUser:
      std::memcpy(d.myUser, d.buffer, d.count + 1);
      Debug("RCPD: myuser = <%s>\n", Printable(d.myUser).c_str());
      return WaitFor(0, Step::WHisUser, UserNameLimit, "locuser");
    case Step::WHisUser:
      std::memcpy(d.hisUser, d.buffer, d.count + 1);
      Debug("RCPD: hisuser = <%s>\n", Printable(d.hisUser).c_str());
      return WaitFor(0, Step::WCmd, CommandLimit, "command");
    case Step::WCmd: return TakeCommand();
    case Step::LsStart: case Step::LsExec: case Step::LsPrepare: case Step::LsSendRows:
    case Step::LsTrail: case Step::LsStop: case Step::LsFail:
      return StepListing();
    case Step::LpStart: case Step::LpGet: case Step::LpPrint:
      return StepPrinting();
    case Step::NotInitialized:
      return CloseConnection();
    default:
      return StepTransfer();
  }
}

void Serve() {
  Session &d = TheSession();
  if (CurrentMilliseconds() - d.lastActivity >= IdleLimitMilliseconds) {
    Debug("RCPD: connection idle, closed\n");
    return CloseConnection();
  }
  RunStep();
}

}  // namespace

Daemon &TheDaemon() {
  static Daemon daemon;
  return daemon;
}

Session &TheSession() {
  Daemon &d = TheDaemon();
  return d.sessions[d.current];
}

int OpenSessions() {
  int open = 0;
  for (const Session &s : TheDaemon().sessions) open += s.connection != Connection::WaitConn;
  return open;
}

void ResetDaemon() {
  Daemon &d = TheDaemon();
  for (d.current = 0; d.current < SessionLimit; d.current++) ReleaseConnection();
  CloseDescriptor(d.listener);
  d = Daemon{};
  ResetWorkingDirectories();
}

bool Debugging() { return (NetDebugLevel & DebugLinesBit) != 0; }

void Debug(const char *format, ...) {
  if (!Debugging()) return;
  va_list args;
  va_start(args, format);
  VPrintError(format, args);
  va_end(args);
}

void EnterStep(Step step) {
  Session &d = TheSession();
  d.step = step;
  ReportState(d.connection);
}

void WaitFor(uint8_t byte, Step next, size_t limit, const char *field) {
  Session &d = TheSession();
  d.waitByte = byte;
  d.afterWait = next;
  d.count = 0;
  d.fieldLimit = limit < ReceiveBufferSize ? limit : ReceiveBufferSize;
  d.fieldName = field;
  EnterStep(Step::WChar);
}

std::string Printable(const std::string &text) {
  std::string out = text;
  for (char &c : out)
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  return out;
}

int Readable(int descriptor) { return Poll(descriptor, false); }

// select counts a connection whose peer closed its sending half as closed,
// but rsh does just that once its input ends and still reads the answer:
// the free space then tells whether the connection still takes data.
int Writable(int descriptor) {
  int ready = Poll(descriptor, true);
  if (ready >= 0) return ready;
  long room = sockets::space_left(descriptor);
  return room < 0 ? -1 : (room > 0 ? 1 : 0);
}

bool SendRaw(const void *data, size_t length) {
  Session &d = TheSession();
  if (d.peer < 0) return false;
  if (length == 0) return true;
  long put = sockets::write(d.peer, data, length);
  if (put > 0) d.lastActivity = CurrentMilliseconds();
  return put == long(length);
}

bool SendOk() { return SendRaw("", 1); }

bool SendErrorReply(const std::string &text) { return SendRaw(("\x01" + text).data(), text.size() + 1); }

void SendToErrorChannel(const std::string &text) {
  Session &d = TheSession();
  if (d.errorChannel < 0) {
    SendErrorReply(text);
    return;
  }
  sockets::write(d.errorChannel, text.data(), text.size());
}

void FailWith(const std::string &text) {
  Debug("RCPD: refused: %s", Printable(text.substr(0, text.size() - 1)).append("\n").c_str());
  SendErrorReply(text);
  CloseConnection();
}

void CloseConnection() {
  EnterConnection(Connection::CloseConn);
  ReleaseConnection();
  EnterConnection(Connection::WaitConn);
}

}  // namespace rfd

namespace {

// Whether the session can move without waiting for its peer.
bool SessionHasWork(const rfd::Session &d) {
  using rfd::Step;
  if (d.connection != rfd::Connection::Connected) return false;
  // A step that reads from the peer has work while bytes wait in the
  // connection (each step takes only what it needs); otherwise the peer's
  // bytes wake the loop.  The connection back has work once it opened or
  // failed (the open itself wakes the loop, before the poll that sees it).
  if (d.step == Step::ConnectBack) return rfd::Writable(d.errorChannel) != 0;
  if (d.step == Step::ReceiveFile || d.step == Step::WChar || d.step == Step::LpGet) {
    int waiting = 0;
    return sockets::ioctl(d.peer, sockets::RequestBytesAvailable, &waiting) == 0 && waiting > 0;
  }
  if (d.step == Step::LpStart) return !rfd::PrinterTaken(d);
  return true;
}

}  // namespace

uint32_t RemoteFileDaemonWaitLimit() {
  const rfd::Daemon &d = rfd::TheDaemon();
  if (d.connection != rfd::Connection::WaitConn) return NoDaemonWaitLimit;
  for (const rfd::Session &s : d.sessions)
    if (SessionHasWork(s)) return 0;
  // A peer the listener holds already is taken at once (its arrival may
  // have woken the loop before it was taken from the host) when a session
  // can be had for it, else once a session in its hand-shake may give way.
  if (d.listener < 0 || rfd::Poll(d.listener, false) <= 0) return NoDaemonWaitLimit;
  if (rfd::SessionForNewPeer(false) >= 0) return 0;
  uint32_t now = CurrentMilliseconds(), soonest = NoDaemonWaitLimit;
  for (const rfd::Session &s : d.sessions) soonest = std::min(soonest, rfd::TimeToEviction(s, now));
  return soonest;
}

void PollRemoteFileDaemon() {
  using namespace rfd;
  Daemon &d = TheDaemon();
  switch (d.connection) {
    case Connection::InitShop: return StartShop();
    case Connection::Disabled: return;
    default: break;
  }
  AcceptPeer();
  for (int i = 0; i < SessionLimit; i++) {
    if (d.sessions[i].connection == Connection::WaitConn) continue;
    d.current = i;
    if (d.sessions[i].connection == Connection::Connected)
      Serve();
    else
      CloseConnection();
  }
}
