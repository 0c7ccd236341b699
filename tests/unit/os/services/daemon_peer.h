// The remote-file daemon's tests: a daemon stepped in this process over the
// kit's real loopback sockets, with its drive C: and its library directory
// in a temporary directory, and a raw peer made of host sockets that speaks
// the remote-shell protocol byte by byte.  Privileged ports are moved by a
// port shift that each test process reserves for itself.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "device_options.h"
#include "options.h"
#include "os/services/remote_file_daemon_internal.h"
#include "platform/dos/drives.h"
#include "platform/net/tcpip_kit.h"
#include "socket_layer.h"

namespace daemon_test {

inline std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Spit(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A port shift no other test process holds: a lock file per slot.
class ShiftLock {
 public:
  ShiftLock() {
    std::string dir = "/tmp/corvane-unit-port-shifts";
    mkdir(dir.c_str(), 0777);
    // Every slot may be taken by parallel test runs for a moment.
    for (int round = 0; round < 1200 && shift == 0; round++) {
      if (round) usleep(50000);
      Take(dir);
    }
  }
  // A slot's lock file appears with the holder's pid already in it (linked
  // into place whole), so no other process ever reads it empty and takes
  // the slot as left by a dead holder.
  void Take(const std::string &dir) {
    const std::string pid = std::to_string(getpid()), mine = dir + "/taking." + pid;
    Spit(mine, pid);
    for (int k = 0; k < Slots && shift == 0; k++) {
      int slot = (getpid() + k) % Slots;
      std::string path = dir + "/" + std::to_string(slot);
      if (RecentlyLeftByAnother(path)) continue;
      bool taken = link(mine.c_str(), path.c_str()) == 0;
      if (!taken && Stale(path)) {
        unlink(path.c_str());
        taken = link(mine.c_str(), path.c_str()) == 0;
      }
      if (!taken) continue;
      path_ = path;
      // Below the host's ephemeral ports and above the X displays' ports.
      shift = 7000 + unsigned(slot) * 1100;
    }
    unlink(mine.c_str());
  }
  ~ShiftLock() {
    if (path_.empty()) return;
    Spit(path_ + ".left", std::to_string(getpid()));
    unlink(path_.c_str());
  }
  unsigned shift = 0;

 private:
  static constexpr int Slots = 23;
  // The connections of a process that just left the slot may linger in
  // TIME_WAIT on the same ports, and loopback lets a connection take over
  // such ports only a second after their last use: another process waits
  // two seconds or more before taking the slot.
  static bool RecentlyLeftByAnother(const std::string &path) {
    struct stat left;
    if (stat((path + ".left").c_str(), &left) != 0) return false;
    if (std::atoi(Slurp(path + ".left").c_str()) == getpid()) return false;
    return std::time(nullptr) - left.st_mtime <= 2;
  }
  static bool Stale(const std::string &path) {
    int pid = std::atoi(Slurp(path).c_str());
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
  }
  std::string path_;
};

// One raw connection to the daemon, from a chosen program port.
class Peer {
 public:
  Peer(unsigned shift, uint16_t sourcePort) : shift_(shift) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local = Address(sourcePort);
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) ADD_FAILURE() << "bind " << sourcePort;
    sockaddr_in daemon = Address(rfd::ShellPort);
    if (connect(fd, reinterpret_cast<sockaddr *>(&daemon), sizeof daemon) != 0)
      ADD_FAILURE() << "connect: " << std::strerror(errno);
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  ~Peer() {
    if (fd >= 0) close(fd);
    if (errorListener >= 0) close(errorListener);
    if (errorChannel >= 0) close(errorChannel);
  }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;

  sockaddr_in Address(uint16_t programPort) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(programPort < 1024 ? programPort + shift_ : programPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }

  // Listens where the daemon is to connect back.
  void ListenForErrors(uint16_t programPort) {
    errorListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(errorListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Address(programPort);
    if (bind(errorListener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) ADD_FAILURE() << "bind errors";
    listen(errorListener, 1);
  }
  // Takes the daemon's connection back when it has come, noting its source
  // port as a program port.
  bool AcceptErrors() {
    if (errorChannel >= 0) return true;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    errorChannel = accept4(errorListener, reinterpret_cast<sockaddr *>(&a), &len, SOCK_NONBLOCK);
    if (errorChannel >= 0) errorSource = uint16_t(ntohs(a.sin_port) - shift_);
    return errorChannel >= 0;
  }

  void Send(const std::string &bytes) {
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
      ADD_FAILURE() << "send: " << std::strerror(errno);
  }
  // Reads what has arrived; false once the daemon closed the connection.
  bool Drain(int descriptor, std::string &into) {
    char chunk[65536];
    for (;;) {
      ssize_t n = recv(descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) into.append(chunk, size_t(n));
      if (n == 0) return false;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    }
  }

  int fd = -1;
  int errorListener = -1;
  int errorChannel = -1;
  uint16_t errorSource = 0;  // where the daemon connected back from
  std::string received;     // from the main connection
  std::string errors;       // from the error channel
  bool closed = false;      // the daemon closed the main connection

 private:
  unsigned shift_;
};

class DaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lock.shift, 0u) << "no free port shift";
    KitSetPortShift(lock.shift);
    sockets::ResetSocketSlots();
    root = std::filesystem::temp_directory_path() / ("rfd-" + std::to_string(getpid()) + "-" + Unique());
    std::filesystem::create_directories(root / "c");
    std::filesystem::create_directories(root / "lib");
    library = (root / "lib").string() + "/";
    savedDirectory = ConfigDirectory;
    ConfigDirectory = library.c_str();
    DosConfigureDrive(2, (root / "c").c_str());
    Spit(library + "HOSTS", "127.0.0.1 alpha localhost\n");
    Spit(library + "rhosts", "alpha fred\n");
    savedDebug = NetDebugLevel;
    rfd::ResetDaemon();
  }
  void TearDown() override {
    rfd::ResetDaemon();
    for (int i = 0; i < 50; i++) KitPoll();
    NetDebugLevel = savedDebug;
    ConfigDirectory = savedDirectory;
    DosConfigureDrive(2, nullptr);
    std::filesystem::remove_all(root);
    KitSetPortShift(0);
  }
  static std::string Unique() {
    static int n = 0;
    return std::to_string(++n);
  }

