// The Screen section: binds a screen driver to a declared Device and Monitor
// section, reads its Display subsections, chooses the one for the depth in
// use and fills the driver's record.  Sections naming a driver that is not
// built in are read for their syntax only.
#include <cstring>

#include "allocator.h"
#include "config_sections.h"
#include "device_options.h"
#include "diagnostics.h"
#include "dos_glue.h"
#include "mode_validation.h"
#include "options.h"
#include "screen_driver.h"

// Set once a section for a built-in driver has been completed; CheckScreensConfigured ends the
// server if it is still 0. Sections read into the scratch record do not count.
int ScreensConfigured = 0;
// Default screen numbers: sections without ScreenNo come first, in file order.
static int ScreenCounter = -100;

enum ScreenToken {
  Driver = 1080, DeviceWord = 1081, MonitorWord = 1082, ScreenNo = 1083, BlankTime = 1084,
  SuspendTime = 1085, OffTime = 1086
};

static const ConfigKeyword ScreenKeywords[] = {
    {ConfigEndSection, "endsection"}, {Driver, "driver"},           {DeviceWord, "device"},
    {MonitorWord, "monitor"},         {ScreenNo, "screenno"},       {BlankTime, "blanktime"},
    {SuspendTime, "suspendtime"},     {OffTime, "offtime"},         {ConfigSubSection, "subsection"},
    {-1, nullptr}};

// Two names share 1010 and so select the same driver. The names from 1011 to 1014 are accepted
// words, but ScreenDriverTokens lists only 1010, so their sections are read without configuring a
// screen.
const ConfigKeyword ScreenDriverNames[] = {{1010, "svga"}, {1010, "vga256"}, {1011, "vga2"}, {1012, "mono"},
                                           {1013, "vga16"}, {1014, "accel"}, {-1, nullptr}};

// Indexed by the X visual class number, 0 for StaticGray to 5 for DirectColor, so the order is
// fixed.
static const char *const VisualClassNames[] = {"StaticGray",  "GrayScale", "StaticColor",
                                               "PseudoColor", "TrueColor", "DirectColor"};

// What one Screen section has read so far.
struct ScreenReading {
  // Either an entry of ScreenDriverList or the scratch record of ParseScreenSection; keyword code
  // can write through it without asking which.
  ScreenDriver *record;
  bool builtIn;
  bool haveDevice;
  bool haveMonitor;
  int32_t textClock;
  // Kept in file order, with lastDisplay as the tail for appending; the nodes belong to this
  // reading until ReleaseDisplays.
  DisplaySubsection *displays;
  DisplaySubsection *lastDisplay;
};

// The old string is freed before the copy is made, so text must not point into it.
static void ReplaceText(char *&field, const char *text) {
  ServerFree(field);
  field = ServerCopyStringOrDie(text);
}

// Undoes what an earlier section or an earlier reading of the file left in the driver's record.
// The value -1 marks settings not given.
static void ResetBuiltInRecord(ScreenDriver &r, int index) {
  r.configured = 1;
  // Two sections without ScreenNo get -100 and -99, which sort ahead of an explicit 0. A ScreenNo
  // line later overwrites the number, but the counter has moved on all the same.
  r.screenIndex = ScreenCounter++;
  // Taken now because OrderScreenDriverList may later move the driver to another place in the
  // list.
  r.driverIndex = index;
  r.frameX0 = r.frameY0 = -1;
  r.virtualX = r.virtualY = -1;
  r.defaultVisual = -1;
  FreeModeRing(r.modes);
  r.modes = nullptr;
  r.widthMm = 240;
  r.heightMm = 180;
  r.textClockIndex = -1;
  for (int i = 0; i < 3; i++) {
    r.blackColour[i] = 0;
    r.whiteColour[i] = 0x3F;
  }
  // Milliseconds: 15 and 30 minutes, in the unit MinutesToMilliseconds produces.
  r.suspendTime = 900000;
  r.offTime = 1800000;
}

