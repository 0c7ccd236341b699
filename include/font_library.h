// The font library (libXfont2) as the server sees it: its status values,
// the path element record it shares with the core, the path element types
// it registers, and the services of its fonts, glyphs, font name lists and
// font name cache, all in the server's own types.  core/font_library_glue.cpp
// is the only file that includes the library's headers.
#pragma once
#include <cstdint>

#include "font_info.h"

struct ClientRecord;
struct FontRecord;

// The library's status values.
constexpr int FontAllocFailure = 80;
constexpr int FontNameIsAlias = 82;   // the target name is handed back
constexpr int FontNoSuchName = 83;    // this element has nothing (more)
constexpr int FontSuspended = 84;     // call again once the client is signalled
constexpr int FontSuccessful = 85;
constexpr int FontBadPath = 86;
constexpr int FontBadCharRange = 87;
constexpr int FontBadFormat = 88;

// The X error of a library status (0 for success).
int FontStatusToError(int status);

// A font path element.  The core makes it; its type's procedures keep their
// own state in typePrivate.  The record is shared with the library as is.
struct FontPathEntry {
  int32_t nameLength;
  char *name;  // a NUL-terminated copy
  int32_t typeIndex;
  int32_t refCount;
  void *typePrivate;
};

// Opaque records of the library.
struct FontInfoRecord;  // the font information of an open or listed font
struct FontNameList;    // a list of names that the element types fill
struct FontNameCache;   // fonts by the exact name they were opened under

// ---------------------------------------------------------------------------
// The element types.

// The library's record of one element type's procedures.
struct _xfont2_fpe_funcs;
// Adds an element type to this generation's table: its index, or -1 when
// the table cannot grow.  The library calls it for each of its types.
int RegisterFontPathType(const _xfont2_fpe_funcs *funcs);

// Has the library register its renderers and path element types for this
// generation (through RegisterFontPathType); false when the table could not
// be had.
bool RegisterFontLibraryTypes();
// Forgets the registered types (the end of a generation).
void FreeFontPathTypes();
int FontPathTypeCount();
// The type that serves a path element name, -1 when none does.  Every name
// that no other type claims and that does not start with "tcp/" is a local
// font directory.
int FontPathTypeOfName(const char *name);
// Runs the set-path hook of every type that has one.
void RunFontPathSetHooks();

// The procedures of an element's type (the element's typeIndex picks it).
int FontElementInit(FontPathEntry *element);
int FontElementReset(FontPathEntry *element);
int FontElementFree(FontPathEntry *element);
int FontElementOpenFont(ClientRecord *client, FontPathEntry *element, uint32_t flags, const char *name, int length,
                        uint32_t fontId, FontRecord **font, char **alias, FontRecord *nonCachable);
void FontElementCloseFont(FontPathEntry *element, FontRecord *font);
int FontElementListFonts(ClientRecord *client, FontPathEntry *element, const char *pattern, int length, int maximum,
                         FontNameList *names);
// Whether the type lists fonts and aliases one by one (else ListFonts).
bool FontElementListsAliases(const FontPathEntry *element);
int FontElementStartListFontsAndAliases(ClientRecord *client, FontPathEntry *element, const char *pattern,
                                        int length, int maximum, void **typePrivate);
int FontElementNextFontOrAlias(ClientRecord *client, FontPathEntry *element, char **name, int *length,
                               char **target, int *targetLength, void *typePrivate);
int FontElementStartListWithInfo(ClientRecord *client, FontPathEntry *element, const char *pattern, int length,
                                 int maximum, void **typePrivate);

// Where a listing with information leaves the information of one font:
// the element either points `info` at its own record or fills the one kept
// here, whose property arrays the caller then frees with
// ReleaseFontInfoSlot.
struct FontInfoSlot {
  FontInfoRecord *info;
  alignas(8) unsigned char own[96];
};
int FontElementNextFontWithInfo(ClientRecord *client, FontPathEntry *element, char **name, int *length,
                                FontInfoSlot *slot, int *remaining, void *typePrivate);