  std::string C(const std::string &relative) const { return (root / "c" / relative).string(); }

  // Steps the daemon until the condition holds (or a generous bound of
  // passes runs out), collecting what the peer receives.  The default bound
  // also lasts at least half a minute, so a loaded machine (sanitizer
  // builds of many tests beside other builds) cannot run out of passes
  // before loopback has carried the bytes.
  static constexpr int GenerousPasses = 20000;
  bool StepUntil(Peer &peer, const std::function<bool()> &done, int passes = GenerousPasses) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(passes == GenerousPasses ? 30 : 0);
    for (int i = 0; i < passes || std::chrono::steady_clock::now() < until; i++) {
      PollRemoteFileDaemon();
      if (!peer.closed && !peer.Drain(peer.fd, peer.received)) peer.closed = true;
      if (peer.errorChannel >= 0) peer.Drain(peer.errorChannel, peer.errors);
      if (done()) return true;
      if (i % 64 == 63) KitIdle(1);
    }
    return false;
  }
  // Until the daemon has closed the peer's connection.
  bool StepUntilClosed(Peer &peer) {
    return StepUntil(peer, [&] { return peer.closed && rfd::OpenSessions() == 0; });
  }
  static rfd::Daemon &TheDaemon() { return rfd::TheDaemon(); }
  static rfd::Session &TheSession() { return rfd::TheSession(); }

  // A peer through the whole start of the exchange: the port field, the
  // two user names and the command.
  std::unique_ptr<Peer> Start(const std::string &command, const std::string &user = "fred",
                              uint16_t errorPort = 0, uint16_t sourcePort = 1000) {
    // The daemon opens its listener on its first step.
    for (int i = 0; i < 3 && TheDaemon().connection == rfd::Connection::InitShop; i++) PollRemoteFileDaemon();
    auto peer = std::make_unique<Peer>(lock.shift, sourcePort);
    if (errorPort) peer->ListenForErrors(errorPort);
    peer->Send(std::to_string(errorPort) + std::string(1, '\0'));
    if (errorPort) StepUntil(*peer, [&] { return peer->AcceptErrors() || peer->closed; });
    peer->Send(user + std::string(1, '\0') + user + std::string(1, '\0') + command + std::string(1, '\0'));
    return peer;
  }

  ShiftLock lock;
  std::filesystem::path root;
  std::string library;
  const char *savedDirectory = nullptr;
  int savedDebug = 0;
};

}  // namespace daemon_test