// Reads the Driver line and picks the record the section fills.
static void StartScreenSection(ScreenReading &s, ScreenDriver &scratch) {
  // The driver must come first because it decides which record the following lines fill.
  if (NextConfigToken(ScreenKeywords) != Driver) ReportConfigError("The screen section must begin with the 'driver' line");
  // The returned string is not needed: the lookup below works on the word the reader still holds.
  // The call serves to insist on a string.
  ServerFree(ExpectConfigString("Driver name expected"));
  int token = LookupConfigKeyword(ScreenDriverNames);
  if (token < 1010 || token > 1014) ReportConfigError("Not a recognized driver name");
  int index = DriverIndexForToken(token);
  // An index outside the list or an empty slot both count as not built in, and the section then
  // goes to the scratch record.
  s.builtIn = index >= 0 && index < ScreenDriverCount && ScreenDriverList[index];
  s.record = s.builtIn ? ScreenDriverList[index] : &scratch;
  if (s.builtIn) ResetBuiltInRecord(*s.record, index);
  s.record->clockCount = 0;
}

// Strings are duplicated because ReleaseConfigSections frees the Device section's own after
// parsing, while the driver record lives on.
static void CopyDevice(ScreenDriver &r, const DeviceSection &d) {
  r.clockCount = d.clockCount;
  std::memcpy(r.clocks, d.clocks, sizeof r.clocks);
  ReplaceText(r.chipset, d.chipset);
  ReplaceText(r.ramdac, d.ramdac);
  r.dacSpeed = d.dacSpeed;
  r.options = d.options;
  r.clockOptions = d.clockOptions;
  r.givenFlags = d.givenFlags;
  r.videoRam = d.videoRam;
  r.speedUp = d.speedUp;
  ReplaceText(r.clockProg, d.clockProg);
  const OptionSet &g = d.givenFlags;
  // An address is copied only when the Device section gave it; otherwise the value already in the
  // driver's record stays.
  if (OptionSetHas(g, GivenBiosBase)) r.biosBase = d.biosBase;
  if (OptionSetHas(g, GivenMemBase)) r.memBase = d.memBase;
  if (OptionSetHas(g, GivenIoBase)) r.ioBase = d.ioBase;
  if (OptionSetHas(g, GivenDacBase)) r.dacBase = d.dacBase;
  if (OptionSetHas(g, GivenCopBase)) r.copBase = d.copBase;
  if (OptionSetHas(g, GivenPosBase)) r.posBase = d.posBase;
  if (OptionSetHas(g, GivenInstance)) r.instance = d.instance;
  if (OptionSetHas(g, GivenVgaBase)) r.vgaBase = d.vgaBase;
  r.mAdjust = d.mAdjust;
  r.nAdjust = d.nAdjust;
  r.mClk = d.mClk;
  r.refClk = d.refClk;
  r.blankDelay = d.blankDelay;
}

static void ParseDeviceLine(ScreenReading &s) {
  char *name = ExpectConfigString("Device name expected");
  const DeviceSection *device = nullptr;
  // The match is exact, including case, and the first section with the name wins. Only sections
  // already read are in the table, so a Device section has to precede the Screen section that
  // names it.
  for (int i = 0; i < DeviceSectionCount && !device; i++)
    if (DeviceSections[i].identifier && std::strcmp(DeviceSections[i].identifier, name) == 0)
      device = &DeviceSections[i];
  ServerFree(name);
  if (!device) ReportConfigError("Not a declared device");
  s.haveDevice = true;
  // The name is checked even for a driver that is not built in, but nothing is copied from the
  // device.
  if (!s.builtIn) return;
  if (VerbosityLevel != 0)
    PrintError("%s %s: Graphics device ID: \"%s\"\n", "(**)", s.record->screenName, device->identifier);
  CopyDevice(*s.record, *device);
  s.textClock = device->textClock;
}

// Frees a screen's monitor copy, and its modes when no Monitor section being
// read owns them any more.
static void FreeMonitorCopy(MonitorSection *copy) {
  if (!copy) return;
  // While the file is being read, a Monitor section may share this list, and its modes must
  // survive for other screens. After ReleaseConfigSections the count is 0, so on a later reading
  // the copy is the sole owner and the modes go with it.
  bool owned = false;
  for (int i = 0; i < MonitorSectionCount; i++) owned = owned || MonitorSections[i].modes == copy->modes;
  for (ModeLine *mode = owned ? nullptr : copy->modes; mode;) {
    ModeLine *next = mode->next;
    FreeModeLine(mode);
    mode = next;
  }
  ServerFree(copy->identifier);
  ServerFree(copy->vendor);
  ServerFree(copy->model);
  ServerFree(copy);
}

