// The XDMCP display side against a fake manager: every packet in every
// state from the manager and from forged senders, malformed lengths, lost
// packets and retransmission on a virtual clock (across the 32-bit wrap),
// the keep-alive, the session's end, authentication schemes, the packets
// as they go out, and the options.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "allocator.h"
#include "authorization.h"
#include "os/fake_clock.h"
#include "generation.h"
#include "host_access.h"
#include "options.h"
#include "os/services/xdmcp_state.h"
#include "screen_saver_settings.h"
#include "wait_loop.h"

using os_test::FakeNow;
using sockets::SocketAddress;

namespace {

// No real socket stands behind this number. FakeOpen returns it, SetUp stores it in the XDMCP
// state, and FakeSend checks that it comes back.
constexpr int UdpDescriptor = 7;
// The four bytes all differ, so a session ID written or read in the wrong byte order cannot
// compare equal.
constexpr uint32_t OurSession = 0x01020304;

// Takes host byte order and stores network byte order, as socket calls expect: 0x0A000001 becomes
// 10.0.0.1. The default, 177, is the registered XDMCP port.
SocketAddress Address(uint32_t address, uint16_t port = 177) {
  SocketAddress a{};
  a.family = sockets::FamilyInternet;
  a.port = htons(port);
  a.address = htonl(address);
  return a;
}
const SocketAddress Manager = Address(0x0A000001);
const SocketAddress OtherHost = Address(0x0A000042);
// Same host as Manager but another port, so a sender check that compared the host address alone
// would let it through.
const SocketAddress ManagerOtherPort = Address(0x0A000001, 4000);

// Packet bytes as a manager writes them, built apart from the code under
// test.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes &c8(unsigned v) { return b.push_back(uint8_t(v)), *this; }
  // Big-endian, as XDMCP requires: c16(0x0102) appends 01 then 02. c8 keeps the low eight bits, so
  // the high byte needs no mask.
  Bytes &c16(unsigned v) { return c8(v >> 8).c8(v); }
  Bytes &c32(unsigned v) { return c16(v >> 16).c16(v); }
  // A counted string: a 16-bit length, then the bytes with no terminator. "no" becomes 00 02 6E
  // 6F, and an empty string is just 00 00.
  Bytes &a8(const std::string &s) {
    c16(unsigned(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};
// Puts the six-byte header (version, opcode, body length) before the body. lengthSlack falsifies
// the length field alone; the body stays whole, so a Refuse with slack -1 claims 3 bytes and still
// carries 4.
std::vector<uint8_t> Packet(int opcode, const Bytes &body, int lengthSlack = 0, int version = 1) {
  Bytes p;
  p.c16(version).c16(opcode).c16(unsigned(int(body.b.size()) + lengthSlack));
  p.b.insert(p.b.end(), body.b.begin(), body.b.end());
  return p.b;
}

const std::string Cookie = "0123456789abcdef";

std::vector<uint8_t> Willing(int slack = 0, const std::string &scheme = "") {
  return Packet(WILLING, Bytes().a8(scheme).a8("manager").a8("Willing to manage"), slack);
}
std::vector<uint8_t> Unwilling(int slack = 0) { return Packet(UNWILLING, Bytes().a8("manager").a8("no"), slack); }
// Field order is session ID, authentication name and data, then authorization name and data. The
// first pair proves the manager to the display; the second is the cookie that clients will
// present.
std::vector<uint8_t> Accept(int slack = 0, const std::string &scheme = "", const std::string &cookie = Cookie) {
  return Packet(ACCEPT, Bytes().c32(OurSession).a8(scheme).a8("").a8("MIT-MAGIC-COOKIE-1").a8(cookie), slack);
}
std::vector<uint8_t> Decline(int slack = 0) { return Packet(DECLINE, Bytes().a8("go away").a8("").a8(""), slack); }
std::vector<uint8_t> Refuse(int slack = 0) { return Packet(REFUSE, Bytes().c32(OurSession), slack); }
std::vector<uint8_t> Failed(int slack = 0) { return Packet(FAILED, Bytes().c32(OurSession).a8("broken"), slack); }
// The defaults describe a live session of ours. A zero running byte or a different session ID
// makes the display declare the session dead.
std::vector<uint8_t> Alive(int slack = 0, unsigned running = 1, uint32_t session = OurSession) {
  return Packet(ALIVE, Bytes().c8(running).c32(session), slack);
}

// What the display sent.
struct Sent {
  SocketAddress to;
  std::vector<uint8_t> bytes;
  // Reads the second header field, after the two version bytes, so the packet must hold at least
  // four bytes.
  int opcode() const { return bytes[2] << 8 | bytes[3]; }
};
// This queue and Incoming are globals because the datagram hooks are plain functions and have no
// object to keep them in. SetUp empties both before a test.
std::vector<Sent> SentPackets;
std::deque<std::pair<SocketAddress, std::vector<uint8_t>>> Incoming;

int FakeOpen() { return UdpDescriptor; }
bool FakeSend(int descriptor, const uint8_t *data, int length, const SocketAddress &to) {
  EXPECT_EQ(descriptor, UdpDescriptor);
  // The bytes are copied because data belongs to the caller, which may reuse its buffer for the
  // next packet.
  SentPackets.push_back({to, std::vector<uint8_t>(data, data + length)});
  return true;
}
int FakeReceive(int, uint8_t *buffer, int size, SocketAddress *from) {
  // Zero means nothing is waiting, and the sender is then left unset.
  if (Incoming.empty()) return 0;
  auto [sender, bytes] = Incoming.front();
  Incoming.pop_front();
  // Like a real datagram read, whatever does not fit in the caller's buffer is lost, since the
  // packet has already left the queue.
  int n = std::min(size, int(bytes.size()));
  std::memcpy(buffer, bytes.data(), size_t(n));
  *from = sender;
  return n;
}

bool SameAddress(const SocketAddress &a, const SocketAddress &b) {
  // Compared field by field, so padding in the structure cannot make equal addresses look
  // different. Ports and addresses are both in network order, so no conversion is needed.
  return a.family == b.family && a.port == b.port && a.address == b.address;
}

int CookieCount() {
  int n = 0;
  for (CookieEntry *c = Cookies; c; c = c->next) n++;
  return n;
}
int HostCount(AccessHost *list) {
  int n = 0;
  for (; list; list = list->next) n++;
  return n;
}

// What a packet may change, to compare before and after.
struct Snapshot {
  // The retry count and the deadline are part of the comparison because an ignored packet must not
  // disturb retransmission. The cookie and host lists are represented by their lengths.
  int state, retry;
  bool armed;
  uint32_t timeout, session, keepAlive;
  bool requestKnown;
  SocketAddress request;
  uint32_t stopBits;
  bool yield;
  int cookies, selfHosts, accessHosts;
  bool operator==(const Snapshot &o) const {
    return state == o.state && retry == o.retry && armed == o.armed && timeout == o.timeout &&
           session == o.session && keepAlive == o.keepAlive && requestKnown == o.requestKnown &&
           SameAddress(request, o.request) && stopBits == o.stopBits && yield == o.yield &&
           cookies == o.cookies && selfHosts == o.selfHosts && accessHosts == o.accessHosts;
  }
};
Snapshot Take() {
  const XdmcpState &x = Xdmcp;
  // The values fill Snapshot by position, so their order must follow its member declarations; a
  // new member has to be added in both places and in operator==.
  return {x.state,       x.retryCount,         x.timeoutArmed, x.timeout,   x.sessionId,
          x.keepAliveSeconds, x.requestAddressKnown, x.requestAddress, GenerationStopBits, YieldFlag,
          CookieCount(), HostCount(SelfHosts), HostCount(AccessList)};
}

class XdmcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedClock = DosClock;
    // From here on, time moves when a test changes FakeNow, which makes the timeouts exact and the
    // tests independent of real delays.
    DosClock.read = os_test::ReadFakeClock;
    FakeNow = 7000000;
    // Replaces open, send and receive together, so XDMCP traffic goes to SentPackets and comes
    // from Incoming.
    XdmcpDatagrams = {FakeOpen, FakeSend, FakeReceive};
    SentPackets.clear();
    Incoming.clear();
    GenerationStopBits = 0;
    YieldFlag = false;
    CookieReset();
    Xdmcp.managerAddress = Manager;
    Xdmcp.udpDescriptor = UdpDescriptor;
    // A difference between this and LastDeviceEventTime counts as user input. Starting them equal
    // keeps an event time left by an earlier test from looking like a key press at the first
    // wakeup.
    Xdmcp.seenDeviceEvent = LastDeviceEventTime;
    Xdmcp.displayNumber = 3;
    // The display accepts a cookie for an authorization it has a name for; with this name
    // registered, the Accept built above can install its cookie.
    AddXdmcpAuthorizationName("MIT-MAGIC-COOKIE-1", 18);
    DisableSelfHostsAccess();  // as XDMCP's start does
    SetXdmcpDisplayClass("Corvane", 7);
  }
  void TearDown() override {
    // Must come before the state is overwritten on the next line, which would drop the list
    // pointers while their memory was still held.
    ClearXdmcpLists();
    Xdmcp = XdmcpState{};
    XdmcpDatagrams = XdmcpSocketDatagrams;
    DosClock = savedClock;
    CookieReset();
    GenerationStopBits = 0;
    YieldFlag = false;
    XdmcpInUse = false;
    // The head is read again on each turn and unlinked before it is freed, because the next
    // pointer lives inside the node being released.
    while (AccessHost *self = SelfHosts) {
      SelfHosts = self->next;
      ServerFree(self);
    }
    while (AccessHost *host = AccessList) {
      AccessList = host->next;
      ServerFree(host);
    }
  }
  // The display in a state as the protocol leaves it, with three
  // retransmissions behind it.
  void Enter(int state, int startState = XdmcpQuery) {
    XdmcpState &x = Xdmcp;
    x.startState = startState;
    x.state = state;
    // Any value but zero would do: it lets a test tell a packet that reset the retry count from
    // one that left it alone.
    x.retryCount = 3;
    x.sessionId = OurSession;
    x.sessionDescriptor = 20;
    // From XdmcpStartConnection on, the display has settled on one manager and knows its address.
    // XdmcpOff and XdmcpAwaitUserInput are ruled out by name because the first test goes by
    // numeric order.
    bool requested = state >= XdmcpStartConnection && state != XdmcpOff && state != XdmcpAwaitUserInput;
    x.requestAddressKnown = requested;
    x.requestAddress = requested ? Manager : SocketAddress{};
    // The deadline lies 2000 ms ahead and Deliver does not move the clock, so no timeout can fire
    // while a packet is being checked right after Enter.
    ArmXdmcpTimeout(2000);
  }
  void Deliver(const SocketAddress &from, const std::vector<uint8_t> &bytes) {
    // assign replaces the whole queue, so a datagram that a stopped XDMCP left unread cannot leak
    // into the next delivery.
    Incoming.assign(1, {from, bytes});
    // Sampled before the hook runs, because the packet itself may change the state.
    bool running = Xdmcp.state != XdmcpOff;
    DescriptorMask ready{};
    AddToMask(ready, UdpDescriptor);
    XdmcpWakeupHook(nullptr, 1, &ready);
    // A running XDMCP removes its descriptor from the ready mask even when it ignores the packet;
    // a stopped one must leave the mask alone.
    EXPECT_EQ(MaskHas(ready, UdpDescriptor), !running);  // taken by a running XDMCP only
  }
  // One idle wakeup after the clock moved on.
  void Idle(int64_t milliseconds) {
    // The clock moves first and the hook then runs once, so a long jump gives a single chance to
    // time out, however many intervals it spans.
    FakeNow += milliseconds;
    DescriptorMask none{};
    XdmcpWakeupHook(nullptr, 0, &none);
  }
  std::vector<int> SentOpcodes() {
    std::vector<int> ops;
    for (const Sent &s : SentPackets) ops.push_back(s.opcode());
    return ops;
  }
  DosClockSource savedClock;
};

enum Kind { KWilling, KUnwilling, KAccept, KDecline, KRefuse, KFailed, KAlive, KindCount };
// Indexed by Kind, so the two lists must keep the same order.
const char *const KindNames[] = {"Willing", "Unwilling", "Accept", "Decline", "Refuse", "Failed", "Alive"};
std::vector<uint8_t> Make(Kind k, int slack = 0) {
  switch (k) {
    case KWilling: return Willing(slack);
    case KUnwilling: return Unwilling(slack);
    case KAccept: return Accept(slack);
    case KDecline: return Decline(slack);
    case KRefuse: return Refuse(slack);
    case KFailed: return Failed(slack);
    default: return Alive(slack);
  }
}

// What the manager's packet does in a state: nothing, a move to another
// state (with the packet it sends), or the end of the server.
enum Outcome { Ignored, Moves, Fatal };
// state and sends carry meaning for Moves alone; Ignored and Fatal leave them at their defaults.
struct Expect {
  Outcome outcome;
  int state = 0;
  int sends = -1;  // opcode sent, -1 none
};
// The protocol table that the tests below check against. The state loops take their expected
// outcome from here, so a deliberate change in the state machine must be made here too.
Expect ExpectedFor(Kind k, int state) {
  bool requested = state >= XdmcpStartConnection && state != XdmcpOff && state != XdmcpAwaitUserInput;
  switch (k) {
    case KWilling:
      // The range covers the query, broadcast and indirect collecting states. The first Willing
      // ends collecting and is answered with a Request.
      if (state >= XdmcpCollectQuery && state <= XdmcpCollectIndirect) return {Moves, XdmcpAwaitRequestResponse, REQUEST};
      return {Ignored};
    case KUnwilling:
      // A broadcast is left out because another manager may still answer it, while a query or
      // indirect query has nobody else to wait for.
      return state == XdmcpCollectQuery || state == XdmcpCollectIndirect ? Expect{Fatal} : Expect{Ignored};
    case KAccept:
      return state == XdmcpAwaitRequestResponse ? Expect{Moves, XdmcpAwaitManageResponse, MANAGE} : Expect{Ignored};
    // Fatal wherever a manager has been chosen, even during a running session, and not just while
    // a Request is waiting for its answer.
    case KDecline: return requested ? Expect{Fatal} : Expect{Ignored};
    case KRefuse:
      // A Refuse means the manager does not accept the session ID, so the display goes back one
      // step and asks for a new one instead of giving up.
      return state == XdmcpAwaitManageResponse ? Expect{Moves, XdmcpAwaitRequestResponse, REQUEST} : Expect{Ignored};
    case KFailed: return state == XdmcpAwaitManageResponse ? Expect{Fatal} : Expect{Ignored};
    default: return state == XdmcpAwaitAlive ? Expect{Moves, XdmcpRunSession} : Expect{Ignored};
  }
}

TEST_F(XdmcpTest, EveryPacketFromTheManagerInEveryState) {
  // Walks the states by number, so it relies on them being consecutive from 0 with XdmcpAwaitAlive
  // last.
  for (int state = 0; state <= XdmcpAwaitAlive; state++)
    for (int k = 0; k < KindCount; k++) {
      Expect expect = ExpectedFor(Kind(k), state);
      if (expect.outcome == Fatal) continue;  // the death test below
      SCOPED_TRACE(std::string(KindNames[k]) + " in state " + std::to_string(state));
      Enter(state);
      SentPackets.clear();
      Snapshot before = Take();
      Deliver(Manager, Make(Kind(k)));
      if (expect.outcome == Ignored) {
        EXPECT_TRUE(Take() == before);  // the retry count too
        EXPECT_TRUE(SentPackets.empty());
        continue;
      }
      EXPECT_EQ(Xdmcp.state, expect.state);
      // Enter left the count at 3, so zero proves that progress restarts the retransmission
      // schedule.
      EXPECT_EQ(Xdmcp.retryCount, 0);
      EXPECT_EQ(SentOpcodes(), expect.sends < 0 ? std::vector<int>{} : std::vector<int>{expect.sends});
      for (const Sent &s : SentPackets) EXPECT_TRUE(SameAddress(s.to, Manager));
      EXPECT_EQ(GenerationStopBits, 0u);
      // An Accept adds a cookie and self hosts. They are removed here so that each combination
      // starts from the same lists.
      CookieReset();
      while (AccessHost *self = SelfHosts) {
        SelfHosts = self->next;
        ServerFree(self);
      }
    }
}

TEST_F(XdmcpTest, ForgedPacketsChangeNothingInAnyState) {
  for (int state = 0; state <= XdmcpAwaitAlive; state++)
    for (int k = 0; k < KindCount; k++)
      for (const SocketAddress &forger : {OtherHost, ManagerOtherPort}) {
        // Collecting broadcast or indirect answers takes a Willing from
        // whoever has one.
        if (k == KWilling && (state == XdmcpCollectBroadcast || state == XdmcpCollectIndirect)) continue;
        // Both forgers send well-formed packets with the right session ID, so the sender's address
        // is the one thing that can cause the rejection.
        SCOPED_TRACE(std::string(KindNames[k]) + " in state " + std::to_string(state));
        Enter(state);
        SentPackets.clear();
        Snapshot before = Take();
        Deliver(forger, Make(Kind(k)));
        EXPECT_TRUE(Take() == before);
        EXPECT_TRUE(SentPackets.empty());
      }
}

TEST_F(XdmcpTest, PacketsWhoseLengthDisagreesWithTheirFieldsAreIgnored) {
  for (int k = 0; k < KindCount; k++)
    for (int slack : {-1, 1}) {
      // Picks a state in which the packet would take effect if its length were right; otherwise it
      // would be ignored for the wrong reason and the test would prove nothing.
      int state = k == KWilling ? XdmcpCollectQuery
                  : k == KAccept ? XdmcpAwaitRequestResponse
                  : k == KAlive  ? XdmcpAwaitAlive
                  : k == KUnwilling ? XdmcpCollectQuery
                                    : XdmcpAwaitManageResponse;
      SCOPED_TRACE(std::string(KindNames[k]) + " with slack " + std::to_string(slack));
      Enter(state);
      SentPackets.clear();
      Snapshot before = Take();
      std::vector<uint8_t> bytes = Make(Kind(k), slack);
      // Without this byte the datagram would merely be shorter than its header claims. A Refuse
      // now claims 5 body bytes and holds 5, while its one field uses 4.
      if (slack > 0) bytes.push_back(0);  // the datagram holds what the header claims
      Deliver(Manager, bytes);
      EXPECT_TRUE(Take() == before);
      EXPECT_TRUE(SentPackets.empty());
    }
  // Other opcodes, another version, a bare header, a header claiming more
  // than arrived.
  Enter(XdmcpCollectQuery);
  // One snapshot serves all five deliveries below, since none of them may change anything.
  Snapshot before = Take();
  // A well-formed packet, but one that displays send and managers receive.
  Deliver(Manager, Packet(QUERY, Bytes().c8(0)));
  Deliver(Manager, Packet(99, Bytes()));
  // The fields are valid for a Willing; version 2 is the single reason to reject it.
  Deliver(Manager, Packet(WILLING, Bytes().a8("").a8("m").a8("s"), 0, 2));
  // Three bytes, fewer than the six of a full header, so the length field must not be read at all.
  Deliver(Manager, {0, 1, 0});
  std::vector<uint8_t> cut = Willing();
  // The header still counts the removed byte, so the body is one byte shorter than claimed.
  cut.pop_back();
  Deliver(Manager, cut);
  EXPECT_TRUE(Take() == before);
  EXPECT_TRUE(SentPackets.empty());
}

TEST_F(XdmcpTest, AnAcceptOfTheWrongLengthLeavesTheRequestToBeSentAgain) {
  Enter(XdmcpAwaitRequestResponse);
  // Enter leaves three retries behind; clearing them makes this a first transmission with the
  // initial two-second timeout.
  Xdmcp.retryCount = 0;
  ArmXdmcpTimeout(2000);
  Deliver(Manager, Accept(1));
  // Lands exactly on the deadline. Had the bad Accept moved the state or cleared the timer, no
  // second Request would go out.
  Idle(2000);
  EXPECT_EQ(SentOpcodes(), std::vector<int>{REQUEST});
  EXPECT_EQ(Xdmcp.state, XdmcpAwaitRequestResponse);
}

using XdmcpDeathTest = XdmcpTest;

TEST_F(XdmcpDeathTest, TheManagersRefusalsEndTheServer) {
  // Runs each death test in a freshly started copy of the test program instead of a bare fork,
  // which is reliable when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int state = 0; state <= XdmcpAwaitAlive; state++)
    for (int k = 0; k < KindCount; k++) {
      // Takes exactly the combinations that the test of every packet skips, so the two together
      // cover the whole table.
      if (ExpectedFor(Kind(k), state).outcome != Fatal) continue;
      SCOPED_TRACE(std::string(KindNames[k]) + " in state " + std::to_string(state));
      // Matched as a pattern anywhere in the output. "go away" and "broken" come from the packets,
      // so the manager's own text must reach the user; the Unwilling message expected here uses
      // fixed words.
      const char *message = k == KUnwilling ? "XDMCP fatal error: Manager unwilling Host unwilling"
                            : k == KDecline ? "XDMCP fatal error: Session declined go away"
                                            : "XDMCP fatal error: Session failed broken";
      // The block runs in a child process, so the state entered there does not affect the next
      // round in the parent.
      EXPECT_EXIT(
          {
            Enter(state);
            Deliver(Manager, Make(Kind(k)));
          },
          ::testing::ExitedWithCode(1), message);
    }
}

TEST_F(XdmcpTest, AcceptInstallsTheCookieAndAddsTheManagerAsASelfHost) {
  Enter(XdmcpAwaitRequestResponse);
  Deliver(Manager, Accept());
  const char *reason = nullptr;
  // Asks the server's ordinary client check instead of looking at the cookie list: a positive
  // result means a client presenting this cookie would be let in.
  EXPECT_GT(CheckClientAuthorization(18, "MIT-MAGIC-COOKIE-1", int(Cookie.size()),
                                     reinterpret_cast<const uint8_t *>(Cookie.data()), nullptr, &reason),
            0);
  bool managerIsSelf = false;
  for (AccessHost *h = SelfHosts; h; h = h->next)
    managerIsSelf |= h->length == 4 && std::memcmp(h->address, "\x0a\x00\x00\x01", 4) == 0;
  EXPECT_TRUE(managerIsSelf);
  EXPECT_EQ(HostCount(AccessList), 0);
  // An authorization the server cannot take puts the self hosts on the
  // access list instead.
  Enter(XdmcpAwaitRequestResponse);
  // SetUp registered no such authorization name. The Accept still moves the state on, but with no
  // usable cookie the hosts must be let in by address.
  Deliver(Manager, Packet(ACCEPT, Bytes().c32(OurSession).a8("").a8("").a8("XDM-AUTHORIZATION-1").a8("k")));
  EXPECT_EQ(Xdmcp.state, XdmcpAwaitManageResponse);
  EXPECT_GT(HostCount(AccessList), 0);
}

TEST_F(XdmcpTest, WillingFromTheFirstManagerWinsTheBroadcast) {
  Enter(XdmcpCollectBroadcast, XdmcpBroadcast);
  // This first answer moves the display to XdmcpAwaitRequestResponse, where the second Willing no
  // longer counts; hence a single Request below.
  Deliver(OtherHost, Willing());
  Deliver(Manager, Willing());
  EXPECT_EQ(SentOpcodes(), std::vector<int>{REQUEST});
  EXPECT_TRUE(SameAddress(SentPackets[0].to, OtherHost));
  EXPECT_TRUE(SameAddress(Xdmcp.requestAddress, OtherHost));
  // Unwilling never ends a broadcast.
  Enter(XdmcpCollectBroadcast, XdmcpBroadcast);
  Deliver(Manager, Unwilling());
  EXPECT_EQ(Xdmcp.state, XdmcpCollectBroadcast);
}

TEST_F(XdmcpTest, IndirectQueryFollowsTheWillingOfTheChosenManager) {
  Xdmcp.startState = XdmcpIndirect;
  // Sends the query for the start state at once and arms the first timeout, so the packet is there
  // before any wakeup.
  RestartXdmcp();
  EXPECT_EQ(SentOpcodes(), std::vector<int>{INDIRECT_QUERY});
  EXPECT_TRUE(SameAddress(SentPackets[0].to, Manager));
  // The chooser's pick answers from its own address; the session goes on
  // there.
  Deliver(OtherHost, Willing());
  // Accepted from OtherHost because its Willing made it the request address, although
  // managerAddress still names Manager.
  Deliver(OtherHost, Accept());
  EXPECT_EQ(SentOpcodes(), (std::vector<int>{INDIRECT_QUERY, REQUEST, MANAGE}));
  EXPECT_TRUE(SameAddress(SentPackets[2].to, OtherHost));
  // The indirect manager is no longer the one to answer.
  Snapshot before = Take();
  // In this state a Refuse or Failed from the right sender would take effect, so the unchanged
  // snapshot shows that the sender is checked against the request address.
  Deliver(Manager, Refuse());
  Deliver(Manager, Failed());
  EXPECT_TRUE(Take() == before);
}

TEST_F(XdmcpTest, QueryIsRetransmittedWithADoublingTimeoutThenWaitsForInput) {
  Xdmcp.startState = XdmcpQuery;
  int64_t start = FakeNow;
  RestartXdmcp();
  // The 0 is the query that RestartXdmcp has just sent, before the loop begins to watch.
  std::vector<int64_t> sentAt = {0};
  testing::internal::CaptureStderr();
  // The last query goes out at 94 s and waits another 32 s, so the display gives up at 126 s; 130
  // one-second steps reach past that.
  for (int second = 1; second <= 130; second++) {
    size_t before = SentPackets.size();
    Idle(1000);
    if (SentPackets.size() > before) sentAt.push_back((FakeNow - start) / 1000);
  }
  std::string printed = testing::internal::GetCapturedStderr();
  // The gaps are 2, 4, 8, 16, 32 and 32 seconds: the timeout doubles and then stays at 32. One
  // query and six retransmissions make seven packets.
  EXPECT_EQ(sentAt, (std::vector<int64_t>{0, 2, 6, 14, 30, 62, 94}));
  EXPECT_EQ(printed, "XDM: too many retransmissions\n");
  EXPECT_EQ(Xdmcp.state, XdmcpAwaitUserInput);
  EXPECT_FALSE(Xdmcp.timeoutArmed);
  for (const Sent &s : SentPackets) EXPECT_EQ(s.opcode(), QUERY);
  // A key press starts discovery again.
  Idle(60000);
  EXPECT_EQ(SentPackets.size(), 7u);
  // Any change counts as input; the size of the step has no meaning.
  LastDeviceEventTime.milliseconds += 12345;
  // The clock stands still, so the new query can come from the input alone and not from a timeout.
  Idle(0);
  EXPECT_EQ(SentPackets.size(), 8u);
  EXPECT_EQ(Xdmcp.state, XdmcpCollectQuery);
  EXPECT_EQ(Xdmcp.retryCount, 0);
}

TEST_F(XdmcpTest, ForgedDatagramsNeitherResetTheRetryCountNorHoldBackTheTimeout) {
  Xdmcp.startState = XdmcpQuery;
  RestartXdmcp();
  // 40 s is longer than the 32 s maximum, so each call passes exactly one deadline.
  for (int i = 0; i < 6; i++) Idle(40000);  // six timeouts
  EXPECT_EQ(Xdmcp.retryCount, 6);
  // A stream of junk: each wakeup has the UDP descriptor ready, and the
  // timeout still fires.
  for (int i = 0; i < 40; i++) {
    // At six retries the timeout is 32 s, so it must expire within these 40 one-second steps
    // although a datagram arrives at every one of them.
    FakeNow += 1000;
    Deliver(OtherHost, Willing());
  }
  EXPECT_EQ(Xdmcp.state, XdmcpAwaitUserInput);
}

// Deadlines on the 32-bit clock: one that lies past the wrap, and one that
// lands on 0 itself.
TEST_F(XdmcpTest, DeadlinesHoldAcrossTheClockWrap) {
  // With 1000 ms left before the wrap, the two-second deadline becomes 1000; with 2000 left it
  // becomes exactly 0, which must still count as an armed timeout.
  for (uint32_t before : {1000u, 2000u}) {
    SCOPED_TRACE(before);
    // CurrentMilliseconds is the 64-bit clock cut to 32 bits.
    FakeNow = (int64_t(1) << 32) * 5 - before;
    Xdmcp.startState = XdmcpQuery;
    SentPackets.clear();
    RestartXdmcp();
    EXPECT_EQ(Xdmcp.timeout, 2000u - before);
    // A null wait means no one has asked for a limit yet, so the hook has to supply a WaitTime of
    // its own.
    WaitTime *wait = nullptr;
    DescriptorMask mask{};
    XdmcpBlockHook(nullptr, &wait, &mask);
    ASSERT_NE(wait, nullptr);
    // The clock reads a value near 2^32 and the deadline a small one; their difference modulo 2^32
    // is still 2000.
    EXPECT_EQ(wait->seconds * 1000 + wait->microseconds / 1000, 2000u);
    EXPECT_TRUE(MaskHas(mask, UdpDescriptor));
    // One millisecond short of the deadline nothing may be sent; a plain "now >= deadline"
    // comparison would fire here, before the wrap.
    Idle(1999);
    EXPECT_EQ(SentPackets.size(), 1u);
    Idle(1);
    EXPECT_EQ(SentPackets.size(), 2u);
  }
  // A deadline already past asks for no wait at all.
  ArmXdmcpTimeout(0);
  FakeNow += 5;
  // The hook must shorten this nine-second wait to zero. The deadline is 5 ms behind, and the
  // unsigned difference taken as it stands would be 4294967291 ms.
  WaitTime longer{9, 0};
  WaitTime *wait = &longer;
  DescriptorMask mask{};
  XdmcpBlockHook(nullptr, &wait, &mask);
  EXPECT_EQ(wait->seconds * 1000 + wait->microseconds / 1000, 0u);
}

TEST_F(XdmcpTest, TheSessionKeepsAliveAndIsDeclaredDeadAfterFourLostKeepAlives) {
  Enter(XdmcpAwaitManageResponse);
  NoteXdmcpSessionStart(20);
  EXPECT_EQ(Xdmcp.state, XdmcpRunSession);
  EXPECT_EQ(Xdmcp.retryCount, 0);
  LastDeviceEventTime.milliseconds = uint32_t(FakeNow);  // the user is busy
  // One second short of the 180 s interval, so this also shows that the first KeepAlive is not
  // sent early.
  Idle(179000);
  EXPECT_TRUE(SentPackets.empty());
  Idle(1000);
  EXPECT_EQ(SentOpcodes(), std::vector<int>{KEEPALIVE});
  EXPECT_EQ(Xdmcp.state, XdmcpAwaitAlive);
  // The manager answers: the user was active, so the interval stays.
  Deliver(Manager, Alive());
  EXPECT_EQ(Xdmcp.state, XdmcpRunSession);
  EXPECT_EQ(Xdmcp.keepAliveSeconds, 180u);
  // Idle for longer than the interval: it doubles at each Alive, up to a day.
  for (int i = 0; i < 12; i++) {
    // The interval is read anew on each turn, because the Alive before it may have doubled it.
    Idle(int64_t(Xdmcp.keepAliveSeconds) * 1000);
    ASSERT_EQ(Xdmcp.state, XdmcpAwaitAlive);
    Deliver(Manager, Alive());
  }
  // Nine doublings would take 180 s to 92160 s, past a day; twelve rounds therefore reach the
  // limit and show that it holds.
  EXPECT_EQ(Xdmcp.keepAliveSeconds, 86400u);
  // A key press brings it back to three minutes.
  LastDeviceEventTime.milliseconds = uint32_t(FakeNow);
  Idle(0);
  EXPECT_EQ(Xdmcp.keepAliveSeconds, 180u);
  // The manager goes quiet: KeepAlive at 0, 2, 6 and 14 s, then the session
  // is dead and the server resets and queries again.
  SentPackets.clear();
  // A single wakeup a full day later is far past the restored three-minute interval, yet it sends
  // just one KeepAlive, the one at 0 s.
  Idle(86400 * 1000);
  testing::internal::CaptureStderr();
  // The fourth KeepAlive goes out at 14 s and waits 16 s, so the session is declared dead at 30 s,
  // within the 40 steps allowed.
  for (int i = 0; i < 40 && GenerationStopBits == 0; i++) Idle(1000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "XDM: too many keepalive retransmissions, declaring session dead\n");
  // The closing Query belongs to the new discovery, which begins at once from the start state that
  // Enter set.
  EXPECT_EQ(SentOpcodes(), (std::vector<int>{KEEPALIVE, KEEPALIVE, KEEPALIVE, KEEPALIVE, QUERY}));
  EXPECT_EQ(GenerationStopBits, GenerationStopReset);
  EXPECT_TRUE(YieldFlag);
  EXPECT_EQ(Xdmcp.state, XdmcpCollectQuery);
}

TEST_F(XdmcpTest, AnAliveForAnotherSessionEndsThisOne) {
  // First a manager that reports no session running, then one that reports a running session with
  // a different ID. Either one means ours is gone.
  for (auto alive : {Alive(0, 0), Alive(0, 1, OurSession + 1)}) {
    Enter(XdmcpAwaitAlive);
    GenerationStopBits = 0;
    testing::internal::CaptureStderr();
    Deliver(Manager, alive);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "XDM: Alive respose indicates session dead, declaring session dead\n");
    EXPECT_EQ(GenerationStopBits, GenerationStopReset);
  }
}

