// The Display subsection of a Screen section: a depth with its modes,
// virtual size, viewport, colours, visual, weight, options and the per-mode
// settings.
#include <cstring>

#include "allocator.h"
#include "config_sections.h"
#include "diagnostics.h"
#include "mode_validation.h"

// Fills a caller's DisplaySubsection from the config token reader, one keyword at a time until
// EndSubSection. ParseDisplaySubsection loops over the tokens and ParseDisplayKeyword picks the
// parser for each. The Modes line builds a circular, doubly linked ring of modes that hold just a
// name, and the per-mode settings later search that ring, so they must follow the Modes line.
// Parsers with an optional or open-ended value read one token too many and push it back, always
// using this file's keyword table.
enum DisplayToken {
  Modes = 70, Virtual = 71, ViewPort = 72, Visual = 73, Black = 74, White = 75, Depth = 76, Weight = 77,
  Option = 12, InvertVclk = 78, BlankDelay = 79, EarlySc = 80
};

static const ConfigKeyword DisplayKeywords[] = {
    {ConfigEndSubSection, "endsubsection"}, {Modes, "modes"},   {ViewPort, "viewport"},
    {Virtual, "virtual"},                   {Visual, "visual"}, {Black, "black"},
    {White, "white"},                       {Depth, "depth"},   {Weight, "weight"},
    {Option, "option"},                     {InvertVclk, "invert_vclk"}, {BlankDelay, "blank_delay"},
    {EarlySc, "early_sc"},                  {-1, nullptr}};

// The order matters: ParseVisual subtracts 90, so the names map to 0 to 5, which are the X
// protocol's visual class numbers. "truecolor" gives 94 - 90 = 4.
static const ConfigKeyword VisualNames[] = {{90, "staticgray"},  {91, "grayscale"}, {92, "staticcolor"},
                                            {93, "pseudocolor"}, {94, "truecolor"}, {95, "directcolor"},
                                            {-1, nullptr}};

// Frees the modes after the head first and the head last, since the loop recognises its end by
// coming back to the head. A null ring is accepted, and a ring of one mode skips the loop.
void FreeModeRing(ModeLine *ring) {
  if (!ring) return;
  ModeLine *mode = ring->next;
  while (mode != ring) {
    ModeLine *next = mode->next;
    FreeModeLine(mode);
    mode = next;
  }
  FreeModeLine(ring);
}

// Appends a mode holding only its name to the ring whose first mode is ring.
static ModeLine *AddNamedMode(ModeLine *ring, char *name) {
  auto *mode = static_cast<ModeLine *>(ServerAllocOrDie(sizeof(ModeLine)));
  std::memset(mode, 0, sizeof *mode);
  // The mode takes over the string without copying it, so the caller must not free the name.
  mode->name = name;
  if (!ring) {
    mode->previous = mode->next = mode;
    return mode;
  }
  // The head's previous link is the tail, so appending needs no walk. The old tail must be linked
  // to the new mode before the head's previous link is overwritten, or the tail would be lost.
  mode->previous = ring->previous;
  mode->next = ring;
  ring->previous->next = mode;
  ring->previous = mode;
  return ring;
}

static void ParseModes(DisplaySubsection *display) {
  ModeLine *ring = nullptr;
  int token;
  while ((token = NextConfigToken(DisplayKeywords)) == ConfigString) ring = AddNamedMode(ring, TakeConfigString());
  PushBackConfigToken(token);
  if (!ring) ReportConfigError("Mode name expected");
  // The new ring replaces the old one once it is complete. Settings made for the old modes are not
  // carried over, so a second Modes line needs its per-mode lines after it.
  FreeModeRing(display->modes);
  display->modes = ring;
}

static void ParseColour(uint16_t colour[3]) {
  // Only the low six bits are kept, so values wrap instead of being rejected: 63 stays 63, 64
  // becomes 0.
  for (int i = 0; i < 3; i++) colour[i] = static_cast<uint16_t>(ExpectConfigInteger("RGB value expected") & 0x3F);
}

// Accepts the weight as three numbers or as one number of three digits. A first value below 10
// means two more follow, as in 5 6 5, while 565 is split into 565 / 100 = 5, 56 % 10 = 6 and 565 %
// 10 = 5.
static void ParseWeight(DisplaySubsection *display) {
  int32_t weight = ExpectConfigInteger("Display weight expected");
  if (weight < 10) {
    display->weight[0] = static_cast<uint16_t>(weight);
    display->weight[1] = static_cast<uint16_t>(ExpectConfigInteger("Display weight expected"));
    display->weight[2] = static_cast<uint16_t>(ExpectConfigInteger("Display weight expected"));
    return;
  }
  display->weight[0] = static_cast<uint16_t>(weight / 100 % 10);
  display->weight[1] = static_cast<uint16_t>(weight / 10 % 10);
  display->weight[2] = static_cast<uint16_t>(weight % 10);
}