static void UseMonitor(ScreenDriver &r, MonitorSection &monitor) {
  // The previous copy goes first, while its mode list is still the one it
  // shares with its Monitor section.
  FreeMonitorCopy(r.monitor);
  r.monitor = nullptr;
  // The filtered list goes back into the Monitor section before the copy is made, so both hold the
  // same head. Ownership is decided by comparing those heads.
  monitor.modes = FilterModesByMonitor(&monitor, monitor.modes, &r);
  // Filtering can change where the list ends, so the tail is found again by walking it; an empty
  // list leaves it null.
  monitor.lastMode = monitor.modes;
  while (monitor.lastMode && monitor.lastMode->next) monitor.lastMode = monitor.lastMode->next;
  auto *copy = static_cast<MonitorSection *>(ServerAllocOrDie(sizeof(MonitorSection)));
  *copy = monitor;
  // The structure assignment copied only pointers. The strings get their own storage because the
  // section's are freed after parsing; the mode list stays shared on purpose.
  copy->identifier = ServerCopyStringOrDie(monitor.identifier);
  copy->vendor = ServerCopyStringOrDie(monitor.vendor);
  copy->model = ServerCopyStringOrDie(monitor.model);
  r.monitor = copy;
}

static void ParseMonitorLine(ScreenReading &s) {
  char *name = ExpectConfigString("Monitor name expected");
  MonitorSection *monitor = nullptr;
  for (int i = 0; i < MonitorSectionCount && !monitor; i++)
    if (MonitorSections[i].identifier && std::strcmp(MonitorSections[i].identifier, name) == 0)
      monitor = &MonitorSections[i];
  ServerFree(name);
  if (!monitor) ReportConfigError("Not a declared monitor");
  s.haveMonitor = true;
  if (!s.builtIn) return;
  if (VerbosityLevel != 0) PrintError("%s %s: Monitor ID: \"%s\"\n", "(**)", s.record->screenName, monitor->identifier);
  UseMonitor(*s.record, *monitor);
}

// Minutes to milliseconds, wrapping like the 32-bit arithmetic it stands for.
static int32_t MinutesToMilliseconds(int32_t minutes) {
  // 15 minutes give 900000. 40000 minutes give 2400000000, which does not fit and becomes
  // -1894967296; the unsigned multiplication keeps that wrap well defined.
  return static_cast<int32_t>(static_cast<uint32_t>(minutes) * 60000u);
}

static void ParseSubSection(ScreenReading &s) {
  char *name = ExpectConfigString("You must say \"Display\" here");
  bool display = CompareNoCase(name, "display") == 0;
  ServerFree(name);
  if (!display) ReportConfigError("You must say \"Display\" here");
  auto *d = static_cast<DisplaySubsection *>(ServerAllocOrDie(sizeof(DisplaySubsection)));
  std::memset(d, 0, sizeof *d);
  // A depth of 0 or less means none was given, and ChooseDisplay lets such a subsection, if it is
  // the only one, serve whatever depth is requested.
  d->depth = -1;
  d->viewportX = d->viewportY = d->virtualX = d->virtualY = -1;
  d->white[0] = d->white[1] = d->white[2] = 0x3F;
  d->visual = -1;
  // Appending keeps file order, which decides between two subsections of equal depth in
  // FindDisplay.
  if (s.lastDisplay) s.lastDisplay->next = d;
  else s.displays = d;
  s.lastDisplay = d;
  ParseDisplaySubsection(d, s.builtIn);
}

// One keyword of the section; false when the token is none of them.
static bool ParseScreenKeyword(ScreenReading &s, int token) {
  ScreenDriver &r = *s.record;
  switch (token) {
    case DeviceWord: ParseDeviceLine(s); break;
    case MonitorWord: ParseMonitorLine(s); break;
    case ScreenNo: r.screenIndex = ExpectConfigInteger("Screen number expected"); break;
    case BlankTime: {
      // The number is read in either case so that the reader moves past it. The saver time is
      // global and not part of the record, so the scratch record does not shield it and the
      // built-in test is needed; a command line value takes precedence.
      int32_t time = MinutesToMilliseconds(ExpectConfigInteger("Screensaver blank time expected"));
      // The current saver time is taken from the default at each generation.
      if (s.builtIn && !SaverTimeOnCommandLine) DefaultSaverTimeout = time;
      break;
    }
    case SuspendTime: r.suspendTime = MinutesToMilliseconds(ExpectConfigInteger("Screensaver suspend time expected")); break;
    case OffTime: r.offTime = MinutesToMilliseconds(ExpectConfigInteger("Screensaver off time expected")); break;
    case ConfigSubSection: ParseSubSection(s); break;
    default: return false;
  }
  return true;
}