TEST_F(XdmcpTest, ClientTrafficPutsTheKeepAliveOff) {
  Enter(XdmcpAwaitManageResponse);
  NoteXdmcpSessionStart(20);
  // The wakeup hook counts a ready descriptor as client traffic if it is in this set, so the
  // session's descriptor has to be entered.
  AddToMask(ClientSockets, 20);
  // Ten minutes in one-minute steps, over three times the 180 s interval, so a KeepAlive would be
  // due unless traffic moved its deadline.
  for (int i = 0; i < 10; i++) {
    FakeNow += 60000;
    DescriptorMask ready{};
    AddToMask(ready, 20);
    XdmcpWakeupHook(nullptr, 1, &ready);
  }
  // TearDown does not restore this global set, so the descriptor is taken out here.
  RemoveFromMask(ClientSockets, 20);
  EXPECT_TRUE(SentPackets.empty());
  // The interval counts from the last client traffic, not from the start of the session.
  Idle(180000);
  EXPECT_EQ(SentOpcodes(), std::vector<int>{KEEPALIVE});
}

TEST_F(XdmcpTest, TheEndOfTheSessionsFirstClientResetsOrTerminates) {
  for (bool once : {false, true}) {
    SCOPED_TRACE(once);
    Enter(XdmcpAwaitManageResponse);
    Xdmcp.oneSession = once;
    GenerationStopBits = 0;
    YieldFlag = false;
    // The first client to connect while the display awaits the answer to its Manage becomes the
    // session's client. This moves the state on, so the next call finds no session to start.
    NoteXdmcpSessionStart(21);
    NoteXdmcpSessionStart(22);  // a second client is not the session's
    NoteXdmcpSessionEnd(22);
    EXPECT_EQ(GenerationStopBits, 0u);
    NoteXdmcpSessionEnd(21);
    EXPECT_EQ(GenerationStopBits, once ? GenerationStopTerminate : GenerationStopReset);
    EXPECT_TRUE(YieldFlag);
    // The state returns to the start state, ready for the next discovery.
    EXPECT_EQ(Xdmcp.state, XdmcpQuery);
    // Closing again, or in another state, does nothing more.
    GenerationStopBits = 0;
    NoteXdmcpSessionEnd(21);
    EXPECT_EQ(GenerationStopBits, 0u);
  }
  // Outside state 8 a new client is no session.
  Enter(XdmcpAwaitRequestResponse);
  NoteXdmcpSessionStart(23);
  EXPECT_EQ(Xdmcp.state, XdmcpAwaitRequestResponse);
}

