// The colour name database: the rgb path plus ".txt", lines of three
// decimal components and a name, read once into 511 hash buckets.  Bad lines
// are reported with their line number and skipped.
#include "colour_database.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "allocator.h"
#include "core_utilities.h"
#include "diagnostics.h"
#include "options.h"
#include "platform/dos/files.h"
#include "platform/dos/path_queries.h"

// Parses colour lines into chained hash buckets and answers name lookups from them. Loading passes
// each line to the parser, which finds or creates the entry through the same search that lookups
// use without creating. Lookups never load the file themselves, so before a load they find
// nothing. Forgetting frees the chains and clears the loaded flag, so the next load reads the file
// again.
static ColourEntry *ColourTable[ColourBuckets];
static bool ColorDatabaseLoaded = false;

// Lines are read in pieces of this size.
constexpr int ColourLineBuffer = 4096;

unsigned ColourNameBucket(const char *name) {
  // Bytes above 127 count as negative and wrap in unsigned arithmetic. For "red", h goes 0x72,
  // 0x785, 0x78B4 (30900), giving bucket 240.
  uint32_t h = 0;
  for (const signed char *p = reinterpret_cast<const signed char *>(name); *p; p++) {
    uint32_t t = h * 16 + uint32_t(int32_t(*p));
    h = (t & 0xF0000000u) ? ((t ^ (t >> 24)) & t) : t;
  }
  return h % ColourBuckets;
}

// Null can mean a negative length or a failed allocation as well as an unknown name. A created
// entry has only its link and name set; the caller must fill in the colours.
ColourEntry *FindColorName(const char *name, int length, bool create) {
  if (length < 0) return nullptr;
  char *lowered = static_cast<char *>(ServerAlloc(length + 1));
  if (!lowered) return nullptr;
  LowerLatin1Copy(lowered, name, length);
  ColourEntry **link = &ColourTable[ColourNameBucket(lowered)];
  for (; *link; link = &(*link)->next) {
    if (std::strcmp((*link)->name, lowered) == 0) break;
  }
  // Here link addresses either the matching pointer or the chain's null end, where a new entry is
  // attached.
  ColourEntry *entry = *link;
  if (!entry && create) {
    entry = static_cast<ColourEntry *>(ServerAlloc(long(sizeof(ColourEntry)) + length));
    if (entry) {
      entry->next = nullptr;
      std::memcpy(entry->name, lowered, size_t(length) + 1);
      *link = entry;
    }
  }
  ServerFree(lowered);
  return entry;
}

static bool IsCommentLine(const char *line) { return line[0] == '#' || line[0] == '!'; }

static bool InRange(int value) { return value >= 0 && value <= 255; }

static void ReadColourLine(const char *line, const std::string &file, int number) {
  int red, green, blue;
  char name[ColourLineBuffer];
  // The width 4095 leaves room for the terminator. Blanks inside a name are kept.
  if (std::sscanf(line, "%d %d %d %4095[^\n]\n", &red, &green, &blue, name) != 4) {
    if (!IsCommentLine(line)) PrintError("Syntax Error: %s:%d\n", file.c_str(), number);
    return;
  }
  if (!InRange(red) || !InRange(green) || !InRange(blue)) {
    PrintError("Value for \"%s\" out of range: %s:%d\n", name, file.c_str(), number);
    return;
  }
  // A repeated name, whatever its case, gets the existing entry, so the last line wins.
  ColourEntry *entry = FindColorName(name, int(std::strlen(name)), true);
  if (!entry) return;
  // Multiplying by 257 spreads 0..255 over 16 bits: 128 becomes 32896 and 255 becomes 65535.
  entry->red = uint16_t(red * 257);
  entry->green = uint16_t(green * 257);
  entry->blue = uint16_t(blue * 257);
}

int LoadColorDatabase() {
  if (ColorDatabaseLoaded) return 1;
  std::string file = std::string(ColorDatabasePath) + ".txt";
  // Only a regular file: a pipe would hold the start-up at its opening.
  std::FILE *in = DosPathIsRegularFile(file.c_str()) ? DosOpenFile(file.c_str(), "r") : nullptr;
  // The flag stays false here, so a later call tries again.
  if (!in) {
    PrintError("Couldn't open RGB_DB '%s'\n", ColorDatabasePath);
    return 0;
  }
  char line[ColourLineBuffer];
  for (int number = 1; std::fgets(line, sizeof line, in); number++) ReadColourLine(line, file, number);
  std::fclose(in);
  ColorDatabaseLoaded = true;
  return 1;
}

int LookupColorByName(ScreenRecord *, const char *name, int length, uint16_t *red, uint16_t *green,
                      uint16_t *blue) {
  ColourEntry *entry = FindColorName(name, length, false);
  // An unknown name leaves the three outputs untouched.
  if (!entry) return 0;
  *red = entry->red;
  *green = entry->green;
  *blue = entry->blue;
  return 1;
}

void ForgetColorDatabase() {
  for (ColourEntry *&head : ColourTable) {
    while (ColourEntry *entry = head) {
      // The head moves on before its entry is freed, which leaves each bucket null at the end.
      head = entry->next;
      ServerFree(entry);
    }
  }
  ColorDatabaseLoaded = false;
}