// Depth 15 and 16 pixels both take 16 bits of storage, and 24-bit pixels are commonly stored in
// 32, so either of a pair can stand in for the other.
static bool DepthsPair(int a, int b) {
  return (a == 15 && b == 16) || (a == 16 && b == 15) || (a == 24 && b == 32) || (a == 32 && b == 24);
}

// Two passes make an exact depth win wherever it stands. For depth 24, a list of 32 then 24 yields
// the second entry, while a list holding only 32 yields that one.
static DisplaySubsection *FindDisplay(DisplaySubsection *list, int depth) {
  for (DisplaySubsection *d = list; d; d = d->next)
    if (d->depth == depth) return d;
  for (DisplaySubsection *d = list; d; d = d->next)
    if (DepthsPair(d->depth, depth)) return d;
  return nullptr;
}

static DisplaySubsection *ChooseDisplay(ScreenReading &s) {
  DisplaySubsection *list = s.displays;
  bool single = list && !list->next;
  // Negative means no depth has been requested yet. A lone subsection is then taken as it is, and
  // its depth becomes the request: after a first screen with a single depth of 8, a later Screen
  // section must offer 8 too, or a subsection without a depth standing alone.
  if (RequestedBitsPerPixel < 0) {
    if (single) {
      if (list->depth > 0) RequestedBitsPerPixel = list->depth;
      return list;
    }
    // With several subsections and no request, the depth already in the driver's record chooses,
    // and the request stays unset.
    DisplaySubsection *d = FindDisplay(list, s.record->depth);
    if (!d) FatalServerError("No \"Display\" subsection for default depth %d\n", s.record->depth);
    return d;
  }
  if (single && list->depth <= 0) return list;
  DisplaySubsection *d = FindDisplay(list, RequestedBitsPerPixel);
  if (!d) FatalServerError("No \"Display\" subsection for -bpp depth %d\n", RequestedBitsPerPixel);
  return d;
}

static void ApplyDisplay(ScreenDriver &r, DisplaySubsection &d) {
  // The subsection's own depth is stored, not the requested one: a request for 24 met by a
  // subsection of 32 sets 32.
  if (d.depth > 0) r.depth = d.depth;
  if (d.weight[0] != 0) std::memcpy(r.weight, d.weight, sizeof r.weight);
  r.frameX0 = d.viewportX;
  r.frameY0 = d.viewportY;
  r.virtualX = d.virtualX;
  r.virtualY = d.virtualY;
  FreeModeRing(r.modes);
  r.modes = d.modes;
  // The ring now belongs to the driver's record. Without clearing the pointer, ReleaseDisplays
  // would free the same modes again.
  d.modes = nullptr;
  std::memcpy(r.whiteColour, d.white, sizeof r.whiteColour);
  std::memcpy(r.blackColour, d.black, sizeof r.blackColour);
  r.defaultVisual = d.visual;
  // Added to the options CopyDevice took from the Device section. This runs at the end of the
  // section, so the union holds wherever the Device line stood, even after the subsections.
  OptionSetUnion(r.options, d.options);
  OptionSetUnion(r.givenFlags, d.givenFlags);
}

static void ReleaseDisplays(ScreenReading &s) {
  for (DisplaySubsection *d = s.displays; d;) {
    DisplaySubsection *next = d->next;
    FreeModeRing(d->modes);
    ServerFree(d);
    d = next;
  }
  // Clearing the list makes a second call harmless; ParseScreenSection calls this again after
  // FinishBuiltInScreen has done so.
  s.displays = s.lastDisplay = nullptr;
}

// The text clock matters only with a clock program, which selects clocks by their place in the
// Clocks line; hence the demand for at least one clock.
static void SettleTextClock(ScreenDriver &r, int32_t textClock) {
  if (!r.clockProg) return;
  if (r.clockCount == 0) FatalServerError("%s: When ClockProg is specified a Clocks line is required\n", r.screenName);
  if (textClock <= 0) return;
  r.textClockIndex = NearestClockIndex(&r, textClock);
  int32_t used = r.clocks[r.textClockIndex];
  // Computed in 64 bits so that the difference cannot overflow. The nearest clock may be at most
  // 2000 away, 2.000 in the printed unit: for a text clock of 25000, a clock of 27000 passes and
  // 27001 does not.
  long long distance = static_cast<long long>(used) - textClock;
  if (distance > 2000 || distance < -2000) FatalServerError("There is no defined dot-clock matching the text clock\n");
  if (VerbosityLevel != 0)
    PrintError("%s %s: text clock = %7.3f, clock used = %7.3f\n", "(**)", r.screenName, textClock / 1000.0,
               used / 1000.0);
}