// A scheme that knows one secret word.
bool ValidateSecret(const uint8_t *data, int length, int) {
  return length == 6 && std::memcmp(data, "secret", 6) == 0;
}
int GenerateSecret(uint8_t *buffer, int size, int) {
  // Returns the number of bytes written, or -1 without touching the buffer when the word does not
  // fit.
  if (size < 6) return -1;
  std::memcpy(buffer, "secret", 6);
  return 6;
}

TEST_F(XdmcpTest, AWillingNamingNoKnownSchemeLeavesTheEmptyScheme) {
  Enter(XdmcpCollectQuery);
  Deliver(Manager, Willing(0, "XDM-AUTHENTICATION-1"));
  // -1 stands for no scheme; otherwise this is the index of a registered scheme, as the next test
  // shows with 0.
  EXPECT_EQ(Xdmcp.chosenScheme, -1);
  ASSERT_EQ(SentOpcodes(), std::vector<int>{REQUEST});
  // The Accept names no scheme either, and is taken without any procedure.
  Deliver(Manager, Accept());
  EXPECT_EQ(Xdmcp.state, XdmcpAwaitManageResponse);
}

TEST_F(XdmcpTest, ARegisteredSchemeMakesTheRequestDataAndChecksTheAccept) {
  // 8 is the length of the name, which is passed separately. The scheme has no extra data and
  // leaves its third procedure null.
  RegisterXdmcpAuthentication("SECRET-1", 8, nullptr, 0, {ValidateSecret, GenerateSecret, nullptr});
  Enter(XdmcpCollectQuery);
  Deliver(Manager, Willing(0, "SECRET-1"));
  EXPECT_EQ(Xdmcp.chosenScheme, 0);
  const std::vector<uint8_t> &request = SentPackets.at(0).bytes;
  std::string text(request.begin(), request.end());
  // The explicit length of 18 (2 + 8 + 2 + 6) is needed because the text begins with a zero byte,
  // where an ordinary C string would end.
  EXPECT_NE(text.find(std::string("\0\x08SECRET-1\0\x06secret", 18)), std::string::npos);
  auto accept = [](const std::string &data) {
    return Packet(ACCEPT, Bytes().c32(OurSession).a8("SECRET-1").a8(data).a8("MIT-MAGIC-COOKIE-1").a8(Cookie));
  };
  Deliver(Manager, accept("secret"));
  EXPECT_EQ(Xdmcp.state, XdmcpAwaitManageResponse);
  // Enter does not touch the chosen scheme, so SECRET-1 still applies to the packets that follow.
  Enter(XdmcpAwaitRequestResponse);
  // "guess!" has six bytes like the real word, so the rejection depends on the content and not the
  // length. The exit happens in a child, and this process stays in the same state for the Declines
  // below.
  EXPECT_EXIT(Deliver(Manager, accept("guess!")), ::testing::ExitedWithCode(1),
              "XDMCP fatal error: Authentication Failure SECRET-1");
  // A Decline whose authentication does not check is not believed.
  Deliver(Manager, Packet(DECLINE, Bytes().a8("no").a8("SECRET-1").a8("guess!")));
  Deliver(Manager, Decline());  // names no scheme: not the chosen one
  EXPECT_EQ(Xdmcp.state, XdmcpAwaitRequestResponse);
}