static void ParseVisual(DisplaySubsection *display, bool builtIn) {
  ServerFree(ExpectConfigString("Visual name expected"));
  // A visual of 0 or more counts as already given, so the caller must hand over a built-in display
  // with a negative visual. Other displays may repeat the line, and the last one wins.
  if (builtIn && display->visual >= 0) ReportConfigError("Only one default visual may be specified");
  int token = LookupConfigKeyword(VisualNames);
  display->visual = token == ConfigUnknownWord ? -1 : token - 90;
}

static void ParseDisplayOption(DisplaySubsection *display) {
  ServerFree(ExpectConfigString("Option string expected"));
  int option = LookupConfigKeyword(DeviceOptionNames);
  if (option == ConfigUnknownWord) ReportConfigError("Unknown option string");
  OptionSetAdd(display->options, option);
}

static int32_t BlankDelayValue() {
  int32_t first = ExpectConfigInteger("number(s) 0..7 expected");
  if (first < 0 || first > 7) ReportConfigError("number(s) 0..7 expected");
  // The lookahead may be the next keyword of this subsection, so it has to be read with
  // DisplayKeywords for the pushed-back token to mean the right thing.
  int token = NextConfigToken(DisplayKeywords);
  if (token != ConfigNumber) {
    PushBackConfigToken(token);
    return first;
  }
  int32_t second = ConfigInteger();
  if (second < 0 || second > 7) ReportConfigError("number2 0..7 expected");
  return first + 16 * second;
}

static void SetModePrivate(ModeLine *mode, int setting, int32_t value) {
  if (!mode->privateSettings) {
    mode->privateSettings =
        static_cast<int32_t *>(ServerAllocOrDie(ModePrivateSettingCount * static_cast<long>(sizeof(int32_t))));
    std::memset(mode->privateSettings, 0, ModePrivateSettingCount * sizeof(int32_t));
    mode->privateSize = ModePrivateSettingCount;
  }
  // Slot 0 is a bit mask of the settings given, so a given 0 differs from an untouched slot.
  // Settings are therefore numbered from 1 and stay below ModePrivateSettingCount. Setting 2 with
  // value 1 turns on bit 2 of slot 0 and stores 1 in slot 2.
  mode->privateSettings[0] |= 1 << setting;
  mode->privateSettings[setting] = value;
}

static void ParseModeSetting(DisplaySubsection *display, int setting) {
  char *name = ExpectConfigString("Mode name expected");
  // The search below follows the ring before testing for its end, so it needs at least one mode.
  if (!display->modes) ReportConfigError("This must be after the Modes line");
  int32_t value;
  if (setting == ModeBlankDelay) {
    value = BlankDelayValue();
  } else {
    value = ExpectConfigInteger("0 or 1 expected");
    if (value != 0 && value != 1) ReportConfigError("0 or 1 expected");
  }
  // "*" selects the whole ring. A plain name is compared with case and applies to each mode that
  // bears it, as the loop does not stop at the first match.
  bool all = std::strcmp(name, "*") == 0, matched = false;
  ModeLine *mode = display->modes;
  do {
    if (all || std::strcmp(mode->name, name) == 0) {
      SetModePrivate(mode, setting, value);
      matched = true;
    }
    mode = mode->next;
  } while (mode != display->modes);
  ServerFree(name);
  if (!matched) ReportConfigError("No mode of that name in the Modes line");
}

static void ParsePair(int32_t &x, int32_t &y, const char *xMessage, const char *yMessage) {
  x = ExpectConfigInteger(xMessage);
  y = ExpectConfigInteger(yMessage);
}

static bool ParseDisplayKeyword(DisplaySubsection *d, int token, bool builtIn) {
  switch (token) {
    case Modes: ParseModes(d); break;
    case ViewPort:
      OptionSetAdd(d->givenFlags, GivenViewport);
      ParsePair(d->viewportX, d->viewportY, "Viewport X expected", "Viewport Y expected");
      break;
    case Virtual:
      OptionSetAdd(d->givenFlags, GivenVirtual);
      ParsePair(d->virtualX, d->virtualY, "Virtual X expected", "Virtual Y expected");
      break;
    case Visual: ParseVisual(d, builtIn); break;
    case Black: ParseColour(d->black); break;
    case White: ParseColour(d->white); break;
    case Depth: d->depth = ExpectConfigInteger("Display depth expected"); break;
    case Weight: ParseWeight(d); break;
    case Option: ParseDisplayOption(d); break;
    case InvertVclk: ParseModeSetting(d, ModeInvertVclk); break;
    case BlankDelay: ParseModeSetting(d, ModeBlankDelay); break;
    case EarlySc: ParseModeSetting(d, ModeEarlySc); break;
    default: return false;
  }
  return true;
}

void ParseDisplaySubsection(DisplaySubsection *display, bool builtIn) {
  for (;;) {
    int token = NextConfigToken(DisplayKeywords);
    if (token == ConfigEndSubSection) return;
    if (token == ConfigEndOfFile) FatalServerError("Unexpected EOF (missing EndSubSection)");
    if (!ParseDisplayKeyword(display, token, builtIn)) ReportConfigError("Display subsection keyword expected");
  }
}
