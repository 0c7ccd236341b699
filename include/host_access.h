// Host access control: the list of hosts whose clients may connect without
// authorization, this machine's own addresses ("self hosts"), the host
// access file read at every reset, and the operations behind ChangeHosts,
// ListHosts and SetAccessControl.
#pragma once
#include <cstdint>

#include "x_protocol.h"

struct ClientRecord;

// Address families as this layer keeps them.
constexpr int HostFamilyInternet = 0;
constexpr int HostFamilyLocalHost = 252;  // connections from this machine; no address
constexpr int HostFamilyLocal = 256;      // an address without a network family; never stored
constexpr int HostFamilyWild = 0xFFFF;
constexpr int HostFamilyUnknown = -1;

// One entry; the address bytes follow the record in the same allocation.
struct AccessHost {
  int16_t family;
  uint16_t length;
  uint8_t *address;
  AccessHost *next;
};

// Newest first.
extern AccessHost *AccessList;
extern AccessHost *SelfHosts;
extern bool AccessControlEnabled;
extern bool LocalHostAllowed;
extern bool XdmcpInUse;

// The size of a socket layer address record: length, family, port, address.
constexpr int SocketAddressBytes = 16;

// The family of a socket layer address record; on success *length and
// *address describe the address bytes.
int SocketAddressFamily(const uint8_t *socketAddress, int *length, const uint8_t **address);
// 4 for an internet address of 4 bytes, else -1.
int CheckHostAddressLength(int family, const uint8_t *address, int length);
bool AddAccessHost(int family, const uint8_t *address, int length);
// ChangeHosts insert and delete: an X error with the value it reports.
ErrorReport InsertAccessHost(ClientRecord *client, int family, int length, const uint8_t *address);
ErrorReport RemoveAccessHost(ClientRecord *client, int family, int length, const uint8_t *address);
// The ListHosts entries (family, unused byte, 16-bit length, padded
// address), newest first; *data is null when there are none.  0 or BadAlloc.
int ListAccessHosts(uint8_t **data, int *count, int *byteLength, bool *enabled);
// SetAccessControl: 0 or BadAccess.
int SwitchAccessControl(ClientRecord *client, bool enabled);
bool ClientIsOnThisHost(ClientRecord *client);
// The host test of the connection admission.
bool HostIsRefused(const uint8_t *socketAddress, int length);
// Calls procedure(address, length, data) for the entries of that family
// until one returns true; returns whether one did.
bool ForEachAccessHost(int family, bool (*procedure)(const uint8_t *address, int length, void *data), void *data);

// Empties the access list and reads "X<display>.hos" from the program
// directory.
void ResetHostAccess(const char *displayName);
void AddSelfHost(const uint8_t *socketAddress, int length);
void AddSelfHostsToAccessList();
void GrantSelfHostsAccess();
void RevokeSelfHostsAccess();
void DisableSelfHostsAccess();
// Records this machine's address once the listeners are up.
void RegisterOwnAddress();
