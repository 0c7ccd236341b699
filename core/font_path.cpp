// The font path: an ordered list of path elements, each served by one of the
// element types the font library registered, shared by reference count with
// the fonts it opened and the requests that copied it.  A new path replaces
// the old one only once every element of it has been made.
#include <cstring>

#include "allocator.h"
#include "diagnostics.h"
#include "font_internal.h"
#include "fonts.h"
#include "options.h"
#include "x_protocol.h"

FontPathEntry **FontPath = nullptr;
int FontPathCount = 0;

namespace {

// The buffer GetFontPathList answers in, kept and regrown.
uint8_t *FontPathString = nullptr;
long FontPathStringSize = 0;

FontPathEntry **WakeupElements = nullptr;
int WakeupElementCount = 0;
int WakeupElementCapacity = 0;

// A new element of that name: retained once, its type found and started.
int MakeElement(const uint8_t *name, int length, FontPathEntry **made) {
  auto *element = static_cast<FontPathEntry *>(ServerAlloc(sizeof(FontPathEntry)));
  if (!element) return ErrorBadAlloc;
  element->name = static_cast<char *>(ServerAlloc(length + 1));
  if (!element->name) {
    ServerFree(element);
    return ErrorBadAlloc;
  }
  std::memcpy(element->name, name, size_t(length));
  element->name[length] = '\0';
  element->nameLength = length;
  element->refCount = 1;
  element->typePrivate = nullptr;
  element->typeIndex = FontPathTypeOfName(element->name);
  if (element->typeIndex < 0 || FontElementInit(element) != FontSuccessful) {
    // A type may keep what it made before it gave up (a catalogue keeps
    // its empty list): its free procedure takes that back.
    if (element->typePrivate) FontElementFree(element);
    ServerFree(element->name);
    ServerFree(element);
    return ErrorBadValue;
  }
  *made = element;
  return ErrorSuccess;
}

// The set-path hooks forget the sources that scaled fonts are made from,
// and each element names its own again as it is made or reused: a path
// that was not replaced after all gets its own back.
void RestorePathSources() {
  RunFontPathSetHooks();
  for (int i = 0; i < FontPathCount; i++) FontElementReset(FontPath[i]);
}

FontPathEntry *ReusableElement(const uint8_t *name, int length) {
  for (int i = 0; i < FontPathCount; i++) {
    FontPathEntry *e = FontPath[i];
    if (e->nameLength == length && std::memcmp(e->name, name, size_t(length)) == 0 &&
        FontElementReset(e) == FontSuccessful)
      return e;
  }
  return nullptr;
}

}  // namespace

void RetainFontPathElement(FontPathEntry *element) { element->refCount++; }

void ReleaseFontPathElement(FontPathEntry *element) {
  if (--element->refCount > 0) return;
  FontElementFree(element);
  ServerFree(element->name);
  ServerFree(element);
}

FontPathEntry **CopyFontPath(int *count) {
  auto *copy = static_cast<FontPathEntry **>(ServerAlloc(long(FontPathCount + 1) * long(sizeof(FontPathEntry *))));
  if (!copy) return nullptr;
  for (int i = 0; i < FontPathCount; i++) {
    copy[i] = FontPath[i];
    RetainFontPathElement(copy[i]);
  }
  *count = FontPathCount;
  return copy;
}

void ReleaseFontPathCopy(FontPathEntry **elements, int count) {
  for (int i = 0; i < count; i++) ReleaseFontPathElement(elements[i]);
  ServerFree(elements);
}

void FreeFontPath(FontPathEntry **elements, int count, bool repair) {
  for (int i = 0; i < count; i++) {
    FontPathEntry *e = elements[i];
    if (repair) {
      int found = 1;
      for (int j = i + 1; j < count; j++) found += elements[j] == e;
      if (e->refCount != found) {
        PrintError("FreeFontPath: FPE \"%.*s\" refcount is %d, should be %d; fixing.\n", e->nameLength, e->name,
                   e->refCount, found);
        e->refCount = found;
      }
    }
    ReleaseFontPathElement(e);
  }
  ServerFree(elements);
}

