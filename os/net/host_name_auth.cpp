// The "hp-hostname-1" authorization record the font library sends to font
// servers: this machine's official host name, built once per run.
#include <cstring>
#include <vector>

#include "hosts.h"
#include "platform/net/tcpip_kit.h"
#include "socket_layer.h"

namespace {

const char ProtocolName[] = "hp-hostname-1";

std::vector<char> &Record() {
  static std::vector<char> record;
  return record;
}

void Build() {
  char host[1024];
  if (!KitHostName(host, sizeof host)) host[0] = '\0';
  const char *official = sockets::gethostbyname(host)->name;
  size_t protocolLength = sizeof ProtocolName;
  size_t nameLength = std::strlen(official) + 1;
  std::vector<char> &r = Record();
  r.assign(4 + protocolLength + nameLength, '\0');
  r[0] = char(protocolLength >> 8);
  r[1] = char(protocolLength);
  r[2] = char(nameLength >> 8);
  r[3] = char(nameLength);
  std::memcpy(r.data() + 4, ProtocolName, protocolLength);
  std::memcpy(r.data() + 4 + protocolLength, official, nameLength);
}

}  // namespace

int BuildHostNameAuth(char **data, int *length) {
  if (Record().empty()) Build();
  *data = Record().data();
  *length = static_cast<int>(Record().size());
  return 1;
}
