// SEAM: the input script read straight into the input queue (no emulated keyboard controller or mouse driver yet); the PC keyboard and mouse sources of platform/pc and the input poll of hw/config replace this file.
// Each line is one event: "scan HH" a scan-code byte (keycode = code + 8;
// the 0xE0 and 0xE1 prefixes are skipped), "move DX DY" mouse motion in
// mickeys, accelerated as the pointer control says, "buttons N" the button
// state (bit 0 left, bit 1 right, bit 2 middle), "sleep MS" a pause before
// the next line.  A line that does not parse is reported and skipped.
#include "input_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics.h"
#include "input_events.h"
#include "input_queue.h"
#include "mi_pointer.h"
#include "platform/dos/environment.h"
#include "platform/dos/files.h"
#include "timers.h"

PointerAcceleration InputScriptAcceleration = {2, 1, 4};

namespace {

// Lines handled per call, so that a long script cannot hold the loop.
constexpr int LinesPerRead = 64;
constexpr size_t LongestLine = 256;

struct ScriptState {
  bool opened = false;
  std::FILE *file = nullptr;
  long lineNumber = 0;
  std::string partial;
  bool sleeping = false;
  uint32_t resumeAt = 0;
  int buttons = 0;  // X button bits: 1 button 1, 2 button 2, 4 button 3
} Script;

std::FILE *OpenScript() {
  if (!Script.opened) {
    Script.opened = true;
    if (const char *name = DosGetEnvironment("CORVANE_INPUT")) {
      Script.file = DosOpenFile(name, "r");
      if (!Script.file) PrintError("Input script %s cannot be opened\n", name);
    }
  }
  return Script.file;
}

// The next whole line; false when the rest has not been written yet.
bool NextLine(std::string *line) {
  char buffer[LongestLine];
  while (std::fgets(buffer, sizeof buffer, Script.file)) {
    if (Script.partial.size() < LongestLine) Script.partial += buffer;
    if (std::strchr(buffer, '\n')) {
      *line = Script.partial;
      Script.partial.clear();
      return true;
    }
  }
  std::clearerr(Script.file);
  return false;
}

void Post(uint8_t type, uint8_t detail) {
  WireEvent event = MakeDeviceEvent(type, detail, CurrentMilliseconds());
  miEventQueuePut(&event);
}

void PostScanCode(long code) {
  if (code == 0xE0 || code == 0xE1) return;
  Post(code & 0x80 ? EventKeyRelease : EventKeyPress, uint8_t((code & 0x7F) + 8));
}

void PostButtons(long raw) {
  int buttons = (raw & 1) | (raw & 4 ? 2 : 0) | (raw & 2 ? 4 : 0);
  int changed = buttons ^ Script.buttons;
  Script.buttons = buttons;
  for (int i = 0; i < 3; i++)
    if (changed & (1 << i)) Post(buttons & (1 << i) ? EventButtonPress : EventButtonRelease, uint8_t(i + 1));
}

void PostMotion(long dx, long dy) {
  const PointerAcceleration &a = InputScriptAcceleration;
  if (std::labs(dx) + std::labs(dy) >= a.threshold && a.denominator > 0) {
    dx = dx * a.numerator / a.denominator;
    dy = dy * a.numerator / a.denominator;
  }
  miPointerMoveRelative(int(dx), int(dy), CurrentMilliseconds());
}

// Reads the numbers after the word; false when they are missing or
// followed by anything but blanks.
bool Numbers(const char *text, int base, long *values, int count) {
  char *end;
  for (int i = 0; i < count; i++) {
    values[i] = std::strtol(text, &end, base);
    if (end == text) return false;
    text = end;
  }
  return text[std::strspn(text, " \t\r\n")] == '\0';
}

bool Handle(const std::string &line) {
  const char *text = line.c_str() + std::strspn(line.c_str(), " \t");
  if (*text == '#' || text[std::strspn(text, " \t\r\n")] == '\0') return true;
  long v[2];
  auto word = [text](const char *w) { return std::strncmp(text, w, std::strlen(w)) == 0; };
  if (word("scan ") && Numbers(text + 5, 16, v, 1) && v[0] >= 0 && v[0] <= 0xFF) PostScanCode(v[0]);
  else if (word("move ") && Numbers(text + 5, 10, v, 2) && std::labs(v[0]) < 32768 && std::labs(v[1]) < 32768)
    PostMotion(v[0], v[1]);
  else if (word("buttons ") && Numbers(text + 8, 10, v, 1) && v[0] >= 0 && v[0] <= 7) PostButtons(v[0]);
  else if (word("sleep ") && Numbers(text + 6, 10, v, 1) && v[0] >= 0 && v[0] <= 3600000) {
    Script.sleeping = true;
    Script.resumeAt = CurrentMilliseconds() + uint32_t(v[0]);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void ReadInputScript() {
  if (!OpenScript()) return;
  std::string line;
  for (int n = 0; n < LinesPerRead; n++) {
    if (Script.sleeping && int32_t(CurrentMilliseconds() - Script.resumeAt) < 0) return;
    Script.sleeping = false;
    if (!NextLine(&line)) return;
    Script.lineNumber++;
    if (!Handle(line)) PrintError("Input script line %ld not understood, skipped\n", Script.lineNumber);
  }
}

void ResetInputScriptButtons() { Script.buttons = 0; }
