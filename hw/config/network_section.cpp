// The Network section: the TCP/IP kit's settings, BOOTP, the packet-driver
// interrupt and the rexec command, recorded for the socket layer's start.
#include <cstring>

#include "allocator.h"
#include "config_sections.h"
#include "device_options.h"
#include "hosts.h"
#include "network_settings.h"
#include "rexec_starter.h"

// Collects the Network section into the single NetworkConfig, whose starting values hold for every
// setting the section leaves out. ParseNetworkSection feeds tokens to ParseNetworkKeyword, which
// stores integers cut to 16 bits, names resolved to 32-bit addresses, or the text itself. Nothing
// is reset between sections, so a later one adds to the name servers and gateways and overrides
// the other settings it names. The initialiser is positional and must follow the field order of
// NetworkSettings.
NetworkSettings NetworkConfig = {
    0, 0, 0xFFFFFF00u, {}, 0, {}, 0, nullptr, 30, 1400, 0xFFFFFFFFu, 30, 0, 0x60, nullptr};

// Values count up from 1100, so inserting a name shifts those after it; they must stay clear of
// the shared Config tokens.
enum NetworkToken {
  MyIp = 1100, NetMask, NameServer, Gateway, DomainsList, SockDelay, Mss, Bootp, BootpTo, DomTo, Rexec, PktInt
};

static const ConfigKeyword NetworkKeywords[] = {
    {ConfigEndSection, "endsection"}, {MyIp, "myip"},         {NetMask, "netmask"},
    {NameServer, "nameserver"},       {Gateway, "gateway"},   {DomainsList, "domainslist"},
    {SockDelay, "sockdelay"},         {Mss, "mss"},           {Bootp, "bootp"},
    {BootpTo, "bootpto"},             {DomTo, "domto"},       {Rexec, "rexec"},
    {PktInt, "pktint"},               {-1, nullptr}};

// Takes over the text and frees it, so the caller must not use it afterwards.
static uint32_t ResolveAndFree(char *text) {
  uint32_t address = ResolveHostAddress(text);
  ServerFree(text);
  return address;
}

static void SetMyAddress(char *text) {
  // Only the first letter is tested: text starting with b or B asks for BOOTP and leaves
  // ownAddress as it was.
  if (text[0] == 'b' || text[0] == 'B') {
    NetworkConfig.bootpWanted = 1;
    ServerFree(text);
  } else {
    NetworkConfig.ownAddress = ResolveAndFree(text);
  }
}

static void AddNameServer(char *text) {
  // Resolving comes before the count test so that the text is freed even when the table is full;
  // the extra address is then dropped silently.
  uint32_t address = ResolveAndFree(text);
  if (NetworkConfig.nameServerCount < MaxNameServers)
    NetworkConfig.nameServers[NetworkConfig.nameServerCount++] = address;
}

static void AddGateway(char *text) {
  // The kit's gateway table is small; lines beyond it are dropped.
  if (NetworkConfig.gatewayCount < MaxGateways) NetworkConfig.gateways[NetworkConfig.gatewayCount++] = text;
  else ServerFree(text);
}

// Values outside 0 to 65535 wrap without a message: 70000 becomes 4464 and -1 becomes 65535.
static uint16_t Low16(int32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

// One keyword's value; false for a token that is not a Network keyword.
static bool ParseNetworkKeyword(int token) {
  NetworkSettings &n = NetworkConfig;
  switch (token) {
    case MyIp: SetMyAddress(ExpectConfigString("My IP address expected")); break;
    case NetMask: n.netMask = ResolveAndFree(ExpectConfigString("Net mask expected")); break;
    case NameServer: AddNameServer(ExpectConfigString("Name Server expected")); break;
    case Gateway: AddGateway(ExpectConfigString("Gateway expected")); break;
    case DomainsList: ReplaceWithConfigString(n.domainsList, "Domains expected"); break;
    case SockDelay: n.socketDelay = Low16(ExpectConfigInteger("Sock delay expected")); break;
    case Mss: n.mss = Low16(ExpectConfigInteger("MSS expected")); break;
    case Bootp: n.bootpServer = ResolveAndFree(ExpectConfigString("Bootp address expected")); break;
    case BootpTo: n.bootpTimeout = Low16(ExpectConfigInteger("Bootp time_out expected")); break;
    case DomTo: n.dnsTimeout = Low16(ExpectConfigInteger("Domain time_out expected")); break;
    case Rexec: ReplaceWithConfigString(n.rexecCommand, "Rexec command expected"); break;
    case PktInt: n.packetInterrupt = Low16(ExpectConfigInteger("Packet driver interrupt expected")); break;
    default: return false;
  }
  return true;
}

void ParseNetworkSection() {
  for (;;) {
    int token = NextConfigToken(NetworkKeywords);
    if (token == ConfigEndSection) {
      // Checked at the end because the rexec line may stand anywhere in the section. Without
      // RexecHost the command is optional and its length is not tested.
      if (RexecHost && !NetworkConfig.rexecCommand) ReportConfigError("No rexec command given");
      if (RexecHost && !RexecRequestFits(NetworkConfig.rexecCommand))
        ReportConfigError("Rexec command too long: the rexec request holds at most 2048 bytes");
      return;
    }
    if (token == ConfigEndOfFile) UnexpectedEndOfSection();
    if (!ParseNetworkKeyword(token)) ReportConfigError("Network section keyword expected");
  }
}
