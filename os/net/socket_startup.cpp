// Socket layer start-up, the last step of argument processing: resets the
// descriptor table, starts the TCP/IP kit (which opens the packet driver)
// with the Network section's settings, and runs BOOTP when it is asked for.
#include <string>

#include "device_options.h"
#include "diagnostics.h"
#include "hosts.h"
#include "network_settings.h"
#include "packet_driver.h"
#include "platform/dos/runtime.h"
#include "platform/net/tcpip_kit.h"
#include "socket_layer.h"
#include "socket_layer_startup.h"

namespace {

// The -net_debug bits: the kit's level, and the socket layer's messages.
constexpr int KitDebugBits = 0xFF;
constexpr int SocketDebugBit = 0x100;

// The first gateway line's address ("address[,subnet[,mask]]").
uint32_t FirstGateway() {
  if (NetworkConfig.gatewayCount == 0 || !NetworkConfig.gateways[0]) return 0;
  std::string line = NetworkConfig.gateways[0];
  return ParseDottedAddress(line.substr(0, line.find(',')).c_str());
}

KitSettings KitSettingsFromConfiguration() {
  KitSettings kit;
  kit.ownAddress = NetworkConfig.ownAddress;
  kit.netmask = NetworkConfig.netMask;
  kit.gateway = FirstGateway();
  kit.bootpServer = NetworkConfig.bootpServer;
  kit.bootpTimeoutSeconds = NetworkConfig.bootpTimeout;
  kit.debugLevel = NetDebugLevel & KitDebugBits;
  return kit;
}

void RunBootp() {
  if (!KitBootp()) {
    PrintError("BOOTP failed\n");
    return;
  }
  // Later readers of the settings see what BOOTP gave.
  NetworkConfig.ownAddress = KitOwnAddress();
}

}  // namespace

void InitSocketLayer() {
  static bool kitRunning = false;
  sockets::ResetSocketSlots();
  sockets::SocketDebug = (NetDebugLevel & SocketDebugBit) != 0;
  PacketDriverVector = NetworkConfig.packetInterrupt;
  KitStart(KitSettingsFromConfiguration());
  if (!kitRunning) {
    DosAtExit(KitShutdown);
    kitRunning = true;
  }
  sockets::ClosingCount = 0;
  sockets::SetConnectTimeout(NetworkConfig.socketDelay);
  if (NetworkConfig.bootpWanted) RunBootp();
}