void ReleaseFontInfoSlot(FontInfoSlot *slot);
void FontElementWakeup(FontPathEntry *element);
void FontElementClientDied(ClientRecord *client, FontPathEntry *element);
// The glyph loading of the element that opened the font; FontSuccessful
// when its type loads every glyph at once.
int FontElementLoadGlyphs(ClientRecord *client, FontRecord *font, bool range, unsigned count, int itemSize,
                          const uint8_t *data);

// ---------------------------------------------------------------------------
// Fonts.

// The glyph format the server asks for: least significant byte and bit
// first, minimal glyph rectangles, rows padded to 32 bits, 8-bit units.
constexpr uint32_t ServerFontFormat = 0x200;
// Open flags: all font information, synchronously.
constexpr uint32_t FontLoadEverything = 0x1F;

FontInfoRecord *FontInfoOf(FontRecord *font);
FontPathEntry *FontElementOf(FontRecord *font);
void SetFontElement(FontRecord *font, FontPathEntry *element);
bool FontIsCachable(const FontRecord *font);

inline int32_t &FontReferenceCount(FontRecord *font) { return *reinterpret_cast<int32_t *>(font); }

struct FontCharRange {
  uint16_t firstColumn, lastColumn, firstRow, lastRow;
};
FontCharRange FontCharRangeOf(const FontInfoRecord *info);
// The ink bounds agree in bearings, width, ascent and descent, so every
// character has the same metrics.
bool FontInkBoundsAgree(const FontInfoRecord *info);
int FontPropertyCount(const FontInfoRecord *info);
// The font information of a QueryFont or ListFontsWithInfo reply, bytes 8 to
// 59 (the reply's own fields at 0 to 7 and any count fields are the
// caller's), then the properties from byte 60.
void WriteFontInfoFields(const FontInfoRecord *info, uint8_t *reply);

enum class GlyphEncoding { Linear8 = 0, Matrix8 = 1, Linear16 = 2, Matrix16 = 3 };
// The glyphs of count characters, in order; characters without a glyph and
// no default character are left out.  Returns how many were written to out
// (room for count entries).
unsigned long FontGlyphsOf(FontRecord *font, unsigned long count, const uint8_t *characters, GlyphEncoding encoding,
                           CharInfo **out);
// The glyphs text draws for count characters: a glyph without metrics (a
// character the font lacks inside its range) becomes the default
// character's glyph, or is left out when that has none either, as
// characters outside the range are.  Returns how many were written to out.
unsigned long FontTextGlyphsOf(FontRecord *font, unsigned long count, const uint8_t *characters,
                               GlyphEncoding encoding, CharInfo **out);
// The metrics of count characters, the same way.
unsigned long FontMetricsOf(FontRecord *font, unsigned long count, const uint8_t *characters,
                            GlyphEncoding encoding, const FontCharMetrics **out);
// 16-bit text is row and column when the font has more than one row.
GlyphEncoding FontEncodingOf16BitText(FontRecord *font);

struct FontExtents {
  int32_t drawDirection;
  int32_t fontAscent, fontDescent;
  int32_t overallAscent, overallDescent;
  int32_t overallWidth, overallLeft, overallRight;
};
// Extents of a two-byte string (the characters as row, column pairs).
bool FontTextExtents(FontRecord *font, unsigned long count, const uint8_t *characters, FontExtents *extents);
void FontGlyphExtents(FontRecord *font, CharInfo **glyphs, unsigned long count, FontExtents *extents);

// ---------------------------------------------------------------------------
// Name lists and the name cache.

FontNameList *NewFontNameList(unsigned size);
void FreeFontNameList(FontNameList *list);
int AddFontNameToList(FontNameList *list, const char *name, int length);
int FontNameListCount(const FontNameList *list);
const char *FontNameListEntry(const FontNameList *list, int index, int *length);

FontNameCache *NewFontNameCache();
void FreeFontNameCache(FontNameCache *cache);
void EmptyFontNameCache(FontNameCache *cache);
void CacheFontName(FontNameCache *cache, const char *name, int length, FontRecord *font);
FontRecord *FindCachedFont(FontNameCache *cache, const char *name, int length);
void UncacheFont(FontNameCache *cache, FontRecord *font);

// The library's glyph caching mode back to its default (the one -deferglyphs
// chose), at the start of a generation.
void ResetFontGlyphCaching();
