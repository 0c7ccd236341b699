// ReadConfiguration: pass 0 reads corvane.cfg section by section, settles the
// font path and checks that a keyboard, a mouse and a screen are configured;
// pass 1 probes the configured screen drivers and orders them by number.
#include <initializer_list>

#include "allocator.h"
#include "config_sections.h"
#include "device_info.h"
#include "device_options.h"
#include "diagnostics.h"
#include "dos_glue.h"
#include "mode_validation.h"
#include "options.h"
#include "screen_driver.h"
#include "viewport.h"

// Shared by the parsers and the running mouse: the Pointer section stores protocol, emulation
// settings and procedures here, and the button and motion code reads them for each report.
DeviceInfoRecord DeviceInfo = {};
int FatalSignalCaught = 0;

// A parser is entered just after the section's name and must consume the text through its own
// EndSection, since the loop in ParseConfigSections takes the next token as the start of another
// section.
struct SectionParser {
  const char *name;
  void (*parse)();
};

static const SectionParser SectionParsers[] = {
    {"files", ParseFilesSection},       {"serverflags", ParseServerFlagsSection},
    {"network", ParseNetworkSection},   {"keyboard", ParseKeyboardSection},
    {"pointer", ParsePointerSection},   {"device", ParseDeviceSection},
    {"monitor", ParseMonitorSection},   {"screen", ParseScreenSection}};

void ParseConfigSections() {
  // Whatever stands where a section must begin is taken as its start.
  while (NextConfigToken(ConfigTopLevelKeywords) != ConfigEndOfFile) {
    // A null keyword table is passed because a quoted name, not a keyword, must follow.
    if (NextConfigToken(nullptr) != ConfigString) ReportConfigError("section name string expected");
    const char *name = ConfigText();
    const SectionParser *parser = nullptr;
    for (const SectionParser &p : SectionParsers)
      if (!parser && CompareNoCase(name, p.name) == 0) parser = &p;
    // The parser is called through the pointer on the next line, so this relies on
    // ReportConfigError not returning.
    if (!parser) ReportConfigError("not a recognized section name");
    parser->parse();
  }
}

// Compares list heads only. That is enough because UseMonitor stores the same head in the Monitor
// section and in the screen's copy.
static bool ModesKeptByScreen(const ModeLine *modes) {
  for (int i = 0; i < ScreenDriverCount; i++)
    if (ScreenDriverList[i] && ScreenDriverList[i]->monitor && ScreenDriverList[i]->monitor->modes == modes)
      return true;
  return false;
}

static void FreeModeList(ModeLine *mode) {
  while (mode) {
    ModeLine *next = mode->next;
    FreeModeLine(mode);
    mode = next;
  }
}

// Must wait until parsing is over, because Screen sections look up devices and monitors by name in
// these tables. The screens keep their own copies of the strings, so freeing these leaves them
// intact.
void ReleaseConfigSections() {
  for (int i = 0; i < DeviceSectionCount; i++) {
    DeviceSection &d = DeviceSections[i];
    for (char *text : {d.identifier, d.vendor, d.board, d.chipset, d.ramdac, d.clockProg}) ServerFree(text);
  }
  ServerFree(DeviceSections);
  DeviceSections = nullptr;
  DeviceSectionCount = 0;
  for (int i = 0; i < MonitorSectionCount; i++) {
    MonitorSection &m = MonitorSections[i];
    for (char *text : {m.identifier, m.vendor, m.model}) ServerFree(text);
    // The modes a screen's monitor copy shares stay with the screen.
    if (!ModesKeptByScreen(m.modes)) FreeModeList(m.modes);
  }
  ServerFree(MonitorSections);
  MonitorSections = nullptr;
  // The zero count matters later: FreeMonitorCopy then finds no section owning a screen's modes
  // and frees them with the copy.
  MonitorSectionCount = 0;
}

// The font path in force, owned here once it has been validated.
static char *ValidatedFontPath = nullptr;

