// The Pointer section: the mouse protocol and device, its serial settings,
// three-button emulation and chorded middle button, and the summary line.
#include <cstring>

#include "allocator.h"
#include "config_sections.h"
#include "device_info.h"
#include "device_options.h"
#include "diagnostics.h"

enum PointerToken {
  Emulate3Buttons = 50, BaudRate = 51, SampleRate = 52, ClearDtr = 53, ClearRts = 54,
  ChordMiddle = 55, Protocol = 56, Device = 57, Emulate3Timeout = 58
};

// NextConfigToken turns the words of this section into these numbers, which ParsePointerKeyword
// then switches on. The end marker is in the table too, so that the loop in ParsePointerSection
// sees it as a token. The row with -1 and a null name closes the table.
static const ConfigKeyword PointerKeywords[] = {
    {Protocol, "protocol"},     {Emulate3Buttons, "emulate3buttons"}, {Emulate3Timeout, "emulate3timeout"},
    {ConfigEndSection, "endsection"}, {Device, "device"},           {BaudRate, "baudrate"},
    {SampleRate, "samplerate"}, {ClearDtr, "cleardtr"},               {ClearRts, "clearrts"},
    {ChordMiddle, "chordmiddle"}, {-1, nullptr}};

// The protocol number is the token less 1020, so "mouseman" (1025) becomes 5 and "xqueue" (1030)
// becomes 10. The rows must therefore stay in step with the protocol constants the mouse code
// compares against; 8 and 9 have no name here.
static const ConfigKeyword MouseProtocolNames[] = {
    {1020, "microsoft"}, {1021, "mousesystems"}, {1022, "mmseries"}, {1023, "logitech"},
    {1024, "busmouse"},  {1025, "mouseman"},     {1026, "ps/2"},     {1027, "mmhittab"},
    {1030, "xqueue"},    {1031, "osmouse"},      {-1, nullptr}};

// The protocol name as written, for the summary.
static char *ProtocolNameAsWritten = nullptr;

// A non-null pointerProc is also the sign that a pointer was configured: ReadAndCheckConfiguration
// stops the server when it is still null after parsing.
static void UseMouse() {
  DeviceInfo.pointerProc = MouseDeviceProc;
  DeviceInfo.pointerReader = ReadMouseInput;
}

// Runs at the start of each Pointer section, so a second section starts from the defaults instead
// of adding to the first. The two strings are owned here and are freed before their pointers are
// cleared.
static void ResetPointerSettings() {
  DeviceInfo.mouseBaudRate = 1200;
  DeviceInfo.mouseSampleRate = 0;
  DeviceInfo.emulate3Buttons = 0;
  DeviceInfo.emulate3Timeout = 50;
  DeviceInfo.chordMiddle = 0;
  DeviceInfo.pointerProc = nullptr;
  ServerFree(DeviceInfo.mouseDeviceName);
  DeviceInfo.mouseDeviceName = nullptr;
  DeviceInfo.mouseProtocol = MouseNone;
  ServerFree(ProtocolNameAsWritten);
  ProtocolNameAsWritten = nullptr;
}

static void ParseMouseProtocol() {
  char *name = ExpectConfigString("Mouse name expected");
  // The lookup is handed only the table, so it works on the word just read and has to come before
  // another token is fetched.
  int token = LookupConfigKeyword(MouseProtocolNames);
  // An unknown name is no protocol at all (negative), without a message.
  DeviceInfo.mouseProtocol = token == ConfigUnknownWord ? MouseNone : token - 1020;
  // The string from ExpectConfigString is kept, not copied; a repeated Protocol line frees the
  // earlier name first.
  ServerFree(ProtocolNameAsWritten);
  ProtocolNameAsWritten = name;
  UseMouse();
}

static void ParseBaudRate() {
  int32_t rate = ExpectConfigInteger("Baudrate expected");
  // The test uses the protocol read so far, so the Protocol line has to stand before this one for
  // the limit to apply.
  if (DeviceInfo.mouseProtocol == MouseMouseMan && rate != 1200 && rate != 9600)
    ReportConfigError("Only 1200 or 9600 Baud are supported by MouseMan");
  DeviceInfo.mouseBaudRate = rate;
}

