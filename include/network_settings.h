// The Network section's settings: the TCP/IP kit's variables (own address,
// mask, name servers, gateways, domains, time-outs, MSS, BOOTP), the packet
// driver's first interrupt, the socket layer's connect time-out and the
// rexec command.  The configuration reader fills it before the socket layer
// starts; the kit, the socket layer and the rexec starter read it.
#pragma once
#include <cstdint>

constexpr int MaxNameServers = 10;
constexpr int MaxGateways = 8;

struct NetworkSettings {
  uint32_t ownAddress;   // host byte order; 0 until given (or BOOTP answers)
  uint16_t bootpWanted;  // MyIP began with "b": ask BOOTP once the kit is up
  uint32_t netMask;      // host byte order
  uint32_t nameServers[MaxNameServers];
  int nameServerCount;
  // Gateway lines as written, for the kit's gateway routine (second argument 0).
  char *gateways[MaxGateways];
  int gatewayCount;
  char *domainsList;      // DomainsList text; null when not given
  uint16_t socketDelay;   // seconds; also the socket layer's connect time-out
  uint16_t mss;
  uint32_t bootpServer;   // host byte order
  uint16_t bootpTimeout;  // seconds
  uint16_t dnsTimeout;    // 0: the kit's default
  uint16_t packetInterrupt;  // first software interrupt searched for the driver
  char *rexecCommand;     // null when not given
};

// Defaults: mask 255.255.255.0, socket delay 30, MSS 1400, BOOTP server
// 255.255.255.255, BOOTP time-out 30, packet-driver interrupt 0x60.
extern NetworkSettings NetworkConfig;
