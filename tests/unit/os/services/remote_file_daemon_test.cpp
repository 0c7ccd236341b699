// The daemon's start of the exchange driven by a raw peer: who is admitted,
// the bounds of every field, the reserved ports, the connection back to the
// error port, idle and vanishing peers, and the commands pwd, cd, rm, mv,
// lp and an unknown one.
#include <sys/resource.h>

#include "daemon_peer.h"
#include "platform/dos/clock.h"
#include "platform/pc/printer_port.h"

namespace daemon_test {
namespace {

using rfd::Connection;

const std::string Nul(1, '\0');

TEST_F(DaemonTest, UsersFileAndHostsDecideWhoIsAdmitted) {
  const struct {
    const char *rhosts, *user;
    bool admitted;
  } cases[] = {
      {"alpha fred\n", "fred", true},
      {"alpha\tfred\r\n", "fred", true},
      {"alpha fred\n", "bob", false},
      {"alpha fred\n", "Fred", false},                // exact, case-sensitive
      {"beta fred\n", "fred", false},                 // another host
      {"alpha fred\n", "", false},                    // an empty user name
      {"alpha fred extra\n", "fred", false},          // not a host and a user
      {"+\n", "anybody", true},
      // Only 49 characters of a line count: a longer line is skipped, never
      // cut down to a user it does not name.
      {"alpha fredfredfredfredfredfredfredfredfredfredfred\n", "fredfredfredfred", false},
  };
  for (const auto &c : cases) {
    rfd::ResetDaemon();
    Spit(library + "rhosts", c.rhosts);
    auto peer = Start("pwd", c.user);
    ASSERT_TRUE(StepUntilClosed(*peer)) << c.rhosts << c.user;
    if (c.admitted) {
      EXPECT_EQ(peer->received, Nul + "c:/\n" + Nul) << c.rhosts << c.user;
    } else {
      EXPECT_EQ(peer->received, std::string("\x01").append(c.user).append(": user not enabled\n")) << c.user;
    }
  }
}

TEST_F(DaemonTest, AMissingOrEmptyUsersFileSwitchesTheDaemonOff) {
  for (const char *text : {static_cast<const char *>(""), static_cast<const char *>(nullptr)}) {
    rfd::ResetDaemon();
    if (text) Spit(library + "rhosts", text);
    else std::filesystem::remove(library + "rhosts");
    PollRemoteFileDaemon();
    EXPECT_EQ(TheDaemon().connection, Connection::Disabled);
  }
}

TEST_F(DaemonTest, EveryFieldIsBoundedAndRefusedWholeWhenTooLong) {
  const struct {
    std::string bytes;
    uint16_t source;
    std::string reply;
  } cases[] = {
      {"0" + Nul + std::string(17, 'u') + Nul, 1000, "\x01remuser too long\n"},
      {"0" + Nul + "fred" + Nul + std::string(17, 'u') + Nul, 1000, "\x01locuser too long\n"},
      {"0" + Nul + "fred" + Nul + "fred" + Nul + std::string(256, 'c') + Nul, 1000, "\x01" "command too long\n"},
      {std::string(600, '7'), 1000, "\x01port too long\n"},  // never the awaited zero byte
      {"12a" + Nul, 1000, "\x01" "Bad port\n"},
      {"99999" + Nul, 1000, "\x01" "Bad port\n"},
      {"0" + Nul, 2000, "\x01Permission denied.\n"},  // not a reserved source port
      {"0" + Nul, 511, "\x01Permission denied.\n"},
      {"2000" + Nul, 1000, "\x01" "2nd port not reserved\n"},
  };
  for (const auto &c : cases) {
    rfd::ResetDaemon();
    PollRemoteFileDaemon();
    Peer peer(lock.shift, c.source);
    peer.Send(c.bytes);
    ASSERT_TRUE(StepUntilClosed(peer)) << c.reply;
    EXPECT_EQ(peer.received, c.reply);
  }
}

TEST_F(DaemonTest, ConnectsBackFromAFreeReservedPortOnlyForAListedHost) {
  // Another program listens on 1023, the first port tried.  An earlier
  // connection back from that port may still linger in TIME_WAIT, which
  // only SO_REUSEADDR lets this bind over; listening keeps the daemon off.
  int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ASSERT_EQ(setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
  sockaddr_in held{};
  held.sin_family = AF_INET;
  held.sin_port = htons(uint16_t(1023 + lock.shift));
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr *>(&held), sizeof held), 0);
  ASSERT_EQ(listen(blocker, 1), 0);
  auto peer = Start("date", "fred", 900, 1000);
  ASSERT_TRUE(peer->AcceptErrors());
  close(blocker);
  EXPECT_EQ(peer->errorSource, 1022);
  ASSERT_TRUE(StepUntilClosed(*peer));
  EXPECT_EQ(peer->received, Nul);
  EXPECT_EQ(peer->errors, "date: Command not found\n");
  close(peer->errorChannel);
  peer->errorChannel = -1;

