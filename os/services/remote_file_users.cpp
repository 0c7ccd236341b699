// Who may use the remote-file daemon: the users file "rhosts" of the
// library directory ("+" for everybody, or lines of a host name and a user
// name) against the name the HOSTS file gives the peer's address.
#include <cstring>
#include <string>

#include "diagnostics.h"
#include "hosts.h"
#include "options.h"
#include "os/services/remote_file_daemon_internal.h"
#include "platform/dos/files.h"

namespace rfd {

namespace {

// Only this much of a line counts; a longer line is skipped whole rather
// than cut to a shorter name.
constexpr size_t LineLimit = 49;
constexpr long FileLimit = 1 << 20;

// "host user": exactly two words.
bool SplitLine(const std::string &line, std::string &host, std::string &user) {
  size_t h = line.find_first_not_of(" \t");
  if (h == std::string::npos) return false;
  size_t hEnd = line.find_first_of(" \t", h);
  if (hEnd == std::string::npos) return false;
  size_t u = line.find_first_not_of(" \t", hEnd);
  if (u == std::string::npos) return false;
  size_t uEnd = line.find_first_of(" \t", u);
  if (uEnd != std::string::npos && line.find_first_not_of(" \t", uEnd) != std::string::npos) return false;
  host = line.substr(h, hEnd - h);
  user = line.substr(u, (uEnd == std::string::npos ? line.size() : uEnd) - u);
  return true;
}

bool ReadWhole(std::string &text) {
  std::string path = std::string(ConfigDirectory ? ConfigDirectory : "") + "rhosts";
  std::FILE *f = DosOpenFile(path.c_str(), "rb");
  if (!f) return false;
  long length = DosFileLength(f);
  bool ok = length > 0 && length <= FileLimit;
  if (ok) {
    text.resize(static_cast<size_t>(length));
    ok = std::fread(text.data(), 1, text.size(), f) == text.size();
  }
  std::fclose(f);
  return ok;
}

void SplitLines(Daemon &d, const std::string &text) {
  std::string line;
  auto finish = [&] {
    if (line.size() <= LineLimit) {
      std::string host, user;
      if (SplitLine(line, host, user)) d.users.push_back(line);
    }
    line.clear();
  };
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') finish();
    else line.push_back(c);
  }
  if (!line.empty()) finish();
}

// The official name the HOSTS file gives the peer, or "".
std::string PeerHostName() {
  const char *name = LookupHostsByAddress(TheSession().peerAddress);
  return name ? name : "";
}

}  // namespace

bool ReadUsersFile() {
  Daemon &d = TheDaemon();
  d.users.clear();
  d.everyoneAllowed = false;
  std::string text;
  if (!ReadWhole(text)) return false;
  if (text[0] == '+') {
    d.everyoneAllowed = true;
    Debug("RCPD: file users = \n%s\n", Printable(text).c_str());
    PrintError("RCPD: warning: the users file starts with \"+\": every user of every host may use the daemon\n");
    return true;
  }
  SplitLines(d, text);
  Debug("RCPD: numero di utenti = %d\n", int(d.users.size()));
  for (const std::string &line : d.users) Debug("%s\n", Printable(line).c_str());
  return true;
}

bool HostIsListed() {
  Daemon &d = TheDaemon();
  if (d.everyoneAllowed) return true;
  std::string peer = PeerHostName();
  if (peer.empty()) return false;
  for (const std::string &line : d.users) {
    std::string host, user;
    if (SplitLine(line, host, user) && host == peer) return true;
  }
  return false;
}

bool UserIsEnabled() {
  Daemon &d = TheDaemon();
  if (!TheSession().myUser[0]) return false;
  std::string peer = PeerHostName();
  if (peer.empty()) return false;
  for (const std::string &line : d.users) {
    std::string host, user;
    if (SplitLine(line, host, user) && host == peer && user == TheSession().myUser) return true;
  }
  return false;
}

}  // namespace rfd
