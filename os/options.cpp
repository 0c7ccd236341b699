// The command-line parser: the program and library directories, the
// device-independent options (each only records a setting for a later
// start-up step) and the usage text; then the configuration file and the
// socket layer are started.
#include "options.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "device_options.h"
#include "diagnostics.h"
#include "input_controls.h"
#include "platform/dos/environment.h"
#include "platform/dos/runtime.h"
#include "socket_layer_startup.h"
#include "xdmcp.h"

const char *ProgramDirectory = "";
const char *ConfigDirectory = "";
const char *DisplayName = "0";

int32_t DefaultSaverTimeout = 600000;
int32_t DefaultSaverInterval = 600000;
int32_t DefaultSaverBlanking = 1;
bool LogoScreenSaver = true;

bool DisableBackingStore = false;
bool DisableSaveUnders = false;
int DefaultBackingStore = BackingStoreNotUseful;
bool BugCompatibility = false;
int32_t DefaultVisualClass = -1;
int32_t MonitorResolution = 0;

bool AccessControlDisabled = false;
int AuditLevel = 1;
int32_t ConnectionTimeout = 60000;
bool AcceptPartialListen = false;
bool TerminateAtReset = false;
const char *AuthorizationFileName = nullptr;

const char *DefaultFontPath =
    "/usr/share/fonts/X11/misc/,/usr/share/fonts/X11/Type1/,/usr/share/fonts/X11/75dpi/,"
    "/usr/share/fonts/X11/100dpi/,built-ins";
const char *ColorDatabasePath = "/usr/share/X11/rgb";
const char *DefaultFontName = "fixed";
const char *DefaultCursorFontName = "cursor";
int DeferGlyphsMode = 0;

bool XTestDisabled = false;
const char *StartupTtyName = nullptr;

// Every key's own auto-repeat bit is set: whether a held key repeats is then
// the global mode's choice (on unless -r) and the keyboard's (modifier keys
// never repeat), until a client turns a key off.
KeyboardControl DefaultKeyboardControl = [] {
  KeyboardControl control = {.click = 0, .bellPercent = 50, .bellPitch = 400, .bellDuration = 100,
                             .autoRepeat = false, .autoRepeats = {}, .leds = 0, .id = 0};
  std::memset(control.autoRepeats, 0xFF, sizeof control.autoRepeats);
  return control;
}();
PointerControl DefaultPointerControl = {2, 1, 4, 0};

