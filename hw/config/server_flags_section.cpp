// The ServerFlags section: signal trapping and the zap and zoom keys.
#include "config_sections.h"
#include "device_info.h"

// Tokens are matched against this one table until the end keyword returns, and each option met
// sets a DeviceInfo flag to 1. The numbers must stay equal to the parser's case labels; a repeated
// keyword changes nothing.
static const ConfigKeyword ServerFlagsKeywords[] = {{ConfigEndSection, "endsection"},
                                                    {1050, "notrapsignals"},
                                                    {1051, "dontzap"},
                                                    {1052, "dontzoom"},
                                                    {-1, nullptr}};

void ParseServerFlagsSection() {
  // Two flags are cleared on entry; noTrapSignals keeps its earlier value.
  DeviceInfo.dontZap = 0;
  DeviceInfo.dontZoom = 0;
  for (;;) {
    switch (NextConfigToken(ServerFlagsKeywords)) {
      case 1050: DeviceInfo.noTrapSignals = 1; break;
      case 1051: DeviceInfo.dontZap = 1; break;
      case 1052: DeviceInfo.dontZoom = 1; break;
      case ConfigEndSection: return;
      case ConfigEndOfFile: UnexpectedEndOfSection();
      default: ReportConfigError("Server flags section keyword expected");
    }
  }
}
