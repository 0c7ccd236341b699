// The socket layer's gethostbyname: one static host entry holding the
// resolved address.  A name that does not resolve gives an entry without
// addresses, never the address 0.0.0.0.
#include <arpa/inet.h>

#include <cstring>

#include "hosts.h"
#include "os/net/socket_slots.h"

namespace sockets {

namespace {

constexpr size_t NameLimit = 256;

struct EntryStore {
  char name[NameLimit];
  char *aliases[1];
  uint32_t address;
  char *addresses[2];
  HostEntry entry;
} Store;

}  // namespace

HostEntry *gethostbyname(const char *name) {
  if (!name) name = "";
  std::strncpy(Store.name, name, NameLimit - 1);
  Store.name[NameLimit - 1] = '\0';
  Store.aliases[0] = nullptr;
  uint32_t address = ResolveHostAddress(name);
  Store.address = htonl(address);
  Store.addresses[0] = address ? reinterpret_cast<char *>(&Store.address) : nullptr;
  Store.addresses[1] = nullptr;
  Store.entry = HostEntry{Store.name, Store.aliases, FamilyInternet, 4, Store.addresses};
  return &Store.entry;
}

}  // namespace sockets