static void SettleFontPath() {
  if (!FontPathOnCommandLine) {
    if (!ConfigFontPath) {
      PrintError("Warning: No FontPath specified, using compiled-in default.\n");
    } else {
      char *valid = ValidateFontPath(ConfigFontPath);
      if (valid[0] != '\0') {
        // DefaultFontPath may still point at the old string, so it is redirected two lines below,
        // before anything reads it.
        ServerFree(ValidatedFontPath);
        ValidatedFontPath = valid;
        DefaultFontPath = valid;
      } else {
        PrintError("Warning: FontPath is completely invalid.  Using compiled-in default.\n");
        ServerFree(valid);
      }
    }
  } else {
    FontPathFromFile = 0;
  }
  ServerFree(ConfigFontPath);
  ConfigFontPath = nullptr;
  // Validation works on a copy, so the string DefaultFontPath points at can stay until the new
  // result is in hand. Only then is the previous validated path freed, unless it is the very
  // string returned.
  char *copy = ServerCopyStringOrDie(DefaultFontPath ? DefaultFontPath : "");
  char *valid = ValidateFontPath(copy);
  ServerFree(copy);
  if (valid != ValidatedFontPath) ServerFree(ValidatedFontPath);
  ValidatedFontPath = valid;
  DefaultFontPath = valid;
  if (DefaultFontPath[0] == '\0') FatalServerError("No valid FontPath could be found\n");
  if (VerbosityLevel != 0)
    PrintError("%s FontPath set to \"%s\"\n", FontPathFromFile ? "(**)" : "(--)", DefaultFontPath);
}

static void CheckScreensConfigured() {
  if (ScreensConfigured) return;
  PrintError("\nYou must provide a \"Screen\" section in TesyConfig for at\n");
  PrintError("least one of the following graphics drivers: ");
  bool first = true;
  for (int i = 0; i < ScreenDriverCount; i++) {
    if (!ScreenDriverList[i]) continue;
    PrintError("%s%s", first ? "" : ", ", ConfigTokenName(ScreenDriverNames, ScreenDriverTokens[i]));
    first = false;
  }
  PrintError("\n");
  FatalServerError("No configured graphics devices");
}

static void ReadAndCheckConfiguration() {
  FontPathFromFile = 0;
  ActiveConfigReader = CreateConfigReader();
  OpenConfigFile(ActiveConfigReader);
  // Cleared before parsing so that a null afterwards means no section supplied the device.
  DeviceInfo.keyboardProc = nullptr;
  DeviceInfo.pointerProc = nullptr;
  DeviceInfo.noTrapSignals = 0;
  FatalSignalCaught = 0;
  ParseConfigSections();
  ReleaseConfigReader(ActiveConfigReader);
  ActiveConfigReader = nullptr;
  ReleaseConfigSections();
  SettleFontPath();
  if (!DeviceInfo.keyboardProc) FatalServerError("You must specify a keyboard in TesyConfig");
  if (!DeviceInfo.pointerProc) FatalServerError("You must specify a mouse in TesyConfig");
  CheckScreensConfigured();
}

static bool Configured(const ScreenDriver *d) { return d && d->configured; }

// A bubble sort that moves null and unconfigured entries to the end and puts the rest in ascending
// screen number. From {null, 2, 0} the first round gives {2, 0, null} and the second {0, 2, null}.
// List positions change here, so an index taken earlier need not name the same driver afterwards.
void OrderScreenDriverList(ScreenDriver **list, int count) {
  for (int k = 0; k < count - 1; k++) {
    for (int j = 0; j < count - k - 1; j++) {
      ScreenDriver *a = list[j], *b = list[j + 1];
      if (!Configured(a) || (Configured(b) && a->screenIndex > b->screenIndex)) {
        list[j] = b;
        list[j + 1] = a;
      }
    }
  }
}

static void ProbeScreenDrivers() {
  ScreensProbed = 1;
  for (int i = 0; i < ScreenDriverCount; i++) {
    ScreenDriver *d = ScreenDriverList[i];
    // A configured driver without a Probe procedure is passed over and stays configured; one whose
    // probe fails loses the flag and sinks to the end of the list.
    if (!Configured(d) || !d->Probe) continue;
    d->configured = d->Probe();
    if (d->configured) InitViewport(d);
  }
  OrderScreenDriverList(ScreenDriverList, ScreenDriverCount);
}

// Pass 0 has to come first: it sets the configured flags and screen numbers that the probing pass
// goes by.
void ReadConfiguration(int pass) {
  if (pass == 0) ReadAndCheckConfiguration();
  else ProbeScreenDrivers();
}
