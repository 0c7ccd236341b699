// The XDMCP options of the command line (-query, -broadcast, -indirect,
// -once, -class, -displayID), their usage lines, and the manager address a
// host name gives.
#include <arpa/inet.h>

#include <cstring>
#include <string_view>

#include "diagnostics.h"
#include "host_access.h"
#include "options.h"
#include "os/services/xdmcp_state.h"
#include "platform/dos/runtime.h"

const char *XdmcpClassOption = nullptr;

namespace {

// The manager address from the host name after the option; a missing,
// unknown or non-internet host ends the program.
void SetXdmcpManagerByName(int argc, char **argv, int index) {
  if (index + 1 >= argc) {
    PrintError("Xserver: missing host name in command line\n");
    DosExit(1);
  }
  const char *name = argv[index + 1];
  sockets::HostEntry *host = sockets::gethostbyname(name);
  if (!host || !host->addresses || !host->addresses[0]) {
    PrintError("Xserver: unknown host: %s\n", name);
    DosExit(1);
  }
  if (host->length != 4) {
    PrintError("Xserver: host on strange network %s\n", name);
    DosExit(1);
  }
  sockets::SocketAddress &manager = Xdmcp.managerAddress;
  manager = sockets::SocketAddress{};
  manager.family = sockets::FamilyInternet;
  manager.port = htons(XDM_UDP_PORT);
  std::memcpy(&manager.address, host->addresses[0], 4);
}

int StartWith(int state, int next) {
  Xdmcp.startState = state;
  DisableSelfHostsAccess();
  return next;
}

}  // namespace

int ParseXdmcpOption(int argc, char **argv, int index) {
  std::string_view arg(argv[index]);
  if (arg == "-query" || arg == "-indirect") {
    SetXdmcpManagerByName(argc, argv, index);
    return StartWith(arg == "-query" ? XdmcpQuery : XdmcpIndirect, index + 2);
  }
  if (arg == "-broadcast") return StartWith(XdmcpBroadcast, index + 1);
  if (arg == "-once") {
    Xdmcp.oneSession = true;
    return index + 1;
  }
  if (arg != "-class" && arg != "-displayID") return index;
  // A missing value ends the argument loop with the usage text, as for the
  // other options.
  if (index + 1 >= argc) {
    PrintUsage();
    return argc;
  }
  const char *value = argv[index + 1];
  if (arg == "-class")
    XdmcpClassOption = value;
  else
    SetXdmcpDisplayId(value, int(std::strlen(value)));
  return index + 2;
}

void PrintXdmcpUsage() {
  PrintError("-query host-name       contact named host for XDMCP\n");
  PrintError("-broadcast             broadcast for XDMCP\n");
  PrintError("-indirect host-name    contact named host for indirect XDMCP\n");
  PrintError("-once                  Terminate server after one session\n");
  PrintError("-class display-class   specify display class to send in manage\n");
  PrintError("-displayID display-id  manufacturer display ID for request\n");
}
