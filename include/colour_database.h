// The colour name database: names from the rgb text file, read once per
// run into a hash table, looked up case-insensitively by the colour
// requests.
#pragma once
#include <cstdint>

struct ScreenRecord;

struct ColourEntry {
  ColourEntry *next;  // within its bucket, in the order added
  uint16_t red, green, blue;
  char name[1];  // lower-cased, zero-terminated; the entry grows to hold it
};

constexpr int ColourBuckets = 511;

// 1 loaded (now or before), 0 when the file cannot be opened.
int LoadColorDatabase();
// The entry for a name (compared lower-cased); with create, a new entry
// (colours unset) when there is none.  Null when absent or out of memory.
ColourEntry *FindColorName(const char *name, int length, bool create);
// 1 and the 16-bit components when the name is known, else 0.
int LookupColorByName(ScreenRecord *screen, const char *name, int length, uint16_t *red, uint16_t *green,
                      uint16_t *blue);
// The bucket of a lower-cased name.
unsigned ColourNameBucket(const char *name);
// Forgets the whole table so that the next load reads the file again (tests).
void ForgetColorDatabase();
