// Host access control: the access list and the self hosts, the host access
// file, and the tests and changes the connection admission and the
// ChangeHosts, ListHosts and SetAccessControl requests ask for.  Peer
// addresses reach this file as the socket layer's 16-byte records.
#include "host_access.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "allocator.h"
#include "client.h"
#include "options.h"
#include "client_connections.h"
#include "platform/dos/files.h"
#include "platform/net/tcpip_kit.h"
#include "socket_layer.h"
#include "xdmcp.h"
#include "x_protocol.h"

// Decides which hosts may connect, using two linked lists: AccessList holds the hosts let in,
// SelfHosts this machine's own addresses. ResetHostAccess rebuilds AccessList from the host access
// file, RegisterOwnAddress and AddSelfHost fill SelfHosts, and the grant and revoke functions copy
// self hosts into the access list or take them out. HostIsRefused tests a connecting peer against
// the flags and lists, and the functions that change access for a client first ask
// ClientIsOnThisHost. SocketAddressFamily turns a socket record into the family, length and
// address that the searches compare.
AccessHost *AccessList = nullptr;
AccessHost *SelfHosts = nullptr;
bool AccessControlEnabled = true;
// Lets local connections in without a search of AccessList.
bool LocalHostAllowed = false;
// Once DisableSelfHostsAccess has set this, GrantSelfHostsAccess does nothing.
bool XdmcpInUse = false;

