// The Keyboard section: the keyboard protocol, auto-repeat, the server's own
// Num Lock, the modifier kinds of the Alt, Scroll Lock and right Ctrl keys,
// and the keymap layout.
#include "allocator.h"
#include "config_sections.h"
#include "device_info.h"
#include "device_options.h"
#include "diagnostics.h"
#include "dos_glue.h"

enum KeyboardToken {
  AutoRepeat = 30, ServerNumLock = 31, XLeds = 32, VTInit = 33, LeftAlt = 34, RightAlt = 35,
  ScrollLock = 36, RightCtl = 37, VTSysReq = 38, Protocol = 39, Layout = 40
};

static const ConfigKeyword KeyboardKeywords[] = {
    {ConfigEndSection, "endsection"}, {Protocol, "protocol"},     {AutoRepeat, "autorepeat"},
    {ServerNumLock, "servernumlock"}, {XLeds, "xleds"},           {VTInit, "vtinit"},
    {LeftAlt, "leftalt"},             {RightAlt, "rightalt"},     {RightAlt, "altgr"},
    {ScrollLock, "scrolllock"},       {RightCtl, "rightctl"},     {VTSysReq, "vtsysreq"},
    {Layout, "layout"},               {-1, nullptr}};

static const ConfigKeyword ModifierKindKeywords[] = {
    {KindMeta, "meta"},         {KindCompose, "compose"},         {KindModeShift, "modeshift"},
    {KindModeLock, "modelock"}, {KindScrollLock, "scrolllock"}, {KindControl, "control"},
    {-1, nullptr}};

static void UseStandardKeyboard() {
  DeviceInfo.keyboardProc = KeyboardDeviceProc;
  DeviceInfo.keyboardReader = ReadKeyboardInput;
}

static void ParseKeyboardProtocol() {
  char *name = ExpectConfigString("Keyboard protocol name expected");
  bool standard = CompareNoCase(name, "standard") == 0;
  bool xqueue = CompareNoCase(name, "xqueue") == 0;
  ServerFree(name);
  if (standard) UseStandardKeyboard();
  else if (!xqueue) ReportConfigError("Not a valid keyboard protocol name");
}

static void ParseModifierKind(int slot) {
  int token = NextConfigToken(ModifierKindKeywords);
  if (token == ConfigEndOfFile || token == ConfigNumber || token == ConfigString)
    ReportConfigError("KeyMap type token expected");
  if (token < KindMeta || token > KindControl) ReportConfigError("Illegal KeyMap type");
  DeviceInfo.modifierKeySettings[slot] = token;
}

static void SkipLedNumbers() {
  int token;
  while ((token = NextConfigToken(KeyboardKeywords)) == ConfigNumber) {
  }
  PushBackConfigToken(token);
}

static void ParseVtInit() {
  char *text = ExpectConfigString("VTInit string expected");
  if (VerbosityLevel != 0) PrintError("%s VTInit: \"%s\"\n", "(**)", text);
  ServerFree(text);
}

static void ResetKeyboardSettings() {
  DeviceInfo.serverNumLock = 0;
  DeviceInfo.autoRepeatDelay = 500;
  DeviceInfo.autoRepeatRate = 30;
  DeviceInfo.keyboardProc = nullptr;
  DeviceInfo.modifierKeySettings[LeftAltKey] = KindMeta;
  DeviceInfo.modifierKeySettings[RightAltKey] = KindMeta;
  DeviceInfo.modifierKeySettings[ScrollLockKey] = KindCompose;
  DeviceInfo.modifierKeySettings[RightCtlKey] = KindControl;
}

// One keyword; false for a token that is not a Keyboard keyword.
static bool ParseKeyboardKeyword(int token) {
  switch (token) {
    case Protocol: ParseKeyboardProtocol(); break;
    case AutoRepeat:
      DeviceInfo.autoRepeatDelay = ExpectConfigInteger("Autorepeat delay expected");
      DeviceInfo.autoRepeatRate = ExpectConfigInteger("Autorepeat rate expected");
      break;
    case ServerNumLock: DeviceInfo.serverNumLock = 1; break;
    case XLeds: SkipLedNumbers(); break;
    case VTInit: ParseVtInit(); break;
    case LeftAlt: ParseModifierKind(LeftAltKey); break;
    case RightAlt: ParseModifierKind(RightAltKey); break;
    case ScrollLock: ParseModifierKind(ScrollLockKey); break;
    case RightCtl: ParseModifierKind(RightCtlKey); break;
    case VTSysReq: ReportConfigError("VTSysReq not supported on this OS");
    case Layout:
      ServerFree(DeviceInfo.keymapLayout);
      DeviceInfo.keymapLayout = ExpectConfigString("Layout_Id string expected");
      break;
    default: return false;
  }
  return true;
}

void ParseKeyboardSection() {
  ResetKeyboardSettings();
  for (;;) {
    int token = NextConfigToken(KeyboardKeywords);
    if (token == ConfigEndSection) {
      if (!DeviceInfo.keyboardProc) UseStandardKeyboard();
      return;
    }
    if (token == ConfigEndOfFile) UnexpectedEndOfSection();
    if (!ParseKeyboardKeyword(token)) ReportConfigError("Keyboard section keyword expected");
  }
}
