// Small services of the core: Latin-1 lower-casing, window and drawable
// lookups for a request (with the per-client drawable cache), save sets and
// the do-nothing procedure; the other utilities are included from their own
// headers.
#pragma once
#include <cstdint>

#include "block_wakeup.h"
#include "callback_list.h"
#include "client_sleep.h"
#include "server_time.h"
#include "work_queue.h"

struct ClientRecord;
struct DrawableHeader;
struct WindowRecord;

// Copies length bytes lower-cased in ISO Latin-1 ('A'-'Z', 0xC0-0xD6,
// 0xD8-0xDE) and writes a terminating zero byte.
void LowerLatin1Copy(char *destination, const char *source, int length);

WindowRecord *FindWindowForClient(uint32_t id, ClientRecord *client);
DrawableHeader *FindDrawableForClient(uint32_t id, ClientRecord *client);
ClientRecord *FindClientOfResource(uint32_t id);

// Save-set modes of ChangeSaveSet.
constexpr int SaveSetInsert = 0;
constexpr int SaveSetDelete = 1;
int ChangeClientSaveSet(ClientRecord *client, WindowRecord *window, int mode);
void DropWindowFromSaveSets(WindowRecord *window);

// Does nothing, whatever procedure type it stands in for (screen slots, the
// delete procedure of resource type 0): `slot = DoNothingHook;` picks the
// matching instance.
template <typename Result = void, typename... Args>
Result DoNothingHook(Args...) {
  return Result();
}
