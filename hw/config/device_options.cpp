// The device-dependent command-line options (configuration file, probing,
// verbosity, bits per pixel, weight, gamma) and the network options, with
// their usage lines.
#include "device_options.h"

#include <cstdio>
#include <cstring>

#include "allocator.h"
#include "console_login.h"
#include "diagnostics.h"
#include "options.h"
#include "platform/dos/runtime.h"
#include "version_banner.h"

char ConfigFilePath[80] = "";
int ProbeOnly = 0;
int VerbosityLevel = 1;
int FontPathOnCommandLine = 0;
int ColorDatabaseOnCommandLine = 0;
int SaverTimeOnCommandLine = 0;
int32_t RequestedBitsPerPixel = -1;
uint16_t RequestedWeight[3] = {0, 0, 0};
double RedGammaExponent = 1.0, GreenGammaExponent = 1.0, BlueGammaExponent = 1.0;
char *RexecHost = nullptr;
char ConsoleLoginName[ConsoleLoginFieldSize] = "";
char ConsoleLoginPassword[ConsoleLoginFieldSize] = "";
int NetDebugLevel = 0;

static int TesyConfigOption(char **argv, int index) {
  const char *value = argv[index + 1];
  if (!value) return 0;
  if (std::strlen(value) >= sizeof ConfigFilePath) FatalServerError("TesyConfig path name too long\n");
  std::strcpy(ConfigFilePath, value);
  return 2;
}

static int BitsPerPixelOption(const char *value) {
  int bpp;
  if (std::sscanf(value, "%d", &bpp) != 1) {
    PrintError("Invalid bpp\n");
    return 0;
  }
  RequestedBitsPerPixel = bpp;
  return 2;
}

static int WeightOption(const char *value) {
  int red, green, blue;
  if (std::sscanf(value, "%1d%1d%1d", &red, &green, &blue) != 3) {
    PrintError("Invalid weighting\n");
    return 0;
  }
  RequestedWeight[0] = static_cast<uint16_t>(red);
  RequestedWeight[1] = static_cast<uint16_t>(green);
  RequestedWeight[2] = static_cast<uint16_t>(blue);
  return 2;
}

// Reads a gamma value into exponent = 1 / value for the chosen colours.
static int GammaOption(const char *value, double *const exponents[3]) {
  double gamma;
  if (std::sscanf(value, "%lf", &gamma) != 1) return 0;
  if (!(gamma >= 0.1 && gamma <= 10.0)) {
    PrintError("gamma out of range, only  0.1 < gamma_value < 10  is valid\n");
    return 0;
  }
  for (int i = 0; i < 3; i++)
    if (exponents[i]) *exponents[i] = 1.0 / gamma;
  return 2;
}

// The options that take a value in the next word (null when none follows).
static int ValueOption(const char *option, const char *value) {
  static double *const all[3] = {&RedGammaExponent, &GreenGammaExponent, &BlueGammaExponent};
  static double *const red[3] = {&RedGammaExponent, nullptr, nullptr};
  static double *const green[3] = {nullptr, &GreenGammaExponent, nullptr};
  static double *const blue[3] = {nullptr, nullptr, &BlueGammaExponent};
  if (!value) return 0;
  if (std::strcmp(option, "-bpp") == 0) return BitsPerPixelOption(value);
  if (std::strcmp(option, "-weight") == 0) return WeightOption(value);
  if (std::strcmp(option, "-gamma") == 0) return GammaOption(value, all);
  if (std::strcmp(option, "-rgamma") == 0) return GammaOption(value, red);
  if (std::strcmp(option, "-ggamma") == 0) return GammaOption(value, green);
  if (std::strcmp(option, "-bgamma") == 0) return GammaOption(value, blue);
  return -1;
}

// Options without a value; -1 when the word is none of them.
static int FlagOption(const char *option) {
  if (std::strcmp(option, "-probeonly") == 0) {
    ProbeOnly = 1;
    return 1;
  }
  if (std::strcmp(option, "-verbose") == 0) {
    VerbosityLevel = 2;
    return 1;
  }
  if (std::strcmp(option, "-quiet") == 0) {
    VerbosityLevel = 0;
    return 1;
  }
  if (std::strcmp(option, "+vgahelp") == 0) return 1;
  if (std::strcmp(option, "-showconfig") == 0) {
    PrintVersionBanner();
    DosExit(0);
  }
  return -1;
}

// Options that the command-line parser handles itself (0: it takes the word
// and its value); noted so the configuration file gives way to them.
static bool SharedOption(const char *option) {
  if (std::strcmp(option, "-fp") == 0) FontPathOnCommandLine = 1;
  else if (std::strcmp(option, "-co") == 0) ColorDatabaseOnCommandLine = 1;
  else if (std::strcmp(option, "-s") == 0) SaverTimeOnCommandLine = 1;
  else return false;
  return true;
}

int HandleDeviceOption(int argc, char **argv, int index) {
  const char *option = argv[index];
  if (std::strcmp(option, "-tesyconfig") == 0) return TesyConfigOption(argv, index);
  int used = FlagOption(option);
  if (used >= 0) return used;
  if (SharedOption(option)) return 0;
  static const char *const valued[] = {"-bpp", "-weight", "-gamma", "-rgamma", "-ggamma", "-bgamma"};
  for (const char *name : valued)
    if (std::strcmp(option, name) == 0) return ValueOption(option, index + 1 < argc ? argv[index + 1] : nullptr);
  return HandleNetworkOption(argc, argv, index);
}

int HandleNetworkOption(int, char **argv, int index) {
  const char *option = argv[index];
  if (std::strcmp(option, "-rexec") == 0) {
    const char *host = argv[index + 1];
    if (!host) {
      PrintUsage();
      DosExit(1);
    }
    ServerFree(RexecHost);
    RexecHost = ServerCopyString(host);
    if (RexecHost) PromptConsoleLogin(ConsoleLoginName, ConsoleLoginPassword);
    return 2;
  }
  if (std::strcmp(option, "-net_debug") == 0) {
    const char *value = argv[index + 1];
    if (!value) return 1;
    int level = 0;
    for (const char *c = value; *c >= '0' && *c <= '9'; c++)
      level = static_cast<int>(static_cast<unsigned>(level) * 10u + static_cast<unsigned>(*c - '0'));
    NetDebugLevel = level;
    return 2;
  }
  return 0;
}

void PrintDeviceUsage() {
  static const char *const lines[] = {
      "\n",
      "\n",
      "Device Dependent Usage\n",
      "-tesyconfig file       specify a configuration file\n",
      "-probeonly             probe for devices, then exit\n",
      "-verbose               verbose startup messages\n",
      "-quiet                 minimal startup messages\n",
      "-bpp n                 set number of bits per pixel. Default: 8\n",
      "-gamma f               set gamma value (0.1 < f < 10.0) Default: 1.0\n",
      "-rgamma f              set gamma value for red phase\n",
      "-ggamma f              set gamma value for green phase\n",
      "-bgamma f              set gamma value for blue phase\n",
      "-weight nnn            set RGB weighting at 16 bpp.  Default: 565\n",
      "-showconfig            show which drivers are included in the server\n"};
  for (const char *line : lines) PrintError("%s", line);
  PrintNetworkUsage();
  PrintError("\n");
}

void PrintNetworkUsage() { PrintError("-rexec host-name       contact named host for session activation\n"); }
