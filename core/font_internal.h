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
