// Admission of a connection at its set-up: authorization first, then the
// host access list for a client that brings no accepted cookie; and the
// audit lines about admitted, rejected and closed connections.
#include <sys/socket.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "authorization.h"
#include "client.h"
#include "diagnostics.h"
#include "host_access.h"
#include "options.h"
#include "os/net/xtrans_server.h"
#include "xdmcp.h"
#include "client_connections.h"


namespace {

void DescribePeer(const uint8_t *address, int length, char *text, size_t size) {
  if (length == 0 || address[1] == 0) {
    std::snprintf(text, size, "local host");
  } else if (address[1] == sockets::FamilyInternet) {
    std::snprintf(text, size, "IP %u.%u.%u.%u port %d", address[4], address[5], address[6], address[7],
                  (address[2] << 8) | address[3]);
  } else {
    std::snprintf(text, size, "unknown address");
  }
}

}  // namespace

// The transport library hands out the host's socket address record; this
// layer speaks the socket layer's.
bool ClientPeerAddress(ClientRecord *client, uint8_t *record, int *length) {
  OsConnection *connection = client ? client->connection : nullptr;
  if (!connection || !connection->transport) return false;
  int family = 0;
  int hostLength = 0;
  Xtransaddr *peer = nullptr;
  if (_XSERVTransGetPeerAddr(connection->transport, &family, &hostLength, &peer) < 0) return false;
  std::memset(record, 0, SocketAddressBytes);
  if (family == AF_INET && peer && hostLength >= int(sizeof(sockaddr_in))) {
    sockaddr_in in;
    std::memcpy(&in, peer, sizeof in);
    record[0] = SocketAddressBytes;
    record[1] = sockets::FamilyInternet;
    std::memcpy(record + 2, &in.sin_port, 2);
    std::memcpy(record + 4, &in.sin_addr.s_addr, 4);
    *length = SocketAddressBytes;
  } else {
    *length = 0;
  }
  std::free(peer);
  return true;
}

const char *AuthorizeClient(ClientRecord *client, int nameLength, const char *name, int dataLength,
                            const uint8_t *data) {
  const char *reason = nullptr;
  int32_t id = CheckClientAuthorization(nameLength, name, dataLength, data, client, &reason);
  uint8_t peer[SocketAddressBytes];
  int peerLength = sizeof peer;
  bool peerKnown = ClientPeerAddress(client, peer, &peerLength);
  if (id == -1 && peerKnown) {
    if (HostIsRefused(peer, peerLength)) {
      AuditConnection(client->index, false, peer, peerLength, nameLength, name);
    } else {
      if (AuditLevel > 1) AuditConnection(client->index, true, peer, peerLength, nameLength, name);
      id = 0;
    }
  } else if (id != -1 && peerKnown && AuditLevel > 1) {
    AuditConnection(client->index, true, peer, peerLength, nameLength, name);
  }
  if (id == -1) return reason ? reason : "Client is not authorized to connect to Server";
  client->connection->authorizationId = uint32_t(id);
  client->connection->connectTime = 0;
  NoteXdmcpSessionStart(client->connection->descriptor);
  return nullptr;
}

namespace {

// The client's authorization name as it may stand in the audit trail: a
// byte outside printable ASCII, and the backslash, as a backslash and
// three octal digits, so that no name can end a line or forge another.
std::string PrintableAuthName(const char *name, int length) {
  std::string shown;
  for (int i = 0; i < length; i++) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += char(byte);
    } else {
      const char octal[] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)), char('0' + (byte & 7))};
      shown.append(octal, sizeof octal);
    }
  }
  return shown;
}

}  // namespace

void AuditConnection(int clientIndex, bool admitted, const uint8_t *address, int addressLength, int nameLength,
                     const char *name) {
  char peer[64];
  DescribePeer(address, addressLength, peer, sizeof peer);
  WriteAuditLine(admitted ? "client %d connected from %s\n" : "client %d rejected from %s\n", clientIndex, peer);
  if (nameLength > 0) WriteAuditLine("  Auth name: %s\n", PrintableAuthName(name, nameLength).c_str());
}
