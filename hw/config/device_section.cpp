// The Device section: one DeviceSection record per section, with the board's
// chipset, clocks or clock chip, options, memory, speed-ups, clock program
// and addresses.
#include <cstring>

#include "allocator.h"
#include "config_sections.h"
#include "diagnostics.h"
#include "platform/dos/path_queries.h"

// Reads one Device section from the config token reader into a new record at the end of the
// DeviceSections array. ParseDeviceSection appends the record, then hands each keyword to
// ParseDeviceKeyword, which runs the parsers for the irregular keywords and passes the rest to
// ParseDeviceValue and then ParseDeviceAddress. Optional trailing values are found by reading one
// token ahead and pushing it back when it does not belong. Bits in givenFlags record which of the
// flagged settings the file supplied. Growing the array may move it, so a pointer or reference to
// a record holds only until the next append.
DeviceSection *DeviceSections = nullptr;
int DeviceSectionCount = 0;

// These numbers come back from the same reader as the shared Config tokens and are compared side
// by side with them, so a new one must differ from those as well as from its neighbours here.
enum DeviceToken {
  Chipset = 10, Clocks = 11, Option = 12, VideoRam = 13, BoardName = 14, IoBase = 15, DacBase = 16,
  CopBase = 17, PosBase = 18, Instance = 19, Ramdac = 20, DacSpeed = 21, SpeedUp = 22, NoSpeedUp = 23,
  ClockProg = 24, BiosBase = 25, MemBase = 26, ClockChip = 27, S3MnAdjust = 28, S3MClk = 29,
  VgaBase = 100, S3RefClk = 101, S3BlankDelay = 102
};

// The reader is given no length for this table, so the row with -1 and a null name has to stay
// last.
static const ConfigKeyword DeviceKeywords[] = {
    {ConfigEndSection, "endsection"}, {ConfigIdentifier, "identifier"}, {ConfigVendorName, "vendorname"},
    {BoardName, "boardname"},         {Chipset, "chipset"},             {Ramdac, "ramdac"},
    {DacSpeed, "dacspeed"},           {Clocks, "clocks"},               {Option, "option"},
    {VideoRam, "videoram"},           {SpeedUp, "speedup"},             {NoSpeedUp, "nospeedup"},
    {ClockProg, "clockprog"},         {BiosBase, "biosbase"},           {MemBase, "membase"},
    {IoBase, "iobase"},               {DacBase, "dacbase"},             {CopBase, "copbase"},
    {PosBase, "posbase"},             {Instance, "instance"},           {ClockChip, "clockchip"},
    {S3MnAdjust, "s3mnadjust"},       {S3MClk, "s3mclk"},               {VgaBase, "vgabase"},
    {S3RefClk, "s3refclk"},           {S3BlankDelay, "s3blankdelay"},   {-1, nullptr}};

// Grows the array by one record and returns a reference to it. The count goes up before the
// section is parsed, so a partly filled record is already counted.
static DeviceSection &AppendDeviceSection() {
  DeviceSections = static_cast<DeviceSection *>(
      ServerReallocOrDie(DeviceSections, static_cast<long>((DeviceSectionCount + 1) * sizeof(DeviceSection))));
  DeviceSection &d = DeviceSections[DeviceSectionCount++];
  // The reallocated tail holds arbitrary bytes. Clearing it gives null strings, a zero clockCount
  // and empty option sets, which the parsers rely on.
  std::memset(&d, 0, sizeof d);
  // Zero is a real setting for these three fields, so their defaults go in after the clearing: all
  // six speed-up bits on, and -1 for a text clock or blank delay that was not given.
  d.speedUp = 0x3F;
  d.textClock = -1;
  d.blankDelay = -1;
  return d;
}

// Adds frequencies to the record until a token that is not a number turns up or the table is full.
// clockCount is not reset here, so a second Clocks line continues the list of the first.
static void ParseClocks(DeviceSection &d) {
  OptionSetAdd(d.givenFlags, GivenClocks);
  int token = NextConfigToken(DeviceKeywords);
  if (token == ConfigString) ReportConfigError("Use ClockChip to specify a programmable clock");
  // ParseClockChip sets this flag. Together with its own check of clockCount, this catches a mix
  // of fixed clocks and a clock chip in either order.
  if (OptionSetHas(d.clockOptions, ClockOptionProgrammable))
    ReportConfigError("Clock previously specified as programmable");
  while (token == ConfigNumber && d.clockCount < MaxDeviceClocks) {
    d.clocks[d.clockCount++] = ConfigMegahertzToKilohertz(ConfigFloat());
    token = NextConfigToken(DeviceKeywords);
  }
  // The token that ended the loop has been read but not used. When the table is full it may be a
  // surplus number, which ParseDeviceSection then rejects as no keyword.
  PushBackConfigToken(token);
}