int InstallFontPathFromNames(int count, const uint8_t *names, int *bad) {
  auto *path = static_cast<FontPathEntry **>(ServerAlloc(long(count + 1) * long(sizeof(FontPathEntry *))));
  if (!path) {
    *bad = 0;
    return ErrorBadAlloc;
  }
  RunFontPathSetHooks();
  int made = 0, error = ErrorSuccess;
  for (; made < count; made++) {
    int length = *names++;
    if (length == 0) {
      error = ErrorBadValue;
      break;
    }
    if (FontPathEntry *kept = ReusableElement(names, length)) {
      RetainFontPathElement(kept);
      path[made] = kept;
    } else if ((error = MakeElement(names, length, &path[made])) != ErrorSuccess) {
      break;
    }
    names += length;
  }
  if (error != ErrorSuccess) {
    *bad = made;
    ReleaseFontPathCopy(path, made);
    RestorePathSources();
    return error;
  }
  FreeFontPath(FontPath, FontPathCount, false);
  FontPath = path;
  FontPathCount = count;
  EmptyFontNameCache(PatternCache);
  return ErrorSuccess;
}

int ChangeFontPath(ClientRecord *, int count, const uint8_t *names, int *bad) {
  if (count == 0) {
    *bad = 0;
    return UseDefaultFontPath(DefaultFontPath) == ErrorSuccess ? ErrorSuccess : ErrorBadName;
  }
  return InstallFontPathFromNames(count, names, bad);
}

// Each comma ends a name.  A name must fit the length byte of the counted
// form (and of GetFontPath's reply), so one of 256 bytes or more is refused.
int UseDefaultFontPath(const char *path) {
  const size_t total = std::strlen(path);
  auto *counted = static_cast<uint8_t *>(ServerAlloc(long(total) + 2));
  if (!counted) return ErrorBadAlloc;
  int count = 0, error = ErrorSuccess;
  uint8_t *out = counted;
  for (const char *start = path;; count++) {
    const char *comma = std::strchr(start, ',');
    size_t length = comma ? size_t(comma - start) : std::strlen(start);
    if (length > 255) {
      error = ErrorBadValue;
      break;
    }
    *out++ = uint8_t(length);
    std::memcpy(out, start, length);
    out += length;
    if (!comma) {
      count++;
      break;
    }
    start = comma + 1;
  }
  int bad = 0;
  if (error == ErrorSuccess) error = InstallFontPathFromNames(count, counted, &bad);
  ServerFree(counted);
  return error;
}

const uint8_t *GetFontPathList(int *count, int *length) {
  long total = 0;
  for (int i = 0; i < FontPathCount; i++) total += FontPath[i]->nameLength;
  const long size = total + FontPathCount;
  if (size > FontPathStringSize) {
    auto *grown = static_cast<uint8_t *>(ServerRealloc(FontPathString, size));
    if (!grown) return nullptr;
    FontPathString = grown;
    FontPathStringSize = size;
  }
  uint8_t *out = FontPathString;
  for (int i = 0; i < FontPathCount; i++) {
    const FontPathEntry *e = FontPath[i];
    *out++ = uint8_t(e->nameLength);
    std::memcpy(out, e->name, size_t(e->nameLength));
    out += e->nameLength;
  }
  *count = FontPathCount;
  *length = int(total);
  return FontPathString ? FontPathString : reinterpret_cast<const uint8_t *>("");
}

void ReleaseFontPath() {
  FreeFontPath(FontPath, FontPathCount, true);
  FontPath = nullptr;
  FontPathCount = 0;
  ServerFree(FontPathString);
  FontPathString = nullptr;
  FontPathStringSize = 0;
}

void AddFontWakeupElement(FontPathEntry *element) {
  for (int i = 0; i < WakeupElementCount; i++)
    if (WakeupElements[i] == element) return;
  if (WakeupElementCount == WakeupElementCapacity) {
    auto *grown = static_cast<FontPathEntry **>(
        ServerRealloc(WakeupElements, long(WakeupElementCapacity + 4) * long(sizeof(FontPathEntry *))));
    if (!grown) return;
    WakeupElements = grown;
    WakeupElementCapacity += 4;
  }
  WakeupElements[WakeupElementCount++] = element;
}

void RemoveFontWakeupElement(FontPathEntry *element) {
  for (int i = 0; i < WakeupElementCount; i++) {
    if (WakeupElements[i] != element) continue;
    std::memmove(WakeupElements + i, WakeupElements + i + 1,
                 size_t(WakeupElementCount - i - 1) * sizeof(FontPathEntry *));
    WakeupElementCount--;
    return;
  }
}

void RunFontWakeups(void *, int result, DescriptorMask *) {
  if (result < 0) return;
  for (int i = 0; i < WakeupElementCount; i++) FontElementWakeup(WakeupElements[i]);
}

void FreeFontWakeupElements() {
  ServerFree(WakeupElements);
  WakeupElements = nullptr;
  WakeupElementCount = WakeupElementCapacity = 0;
}
