// What the display tells a manager about itself: the connection types and
// addresses, the broadcast addresses, the authentication schemes and the
// authorization names, the display class and the manufacturer display ID.
// Every list is a libXdmcp array, so its length limits hold as on the wire.
#include <arpa/inet.h>

#include <cstring>

#include "generation.h"
#include "os/services/xdmcp_state.h"

namespace {

// Appends a copy of the bytes to an array of byte arrays; false (and the
// array unchanged) when it is full or memory runs out.
bool AppendArray8(ARRAYofARRAY8 &list, const void *bytes, int length) {
  if (length < 0 || length > 0xFFFF || list.length == 0xFF) return false;
  ARRAY8 item{};
  if (length > 0) {
    if (!XdmcpAllocARRAY8(&item, length)) return false;
    std::memcpy(item.data, bytes, size_t(length));
  }
  int count = list.length;
  if (!XdmcpReallocARRAYofARRAY8(&list, count + 1)) {
    XdmcpDisposeARRAY8(&item);
    return false;
  }
  list.data[count] = item;
  return true;
}

bool AppendCard16(ARRAY16 &list, int value) {
  int count = list.length;
  if (count == 0xFF || !XdmcpReallocARRAY16(&list, count + 1)) return false;
  list.data[count] = CARD16(value);
  return true;
}

// Drops the last entry of a list of byte arrays.
void DropLastArray8(ARRAYofARRAY8 &list) {
  XdmcpDisposeARRAY8(&list.data[list.length - 1]);
  if (list.length == 1) {
    XdmcpDisposeARRAYofARRAY8(&list);
    list = ARRAYofARRAY8{};
  } else {
    XdmcpReallocARRAYofARRAY8(&list, list.length - 1);
  }
}

void SetArray8(ARRAY8 &array, const char *text, int length) {
  XdmcpDisposeARRAY8(&array);
  array = ARRAY8{};
  if (length <= 0 || length > 0xFFFF || !XdmcpAllocARRAY8(&array, length)) return;
  std::memcpy(array.data, text, size_t(length));
}

void EmptyList(ARRAYofARRAY8 &list) {
  XdmcpDisposeARRAYofARRAY8(&list);
  list = ARRAYofARRAY8{};
}

const ARRAY8 EmptyName{};

}  // namespace

void RegisterXdmcpConnection(int type, const uint8_t *address, int length) {
  XdmcpState &x = Xdmcp;
  if (x.connectionGeneration != GenerationNumber) {
    XdmcpDisposeARRAY16(&x.connectionTypes);
    x.connectionTypes = ARRAY16{};
    EmptyList(x.connectionAddresses);
    x.connectionGeneration = GenerationNumber;
  }
  if (!AppendArray8(x.connectionAddresses, address, length)) return;
  if (!AppendCard16(x.connectionTypes, type)) DropLastArray8(x.connectionAddresses);
}

void AddXdmcpBroadcastAddress(const sockets::SocketAddress &address) {
  XdmcpState &x = Xdmcp;
  if (x.broadcastCount >= XdmcpBroadcastLimit) return;
  sockets::SocketAddress &entry = x.broadcastAddresses[x.broadcastCount++];
  entry = sockets::SocketAddress{};
  entry.family = address.family;
  entry.address = address.address;
  entry.port = htons(XDM_UDP_PORT);
}

void AddXdmcpAuthorizationName(const char *name, int length) {
  AppendArray8(Xdmcp.authorizationNames, name, length);
}

void ResetXdmcpAuthorizationNames() { EmptyList(Xdmcp.authorizationNames); }

void RegisterXdmcpAuthentication(const char *name, int nameLength, const uint8_t *data, int dataLength,
                                 const XdmcpAuthenticationProcs &procs) {
  XdmcpState &x = Xdmcp;
  if (!AppendArray8(x.authenticationNames, name, nameLength)) return;
  if (!AppendArray8(x.authenticationData, data, dataLength)) {
    DropLastArray8(x.authenticationNames);
    return;
  }
  x.authenticationProcs[x.authenticationNames.length - 1] = procs;
}

void SetXdmcpDisplayClass(const char *name, int length) { SetArray8(Xdmcp.displayClass, name, length); }

void SetXdmcpDisplayId(const char *text, int length) { SetArray8(Xdmcp.displayId, text, length); }

const ARRAY8 &XdmcpSchemeName(int scheme) {
  return scheme < 0 ? EmptyName : Xdmcp.authenticationNames.data[scheme];
}

const XdmcpAuthenticationProcs *XdmcpSchemeProcs(int scheme) {
  return scheme < 0 ? nullptr : &Xdmcp.authenticationProcs[scheme];
}

int FindXdmcpScheme(const ARRAY8 &name) {
  const ARRAYofARRAY8 &names = Xdmcp.authenticationNames;
  for (int i = 0; i < names.length; i++)
    if (XdmcpARRAY8Equal(const_cast<ARRAY8 *>(&names.data[i]), const_cast<ARRAY8 *>(&name))) return i;
  return -1;
}

void ClearXdmcpLists() {
  XdmcpState &x = Xdmcp;
  XdmcpDisposeARRAY16(&x.connectionTypes);
  x.connectionTypes = ARRAY16{};
  EmptyList(x.connectionAddresses);
  EmptyList(x.authenticationNames);
  EmptyList(x.authenticationData);
  EmptyList(x.authorizationNames);
  SetArray8(x.displayClass, nullptr, 0);
  SetArray8(x.displayId, nullptr, 0);
  x.broadcastCount = 0;
  x.chosenScheme = -1;
}