static void ParseClockChip(DeviceSection &d) {
  if (OptionSetHas(d.clockOptions, ClockOptionProgrammable)) ReportConfigError("Only one Clock chip may be specified.");
  if (d.clockCount > 0) ReportConfigError("Clocks previously specified by value");
  // The returned string belongs to the caller and is not needed: the lookup takes only the table
  // and works on the reader's own current text.
  ServerFree(ExpectConfigString("Option string expected"));
  int chip = LookupConfigKeyword(ClockChipNames);
  if (chip == ConfigUnknownWord) ReportConfigError("Unknown clock chip");
  // The general flag and the particular chip go into the same set, so chip numbers in
  // ClockChipNames must not coincide with the flag or with other clock options.
  OptionSetAdd(d.clockOptions, ClockOptionProgrammable);
  OptionSetAdd(d.clockOptions, chip);
}

static void ParseOption(OptionSet &options) {
  ServerFree(ExpectConfigString("Option string expected"));
  int option = LookupConfigKeyword(DeviceOptionNames);
  if (option == ConfigUnknownWord) ReportConfigError("Unknown option string");
  OptionSetAdd(options, option);
}

// Takes a name, a number used directly as the bit mask, or nothing. A bare SpeedUp means the same
// as "all", and the token read while looking for a value goes back. "best" is 0x3E, which is "all"
// without bit 0.
static void ParseSpeedUp(DeviceSection &d) {
  OptionSetAdd(d.givenFlags, GivenSpeedUp);
  int token = NextConfigToken(DeviceKeywords);
  if (token == ConfigString) {
    // These three names keep their case.
    const char *name = ConfigText();
    if (std::strcmp(name, "all") == 0) d.speedUp = 0x3F;
    else if (std::strcmp(name, "best") == 0) d.speedUp = 0x3E;
    else if (std::strcmp(name, "none") == 0) d.speedUp = 0;
    else ReportConfigError("Unrecognised SpeedUp option");
  } else if (token == ConfigNumber) {
    d.speedUp = ConfigInteger();
  } else {
    PushBackConfigToken(token);
    d.speedUp = 0x3F;
  }
}

static void CheckClockProgram(const char *path) {
  if (path[0] != '/') FatalServerError("Full pathname must be given for ClockProg \"%s\"\n", path);
  // Existence is tested only after the executable test has failed, to choose between the two
  // messages.
  if (!DosPathIsExecutable(path)) {
    if (!DosPathExists(path)) FatalServerError("ClockProg \"%s\" does not exist\n", path);
    FatalServerError("ClockProg \"%s\" is not executable\n", path);
  }
  if (!DosPathIsRegularFile(path)) FatalServerError("ClockProg \"%s\" is not a regular file\n", path);
}

static void ParseClockProg(DeviceSection &d) {
  ReplaceWithConfigString(d.clockProg, "ClockProg string expected");
  CheckClockProgram(d.clockProg);
  // The text clock after the path is optional. Without it textClock keeps its value, -1 unless an
  // earlier ClockProg line set one.
  int token = NextConfigToken(DeviceKeywords);
  if (token == ConfigNumber) d.textClock = ConfigMegahertzToKilohertz(ConfigFloat());
  else PushBackConfigToken(token);
}

// An optional "-" and a number whose size is at most limit.
static int32_t SignedAdjust(int token, int32_t limit, const char *message) {
  // The caller passes in the first token because ParseMnAdjust has to look at it before it knows
  // whether an N value is there at all.
  bool negative = token == ConfigDash;
  if (negative) token = NextConfigToken(DeviceKeywords);
  if (token != ConfigNumber) ReportConfigError(message);
  int32_t value = ConfigInteger();
  // The sign is a separate token, so the range check applies to the size alone. With limit 31, "-"
  // then 5 gives -5, and "-" then 32 is reported.
  if (value < 0 || value > limit) ReportConfigError(message);
  return negative ? -value : value;
}

static void ParseMnAdjust(DeviceSection &d) {
  d.mAdjust = SignedAdjust(NextConfigToken(DeviceKeywords), 31, "M adjust (max. 31) expected");
  int token = NextConfigToken(DeviceKeywords);
  // A second value may begin with a digit or a dash. Anything else is the next keyword, so it goes
  // back and N becomes 0, even if an earlier line had set it.
  if (token != ConfigNumber && token != ConfigDash) {
    PushBackConfigToken(token);
    d.nAdjust = 0;
    return;
  }
  d.nAdjust = SignedAdjust(token, 255, "N adjust (max. 255) expected");
}