namespace {

// In a socket record byte 1 is the family, and the four address bytes start here in network order.
constexpr int InternetAddressOffset = 4;
// fgets buffer of the host access file: lines of at most 119 characters.
constexpr int HostLineBytes = 120;

// Entries of length 0, such as the local host one, are equal on family and length alone. Lengths
// are compared first, so memcmp stays within the stored address.
bool SameHost(const AccessHost *host, int family, const uint8_t *address, int length) {
  return host->family == family && host->length == length &&
         (length == 0 || std::memcmp(host->address, address, size_t(length)) == 0);
}

AccessHost *FindHost(AccessHost *list, int family, const uint8_t *address, int length) {
  for (AccessHost *host = list; host; host = host->next)
    if (SameHost(host, family, address, length)) return host;
  return nullptr;
}

// Puts the record and a copy of the address in one block, so a single ServerFree releases both.
// The address may be null when the length is 0; the result is null when memory runs out.
AccessHost *NewHost(int family, const uint8_t *address, int length) {
  auto *host = static_cast<AccessHost *>(ServerAlloc(long(sizeof(AccessHost)) + length));
  if (!host) return nullptr;
  host->family = int16_t(family);
  host->length = uint16_t(length);
  host->address = reinterpret_cast<uint8_t *>(host + 1);
  if (length > 0) std::memcpy(host->address, address, size_t(length));
  host->next = nullptr;
  return host;
}

// New entries go to the front, so ListAccessHosts reports the latest first.
void PushHost(AccessHost **list, AccessHost *host) {
  host->next = *list;
  *list = host;
}

void FreeHostList(AccessHost **list) {
  while (AccessHost *host = *list) {
    *list = host->next;
    ServerFree(host);
  }
}

// Unlinks and frees the first equal entry; false when there is none.
bool UnlinkHost(AccessHost **list, int family, const uint8_t *address, int length) {
  // The loop holds the pointer that leads to the entry, so the head and later entries are unlinked
  // the same way.
  for (AccessHost **link = list; *link; link = &(*link)->next) {
    if (!SameHost(*link, family, address, length)) continue;
    AccessHost *host = *link;
    *link = host->next;
    ServerFree(host);
    return true;
  }
  return false;
}

// The checks ChangeHosts makes before it touches the list: none, or an X
// error with the family or length it refuses.
ErrorReport CheckChangeHosts(ClientRecord *client, int family, int length, const uint8_t *address) {
  if (!ClientIsOnThisHost(client)) return {ErrorBadAccess};
  if (family == HostFamilyLocalHost) return {};
  if (family < 0 || family > 2) return {ErrorBadValue, uint32_t(family)};
  // Only an Internet address of 4 bytes gets through. Another family within the range above is
  // refused here with its length, not its family, as the bad value.
  if (CheckHostAddressLength(family, address, length) < 0) return {ErrorBadValue, uint32_t(length)};
  return {};
}

// Adds every address a host name resolves to.  A name that does not
// resolve adds nothing (in particular never the address 0.0.0.0).
void AddResolvedHost(const char *name) {
  sockets::HostEntry *entry = sockets::gethostbyname(name);
  if (!entry || entry->family != sockets::FamilyInternet || entry->length != 4) return;
  // Only length and family are filled in, which is enough for SocketAddressFamily to give the
  // family the list uses.
  uint8_t record[SocketAddressBytes] = {SocketAddressBytes, sockets::FamilyInternet};
  int length = 4;
  const uint8_t *ignored;
  int family = SocketAddressFamily(record, &length, &ignored);
  if (family == HostFamilyUnknown) return;
  for (char **a = entry->addresses; a && *a; a++) {
    static const uint8_t Unspecified[4] = {0, 0, 0, 0};
    if (std::memcmp(*a, Unspecified, 4) == 0) continue;
    AddAccessHost(family, reinterpret_cast<const uint8_t *>(*a), 4);
  }
}

bool StartsWith(const char *text, const char *prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void ReadHostAccessLine(char *line) {
  if (line[0] == '#') return;
  if (char *newline = std::strchr(line, '\n')) *newline = '\0';
  // The prefixes match in any letter case, while the name is taken from the line as written.
  std::string lower(line);
  for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (StartsWith(lower.c_str(), "local:")) {
    // Connections from this machine; there is no host name to look up.
    AddAccessHost(HostFamilyLocalHost, nullptr, 0);
    return;
  }
  // "INET:alpha" gives the name "alpha"; a line without the prefix is a name as a whole.
  const char *name = StartsWith(lower.c_str(), "inet:") ? line + 5 : line;
  if (*name) AddResolvedHost(name);
}

constexpr uint32_t LoopbackAddress = 0x7F000001;

// Puts an address (host order) among the self hosts unless it is there.
void AddOwnAddress(uint32_t own) {
  uint8_t record[SocketAddressBytes] = {SocketAddressBytes, sockets::FamilyInternet};
  // High byte first: 0xC0A80105 becomes 192, 168, 1, 5, the order peer records use.
  uint8_t network[4] = {uint8_t(own >> 24), uint8_t(own >> 16), uint8_t(own >> 8), uint8_t(own)};
  std::memcpy(record + InternetAddressOffset, network, 4);
  int length = SocketAddressBytes;
  const uint8_t *address = nullptr;
  int family = SocketAddressFamily(record, &length, &address);
  if (family != HostFamilyUnknown && family != HostFamilyLocal && !FindHost(SelfHosts, family, address, length))
    if (AccessHost *host = NewHost(family, address, length)) PushHost(&SelfHosts, host);
}

// This display's address as XDMCP offers it to a manager, and the
// broadcast address discovery uses; the loopback address is no use to a
// manager on another machine.
void RegisterXdmcpAddresses(uint32_t own) {
  if (own == LoopbackAddress) return;
  uint8_t network[4] = {uint8_t(own >> 24), uint8_t(own >> 16), uint8_t(own >> 8), uint8_t(own)};
  RegisterXdmcpConnection(HostFamilyInternet, network, 4);
  sockets::SocketAddress broadcast{};
  broadcast.length = SocketAddressBytes;
  broadcast.family = sockets::FamilyInternet;
  // All ones read the same in host and network order, so no byte swap is needed.
  broadcast.address = 0xFFFFFFFF;
  AddXdmcpBroadcastAddress(broadcast);
}

}  // namespace

// For an Internet record *length becomes 4 and *address points into the record itself, so the
// record must outlive it. The other results leave both outputs as they were, and callers must test
// the family first. An empty record or a zero family byte counts as local.
int SocketAddressFamily(const uint8_t *socketAddress, int *length, const uint8_t **address) {
  if (*length == 0 || socketAddress[1] == 0) return HostFamilyLocal;
  if (socketAddress[1] == sockets::FamilyInternet) {
    *length = 4;
    *address = socketAddress + InternetAddressOffset;
    return HostFamilyInternet;
  }
  return HostFamilyUnknown;
}

int CheckHostAddressLength(int family, const uint8_t *, int length) {
  return family == HostFamilyInternet && length == 4 ? 4 : -1;
}

// A host already listed counts as success, so adding through here makes no duplicates and one
// UnlinkHost is enough to remove it. False means memory ran out.
bool AddAccessHost(int family, const uint8_t *address, int length) {
  if (FindHost(AccessList, family, address, length)) return true;
  AccessHost *host = NewHost(family, address, length);
  if (!host) return false;
  PushHost(&AccessList, host);
  return true;
}

ErrorReport InsertAccessHost(ClientRecord *client, int family, int length, const uint8_t *address) {
  if (ErrorReport refused = CheckChangeHosts(client, family, length, address); refused.error) return refused;
  // The local host is kept twice: the flag admits its connections in HostIsRefused, and the entry
  // makes ListAccessHosts report it.
  if (family == HostFamilyLocalHost) LocalHostAllowed = true;
  if (!AddAccessHost(family, address, length)) return {ErrorBadAlloc};
  return {};
}

ErrorReport RemoveAccessHost(ClientRecord *client, int family, int length, const uint8_t *address) {
  if (ErrorReport refused = CheckChangeHosts(client, family, length, address); refused.error) return refused;
  if (family == HostFamilyLocalHost) LocalHostAllowed = false;
  // Removing a host that is not listed also succeeds, so the result is not used.
  UnlinkHost(&AccessList, family, address, length);
  return {};
}

int ListAccessHosts(uint8_t **data, int *count, int *byteLength, bool *enabled) {
  *enabled = AccessControlEnabled;
  int entries = 0;
  int bytes = 0;
  for (AccessHost *host = AccessList; host; host = host->next) {
    entries++;
    // A 4-byte header plus the address rounded up to a multiple of 4: length 4 takes 8 bytes,
    // length 0 takes 4.
    bytes += 4 + ((host->length + 3) & ~3);
  }
  *count = entries;
  *byteLength = bytes;
  *data = nullptr;
  if (bytes == 0) return 0;
  // Zeroed memory leaves byte 1 of each header and the padding at 0 without writing them. The
  // block passes to the caller.
  auto *out = static_cast<uint8_t *>(ServerAllocZeroed(bytes));
  if (!out) return ErrorBadAlloc;
  uint8_t *at = out;
  for (AccessHost *host = AccessList; host; host = host->next) {
    at[0] = uint8_t(host->family);
    std::memcpy(at + 2, &host->length, 2);
    if (host->length) std::memcpy(at + 4, host->address, host->length);
    at += 4 + ((host->length + 3) & ~3);
  }
  *data = out;
  return 0;
}

int SwitchAccessControl(ClientRecord *client, bool enabled) {
  if (!ClientIsOnThisHost(client)) return ErrorBadAccess;
  AccessControlEnabled = enabled;
  return 0;
}

// A null client, or access control disabled as a whole, gives true without a look at the peer.
// Otherwise the peer's record must be local or its address among SelfHosts; a peer whose address
// cannot be had is not on this host.
bool ClientIsOnThisHost(ClientRecord *client) {
  if (!client || AccessControlDisabled) return true;
  uint8_t record[SocketAddressBytes];
  int length = sizeof record;
  if (!ClientPeerAddress(client, record, &length)) return false;
  const uint8_t *address = nullptr;
  int family = SocketAddressFamily(record, &length, &address);
  if (family == HostFamilyUnknown) return false;
  if (family == HostFamilyLocal) return true;
  return FindHost(SelfHosts, family, address, length) != nullptr;
}

bool HostIsRefused(const uint8_t *socketAddress, int length) {
  if (!AccessControlEnabled) return false;
  const uint8_t *address = nullptr;
  int family = SocketAddressFamily(socketAddress, &length, &address);
  if (family == HostFamilyUnknown) return true;
  if (family == HostFamilyLocal) {
    if (LocalHostAllowed) return false;
    // A local peer has no address to look up, so one listed self host is enough to admit it. A
    // "local:" line in the file works this way: it adds the local host entry without setting
    // LocalHostAllowed, and the equal entry RegisterOwnAddress puts into SelfHosts finds it.
    for (AccessHost *self = SelfHosts; self; self = self->next)
      if (FindHost(AccessList, self->family, self->address, self->length)) return false;
    return true;
  }
  return FindHost(AccessList, family, address, length) == nullptr;
}

// Stops at the first entry the procedure accepts. The procedure must not remove the entry it is
// given, as its next pointer is read afterwards.
bool ForEachAccessHost(int family, bool (*procedure)(const uint8_t *, int, void *), void *data) {
  for (AccessHost *host = AccessList; host; host = host->next)
    if (host->family == family && procedure(host->address, host->length, data)) return true;
  return false;
}

void ResetHostAccess(const char *displayName) {
  AccessControlEnabled = !AccessControlDisabled;
  LocalHostAllowed = false;
  FreeHostList(&AccessList);
  // The directory is joined without a separator and must bring its own; display "0" gives
  // "X0.hos".
  std::string path = std::string(ProgramDirectory ? ProgramDirectory : "") + "X" + (displayName ? displayName : "0") +
                     ".hos";
  std::FILE *file = DosOpenFile(path.c_str(), "r");
  // A missing file is no error: the list just stays empty until other calls add hosts.
  if (!file) return;
  char line[HostLineBytes];
  while (std::fgets(line, sizeof line, file)) ReadHostAccessLine(line);
  std::fclose(file);
}

void AddSelfHost(const uint8_t *socketAddress, int length) {
  const uint8_t *address = nullptr;
  int family = SocketAddressFamily(socketAddress, &length, &address);
  // These records yield no address that could be stored.
  if (family == HostFamilyUnknown || family == HostFamilyLocal) return;
  if (FindHost(SelfHosts, family, address, length)) return;
  if (AccessHost *host = NewHost(family, address, length)) PushHost(&SelfHosts, host);
}

void AddSelfHostsToAccessList() {
  for (AccessHost *self = SelfHosts; self; self = self->next) AddAccessHost(self->family, self->address, self->length);
}

void GrantSelfHostsAccess() {
  if (XdmcpInUse) return;
  LocalHostAllowed = true;
  AddSelfHostsToAccessList();
}

// Also takes out a self host that the file or a client had listed, since entries do not record
// where they came from.
void RevokeSelfHostsAccess() {
  LocalHostAllowed = false;
  for (AccessHost *self = SelfHosts; self; self = self->next)
    UnlinkHost(&AccessList, self->family, self->address, self->length);
}

// Entries already in AccessList stay; only the flag and later grants are affected.
void DisableSelfHostsAccess() {
  XdmcpInUse = true;
  LocalHostAllowed = false;
}

void RegisterOwnAddress() {
  uint32_t own = KitOwnAddress();
  AddOwnAddress(own);
  // Peers on this machine reach the kit through the loopback address too.
  if (own != LoopbackAddress && KitIsThisMachine(LoopbackAddress)) AddOwnAddress(LoopbackAddress);
  RegisterXdmcpAddresses(own);
  // This entry without an address lets the loops over SelfHosts cover local connections too; the
  // search keeps a repeated call from adding it again.
  if (!FindHost(SelfHosts, HostFamilyLocalHost, nullptr, 0))
    if (AccessHost *host = NewHost(HostFamilyLocalHost, nullptr, 0)) PushHost(&SelfHosts, host);
}
