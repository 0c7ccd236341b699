// PEX stroke fonts: the font resource and its records (font info, glyphs of
// 2D polylines in font units, nominal height 100), their references from
// text-font entries, and the text extents and alignment that QueryTextExtents
// and the text primitives share.  Font files are read by the fonts folder.
#pragma once
#include <cstdint>

#include "ext/pex/mi/vertex_lists.h"

struct PEXReplyBuffer;

constexpr uint32_t PEXDefaultGlyph = 42;
constexpr int PEXFontNameSize = 80;

struct ddGlyph {
  uint32_t glyphWord;  // kept from the file
  uint32_t dirWord;    // kept from the file
  float advance;       // font units
  uint32_t numPoints;  // points in all strokes
  miVertexListSet strokes;  // DD_2D_POINT, one list per stroke
};

struct ddFontProperty {
  uint32_t name;   // atom
  uint32_t value;  // atom
};

struct ddPEXFontInfo {
  char name[PEXFontNameSize];  // from the file, always NUL-terminated
  uint32_t numGlyphs;          // codes 0 .. numGlyphs - 1
  float top, bottom, maxWidth;
  ddGlyph **glyphs;      // numGlyphs entries, null where a code has no glyph
  ddGlyph *glyphRecords;  // the one block the non-null entries point into
  uint32_t firstGlyph, lastGlyph;  // codes with strokes; 0 and 0 when none
  uint32_t defaultGlyph;
  uint8_t allExist;
  uint8_t strokeFont;
  uint32_t numProps;
  ddFontProperty *props;
  uint32_t refCount;  // references counted by ddUpdateFontRefs
  uint32_t freed;     // 1 once the font resource was closed
};

// The value registered under PEX.fontType.
struct ddPEXFont {
  uint32_t id;  // PEXAlreadyFreed once closed while referred to
  ddPEXFontInfo *fontInfo;
  uint32_t openCount;
};

// Loads the named font into a new font info of `font`: 0, the Font error or
// BadAlloc; on failure nothing of the info is left.
int ddOpenPEXFont(uint32_t nameLength, const char *name, ddPEXFont *font);
// Frees the font's info (with everything it owns) and the record.
void ddFreePEXFont(ddPEXFont *font);
// Frees what a font info owns and zeroes it; takes partly filled infos
// (null pointers) as a failed load leaves them.
void ddFreeFontInfoContents(ddPEXFontInfo *info);
// The same, then the info itself.
void ddFreePEXFontInfo(ddPEXFontInfo *info);
// Sets allExist, defaultGlyph and strokeFont of a loaded info.
void ddCompleteFontInfo(ddPEXFontInfo *info);
int ddDeletePEXFontResource(void *font, uint32_t id);
// A counted reference from a referrer (add when remove is false); a closed
// font goes with its last reference.
void ddUpdateFontRefs(ddPEXFont *font, const void *referrer, bool remove);

// The glyph a code measures and draws as: its own, else the default glyph
// when the font has that slot, else none.
const ddGlyph *ddGlyphForCode(const ddPEXFontInfo *info, uint32_t code);

// Writes the QueryFont form of a font info (first, last and default glyph,
// the two flags, the property count and pairs); 0 or BadAlloc.
int ddWriteFontInfo(const ddPEXFontInfo *info, PEXReplyBuffer *reply);
uint64_t ddFontInfoSize(const ddPEXFontInfo *info);

// A text-font entry: the fonts of character sets 1 to 16.  A null slot
// stands for the server's default font, which is never counted; every other
// slot holds a counted reference.
constexpr int PEXTextFontSlots = 16;
struct ddTextFontEntry {
  uint32_t numFonts;
  ddPEXFont *fonts[PEXTextFontSlots];
};
// The built-in entry: one font, the default.
const ddTextFontEntry &ddDefaultTextFontEntry();
// Makes the entry hold count fonts (at most 16; null or the default font
// for the default); drops the references it held.
void ddSetTextFontEntry(ddTextFontEntry *entry, uint32_t count, ddPEXFont *const *fonts);
// Drops every reference the entry holds and leaves it the built-in entry.
void ddReleaseTextFontEntry(ddTextFontEntry *entry);
// The font of a character set's slot (0-based); the default font for a
// null slot.
ddPEXFont *ddTextFontOf(const ddTextFontEntry &entry, uint32_t slot);

// Text alignment, path and extents.
struct ddTextAlignment {
  uint16_t vertical;    // 0 Normal, 1 Top, 2 Cap, 3 Half, 4 Base, 5 Bottom
  uint16_t horizontal;  // 0 Normal, 1 Left, 2 Centre, 3 Right
};
enum ddTextPath : uint16_t { PEXPathRight = 0, PEXPathLeft = 1, PEXPathUp = 2, PEXPathDown = 3 };
struct ddRange {
  float low, high;
};
struct ddPoint2D {
  float x, y;
};
// Turns the ranges a string's characters covered into its final ranges and
// gives the concatenation and alignment points.  T, B and W are the largest
// top, smallest bottom and largest width of the fonts used.
void ddComputeTextAlignment(float top, float bottom, float width, ddRange *x, ddRange *y, uint16_t path,
                            float expansion, ddTextAlignment alignment, ddPoint2D *concatenation,
                            ddPoint2D *alignmentPoint);

// The attributes QueryTextExtents measures with.
struct ddTextAttributes {
  uint16_t path;
  float expansion;
  float spacing;
  float height;
  ddTextAlignment alignment;
};
// Measures numStrings strings (the request's ISTRING list of size bytes,
// already checked by ddCheckTextStrings) with the entry's fonts, writing 24
// bytes per string; rewrites character sets out of range to 1.  0 or
// BadAlloc.
int ddQueryTextExtents(const ddTextFontEntry &entry, const ddTextAttributes &attributes, uint8_t *strings,
                       uint64_t size, uint32_t numStrings, PEXReplyBuffer *reply);
// Checks that numStrings strings lie within size bytes and that every
// encoding has a width of 0, 1 or 2: 0, BadLength or BadValue (with the bad
// width in *badValue).
int ddCheckTextStrings(const uint8_t *strings, uint64_t size, uint32_t numStrings, uint32_t *badValue);
