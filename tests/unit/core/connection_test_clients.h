// The client table and the cookie of a connection test: the server client
// alone in slot 0 of the test's table with the client counters at their
// start, and one MIT-MAGIC-COOKIE-1 key the test's clients present.
#pragma once
#include <cstdint>
#include <string>

#include "authorization.h"
#include "client.h"
#include "resource.h"

namespace connection_test {

inline const std::string CookieName = "MIT-MAGIC-COOKIE-1";
inline const std::string CookieData = "0123456789abcdef";

// Installs table with server in slot 0; false if the server client's
// resource table cannot be made.
inline bool InstallServerClient(ClientRecord **table, ClientRecord &server) {
  ClientTable = table;
  ServerClient = &server;
  server = ClientRecord{};
  table[0] = &server;
  if (!InitClientResourceTable(&server)) return false;
  ClientTableEnd = 1;
  NextClientIndex = 1;
  EstablishedClientCount = 0;
  return true;
}

// The authorization list holds the test cookie alone.
inline void InstallCookie() {
  ClearAuthorizations();
  AddAuthorizationEntry(int(CookieName.size()), CookieName.data(), int(CookieData.size()),
                        reinterpret_cast<const uint8_t *>(CookieData.data()));
}

}  // namespace connection_test