static void ParseSampleRate() {
  int32_t rate = ExpectConfigInteger("Sample rate expected");
  if (DeviceInfo.mouseProtocol == MouseMouseMan)
    ReportConfigError("Selection of sample rate is not supported by MouseMan");
  DeviceInfo.mouseSampleRate = rate;
}

static void ParseChordMiddle() {
  int protocol = DeviceInfo.mouseProtocol;
  // The protocol is still MouseNone until a Protocol line is read, so ChordMiddle is refused when
  // it comes first.
  if (protocol != MouseMicrosoft && protocol != MouseMouseMan)
    ReportConfigError("ChordMiddle is only supported for Microsoft and Logiman");
  // The same exclusion is tested under Emulate3Buttons, so whichever of the two keywords comes
  // second is the one refused.
  if (DeviceInfo.emulate3Buttons) ReportConfigError("Can't use ChordMiddle with Emulate3Buttons");
  DeviceInfo.chordMiddle = 1;
}

static void PrintMouseSummary() {
  const DeviceInfoRecord &d = DeviceInfo;
  PrintError("%s Mouse: type: %s, device: %s", "(**)", ProtocolNameAsWritten ? ProtocolNameAsWritten : "unknown",
             d.mouseDeviceName);
  // True when the next item should start a new line. With a baud rate and a sample rate, the
  // sample rate goes on a new line and the flag turns false, so the emulation text follows it
  // after a comma. Emulation need not flip the flag, because it excludes the chorded button.
  bool lineBreak = false;
  if (d.mouseProtocol != MouseBusMouse && d.mouseProtocol != MousePS2) {
    PrintError(", baudrate: %d", d.mouseBaudRate);
    lineBreak = true;
  }
  if (d.mouseSampleRate != 0) {
    PrintError("%ssamplerate: %d", lineBreak ? ",\n       " : ", ", d.mouseSampleRate);
    lineBreak = !lineBreak;
  }
  if (d.emulate3Buttons)
    PrintError("%s3 button emulation (timeout: %dms)", lineBreak ? ",\n       " : ", ", d.emulate3Timeout);
  if (d.chordMiddle) PrintError("%sChorded middle button", lineBreak ? ",\n       " : ", ");
  PrintError("\n");
}

static void FinishPointerSection() {
  // A section without a Protocol line still selects the mouse procedures, but its protocol stays
  // negative, so neither a device name is demanded nor a summary printed.
  if (!DeviceInfo.pointerProc) UseMouse();
  if (DeviceInfo.mouseProtocol >= 0 && !DeviceInfo.mouseDeviceName) ReportConfigError("No mouse device given");
  if (VerbosityLevel != 0 && DeviceInfo.mouseProtocol >= 0) PrintMouseSummary();
}

// One keyword; false for a token that is not a Pointer keyword.
static bool ParsePointerKeyword(int token) {
  switch (token) {
    case Protocol: ParseMouseProtocol(); break;
    case Device:
      ServerFree(DeviceInfo.mouseDeviceName);
      DeviceInfo.mouseDeviceName = ExpectConfigString("Mouse device expected");
      break;
    case BaudRate: ParseBaudRate(); break;
    case SampleRate: ParseSampleRate(); break;
    case Emulate3Buttons:
      if (DeviceInfo.chordMiddle) ReportConfigError("Can't use Emulate3Buttons with ChordMiddle");
      DeviceInfo.emulate3Buttons = 1;
      break;
    case Emulate3Timeout:
      DeviceInfo.emulate3Timeout = ExpectConfigInteger("3 button emulation timeout expected");
      break;
    case ChordMiddle: ParseChordMiddle(); break;
    case ClearDtr: ReportConfigError("ClearDTR not supported on this OS");
    case ClearRts: ReportConfigError("ClearRTS not supported on this OS");
    default: return false;
  }
  return true;
}

void ParsePointerSection() {
  ResetPointerSettings();
  for (;;) {
    int token = NextConfigToken(PointerKeywords);
    if (token == ConfigEndSection) {
      FinishPointerSection();
      return;
    }
    if (token == ConfigEndOfFile) UnexpectedEndOfSection();
    if (!ParsePointerKeyword(token)) ReportConfigError("Pointer section keyword expected");
  }
}