TEST_F(XdmcpTest, PacketsGoOutInTheirWireEncoding) {
  GenerationNumber = 40;
  const uint8_t own[4] = {192, 168, 1, 9};
  RegisterXdmcpConnection(0, own, 4);
  SetXdmcpDisplayId("PC-1", 4);
  Enter(XdmcpCollectQuery);
  Deliver(Manager, Willing());
  Deliver(Manager, Accept());
  // Set by hand to get at the KeepAlive packet without running a session and waiting for its
  // interval.
  Xdmcp.state = XdmcpKeepAlive;
  SendXdmcpForState();
  ASSERT_EQ(SentPackets.size(), 3u);
  Bytes request;
  // Display number 3, then a list of one connection type (0), then a list of one address with its
  // length of 4. The list counts are one byte, the other numbers two.
  request.c16(3).c8(1).c16(0).c8(1).c16(4);
  request.b.insert(request.b.end(), own, own + 4);
  // Empty authentication name and data, since no scheme was chosen, then a list of one
  // authorization name and the display ID.
  request.a8("").a8("").c8(1).a8("MIT-MAGIC-COOKIE-1").a8("PC-1");
  EXPECT_EQ(SentPackets[0].bytes, Packet(REQUEST, request));
  EXPECT_EQ(SentPackets[1].bytes, Packet(MANAGE, Bytes().c32(OurSession).c16(3).a8("Corvane")));
  EXPECT_EQ(SentPackets[2].bytes, Packet(KEEPALIVE, Bytes().c16(3).c32(OurSession)));
  Xdmcp.state = XdmcpQuery;
  SendXdmcpForState();
  // The zero is the count of authentication names offered; this test registers none.
  EXPECT_EQ(SentPackets[3].bytes, Packet(QUERY, Bytes().c8(0)));
  // A new generation's registration starts the connection lists afresh.
  GenerationNumber = 41;
  // One connection is left from generation 40. The first call drops it and the second adds to the
  // list, giving 2 rather than 3; the identical address is stored twice, not merged.
  RegisterXdmcpConnection(0, own, 4);
  RegisterXdmcpConnection(0, own, 4);
  EXPECT_EQ(Xdmcp.connectionTypes.length, 2);
  EXPECT_EQ(Xdmcp.connectionAddresses.length, 2);
}

