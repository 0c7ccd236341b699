// Authorization by MIT-MAGIC-COOKIE-1: the protocol table, the cookie list,
// the authority file (-auth) read through libXau and reloaded when it
// changes, and the admission check of a connecting client.
#include "authorization.h"

#include <cstdio>
#include <cstring>

#include "allocator.h"
#include "diagnostics.h"
#include "host_access.h"
#include "options.h"
#include "platform/dos/files.h"
#include "platform/dos/path_queries.h"
#include "xdmcp.h"

extern "C" {
#include <X11/Xauth.h>
}

CookieEntry *Cookies = nullptr;
bool AuthReloadNeeded = true;

namespace {

const char CookieName[] = "MIT-MAGIC-COOKIE-1";
constexpr uint16_t CookieNameLength = sizeof CookieName - 1;

const AuthProtocol Protocols[] = {
    {CookieNameLength, CookieName, CookieAdd, CookieCheck, CookieReset, CookieToId, CookieFromId, CookieRemove},
};
const AuthProtocol &Cookie = Protocols[0];

int64_t LastModified = 0;
bool ModificationKnown = false;
uint32_t LastAuthorizationId = 0;

bool NameMatches(int length, const char *name) {
  return length != 0 && length == Cookie.nameLength && std::memcmp(name, Cookie.name, size_t(length)) == 0;
}

bool SameCookie(const CookieEntry *entry, int length, const uint8_t *data) {
  return entry->length == length && (length == 0 || std::memcmp(entry->data, data, size_t(length)) == 0);
}

CookieEntry *FindCookie(int length, const uint8_t *data) {
  for (CookieEntry *entry = Cookies; entry; entry = entry->next)
    if (SameCookie(entry, length, data)) return entry;
  return nullptr;
}

void FreeCookie(CookieEntry *entry) {
  ServerFree(entry->data);
  ServerFree(entry);
}

// A reload replaces what the file gave last time, so that a cookie taken
// out of the file stops working and a cookie left in it is held once.
void ForgetFileCookies() {
  for (CookieEntry **link = &Cookies; *link;) {
    CookieEntry *entry = *link;
    if (!entry->fromFile) {
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    FreeCookie(entry);
  }
}

// Authority files hold a few short records: a device, a pipe or a huge
// file would be read for ever while no client is served.
constexpr long AuthorityFileLimit = 1 << 20;

bool AuthorityFileFits(std::FILE *file) {
  if (DosPathIsRegularFile(AuthorizationFileName) && DosFileLength(file) <= AuthorityFileLimit) return true;
  PrintError("Authority file \"%s\" is not a file of at most %ld bytes: no cookies read from it\n",
             AuthorizationFileName, AuthorityFileLimit);
  return false;
}

void NoteFileChange() {
  DosFileStatus status;
  if (!AuthorizationFileName || !DosGetFileStatus(AuthorizationFileName, &status)) {
    ModificationKnown = false;
    AuthReloadNeeded = true;
    return;
  }
  if (!ModificationKnown || status.modified > LastModified) {
    LastModified = status.modified;
    ModificationKnown = true;
    AuthReloadNeeded = true;
  }
}

}  // namespace

void SetAuthorizationFile(const char *name) { AuthorizationFileName = name; }

int LoadAuthorizationFile() {
  AuthReloadNeeded = false;
  ForgetFileCookies();
  if (!AuthorizationFileName) return 0;
  std::FILE *file = DosOpenFile(AuthorizationFileName, "rb");
  if (!file) return 0;
  if (!AuthorityFileFits(file)) {
    std::fclose(file);
    return 0;
  }
  LastAuthorizationId = 0;
  int added = 0;
  // A file that grows while it is read is read no further than the limit.
  while (std::ftell(file) <= AuthorityFileLimit) {
    Xauth *record = XauReadAuth(file);
    if (!record) break;
    if (NameMatches(record->name_length, record->name) &&
        Cookie.add(record->data_length, reinterpret_cast<const uint8_t *>(record->data), ++LastAuthorizationId)) {
      Cookies->fromFile = true;
      added++;
    }
    XauDisposeAuth(record);
  }
  std::fclose(file);
  return added;
}

int32_t CheckClientAuthorization(int nameLength, const char *name, int dataLength, const uint8_t *data,
                                 ClientRecord *client, const char **reason) {
  NoteFileChange();
  if (AuthReloadNeeded) {
    if (LoadAuthorizationFile() > 0)
      RevokeSelfHostsAccess();
    else
      GrantSelfHostsAccess();
  }
  if (!NameMatches(nameLength, name)) return -1;
  return Cookie.check(dataLength, data, client, reason);
}

void ClearAuthorizations() {
  Cookie.reset();
  AuthReloadNeeded = true;
}

void RegisterAuthorizationNames() {
  AddXdmcpAuthorizationName(Cookie.name, Cookie.nameLength);
}

bool AddAuthorizationEntry(int nameLength, const char *name, int dataLength, const uint8_t *data) {
  if (!NameMatches(nameLength, name)) return false;
  return Cookie.add(dataLength, data, ++LastAuthorizationId);
}

int32_t AuthorizationIdByName(int nameLength, const char *name, int dataLength, const uint8_t *data) {
  return NameMatches(nameLength, name) ? Cookie.toId(dataLength, data) : -1;
}

bool AuthorizationById(uint32_t id, int *nameLength, const char **name, int *dataLength, const uint8_t **data) {
  if (!Cookie.fromId(id, dataLength, data)) return false;
  *nameLength = Cookie.nameLength;
  *name = Cookie.name;
  return true;
}

bool RemoveAuthorizationByName(int nameLength, const char *name, int dataLength, const uint8_t *data) {
  return NameMatches(nameLength, name) && Cookie.remove(dataLength, data);
}

bool CookieAdd(int length, const uint8_t *data, uint32_t id) {
  if (length < 0 || length > 0xFFFF) return false;
  auto *entry = static_cast<CookieEntry *>(ServerAlloc(sizeof(CookieEntry)));
  if (!entry) return false;
  // A zero-length cookie still gets its own (one-word) block.
  entry->data = static_cast<uint8_t *>(ServerAlloc(length > 0 ? length : 1));
  if (!entry->data) {
    ServerFree(entry);
    return false;
  }
  if (length > 0) std::memcpy(entry->data, data, size_t(length));
  entry->length = uint16_t(length);
  entry->id = id;
  entry->fromFile = false;
  entry->next = Cookies;
  Cookies = entry;
  return true;
}

int32_t CookieCheck(int length, const uint8_t *data, ClientRecord *, const char **reason) {
  // A key of no bytes is no secret: an empty cookie (from the file or a
  // manager) keeps cookies in force but admits no one who names it.
  if (CookieEntry *entry = length > 0 ? FindCookie(length, data) : nullptr) return int32_t(entry->id);
  *reason = "Invalid MIT-MAGIC-COOKIE-1 key";
  return -1;
}

int CookieReset() {
  while (CookieEntry *entry = Cookies) {
    Cookies = entry->next;
    FreeCookie(entry);
  }
  return 0;
}

int32_t CookieToId(int length, const uint8_t *data) {
  CookieEntry *entry = FindCookie(length, data);
  return entry ? int32_t(entry->id) : -1;
}

bool CookieFromId(uint32_t id, int *length, const uint8_t **data) {
  for (CookieEntry *entry = Cookies; entry; entry = entry->next) {
    if (entry->id != id) continue;
    *length = entry->length;
    *data = entry->data;
    return true;
  }
  return false;
}

bool CookieRemove(int length, const uint8_t *data) {
  for (CookieEntry **link = &Cookies; *link; link = &(*link)->next) {
    if (!SameCookie(*link, length, data)) continue;
    CookieEntry *entry = *link;
    *link = entry->next;
    FreeCookie(entry);
    return true;
  }
  return false;
}
