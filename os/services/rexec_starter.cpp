// The rexec session starter's steps: resolve the host and open the
// connection without waiting, send the request once the host answers, read
// its answer byte, then copy the command's output into the log.  The
// password and the request are wiped once sent or when the start fails.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "allocator.h"
#include "device_options.h"
#include "diagnostics.h"
#include "hosts.h"
#include "network_settings.h"
#include "os/services/rexec_starter_internal.h"
#include "platform/dos/clock.h"
#include "platform/net/tcpip_kit.h"

namespace rexec {

namespace {

constexpr uint32_t DefaultLookupSeconds = 30;

uint32_t SecondsFromNow(uint32_t seconds) { return CurrentMilliseconds() + seconds * 1000; }
bool Passed(uint32_t deadline) { return int32_t(CurrentMilliseconds() - deadline) >= 0; }

void WipeLogin() {
  Starter &s = TheStarter();
  WipeSecret(ConsoleLoginPassword, sizeof ConsoleLoginPassword);
  WipeSecret(s.request, sizeof s.request);
  s.requestLength = 0;
}

void Finish() {
  Starter &s = TheStarter();
  WipeLogin();
  KitEndLookup(s.lookup);
  s.lookup = nullptr;
  if (s.socket && KitClose(s.socket)) {
    KitReleaseSocket(s.socket);
    s.socket = nullptr;
  }
  ServerFree(RexecHost);
  RexecHost = nullptr;
  s.state = State::Finished;
}

void Fail(const char *message) {
  PrintError("%s", message);
  Finish();
}

// The host's address: at once from a dotted form or the HOSTS file, else
// from the name server over later passes.  0 while the answer is awaited,
// and *done tells whether it has come.
uint32_t LookUp(bool *done) {
  Starter &s = TheStarter();
  *done = true;
  if (!s.lookup) {
    if (uint32_t address = ResolveHostLocally(RexecHost)) return address;
    if (!NeedsNameServer(RexecHost) || !(s.lookup = KitStartLookup(RexecHost))) return 0;
    uint32_t seconds = NetworkConfig.dnsTimeout ? NetworkConfig.dnsTimeout : DefaultLookupSeconds;
    s.lookupDeadline = SecondsFromNow(seconds);
  }
  uint32_t address = 0;
  if (!KitLookupDone(s.lookup, &address) && !Passed(s.lookupDeadline)) {
    *done = false;
    return 0;
  }
  KitEndLookup(s.lookup);
  s.lookup = nullptr;
  return address;
}

// Opens from a random port between 512 and 1023, trying others while the
// chosen one is busy.
bool Open(uint32_t address) {
  Starter &s = TheStarter();
  for (int attempt = 0; attempt < PortAttempts; attempt++) {
    s.localPort = static_cast<uint16_t>(512 + std::rand() % 512);
    s.socket = KitNewTcpSocket();
    if (s.socket && KitOpen(s.socket, s.localPort, address, RexecPort)) return true;
    bool busy = s.socket && KitLocalPortBusy(s.socket);
    KitReleaseSocket(s.socket);
    s.socket = nullptr;
    if (!busy) return false;
  }
  return false;
}

void Connect() {
  Starter &s = TheStarter();
  bool done;
  uint32_t address = LookUp(&done);
  if (!done) return;
  if (address == 0) {
    PrintError("REXEC: Unable to resolve '%s'\naborting\n", RexecHost);
    return Finish();
  }
  PrintError("Rexec_cmd = <%s>\n", NetworkConfig.rexecCommand ? NetworkConfig.rexecCommand : "");
  if (!BuildRexecRequest(ConsoleLoginName, ConsoleLoginPassword, NetworkConfig.rexecCommand))
    return Fail("REXEC: the request does not fit in 2048 bytes\n");
  if (!Open(address)) return Fail("REXEC: Remote host unaccessible\n");
  s.deadline = SecondsFromNow(NetworkConfig.socketDelay ? NetworkConfig.socketDelay : 30);
  s.state = State::WaitConnection;
}

void SendRequest() {
  Starter &s = TheStarter();
  KitPoll();
  if (!KitIsEstablished(s.socket)) {
    bool failed = KitIsClosed(s.socket) || KitIsPastEstablished(s.socket);
    if (!failed && !Passed(s.deadline)) return;
    PrintError("REXEC: %s\n", failed ? KitErrorText(s.socket) : "Connection timed out");
    return Finish();
  }
  size_t put = KitWrite(s.socket, s.request, s.requestLength);
  bool whole = put == s.requestLength;
  WipeLogin();
  if (!whole) return Fail("REXEC: Connection closed\n");
  s.state = State::WaitAnswer;
}

void ReadAnswer() {
  Starter &s = TheStarter();
  KitPoll();
  if (KitReceivedBytes(s.socket) == 0) {
    if (KitIsPastEstablished(s.socket)) Fail("REXEC: Connection closed\n");
    return;
  }
  uint8_t answer = 0;
  KitRead(s.socket, &answer, 1);
  if (answer == 1) PrintError("REXEC failed...\n\r");
  s.state = State::CopyOutput;
}

// The command's output into the log, unprintable bytes shown as "?", up to
// the limit.
void CopyOutput() {
  Starter &s = TheStarter();
  KitPoll();
  char piece[OutputPiece];
  size_t got = KitRead(s.socket, piece, sizeof piece);
  if (got == 0) {
    if (KitIsPastEstablished(s.socket)) Finish();
    return;
  }
  size_t keep = s.logged < LoggedOutputLimit ? std::min(got, LoggedOutputLimit - s.logged) : 0;
  for (size_t i = 0; i < keep; i++) {
    unsigned char c = static_cast<unsigned char>(piece[i]);
    if ((c < ' ' && c != '\n' && c != '\t') || c == 0x7f) piece[i] = '?';
  }
  if (keep) {
    std::fwrite(piece, 1, keep, stderr);
    std::fflush(stderr);
  }
  s.logged += keep;
  if (keep < got && !s.truncated) {
    s.truncated = true;
    PrintError("\nREXEC: more than %zu bytes of output; the rest is not logged\n", LoggedOutputLimit);
  }
}

}  // namespace

Starter &TheStarter() {
  static Starter starter;
  return starter;
}

void WipeSecret(void *memory, size_t length) {
  volatile unsigned char *p = static_cast<volatile unsigned char *>(memory);
  while (length--) *p++ = 0;
}

bool BuildRexecRequest(const char *user, const char *password, const char *command) {
  Starter &s = TheStarter();
  const char *fields[] = {"", user ? user : "", password ? password : "", command ? command : ""};
  size_t length = 0;
  for (const char *f : fields) length += std::strlen(f) + 1;
  if (length > sizeof s.request) return false;
  size_t at = 0;
  for (const char *f : fields) {
    size_t n = std::strlen(f) + 1;
    std::memcpy(s.request + at, f, n);
    at += n;
  }
  s.requestLength = length;
  return true;
}

void ResetStarter() {
  Starter &s = TheStarter();
  KitEndLookup(s.lookup);
  if (s.socket) KitReleaseSocket(s.socket);
  s = Starter{};
}

}  // namespace rexec

bool RexecRequestFits(const char *command) {
  size_t length = 1 + std::strlen(ConsoleLoginName) + 1 + std::strlen(ConsoleLoginPassword) + 1 +
                  (command ? std::strlen(command) : 0) + 1;
  return length <= RexecRequestSize;
}

bool RexecStartHasWork() {
  using namespace rexec;
  const Starter &s = TheStarter();
  if (!RexecHost) return false;
  switch (s.state) {
    case State::Connect: return true;
    case State::WaitAnswer:
    case State::CopyOutput: return s.socket && KitReceivedBytes(s.socket) > 0;
    default: return false;
  }
}

void PollRexecStart() {
  using namespace rexec;
  Starter &s = TheStarter();
  if (s.state == State::Finished) {
    // A connection still closing is released once it has.
    if (s.socket && KitIsClosed(s.socket)) {
      KitReleaseSocket(s.socket);
      s.socket = nullptr;
    }
    return;
  }
  if (!RexecHost) return;
  switch (s.state) {
    case State::Connect: return Connect();
    case State::WaitConnection: return SendRequest();
    case State::WaitAnswer: return ReadAnswer();
    case State::CopyOutput: return CopyOutput();
    case State::Finished: return;
  }
}
