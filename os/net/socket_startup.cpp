// Socket layer start-up, the last step of argument processing: resets the
// descriptor table, starts the TCP/IP kit (which opens the packet driver)
// with the Network section's settings, and runs BOOTP when it is asked for.
#include "diagnostics.h"
#include "packet_driver.h"
#include "platform/dos/runtime.h"
#include "platform/net/tcpip_kit.h"
#include "socket_layer.h"
#include "socket_layer_startup.h"

namespace {

// What the Network section and -net_debug give the network code.
struct NetworkStart {
  KitSettings kit;
  uint16_t connectTimeout = 30;
  uint16_t packetVector = 0x60;
  bool bootp = false;
  int debugFlags = 0;
};

// SEAM: Network section settings and the -net_debug flags; the configuration
// reader's settings replace these defaults.
NetworkStart ConfiguredStart() { return NetworkStart{}; }

}  // namespace

void InitSocketLayer() {
  static bool kitRunning = false;
  NetworkStart start = ConfiguredStart();
  sockets::ResetSocketSlots();
  sockets::SocketDebug = (start.debugFlags & 0x100) != 0;
  start.kit.debugLevel = start.debugFlags & 0xFF;
  PacketDriverVector = start.packetVector;
  KitStart(start.kit);
  if (!kitRunning) {
    DosAtExit(KitShutdown);
    kitRunning = true;
  }
  sockets::ClosingCount = 0;
  sockets::SetConnectTimeout(start.connectTimeout);
  if (start.bootp && !KitBootp()) PrintError("BOOTP failed\n");
}
