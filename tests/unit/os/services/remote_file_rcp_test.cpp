// rcp through the daemon, driven by a raw peer: receiving one and several
// files, malformed and hostile file records, a peer that leaves in the
// middle of a file, a full disk; sending files, directories and missing
// sources, and paths that try to leave the drive.
#include <sys/resource.h>

#include "daemon_peer.h"

namespace daemon_test {
namespace {

const std::string Nul(1, '\0');

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = char('a' + (i * 7 + i / 251) % 26);
  return s;
}

class RcpTest : public DaemonTest {
 protected:
  // Sends the data of one file record once the daemon acknowledged it.
  void SendFile(Peer &peer, const std::string &name, const std::string &data, size_t acknowledged) {
    peer.Send("C0644 " + std::to_string(data.size()) + " " + name + "\n");
    ASSERT_TRUE(StepUntil(peer, [&] { return peer.received.size() > acknowledged || peer.closed; }));
    ASSERT_EQ(peer.received.substr(acknowledged), Nul) << name;
    peer.Send(data + Nul);
  }
};

TEST_F(RcpTest, ReceivesTwoFilesIntoADirectoryEachAcknowledged) {
  std::filesystem::create_directories(C("in"));
  auto peer = Start("rcp -d -t in");
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() == 2; }));
  EXPECT_EQ(peer->received, Nul + Nul);
  std::string big = Pattern(100000), small = "hello\n";
  SendFile(*peer, "big.bin", big, 2);
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() == 4; }));
  SendFile(*peer, "small.txt", small, 4);
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() == 6; }));
  EXPECT_EQ(peer->received, std::string(6, '\0'));
  shutdown(peer->fd, SHUT_WR);
  ASSERT_TRUE(StepUntilClosed(*peer));
  EXPECT_EQ(Slurp(C("in/big.bin")), big);
  EXPECT_EQ(Slurp(C("in/small.txt")), small);
}

TEST_F(RcpTest, ReceivesOneFileUnderTheTargetName) {
  auto peer = Start("rcp -t copy.txt");
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() == 2; }));
  SendFile(*peer, "original.txt", "text", 2);
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() == 3; }));
  EXPECT_EQ(Slurp(C("copy.txt")), "text");
  EXPECT_FALSE(std::filesystem::exists(C("original.txt")));
}

TEST_F(RcpTest, APeerSendingOneByteAtATimeIsServedAlike) {
  PollRemoteFileDaemon();
  Peer peer(lock.shift, 1000);
  std::string start = "0" + Nul + "fred" + Nul + "fred" + Nul + "rcp -t slow.txt" + Nul;
  auto trickle = [&](const std::string &bytes) {
    for (char c : bytes) {
      peer.Send(std::string(1, c));
      StepUntil(peer, [] { return false; }, 3);
    }
  };
  trickle(start);
  ASSERT_TRUE(StepUntil(peer, [&] { return peer.received.size() == 2; }));
  trickle("C0644 4 slow.txt\n");
  ASSERT_TRUE(StepUntil(peer, [&] { return peer.received.size() == 3; }));
  trickle("slow" + Nul);
  ASSERT_TRUE(StepUntil(peer, [&] { return peer.received.size() == 4; }));
  EXPECT_EQ(peer.received, std::string(4, '\0'));
  EXPECT_EQ(Slurp(C("slow.txt")), "slow");
}

TEST_F(RcpTest, RefusesTargetsAndRecordsThatAreNotPlainNames) {
  std::filesystem::create_directories(C("in"));
  const struct {
    const char *command;
    std::string record, reply;
  } cases[] = {
      {"rcp -d -t missing", "", Nul + "\x01missing: No such file or directory\n"},
      {"rcp -d -t in/*", "", Nul + "\x01in/*: No such file or directory\n"},
      {"rcp -t nodir/file", "", Nul + "\x01nodir/file: No such file or directory\n"},
      {"rcp -p -t in", "", Nul + "\x01rcp: only -t, -d -t and -f are served\n"},
      {"rcp -d -t in", "D0755 0 sub\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "T1 0 1 0\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 5 ../escape\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 5 a/b\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 5 a\\b\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 5 c:boot\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 5 ..\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 5 .\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 5 \n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 5 a\tb\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0948 5 a\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 -5 a\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 99999999999999999999999 a\n", Nul + Nul + "\x01Problem with file name\n"},
      {"rcp -d -t in", "C0644 4294967296 a\n", Nul + Nul + "\x01" "a: File too large\n"},
      {"rcp -d -t in", "C0644 5 " + std::string(600, 'n') + "\n", Nul + Nul + "\x01" "file header too long\n"},
      {"rcp -d -t in", "C0644 5 " + std::string(75, 'n') + "\n", Nul + Nul + "\x01Problem with file name\n"},
  };
  for (const auto &c : cases) {
    rfd::ResetDaemon();
    auto peer = Start(c.command);
    if (!c.record.empty()) {
      StepUntil(*peer, [&] { return peer->received.size() >= 2 || peer->closed; });
      peer->Send(c.record);
    }
    ASSERT_TRUE(StepUntilClosed(*peer)) << c.record;
    EXPECT_EQ(peer->received, c.reply) << c.command << " " << c.record;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "escape"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(C("in")), {}), 0) << "no file was created";
}

