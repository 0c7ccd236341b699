// The HOSTS file reader: lines of a dotted address, the official name and
// up to four aliases, "#" comments; and the dotted-address conversion.
#include <cctype>
#include <cstring>

#include "hosts.h"

namespace {

constexpr int LineBufferSize = 4096;

struct EntryStore {
  char line[LineBufferSize];
  char *aliases[HostsMaxAliases + 1];
  uint32_t address;
  HostsEntry entry;
} Store;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char *SkipBlanks(char *p) {
  while (IsBlank(*p)) p++;
  return p;
}

// Cuts the word at p and returns where the next one may start.
char *CutWord(char *p) {
  while (*p && !IsBlank(*p)) p++;
  if (*p) *p++ = '\0';
  return p;
}

// A line qualifies when it is not a comment and ended within the buffer;
// it is cut at its first "#" or line end.
bool Qualifies(char *line) {
  if (line[0] == '#') return false;
  char *end = std::strpbrk(line, "#\n");
  if (!end) return false;
  *end = '\0';
  return true;
}

bool ParseLine(char *line) {
  char *p = line;
  while (*p && !IsBlank(*p)) p++;
  if (!*p) return false;  // no white space after the address
  *p++ = '\0';
  Store.address = ParseDottedAddress(line);
  // A line whose address does not convert would stand for 0.0.0.0.
  if (Store.address == 0) return false;
  p = SkipBlanks(p);
  if (!*p) return false;
  Store.entry.name = p;
  p = SkipBlanks(CutWord(p));
  int n = 0;
  while (*p && n < HostsMaxAliases) {
    Store.aliases[n++] = p;
    p = SkipBlanks(CutWord(p));
  }
  Store.aliases[n] = nullptr;
  Store.entry.aliases = Store.aliases;
  Store.entry.length = 4;
  Store.entry.address = &Store.address;
  return true;
}

}  // namespace

uint32_t ParseDottedAddress(const char *text) {
  const char *p = text;
  if (*p == '[') p++;
  uint32_t address = 0;
  for (int part = 0; part < 4; part++) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    unsigned value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      value = value * 10 + unsigned(*p++ - '0');
      if (value > 255) return 0;
    }
    address = address << 8 | value;
    if (part < 3 && *p++ != '.') return 0;
  }
  return address;
}

HostsEntry *ReadHostsEntry(std::FILE *file) {
  while (std::fgets(Store.line, sizeof Store.line, file)) {
    // The rest of a line longer than the buffer is not a line of its own.
    if (!std::strchr(Store.line, '\n'))
      for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) {
      }
    if (Qualifies(Store.line) && ParseLine(Store.line)) return &Store.entry;
  }
  return nullptr;
}