TEST_F(XdmcpTest, BroadcastQueryGoesToEveryBroadcastAddressUpToTen) {
  for (int i = 0; i < 12; i++) AddXdmcpBroadcastAddress(Address(0xC0A801FF - uint32_t(i), 9));
  // The last two are dropped without an error, and the first ten keep their order.
  EXPECT_EQ(Xdmcp.broadcastCount, 10);
  Xdmcp.startState = XdmcpBroadcast;
  RestartXdmcp();
  ASSERT_EQ(SentPackets.size(), 10u);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(SentPackets[i].opcode(), BROADCAST_QUERY);
    // The query goes to port 177 whatever port the address was added with.
    EXPECT_TRUE(SameAddress(SentPackets[i].to, Address(0xC0A801FF - uint32_t(i), 177)));
  }
  EXPECT_EQ(Xdmcp.state, XdmcpCollectBroadcast);
}

TEST_F(XdmcpTest, WithoutAnXdmcpOptionNothingRuns) {
  Xdmcp.startState = XdmcpOff;
  StartXdmcp();
  RestartXdmcp();
  DescriptorMask mask{};
  WaitTime *wait = nullptr;
  XdmcpBlockHook(nullptr, &wait, &mask);
  XdmcpWakeupHook(nullptr, 0, &mask);
  // A null wait means XDMCP asks for no wakeup, so an idle server without it may sleep as long as
  // it likes.
  EXPECT_EQ(wait, nullptr);
  EXPECT_TRUE(MaskIsEmpty(mask));
  EXPECT_TRUE(SentPackets.empty());
}