  // A host the users file does not name gets no connection at all.
  rfd::ResetDaemon();
  Spit(library + "rhosts", "beta fred\n");
  PollRemoteFileDaemon();
  Peer stranger(lock.shift, 1001);
  stranger.ListenForErrors(901);
  stranger.Send("901" + Nul);
  ASSERT_TRUE(StepUntilClosed(stranger));
  EXPECT_EQ(stranger.received, "\x01Permission denied.\n");
  EXPECT_FALSE(stranger.AcceptErrors());
}

TEST_F(DaemonTest, AnErrorPortNobodyListensOnEndsTheConnection) {
  PollRemoteFileDaemon();
  Peer peer(lock.shift, 1000);
  peer.Send("902" + Nul);  // nothing listens there
  ASSERT_TRUE(StepUntilClosed(peer));
  EXPECT_EQ(peer.received, "");
}

TEST_F(DaemonTest, AnIdlePeerIsClosedAfterFiveMinutes) {
  static int64_t now = 5000000;
  struct RestoredClock {
    DosClockSource saved = DosClock;
    ~RestoredClock() { DosClock = saved; }
  } restored;
  DosClock.read = [](DosTimeValue *t) {
    t->seconds = now / 1000;
    t->microseconds = int32_t(now % 1000) * 1000;
  };
  PollRemoteFileDaemon();
  Peer peer(lock.shift, 1000);
  peer.Send("0" + Nul + "fr");  // and then nothing
  ASSERT_TRUE(StepUntil(peer, [&] { return TheSession().count == 2; }));
  now += 4 * 60 * 1000;
  EXPECT_FALSE(StepUntil(peer, [&] { return peer.closed; }, 200));
  now += 60 * 1000;
  EXPECT_TRUE(StepUntilClosed(peer));
}

TEST_F(DaemonTest, AVanishingPeerLeavesTheDaemonWaitingForTheNext) {
  PollRemoteFileDaemon();
  {
    Peer gone(lock.shift, 1000);
    gone.Send("0" + Nul + "fre");
    StepUntil(gone, [&] { return TheSession().count == 3; });
  }
  Peer next(lock.shift, 1002);
  // The next peer is served in its turn.
  next.Send("0" + Nul + "fred" + Nul + "fred" + Nul + "pwd" + Nul);
  ASSERT_TRUE(StepUntilClosed(next));
  EXPECT_EQ(next.received, Nul + "c:/\n" + Nul);
}

TEST_F(DaemonTest, CdChangesOnlyTheDaemonsDirectoryAndStaysInsideTheDrive) {
  std::filesystem::create_directories(C("sub/deeper"));
  char before[4096];
  ASSERT_TRUE(getcwd(before, sizeof before));
  const struct {
    const char *command;
    std::string reply;
  } steps[] = {
      {"cd sub", Nul + Nul},
      {"pwd", Nul + "c:/sub\n" + Nul},
      {"cd deeper", Nul + Nul},
      {"cd ../../../../..", Nul + Nul},  // never above the root
      {"pwd", Nul + "c:/\n" + Nul},
      {"cd c:\\sub\\deeper", Nul + Nul},
      {"pwd", Nul + "c:/sub/deeper\n" + Nul},
      {"cd nowhere", Nul + "\x01nowhere: No such file or directory\n"},
      {"cd q:/", Nul + "\x01q:/: No such file or directory\n"},  // no such drive
      {"pwd", Nul + "c:/sub/deeper\n" + Nul},
  };
  for (const auto &s : steps) {
    auto peer = Start(s.command);
    ASSERT_TRUE(StepUntilClosed(*peer)) << s.command;
    EXPECT_EQ(peer->received, s.reply) << s.command;
  }
  char after[4096];
  ASSERT_TRUE(getcwd(after, sizeof after));
  EXPECT_STREQ(before, after) << "the server's own directory never moves";
}

TEST_F(DaemonTest, RmAndMvWorkInsideTheDriveAndReportFailures) {
  Spit(C("a.txt"), "A");
  Spit(C("b.txt"), "B");
  std::filesystem::create_directories(C("dir"));
  const struct {
    const char *command;
    std::string reply;
  } steps[] = {
      {"rm b.txt", Nul + Nul},
      {"rm b.txt", Nul + "\x01" "b.txt: No such file or directory\n"},
      {"rm ../../../etc/passwd", Nul + "\x01../../../etc/passwd: No such file or directory\n"},
      {"mv a.txt dir", Nul + Nul},  // into the directory, under its own name
      {"mv a.txt c.txt", Nul + "\x01mv: cannot rename a.txt\nmv: No such file or directory\n"},
      {"mv dir/a.txt c.txt", Nul + Nul},
      {"mv c.txt", Nul + "\x01mv: missing file argument\n"},
  };
  for (const auto &s : steps) {
    auto peer = Start(s.command);
    ASSERT_TRUE(StepUntilClosed(*peer)) << s.command;
    EXPECT_EQ(peer->received, s.reply) << s.command;
  }
  EXPECT_FALSE(std::filesystem::exists(C("b.txt")));
  EXPECT_EQ(Slurp(C("c.txt")), "A");
}

TEST_F(DaemonTest, ErrorsGoToTheErrorChannelWhenThereIsOne) {
  auto peer = Start("rm missing", "fred", 903);
  ASSERT_TRUE(StepUntilClosed(*peer));
  EXPECT_EQ(peer->received, Nul);
  EXPECT_EQ(peer->errors, "missing: No such file or directory\n");
  // Without one, an unknown command just ends the connection.
  auto plain = Start("date", "fred", 0, 1001);
  ASSERT_TRUE(StepUntilClosed(*plain));
  EXPECT_EQ(plain->received, Nul);
}

TEST_F(DaemonTest, LpPrintsEveryByteAndTranslatesLineFeedsWithN) {
  std::string spool = (root / "lpt1").string();
  InstallEmulatedPrinterPorts();
  for (const char *command : {"lp", "lp -n"}) {
    std::filesystem::remove(spool);
    SetPrinterSpoolFile(0, spool.c_str());
    auto peer = Start(command);
    ASSERT_TRUE(StepUntil(*peer, [&] { return TheSession().step == rfd::Step::LpGet; }));
    std::string text;
    for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + "\n";
    peer->Send(text);
    shutdown(peer->fd, SHUT_WR);
    ASSERT_TRUE(StepUntilClosed(*peer));
    SetPrinterSpoolFile(0, nullptr);
    std::string expected = text;
    if (std::string(command) == "lp -n") {
      expected.clear();
      for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(Slurp(spool), expected) << command;
  }
  SetPrinterSpoolFile(0, nullptr);
}

TEST_F(DaemonTest, TwoLpJobsOnOnePortPrintOneAfterTheOther) {
  std::string spool = (root / "lpt1").string();
  InstallEmulatedPrinterPorts();
  SetPrinterSpoolFile(0, spool.c_str());
  auto first = Start("lp");
  ASSERT_TRUE(StepUntil(*first, [&] { return TheSession().step == rfd::Step::LpGet; }));
  auto second = Start("lp", "fred", 0, 1001);
  ASSERT_TRUE(StepUntil(*second, [&] { return TheSession().step == rfd::Step::LpStart; }));
  std::string a(3000, 'a'), b(3000, 'b');
  second->Send(b);
  shutdown(second->fd, SHUT_WR);
  first->Send(a);
  shutdown(first->fd, SHUT_WR);
  ASSERT_TRUE(StepUntil(*first, [&] { return first->closed; }));
  ASSERT_TRUE(StepUntilClosed(*second));
  SetPrinterSpoolFile(0, nullptr);
  EXPECT_EQ(Slurp(spool), a + b);
}

TEST_F(DaemonTest, SilentPeersGiveWayAndEachSessionKeepsItsOwnState) {
  auto served = [](uint16_t port, size_t count) {
    for (const rfd::Session &s : TheDaemon().sessions)
      if (s.connection == Connection::Connected && s.peerPort == port && s.count == count) return true;
    return false;
  };
  PollRemoteFileDaemon();
  std::vector<std::unique_ptr<Peer>> silent;
  for (int i = 0; i < rfd::SessionLimit + 2; i++) {
    silent.push_back(std::make_unique<Peer>(lock.shift, uint16_t(1016 + i)));
    silent.back()->Send("0" + Nul + "fr");  // half a user name, then nothing
    ASSERT_TRUE(StepUntil(*silent.back(), [&] { return served(uint16_t(1016 + i), 2); }));
  }
  EXPECT_EQ(rfd::OpenSessions(), rfd::SessionLimit);
  auto peer = Start("pwd", "fred", 0, 1001);
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->closed; }));
  EXPECT_EQ(peer->received, Nul + "c:/\n" + Nul);
  // The ones still held carry on from where they were.
  Peer &held = *silent.back();
  held.Send("ed" + Nul + "fred" + Nul + "pwd" + Nul);
  ASSERT_TRUE(StepUntil(held, [&] { return held.closed; }));
  EXPECT_EQ(held.received, Nul + "c:/\n" + Nul);
}

TEST_F(DaemonTest, APeerThatHasSentItsCommandIsServedBeforeANewcomerTakesItsPlace) {
  // Three sessions at work past their commands, receiving files.
  std::vector<std::unique_ptr<Peer>> busy;
  for (int i = 0; i < rfd::SessionLimit - 1; i++) {
    busy.push_back(Start("rcp -t held" + std::to_string(i), "fred", 0, uint16_t(1010 + i)));
    busy.back()->Send("C0644 100 x\n");
    ASSERT_TRUE(StepUntil(*busy.back(), [&] { return busy.back()->received.size() == 3; }));
  }
  // Two peers arrive together, each with its whole command: the second
  // waits for the first rather than cutting it off.
  auto first = Start("pwd", "fred", 0, 1001);
  auto second = Start("pwd", "fred", 0, 1002);
  ASSERT_TRUE(StepUntil(*first, [&] { return first->closed; }));
  EXPECT_EQ(first->received, Nul + "c:/\n" + Nul);
  ASSERT_TRUE(StepUntil(*second, [&] { return second->closed; }));
  EXPECT_EQ(second->received, Nul + "c:/\n" + Nul);
}

}  // namespace
}  // namespace daemon_test