static void ParseBlankDelay(DeviceSection &d) {
  int32_t first = ExpectConfigInteger("number(s) 0..7 expected");
  if (first < 0 || first > 7) ReportConfigError("number(s) 0..7 expected");
  // Storing the first number by assignment drops the -1 default or an earlier line's value before
  // the second is added.
  d.blankDelay = first;
  int token = NextConfigToken(DeviceKeywords);
  if (token != ConfigNumber) {
    PushBackConfigToken(token);
    return;
  }
  int32_t second = ConfigInteger();
  if (second < 0 || second > 7) ReportConfigError("number2 0..7 expected");
  // The second number goes four bits up, clear of the first, which is at most 7. For example, 3
  // and 5 give 3 + 80 = 83, or 0x53.
  d.blankDelay += 16 * second;
}

// The flag tells a given address of 0 from a field that is still zero because no line set it.
static void ParseAddress(DeviceSection &d, int32_t &field, int flag, const char *message) {
  field = ExpectConfigInteger(message);
  OptionSetAdd(d.givenFlags, flag);
}

// Keywords with one text or number value; false when the token is none of them.
static bool ParseDeviceValue(DeviceSection &d, int token) {
  switch (token) {
    case ConfigIdentifier: ReplaceWithConfigString(d.identifier, "identifier name expected"); break;
    case ConfigVendorName: ReplaceWithConfigString(d.vendor, "vendor name expected"); break;
    case BoardName: ReplaceWithConfigString(d.board, "board name expected"); break;
    case Chipset:
      ReplaceWithConfigString(d.chipset, "Chipset string expected");
      OptionSetAdd(d.givenFlags, GivenChipset);
      break;
    case Ramdac:
      ReplaceWithConfigString(d.ramdac, "RAMDAC string expected");
      OptionSetAdd(d.givenFlags, GivenRamdac);
      break;
    case DacSpeed:
      d.dacSpeed = ConfigMegahertzToKilohertz(ExpectConfigFloat("DAC speed expected"));
      OptionSetAdd(d.givenFlags, GivenDacSpeed);
      break;
    case VideoRam:
      OptionSetAdd(d.givenFlags, GivenVideoRam);
      d.videoRam = ExpectConfigInteger("Video RAM size expected");
      break;
    case S3MClk: d.mClk = ConfigMegahertzToKilohertz(ExpectConfigFloat("MCLK value in MHz expected")); break;
    case S3RefClk: d.refClk = ConfigMegahertzToKilohertz(ExpectConfigFloat("RefCLK value in MHz expected")); break;
    default: return false;
  }
  return true;
}

static bool ParseDeviceAddress(DeviceSection &d, int token) {
  switch (token) {
    case BiosBase: ParseAddress(d, d.biosBase, GivenBiosBase, "BIOS base address expected"); break;
    case MemBase: ParseAddress(d, d.memBase, GivenMemBase, "Memory base address expected"); break;
    case IoBase:
      ParseAddress(d, d.ioBase, GivenIoBase, "Direct access register I/O base address expected");
      break;
    case DacBase: ParseAddress(d, d.dacBase, GivenDacBase, "DAC base I/O address expected"); break;
    case CopBase: ParseAddress(d, d.copBase, GivenCopBase, "Coprocessor base memory address expected"); break;
    case PosBase: ParseAddress(d, d.posBase, GivenPosBase, "POS base address expected"); break;
    case VgaBase: ParseAddress(d, d.vgaBase, GivenVgaBase, "VGA aperature base address expected"); break;
    case Instance: ParseAddress(d, d.instance, GivenInstance, "Video adapter instance number expected"); break;
    default: return false;
  }
  return true;
}

static bool ParseDeviceKeyword(DeviceSection &d, int token) {
  switch (token) {
    case Clocks: ParseClocks(d); break;
    case ClockChip: ParseClockChip(d); break;
    case Option: ParseOption(d.options); break;
    case SpeedUp: ParseSpeedUp(d); break;
    case NoSpeedUp:
      OptionSetAdd(d.givenFlags, GivenSpeedUp);
      d.speedUp = 0;
      break;
    case ClockProg: ParseClockProg(d); break;
    case S3MnAdjust: ParseMnAdjust(d); break;
    case S3BlankDelay: ParseBlankDelay(d); break;
    // Each helper returns false without reading further when the token is not its own, so trying
    // them in turn loses no input.
    default: return ParseDeviceValue(d, token) || ParseDeviceAddress(d, token);
  }
  return true;
}

void ParseDeviceSection() {
  DeviceSection &d = AppendDeviceSection();
  for (;;) {
    int token = NextConfigToken(DeviceKeywords);
    if (token == ConfigEndSection) return;
    if (token == ConfigEndOfFile) UnexpectedEndOfSection();
    if (!ParseDeviceKeyword(d, token)) ReportConfigError("Device section keyword expected");
  }
}
