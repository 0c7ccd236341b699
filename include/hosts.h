// Host names and addresses: the HOSTS file of the library directory, the
// resolution of a name (dotted form, HOSTS file, then the kit's DNS client),
// and the "hp-hostname-1" record the font library sends to font servers.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int HostsMaxAliases = 4;

// One entry as the reader returns it; overwritten by the next read.
struct HostsEntry {
  char *name;
  char **aliases;  // at most 4, ended by null
  int length;      // 4
  uint32_t *address;  // host order
};

// The next entry of an open HOSTS file, or null at its end.
HostsEntry *ReadHostsEntry(std::FILE *file);
// Dotted text ("10.0.0.7", an optional leading "[") to an address in host
// order; 0 when it is not four numbers of 0 to 255.
uint32_t ParseDottedAddress(const char *text);
// Address in host order, or 0.
uint32_t LookupHostsByName(const char *name);
// Address in network order; the official name (valid until the next read),
// or null.
const char *LookupHostsByAddress(uint32_t networkAddress);
// Address in host order, or 0 when the name does not resolve.
uint32_t ResolveHostAddress(const char *name);
// The first two steps alone (dotted form, HOSTS file), which never wait;
// and whether a name left unresolved by them goes on to the name server.
uint32_t ResolveHostLocally(const char *name);
bool NeedsNameServer(const char *name);
// Hands out the "hp-hostname-1" record; returns 1.
int BuildHostNameAuth(char **data, int *length);
