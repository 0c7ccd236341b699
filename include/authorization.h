// Authorization: the one protocol the server knows, MIT-MAGIC-COOKIE-1, its
// cookies (from the -auth file, read through libXau, and from an XDMCP
// manager), and the check made of every connecting client.
#pragma once
#include <cstdint>

struct ClientRecord;

// The procedures of an authorization protocol, in table order.
struct AuthProtocol {
  uint16_t nameLength;
  const char *name;
  bool (*add)(int length, const uint8_t *data, uint32_t id);
  // The id of the matching cookie, or -1 with *reason set.
  int32_t (*check)(int length, const uint8_t *data, ClientRecord *client, const char **reason);
  int (*reset)();
  int32_t (*toId)(int length, const uint8_t *data);
  bool (*fromId)(uint32_t id, int *length, const uint8_t **data);
  bool (*remove)(int length, const uint8_t *data);
};

struct CookieEntry {
  CookieEntry *next;
  uint16_t length;
  uint8_t *data;
  uint32_t id;
  bool fromFile;  // read from the authority file (replaced at each reload)
};

extern CookieEntry *Cookies;
extern bool AuthReloadNeeded;

void SetAuthorizationFile(const char *name);
// Reads the authority file; the number of cookies it added.
int LoadAuthorizationFile();
// The authorization id, or -1 when authorization does not accept the
// client (*reason may then hold the refusal text).
int32_t CheckClientAuthorization(int nameLength, const char *name, int dataLength, const uint8_t *data,
                                 ClientRecord *client, const char **reason);
void ClearAuthorizations();
void RegisterAuthorizationNames();
bool AddAuthorizationEntry(int nameLength, const char *name, int dataLength, const uint8_t *data);
int32_t AuthorizationIdByName(int nameLength, const char *name, int dataLength, const uint8_t *data);
bool AuthorizationById(uint32_t id, int *nameLength, const char **name, int *dataLength, const uint8_t **data);
bool RemoveAuthorizationByName(int nameLength, const char *name, int dataLength, const uint8_t *data);

bool CookieAdd(int length, const uint8_t *data, uint32_t id);
int32_t CookieCheck(int length, const uint8_t *data, ClientRecord *client, const char **reason);
int CookieReset();
int32_t CookieToId(int length, const uint8_t *data);
bool CookieFromId(uint32_t id, int *length, const uint8_t **data);
bool CookieRemove(int length, const uint8_t *data);
