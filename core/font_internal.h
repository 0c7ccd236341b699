// What the font files of the core share: the font path and its elements,
// the elements that want a call after every wait, the font name cache, and
// the procedures the font library calls back (in the server's own types;
// the glue adapts them to the library's).
#pragma once
#include <cstdint>

#include "font_library.h"

struct ClientRecord;
struct DescriptorMask;
struct FontRecord;

// The path in force: elements shared by reference count with the fonts they
// opened and with the requests that copied the path.
extern FontPathEntry **FontPath;
extern int FontPathCount;
// Fonts by the exact name they were opened under (null outside a
// generation).
extern FontNameCache *PatternCache;

void RetainFontPathElement(FontPathEntry *element);
void ReleaseFontPathElement(FontPathEntry *element);
// A copy of the path with every element retained (count 0 gives an empty,
// non-null copy); null when memory runs out.
FontPathEntry **CopyFontPath(int *count);
// Releases every element of a copy and frees it.
void ReleaseFontPathCopy(FontPathEntry **elements, int count);
// Releases every element, first repairing reference counts that disagree
// with how often the element occurs in the list when asked to, and frees
// the list.
void FreeFontPath(FontPathEntry **elements, int count, bool repair);

void AddFontWakeupElement(FontPathEntry *element);
void RemoveFontWakeupElement(FontPathEntry *element);
void RunFontWakeups(void *data, int result, DescriptorMask *readMask);
// Forgets the wakeup list (the end of a generation).
void FreeFontWakeupElements();

// The hooks the library calls.
struct FontResolution {
  uint16_t x, y, pointSize;
};
int DefaultPointSize();
const FontResolution *ClientResolutions(int *count);
FontRecord *FindLoadedFontById(uint32_t id);
uint32_t NewFontClientId();
bool StoreFontById(FontRecord *font, uint32_t id);
void DropFontId(uint32_t id);
int FontClientAuthGeneration(ClientRecord *client);
using FontBlockHandler = void (*)(void *timeout);
int AddFontServerHandlers(FontPathEntry *element, FontBlockHandler handler);
void RemoveFontServerHandlers(FontPathEntry *element, FontBlockHandler handler, bool all);
// True unless the name starts with "tcp/" (case matters): the name check of
// local font directories.
bool IsLocalFontPathName(const char *name);

// Font work in turns.  A font request that makes many calls into the
// library makes them in shares: a share is used up after a few
// milliseconds (and one call at least); the client then sleeps and the
// work goes on at the next turn of the wait loop, after the other clients.
struct FontShare {
  uint32_t began;
};
FontShare BeginFontShare();
bool FontShareUsed(const FontShare &share);
struct FontTurnProcs {
  // One share: `client` is the requesting client, or null once it has gone
  // (only what the library holds is left to finish).  It calls
  // QueueFontTurn to go on at the next turn.
  void (*run)(ClientRecord *client, void *closure);
  // The client goes: the work stops; true when nothing is left (the closure
  // is freed), false when later shares finish what the library holds.
  bool (*stop)(void *closure);
};
extern const FontTurnProcs FontTurnDone;
// Puts the client to sleep (unless it sleeps already; *slept is then set)
// and queues the closure for the next turn.  False when memory runs out:
// the work then goes on at once.
bool QueueFontTurn(ClientRecord *client, const FontTurnProcs *procs, void *closure, bool *slept);
// The client goes: its queued work stops (from FontClientDied).
void StopFontTurnsOf(ClientRecord *client);
// Runs all queued work to its end (the end of a generation).
void FinishFontTurns();