static void PrintConfiguredAddresses(const ScreenDriver &r, int32_t textClock) {
  struct Address {
    int flag;
    const char *format;
    int32_t value;
  };
  // The loop below passes the same three arguments for each row, so each format must take the
  // marker, the screen name and one hexadecimal value in that order.
  const Address addresses[] = {
      {GivenIoBase, "%s %s: Direct Access Register I/O Base Address: %x\n", r.ioBase},
      {GivenDacBase, "%s %s: DAC Base I/O Address: %x\n", r.dacBase},
      {GivenCopBase, "%s %s: Coprocessor Base Memory Address: %x\n", r.copBase},
      {GivenPosBase, "%s %s: POS Base Address: %x\n", r.posBase},
      {GivenBiosBase, "%s %s: BIOS Base Address: %x\n", r.biosBase},
      {GivenMemBase, "%s %s: Memory Base Address: %x\n", r.memBase},
      {GivenVgaBase, "%s %s: VGA Aperture Base Address: %x\n", r.vgaBase}};
  for (const Address &a : addresses)
    if (OptionSetHas(r.givenFlags, a.flag)) PrintError(a.format, "(**)", r.screenName, static_cast<unsigned>(a.value));
  if (!r.clockProg) return;
  PrintError("%s %s: ClockProg: \"%s\"", "(**)", r.screenName, r.clockProg);
  if (textClock > 0) PrintError(", Text Clock: %7.3f\n", textClock / 1000.0);
  PrintError("\n");
}

static void FinishBuiltInScreen(ScreenReading &s) {
  ScreenDriver &r = *s.record;
  if (!s.displays) FatalServerError("A \"Display\" subsection is required in each \"Screen\" section\n");
  // The chosen subsection is copied into the record first, because the next line frees the whole
  // list, the chosen one included.
  ApplyDisplay(r, *ChooseDisplay(s));
  ReleaseDisplays(s);
  if (!s.haveMonitor) ReportConfigError("A screen must specify a monitor");
  if (!s.haveDevice) ReportConfigError("A screen must specify a device");
  ScreensConfigured = 1;
  SettleTextClock(r, s.textClock);
  // The range test keeps the index inside the table of six names; -1 means the subsection named no
  // visual.
  if (VerbosityLevel != 0 && r.defaultVisual > 0 && r.defaultVisual <= 5)
    PrintError("%s %s: Default visual: %s\n", "(**)", r.screenName, VisualClassNames[r.defaultVisual]);
  // Once the class is 0 or more it is left alone, so an earlier setting or an earlier screen
  // prevails.
  if (DefaultVisualClass < 0) DefaultVisualClass = r.defaultVisual;
  if (VerbosityLevel != 0) PrintConfiguredAddresses(r, s.textClock);
}

static void ReleaseScratch(ScreenDriver &scratch) {
  ServerFree(scratch.chipset);
  ServerFree(scratch.ramdac);
  ServerFree(scratch.clockProg);
}

void ParseScreenSection() {
  // Zero-initialised so that releasing its strings at the end is valid when none were stored. It
  // lives in this function because s.record may point at it until the section ends.
  ScreenDriver scratch{};
  ScreenReading s{};
  StartScreenSection(s, scratch);
  for (;;) {
    int token = NextConfigToken(ScreenKeywords);
    if (token == ConfigEndSection) break;
    if (token == ConfigEndOfFile) FatalServerError("Unexpected EOF (missing EndSection?)");
    if (ParseScreenKeyword(s, token)) continue;
    // For a driver that is not built in, an unknown word is skipped and reading goes on to
    // EndSection, since such a section may hold keywords of its own.
    if (s.builtIn) ReportConfigError("Screen section keyword expected");
  }
  if (s.builtIn) FinishBuiltInScreen(s);
  ReleaseDisplays(s);
  ReleaseScratch(scratch);
}