TEST_F(XdmcpTest, OptionsSetTheStartStateAndTheManager) {
  // next is the index of the first argument not consumed, counted from 0, so 0 itself means that
  // the option was not recognised.
  struct Row {
    std::vector<const char *> args;
    int next;
    int startState;
  } rows[] = {
      {{"-query", "10.0.0.1"}, 2, XdmcpQuery},
      {{"-indirect", "10.0.0.1"}, 2, XdmcpIndirect},
      {{"-broadcast"}, 1, XdmcpBroadcast},
      {{"-once"}, 1, XdmcpOff},
      {{"-class", "Kiosk"}, 2, XdmcpOff},
      {{"-displayID", "PC-7"}, 2, XdmcpOff},
      {{"-queryx"}, 0, XdmcpOff},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.args[0]);
    // Cleared for each row, or the start state set by an earlier option would pass for the work of
    // a later one.
    Xdmcp.startState = XdmcpOff;
    Xdmcp.managerAddress = SocketAddress{};
    XdmcpInUse = false;
    std::vector<char *> argv;
    // The parser takes the argument vector as main receives it, with pointers to non-const
    // characters.
    for (const char *a : row.args) argv.push_back(const_cast<char *>(a));
    EXPECT_EQ(ParseXdmcpOption(int(argv.size()), argv.data(), 0), row.next);
    EXPECT_EQ(Xdmcp.startState, row.startState);
    EXPECT_EQ(XdmcpInUse, row.startState != XdmcpOff);
    if (row.args.size() == 2 && row.startState != XdmcpOff) {
      EXPECT_TRUE(SameAddress(Xdmcp.managerAddress, Manager));
    }
  }
  // The loop does not reset these three, so they are checked once at the end, after rows that do
  // not concern them have run as well.
  EXPECT_TRUE(Xdmcp.oneSession);
  EXPECT_STREQ(XdmcpClassOption, "Kiosk");
  // The display ID is kept as bytes with a length, so the string is built from both instead of
  // relying on a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(Xdmcp.displayId.data), Xdmcp.displayId.length), "PC-7");
  // A global outside the XDMCP state, so TearDown would not clear it and later tests would see
  // this class.
  XdmcpClassOption = nullptr;
}

