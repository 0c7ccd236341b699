// Name resolution: a dotted address directly, else the HOSTS file of the
// library directory, else the kit's DNS client; and the reverse lookup of an
// address in the HOSTS file.
#include <strings.h>

#include <cstring>
#include <string>

#include "hosts.h"
#include "options.h"
#include "platform/dos/files.h"
#include "platform/net/tcpip_kit.h"

namespace {

constexpr size_t HostsPathLimit = 80;

// The HOSTS file, or null when it is missing (or its path is too long to
// name).
std::FILE *OpenHostsFile() {
  std::string path = std::string(ConfigDirectory ? ConfigDirectory : "") + "HOSTS";
  if (path.size() >= HostsPathLimit) return nullptr;
  return DosOpenFile(path.c_str(), "r");
}

bool NameMatches(const HostsEntry &e, const char *name) {
  if (strcasecmp(e.name, name) == 0) return true;
  for (char **alias = e.aliases; *alias; alias++)
    if (strcasecmp(*alias, name) == 0) return true;
  return false;
}

bool LooksDotted(const char *name) {
  return *name && std::strspn(name, "0123456789. []") == std::strlen(name);
}

}  // namespace

uint32_t LookupHostsByName(const char *name) {
  std::FILE *file = OpenHostsFile();
  if (!file) return 0;
  uint32_t address = 0;
  while (HostsEntry *e = ReadHostsEntry(file))
    if (NameMatches(*e, name)) {
      address = *e->address;
      break;
    }
  std::fclose(file);
  return address;
}

const char *LookupHostsByAddress(uint32_t networkAddress) {
  std::FILE *file = OpenHostsFile();
  if (!file) return nullptr;
  const uint8_t *b = reinterpret_cast<const uint8_t *>(&networkAddress);
  uint32_t wanted = uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  const char *name = nullptr;
  while (HostsEntry *e = ReadHostsEntry(file))
    if (*e->address == wanted) {
      name = e->name;
      break;
    }
  std::fclose(file);
  return name;
}

uint32_t ResolveHostLocally(const char *name) {
  if (!name) return 0;
  if (LooksDotted(name)) {
    const char *start = name;
    while (*start == ' ') start++;
    return ParseDottedAddress(start);
  }
  return LookupHostsByName(name);
}

bool NeedsNameServer(const char *name) { return name && *name && !LooksDotted(name); }

uint32_t ResolveHostAddress(const char *name) {
  if (uint32_t address = ResolveHostLocally(name)) return address;
  return NeedsNameServer(name) ? KitResolveName(name) : 0;
}