TEST_F(RcpTest, APeerThatLeavesInTheMiddleOfAFileLeavesTheDaemonServing) {
  auto peer = Start("rcp -t part.bin");
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() == 2; }));
  peer->Send("C0644 50000 part.bin\n");
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() == 3; }));
  peer->Send(Pattern(20000));
  StepUntil(*peer, [&] { return TheSession().remaining == 30000; });
  close(peer->fd);
  peer->fd = -1;
  peer->closed = true;
  ASSERT_TRUE(StepUntil(*peer, [&] { return rfd::OpenSessions() == 0; }));
  EXPECT_EQ(TheSession().file, nullptr);
  auto next = Start("pwd", "fred", 0, 1003);
  ASSERT_TRUE(StepUntilClosed(*next));
  EXPECT_EQ(next->received, Nul + "c:/\n" + Nul);
}

TEST_F(RcpTest, AFailedWriteIsReportedAndNeverAcknowledged) {
  // A file size limit stands in for a full disk: writes past it fail.
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 40000;
  setrlimit(RLIMIT_FSIZE, &small);
  auto peer = Start("rcp -t full.bin");
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() == 2; }));
  SendFile(*peer, "full.bin", Pattern(100000), 2);
  bool closed = StepUntilClosed(*peer);
  setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_TRUE(closed);
  EXPECT_EQ(peer->received, Nul + Nul + Nul + "\x01" "full.bin: Disk write error\n");
}

TEST_F(RcpTest, SendsAFileWithItsExactLength) {
  std::string data = Pattern(70000);
  Spit(C("out.bin"), data);
  auto peer = Start("rcp -f out.bin");
  peer->Send(Nul);  // the receiver is ready
  std::string header = "C0755 70000 out.bin\n";
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() >= 1 + header.size(); }));
  EXPECT_EQ(peer->received, Nul + header);
  peer->Send(Nul);
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() >= 1 + header.size() + data.size() + 1; }));
  EXPECT_EQ(peer->received, Nul + header + data + Nul);
  peer->Send(Nul);
  ASSERT_TRUE(StepUntilClosed(*peer));
  EXPECT_EQ(peer->received, Nul + header + data + Nul);
}

TEST_F(RcpTest, SendsEveryPlainFileOfADirectoryButNoSubdirectory) {
  std::filesystem::create_directories(C("d/sub"));
  Spit(C("d/one"), "1");
  Spit(C("d/two"), "22");
  Spit(C("d/sub/three"), "333");
  auto peer = Start("rcp -f d");
  std::string expected = Nul;
  peer->Send(Nul);
  for (auto [name, body] : {std::pair<std::string, std::string>{"one", "1"}, {"two", "22"}}) {
    std::string header = "C0755 " + std::to_string(body.size()) + " " + name + "\n";
    expected += header;
    ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() >= expected.size(); }));
    peer->Send(Nul);
    expected += body + Nul;
    ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() >= expected.size(); }));
    peer->Send(Nul);
  }
  ASSERT_TRUE(StepUntilClosed(*peer));
  EXPECT_EQ(peer->received, expected);
}

TEST_F(RcpTest, AMissingSourceGetsOnlyTheErrorAndPathsStayOnTheDrive) {
  std::filesystem::create_directories(root / "outside");
  Spit((root / "outside" / "secret").string(), "secret");
  std::filesystem::create_symlink(root / "outside", C("link"));
  std::filesystem::create_symlink(root / "outside" / "secret", C("secretlink"));
  for (const char *source : {"missing.txt", "../outside/secret", "../../../../outside/secret", "link/secret",
                             "secretlink", "q:/x"}) {
    rfd::ResetDaemon();
    auto peer = Start(std::string("rcp -f ") + source);
    peer->Send(Nul);
    ASSERT_TRUE(StepUntilClosed(*peer)) << source;
    EXPECT_EQ(peer->received, Nul + "\x01" + source + ": No such file or directory\n") << source;
  }
}

TEST_F(RcpTest, AReceiverThatRefusesAFileGetsTheNextOne) {
  std::filesystem::create_directories(C("d"));
  Spit(C("d/a"), "A");
  Spit(C("d/b"), "B");
  auto peer = Start("rcp -f d");
  peer->Send(Nul);
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() >= 1 + 10; }));
  peer->Send("\x01" "a: Permission denied\n");
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() >= 1 + 10 + 10; }));
  EXPECT_EQ(peer->received, Nul + "C0755 1 a\n" + "C0755 1 b\n");
}

}  // namespace
}  // namespace daemon_test