TEST_F(XdmcpDeathTest, AManagerHostThatCannotBeUsedEndsTheProgram) {
  // The .invalid domain is reserved and never resolves, so the lookup fails on any network. Both
  // are arrays because the parser wants non-const characters.
  char query[] = "-query", unknown[] = "no-such-host.invalid";
  char *missing[] = {query};
  // With a count of 1 there is no argument after the option. The ^ and $ make the pattern cover
  // the whole error output, so an extra line would fail the test.
  EXPECT_EXIT(ParseXdmcpOption(1, missing, 0), ::testing::ExitedWithCode(1),
              "^Xserver: missing host name in command line\n$");
  char *bad[] = {query, unknown};
  EXPECT_EXIT(ParseXdmcpOption(2, bad, 0), ::testing::ExitedWithCode(1),
              "^Xserver: unknown host: no-such-host.invalid\n$");
}

// Uses no fixture, because printing the usage text needs neither the fake clock nor the XDMCP
// state.
TEST(XdmcpUsage, PrintsTheSixOptionLines) {
  testing::internal::CaptureStderr();
  PrintXdmcpUsage();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "-query host-name       contact named host for XDMCP\n"
            "-broadcast             broadcast for XDMCP\n"
            "-indirect host-name    contact named host for indirect XDMCP\n"
            "-once                  Terminate server after one session\n"
            "-class display-class   specify display class to send in manage\n"
            "-displayID display-id  manufacturer display ID for request\n");
}

}  // namespace
