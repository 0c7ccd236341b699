// The rexec starter against a small rexec host in the test on 127.0.0.1:
// the request as sent, the answer byte, the command's output in the log
// (capped), a refused connection, a name that does not resolve, a name
// from the name server, a busy local port; the request buffer and the
// password wiped afterwards; and the console login prompt.
#include <cstring>

#include "allocator.h"
#include "console_login.h"
#include "daemon_peer.h"
#include "network_settings.h"
#include "os/services/rexec_starter_internal.h"
#include "platform/dos/console.h"

namespace daemon_test {
namespace {

using rexec::State;

const std::string Nul(1, '\0');

class RexecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lock.shift, 0u);
    KitSetPortShift(lock.shift);
    rexec::ResetStarter();
    savedCommand = NetworkConfig.rexecCommand;
    savedDirectory = ConfigDirectory;
    ConfigDirectory = "/nonexistent-library/";  // no HOSTS file
    NetworkConfig.rexecCommand = const_cast<char *>("run-session");
    std::strcpy(ConsoleLoginName, "fred");
    std::strcpy(ConsoleLoginPassword, "secret");
  }
  void TearDown() override {
    rexec::ResetStarter();
    if (host >= 0) close(host);
    if (connection >= 0) close(connection);
    ServerFree(RexecHost);
    RexecHost = nullptr;
    NetworkConfig.rexecCommand = savedCommand;
    ConfigDirectory = savedDirectory;
    KitSetPortShift(0);
  }
  void Listen() {
    host = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(host, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(rexec::RexecPort + lock.shift));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(host, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    listen(host, 1);
  }
  void Target(const char *name) { RexecHost = ServerCopyString(name); }
  // Steps the starter until the condition holds.
  bool StepUntil(const std::function<bool()> &done) {
    for (int i = 0; i < 50000; i++) {
      PollRexecStart();
      if (host >= 0 && connection < 0) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        connection = accept4(host, reinterpret_cast<sockaddr *>(&from), &len, SOCK_NONBLOCK);
        if (connection >= 0) sourcePort = uint16_t(ntohs(from.sin_port) - lock.shift);
      }
      if (connection >= 0) {
        char chunk[4096];
        ssize_t n;
        while ((n = recv(connection, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) request.append(chunk, size_t(n));
      }
      if (done()) return true;
      if (i % 64 == 63) KitIdle(1);
    }
    return false;
  }
  static bool Finished() { return rexec::TheStarter().state == State::Finished; }
  static bool AllZero(const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
  }
  void Answer(const std::string &bytes) {
    ASSERT_EQ(::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }

  ShiftLock lock;
  int host = -1, connection = -1;
  uint16_t sourcePort = 0;
  std::string request;
  char *savedCommand = nullptr;
  const char *savedDirectory = nullptr;
};

TEST(RexecRequest, FieldsEachEndWithAZeroByteAndTheWholeIsBounded) {
  ASSERT_TRUE(rexec::BuildRexecRequest("u", "", "c"));
  auto &s = rexec::TheStarter();
  EXPECT_EQ(std::string(s.request, s.requestLength), Nul + "u" + Nul + Nul + "c" + Nul);
  std::string big(2044, 'c');  // 1 + 2 + 1 + 2045 bytes
  EXPECT_TRUE(rexec::BuildRexecRequest("u", "", big.c_str()) == false);
  big.pop_back();
  EXPECT_TRUE(rexec::BuildRexecRequest("u", "", big.c_str()));
  EXPECT_EQ(s.requestLength, 2048u);
  std::strcpy(ConsoleLoginName, "u");
  ConsoleLoginPassword[0] = '\0';
  EXPECT_TRUE(RexecRequestFits(big.c_str()));
  big.push_back('c');
  EXPECT_FALSE(RexecRequestFits(big.c_str()));
  rexec::ResetStarter();
}

TEST_F(RexecTest, SendsTheRequestAndCopiesTheOutputIntoTheLog) {
  Listen();
  Target("127.0.0.1");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(StepUntil([&] { return request.size() == 1 + 5 + 7 + 12; }));
  EXPECT_EQ(request, Nul + "fred" + Nul + "secret" + Nul + "run-session" + Nul);
  EXPECT_GE(sourcePort, 512);
  EXPECT_LE(sourcePort, 1023);
  EXPECT_TRUE(AllZero(ConsoleLoginPassword, sizeof ConsoleLoginPassword)) << "wiped once sent";
  EXPECT_TRUE(AllZero(rexec::TheStarter().request, sizeof rexec::TheStarter().request));
  Answer(Nul + "session started\n\x1b[2Jcleared\n");
  shutdown(connection, SHUT_WR);
  ASSERT_TRUE(StepUntil(Finished));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Rexec_cmd = <run-session>\n"), std::string::npos) << log;
  EXPECT_NE(log.find("session started\n?[2Jcleared\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << "the password never reaches the log";
  EXPECT_EQ(RexecHost, nullptr);
}

TEST_F(RexecTest, ARefusalIsReportedAndItsTextLogged) {
  Listen();
  Target("127.0.0.1");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(StepUntil([&] { return request.size() == 25; }));
  Answer("\x01Login incorrect.\n");
  close(connection);
  connection = -1;
  ASSERT_TRUE(StepUntil(Finished));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("REXEC failed...\n\rLogin incorrect.\n"), std::string::npos) << log;
}

TEST_F(RexecTest, OutputBeyondTheLimitIsNotLogged) {
  Listen();
  Target("127.0.0.1");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(StepUntil([&] { return request.size() == 25; }));
  std::string flood = Nul + std::string(100000, 'q');
  size_t sent = 0;
  ASSERT_TRUE(StepUntil([&] {
    ssize_t n = ::send(connection, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += size_t(n);
    return sent == flood.size();
  }));
  close(connection);
  connection = -1;
  ASSERT_TRUE(StepUntil(Finished));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(size_t(std::count(log.begin(), log.end(), 'q')), rexec::LoggedOutputLimit);
  EXPECT_NE(log.find("the rest is not logged"), std::string::npos);
}

TEST_F(RexecTest, FailuresEndTheStarterAndWipeThePassword) {
  const struct {
    const char *host, *message;
  } cases[] = {
      {"999.1.1.1", "REXEC: Unable to resolve '999.1.1.1'\naborting\n"},
      {"127.0.0.1", "REXEC: Connection refused\n"},  // nobody listens
  };
  for (const auto &c : cases) {
    rexec::ResetStarter();
    std::strcpy(ConsoleLoginPassword, "secret");
    Target(c.host);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(StepUntil(Finished)) << c.host;
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_TRUE(AllZero(ConsoleLoginPassword, sizeof ConsoleLoginPassword)) << c.host;
    EXPECT_EQ(RexecHost, nullptr);
  }
}

TEST_F(RexecTest, ANameFromTheNameServerAndABusyLocalPort) {
  Listen();
  // The first port the starter picks is taken.
  std::srand(7);
  uint16_t first = uint16_t(512 + std::rand() % 512);
  int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(first + lock.shift));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A port left in TIME_WAIT by an earlier run may still be bound again; a
  // listener on it keeps every other bind off the port.
  int on = 1;
  setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(listen(blocker, 1), 0);
  std::srand(7);
  Target("localhost");  // not in any HOSTS file: asked of the resolver
  ASSERT_TRUE(StepUntil([&] { return request.size() == 25; }));
  EXPECT_NE(sourcePort, first);
  close(blocker);
}

// The login prompt reads keys from the console; here a pipe stands in.
TEST(ConsoleLoginDeathTest, KeepsTwentyPrintableCharactersAndEditsWithBackspace) {
  int console = DosConsoleInputDescriptor();
  if (console < 0) GTEST_SKIP() << "started without standard input";
  const struct {
    std::string keys, name, password;
  } cases[] = {
      {"fred\nsecret\n", "fred", "secret"},
      {"\b\nfrex\bd\n\n", "fred", ""},  // backspace and Enter at an empty prompt
      {std::string(25, 'n') + "\n" + "pw\n", std::string(20, 'n'), "pw"},
      {"f\x1b[A\x03red\r\x7fp\tw\n", "f[Ared", "pw"},  // control keys are not stored
  };
  for (const auto &c : cases) {
    EXPECT_EXIT(
        {
          int p[2];
          if (pipe(p) != 0 || dup2(p[0], console) < 0) std::_Exit(2);
          if (write(p[1], c.keys.data(), c.keys.size()) != ssize_t(c.keys.size())) std::_Exit(2);
          close(p[1]);
          char name[32];
          char password[32];
          PromptConsoleLogin(name, password);
          std::_Exit(c.name == name && c.password == password ? 0 : 3);
        },
        testing::ExitedWithCode(0), "")
        << c.keys;
  }
}

}  // namespace
}  // namespace daemon_test
