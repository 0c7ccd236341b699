// The kit's DNS client without waiting: a lookup starts in the background
// (the host resolver's asynchronous form) and the caller asks for the
// answer on later passes, so that a slow name server never holds up the
// server's loop.
#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>
#include <string>

#include "platform/net/tcpip_kit.h"

struct KitLookup {
  std::string name;
  addrinfo hints{};
  gaicb request{};
  gaicb *list[1] = {&request};
};

KitLookup *KitStartLookup(const char *name) {
  if (!name || !*name) return nullptr;
  auto *l = new KitLookup;
  l->name = name;
  l->hints.ai_family = AF_INET;
  l->hints.ai_socktype = SOCK_STREAM;
  l->request.ar_name = l->name.c_str();
  l->request.ar_request = &l->hints;
  if (getaddrinfo_a(GAI_NOWAIT, l->list, 1, nullptr) != 0) {
    delete l;
    return nullptr;
  }
  return l;
}

bool KitLookupDone(KitLookup *l, uint32_t *address) {
  int status = gai_error(&l->request);
  if (status == EAI_INPROGRESS) return false;
  *address = 0;
  if (status == 0 && l->request.ar_result)
    *address = ntohl(reinterpret_cast<sockaddr_in *>(l->request.ar_result->ai_addr)->sin_addr.s_addr);
  return true;
}

void KitEndLookup(KitLookup *l) {
  if (!l) return;
  if (gai_error(&l->request) == EAI_INPROGRESS && gai_cancel(&l->request) != EAI_CANCELED) {
    // The resolver is still using the request: wait for it to let go.
    const gaicb *wait[1] = {&l->request};
    while (gai_error(&l->request) == EAI_INPROGRESS) gai_suspend(wait, 1, nullptr);
  }
  if (l->request.ar_result) freeaddrinfo(l->request.ar_result);
  delete l;
}