namespace {

// The highest display number whose port (6000 + n) is still a TCP port.
constexpr long MaxDisplayNumber = 65535 - 6000;

std::string &ProgramDirectoryText() {
  static std::string text;
  return text;
}
std::string &ConfigDirectoryText() {
  static std::string text;
  return text;
}

void SetDirectories(const char *argv0) {
  std::string &program = ProgramDirectoryText();
  const char *path = DosProgramPath(argv0);
  program = path ? path : "";
  size_t slash = program.rfind('/');
  program.erase(slash == std::string::npos ? 0 : slash + 1);
  ProgramDirectory = program.c_str();

  std::string &config = ConfigDirectoryText();
  const char *library = DosGetEnvironment("CORVANE");
  if (library && *library) {
    config = library;
    for (char &c : config)
      if (c == '\\') c = '/';
    if (config.back() != '/') config += '/';
  } else {
    config = program;
  }
  ConfigDirectory = config.c_str();
}

// A decimal number the way the runtime's atoi reads it, but saturated to
// 32 bits instead of overflowing.
long ReadNumber(const char *text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return value;
}

int32_t Scaled(const char *text, long factor) {
  long long value = static_cast<long long>(ReadNumber(text)) * factor;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// ":" and a display number of at most five digits that gives a TCP port.
// Anything else is not a display argument: the text goes into the port
// number and the host access file name.
bool IsDisplayArgument(const char *arg) {
  if (arg[0] != ':' || arg[1] == '\0') return false;
  long value = 0;
  int digits = 0;
  for (const char *p = arg + 1; *p; ++p) {
    if (*p < '0' || *p > '9' || ++digits > 5) return false;
    value = value * 10 + (*p - '0');
  }
  return value <= MaxDisplayNumber;
}

// One row of the option table: the word, whether it takes the next word
// as its value, and what it does; false ends the argument loop.
struct OptionRow {
  const char *name;
  bool takesValue;
  bool (*apply)(const char *value);
};

bool SetDeferGlyphs(const char *value) {
  std::string_view v(value);
  if (v == "none") DeferGlyphsMode = 0;
  else if (v == "all") DeferGlyphsMode = 2;
  else if (v == "16") DeferGlyphsMode = 1;
  else PrintUsage();
  return true;
}

bool ShowHelp(const char *) {
  PrintUsage();
  DosExit(0);
}

const OptionRow OptionTable[] = {
    {"-a", true, [](const char *v) { DefaultPointerControl.numerator = ReadNumber(v); return true; }},
    {"-ac", false, [](const char *) { AccessControlDisabled = true; return true; }},
    {"-audit", true, [](const char *v) { AuditLevel = ReadNumber(v); return true; }},
    {"-auth", true, [](const char *v) { AuthorizationFileName = v; return true; }},
    {"bc", false, [](const char *) { BugCompatibility = true; return true; }},
    {"-bs", false, [](const char *) { DisableBackingStore = true; return true; }},
    {"c", true, [](const char *v) { DefaultKeyboardControl.click = ReadNumber(v); return true; }},
    {"-c", false, [](const char *) { DefaultKeyboardControl.click = 0; return true; }},
    {"-cc", true, [](const char *v) { DefaultVisualClass = ReadNumber(v); return true; }},
    {"-co", true, [](const char *v) { ColorDatabasePath = v; return true; }},
    {"-core", false, [](const char *) { CoreDumpOnFatal = true; return true; }},
    {"-dpi", true, [](const char *v) { MonitorResolution = ReadNumber(v); return true; }},
    {"-deferglyphs", true, SetDeferGlyphs},
    {"-f", true, [](const char *v) { DefaultKeyboardControl.bellPercent = ReadNumber(v); return true; }},
    {"-fc", true, [](const char *v) { DefaultCursorFontName = v; return true; }},
    {"-fn", true, [](const char *v) { DefaultFontName = v; return true; }},
    {"-fp", true, [](const char *v) { DefaultFontPath = v; return true; }},
    {"-help", false, ShowHelp},
    {"-kb", false, [](const char *) { return true; }},
    {"-logo", false, [](const char *) { LogoScreenSaver = true; return true; }},
    {"nologo", false, [](const char *) { LogoScreenSaver = false; return true; }},
    {"-p", true, [](const char *v) { DefaultSaverInterval = Scaled(v, 60000); return true; }},
    {"-pn", false, [](const char *) { AcceptPartialListen = true; return true; }},
    {"-nopn", false, [](const char *) { AcceptPartialListen = false; return true; }},
    {"r", false, [](const char *) { DefaultKeyboardControl.autoRepeat = true; return true; }},
    {"-r", false, [](const char *) { DefaultKeyboardControl.autoRepeat = false; return true; }},
    {"-s", true, [](const char *v) { DefaultSaverTimeout = Scaled(v, 60000); return true; }},
    {"-su", false, [](const char *) { DisableSaveUnders = true; return true; }},
    {"-t", true, [](const char *v) { DefaultPointerControl.threshold = ReadNumber(v); return true; }},
    {"-terminate", false, [](const char *) { TerminateAtReset = true; return true; }},
    {"-to", true, [](const char *v) { ConnectionTimeout = Scaled(v, 1000); return true; }},
    {"-tst", false, [](const char *) { XTestDisabled = true; return true; }},
    {"v", false, [](const char *) { DefaultSaverBlanking = 1; return true; }},
    {"-v", false, [](const char *) { DefaultSaverBlanking = 0; return true; }},
    {"-wm", false, [](const char *) { DefaultBackingStore = BackingStoreWhenMapped; return true; }},
    {"-x", true, [](const char *) { return true; }},
    {"-I", false, [](const char *) { return false; }},
};

const OptionRow *FindOption(const char *arg) {
  for (const OptionRow &row : OptionTable)
    if (std::string_view(arg) == row.name) return &row;
  return nullptr;
}

// Handles argv[i]; returns the index of the next argument to look at, or
// argc when the loop is to end.
int HandleArgument(int argc, char **argv, int i) {
  const char *arg = argv[i];
  if (IsDisplayArgument(arg)) {
    DisplayName = arg + 1;
    return i + 1;
  }
  if (const OptionRow *row = FindOption(arg)) {
    if (!row->takesValue) return row->apply(nullptr) ? i + 1 : argc;
    if (i + 1 >= argc) {
      PrintUsage();
      return argc;
    }
    return row->apply(argv[i + 1]) ? i + 2 : argc;
  }
  if (std::string_view(arg).starts_with("tty")) {
    StartupTtyName = arg;
    return i + 1;
  }
  if (int next = ParseXdmcpOption(argc, argv, i); next != i) return next;
  PrintUsage();
  DosExit(1);
}

const char *const UsageLines[] = {
    "use: X [:<display>] [option]\n",
    "-a #                   mouse acceleration (pixels)\n",
    "-ac                    disable access control restrictions\n",
    "-audit int             set audit trail level\n",
    "-auth string           select authorization file\n",
    "bc                     enable bug compatibility\n",
    "-bs                    disable any backing store support\n",
    "-c                     turns off key-click\n",
    "c #                    key-click volume (0-100)\n",
    "-cc int                default color visual class\n",
    "-co string             color database file\n",
    "-config string         read options from file\n",
    "-core                  generate core dump on fatal error\n",
    "-dpi int               screen resolution in dots per inch\n",
    "-deferglyphs [none|all|16] defer loading of [no|all|16-bit] glyphs\n",
    "-f #                   bell base (0-100)\n",
    "-fc string             cursor font\n",
    "-fn string             default font name\n",
    "-fp string             default font path\n",
    "-help                  prints message with these options\n",
    "-I                     ignore all remaining arguments\n",
    "-kb                    disable XKB extension\n",
    "-logo                  enable logo in screen saver\n",
    "nologo                 disable logo in screen saver\n",
    "-p #                   screen-saver pattern duration (minutes)\n",
    "-pn                    accept failure to listen on all ports\n",
    "-nopn                  reject failure to listen on all ports\n",
    "-r                     turns off auto-repeat\n",
    "r                      turns on auto-repeat \n",
    "-s #                   screen-saver timeout (minutes)\n",
    "-su                    disable any save under support\n",
    "-t #                   mouse threshold (pixels)\n",
    "-terminate             terminate at server reset\n",
    "-to #                  connection time out\n",
    "-tst                   disable testing extensions\n",
    "ttyxx                  server started from init on /dev/ttyxx\n",
    "v                      video blanking for screen-saver\n",
    "-v                     screen-saver without video blanking\n",
    "-wm                    WhenMapped default backing-store\n",
    "-x string              loads named extension at init time \n",
};

}  // namespace

void PrintUsage() {
  for (const char *line : UsageLines) PrintError("%s", line);
  PrintXdmcpUsage();
  PrintDeviceUsage();
}

void HandleServerOptions(int argc, char **argv) {
  DefaultKeyboardControl.autoRepeat = true;
  SetDirectories(argc > 0 ? argv[0] : nullptr);
  int i = 1;
  while (i < argc) {
    int used = HandleDeviceOption(argc, argv, i);
    i = used > 0 ? i + used : HandleArgument(argc, argv, i);
  }
}

void ParseServerArguments(int argc, char **argv) {
  HandleServerOptions(argc, argv);
  ReadConfiguration(0);
  InitSocketLayer();
}
