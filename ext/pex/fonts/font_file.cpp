// Reading a ".pho" font file into a font info.  Every field is decoded as
// little-endian whatever the host, and every count the file gives (glyph
// slots, properties, strokes, points) is checked against the file's size in
// 64 bits before anything is allocated for it, so a hostile file can make
// the load fail but never overrun or exhaust memory.
#include <cstdio>
#include <cstring>
#include <memory>

#include "allocator.h"
#include "atoms.h"
#include "client_values.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/fonts/font_files.h"
#include "ext/pex/protocol/pex_protocol.h"
#include "platform/dos/directories.h"
#include "platform/dos/files.h"
#include "x_protocol.h"

namespace {

// The sizes and offsets of the file's parts, in bytes. They are 64 bits wide so that a product
// with a 32-bit count from the file cannot wrap.
constexpr uint64_t HeaderSize = 108;
constexpr uint64_t PropertiesStart = 256;
// Two 80-byte name fields, the property's name and then its value. The glyph directory follows the
// last property, so with 2 properties it starts at 256 + 320 = 576.
constexpr uint64_t PropertySize = 160;
// A word, the advance as a float, and the glyph's offset from the start of the file. An offset of
// 0 marks a code without a glyph.
constexpr uint64_t DirectoryEntrySize = 12;
constexpr uint64_t GlyphHeaderSize = 12;
constexpr uint64_t StrokeHeaderSize = 8;
constexpr uint64_t PointSize = 8;

// Builds the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters. Each byte is widened to unsigned before its shift, since a high byte shifted by 24
// could overflow a signed int.
uint32_t LittleEndian32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float LittleEndianFloat(const uint8_t *p) { return std::bit_cast<float>(LittleEndian32(p)); }

struct CloseFile {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

// An open font file: reads at offsets from its start, within its size.
class FontFile {
 public:
  // Takes over the open file, which is closed when this object goes, whichever way loading ends.
  FontFile(std::FILE *file, uint64_t size) : file_(file), size_(size) {}
  // Whether count items of itemSize bytes lie in the file from offset.
  bool Holds(uint64_t offset, uint64_t count, uint64_t itemSize) const {
    return FitsWithin(offset, count, itemSize, size_);
  }
  // Fails on a range outside the file, a failed seek or a short read. The range test comes first
  // and also keeps the cast to long in range, as the size itself came from a long.
  bool Read(uint64_t offset, void *into, uint64_t n) {
    if (!Holds(offset, 1, n)) return false;
    return std::fseek(file_.get(), long(offset), SEEK_SET) == 0 && std::fread(into, 1, n, file_.get()) == n;
  }

 private:
  std::unique_ptr<std::FILE, CloseFile> file_;
  uint64_t size_;
};

int FontError() { return PEXErrorCode(PEXFontError); }

}  // namespace

bool miFindPEXFontFile(const std::string &name, std::string *path) {
  const std::string &directory = miGetPEXFontDirectory();
  DosFindData find;
  std::string search = directory + "/*.*";
  for (int status = DosFindFirst(search.c_str(), 0, &find); status == 0; status = DosFindNext(&find)) {
    std::string stem;
    // The stem is lower-cased before the comparison, so the caller's name must be too. The path is
    // built from the directory's own spelling, and the first match in directory order wins.
    if (ddStripPhoSuffix(find.name, &stem) && stem == name) {
      *path = directory + "/" + find.name;
      return true;
    }
  }
  return false;
}

namespace {

// An 80-byte name field as a NUL-terminated string.
void CopyNameField(char (&into)[PEXFontNameSize], const uint8_t *field) {
  std::memcpy(into, field, PEXFontNameSize);
  // A field that fills all 80 bytes has no terminator of its own; its last byte is given up,
  // leaving 79 characters. AtomOfField depends on this for its strlen.
  into[PEXFontNameSize - 1] = '\0';
}

uint32_t AtomOfField(const uint8_t *field) {
  char text[PEXFontNameSize];
  CopyNameField(text, field);
  return AtomForName(text, unsigned(std::strlen(text)), true);
}

// The property array belongs to info as soon as it is allocated, so an error part of the way
// through needs no cleanup here: miLoadPEXFontFile frees the contents of info on any failure.
int ReadProperties(FontFile &file, uint32_t count, ddPEXFontInfo *info) {
  if (!file.Holds(PropertiesStart, count, PropertySize)) return FontError();
  info->props = static_cast<ddFontProperty *>(ServerAllocZeroed(long(count * sizeof(ddFontProperty))));
  if (!info->props) return ErrorBadAlloc;
  info->numProps = count;
  for (uint32_t i = 0; i < count; i++) {
    uint8_t record[PropertySize];
    if (!file.Read(PropertiesStart + i * PropertySize, record, PropertySize)) return FontError();
    uint32_t name = AtomOfField(record), value = AtomOfField(record + PEXFontNameSize);
    if (name == AtomAllocFailed || value == AtomAllocFailed) return ErrorBadAlloc;
    info->props[i] = {name, value};
  }
  return ErrorSuccess;
}

// Reads the strokes that follow a glyph's header, each a small header and then its points. Every
// failure here returns BadAlloc, including data that runs past the file's end, while the other
// readers give the Font error for that.
int ReadStrokes(FontFile &file, uint64_t at, uint32_t strokeCount, ddGlyph *glyph) {
  // Each stroke takes at least its header: a count the file cannot hold is
  // refused before the list array is sized by it.
  if (!file.Holds(at, strokeCount, StrokeHeaderSize)) return ErrorBadAlloc;
  miVertexListSet &strokes = glyph->strokes;
  strokes.vertexType = DD_2D_POINT;
  strokes.lists = static_cast<miVertexList *>(ServerAllocZeroed(long(strokeCount * sizeof(miVertexList))));
  if (!strokes.lists) return ErrorBadAlloc;
  strokes.numLists = strokes.maxLists = strokeCount;
  // The count from the glyph's header is replaced by the sum over the strokes, so it agrees with
  // the points actually read.
  glyph->numPoints = 0;
  for (uint32_t s = 0; s < strokeCount; s++) {
    uint8_t header[StrokeHeaderSize];
    if (!file.Read(at, header, StrokeHeaderSize)) return ErrorBadAlloc;
    at += StrokeHeaderSize;
    uint32_t n = LittleEndian32(header);
    // The offset has already moved past this header, so the next stroke is read from the right
    // place. The zeroed list stays as an empty one.
    if (n == 0) continue;
    if (!file.Holds(at, n, PointSize)) return ErrorBadAlloc;
    uint64_t bytes = uint64_t(n) * PointSize;
    auto *raw = static_cast<uint8_t *>(ServerAlloc(long(bytes)));
    if (!raw) return ErrorBadAlloc;
    miVertexList &list = strokes.lists[s];
    // Stored before the read, so that the buffer is reachable from info and gets freed if the read
    // fails.
    list.points = raw;
    if (!file.Read(at, raw, bytes)) return ErrorBadAlloc;
    // Converts the points in place. Each is decoded into a local first and then written over the 8
    // bytes it came from, which works because a ddCoord2D of two floats takes no more room than
    // that.
    for (uint32_t i = 0; i < n; i++) {
      ddCoord2D point = {LittleEndianFloat(raw + i * PointSize), LittleEndianFloat(raw + i * PointSize + 4)};
      std::memcpy(raw + i * sizeof point, &point, sizeof point);
    }
    list.numPoints = n;
    list.bytesAllocated = uint32_t(bytes);
    glyph->numPoints += n;
    at += bytes;
  }
  return ErrorSuccess;
}

// One glyph at its directory entry; *stroked tells whether it has strokes.
int ReadGlyph(FontFile &file, const uint8_t *entry, ddGlyph *glyph, bool *stroked) {
  glyph->dirWord = LittleEndian32(entry);
  glyph->advance = LittleEndianFloat(entry + 4);
  // Widened to 64 bits, so that adding the header size to an offset near the 32-bit limit cannot
  // wrap.
  uint64_t offset = LittleEndian32(entry + 8);
  uint8_t header[GlyphHeaderSize];
  if (!file.Read(offset, header, GlyphHeaderSize)) return FontError();
  glyph->glyphWord = LittleEndian32(header);
  uint32_t strokeCount = LittleEndian32(header + 4);
  // Stands for a glyph without strokes; otherwise ReadStrokes overwrites it.
  glyph->numPoints = LittleEndian32(header + 8);
  *stroked = strokeCount > 0;
  return *stroked ? ReadStrokes(file, offset + GlyphHeaderSize, strokeCount, glyph) : ErrorSuccess;
}

// Goes over the directory twice: once to count the glyphs present, so their records fit in one
// block, and once to read them. With offsets 0, 600, 0, 640, two records are allocated, codes 1
// and 3 point at them in turn, and codes 0 and 2 stay null.
int ReadGlyphs(FontFile &file, uint64_t directoryStart, ddPEXFontInfo *info) {
  uint32_t count = info->numGlyphs;
  // A font of no glyph slots is refused as the allocation of none fails.
  if (count == 0) return ErrorBadAlloc;
  if (!file.Holds(directoryStart, count, DirectoryEntrySize)) return FontError();
  uint64_t directoryBytes = uint64_t(count) * DirectoryEntrySize;
  std::unique_ptr<uint8_t, void (*)(void *)> directory(static_cast<uint8_t *>(ServerAlloc(long(directoryBytes))),
                                                       ServerFree);
  if (!directory) return ErrorBadAlloc;
  if (!file.Read(directoryStart, directory.get(), directoryBytes)) return FontError();
  info->glyphs = static_cast<ddGlyph **>(ServerAllocZeroed(long(count * sizeof(ddGlyph *))));
  if (!info->glyphs) return ErrorBadAlloc;
  uint32_t present = 0;
  for (uint32_t code = 0; code < count; code++)
    if (LittleEndian32(directory.get() + code * DirectoryEntrySize + 8)) present++;
  // A directory of empty slots is still a valid font, with every glyph pointer null and no
  // records.
  if (present == 0) return ErrorSuccess;
  info->glyphRecords = static_cast<ddGlyph *>(ServerAllocZeroed(long(present * sizeof(ddGlyph))));
  if (!info->glyphRecords) return ErrorBadAlloc;
  ddGlyph *next = info->glyphRecords;
  bool anyStroked = false;
  for (uint32_t code = 0; code < count; code++) {
    const uint8_t *entry = directory.get() + code * DirectoryEntrySize;
    if (!LittleEndian32(entry + 8)) continue;
    info->glyphs[code] = next;
    bool stroked = false;
    if (int error = ReadGlyph(file, entry, next++, &stroked)) return error;
    if (!stroked) continue;
    // The first and last glyph span just the codes that have strokes. If code 32 has none and
    // codes 33 to 126 do, the range is 33 to 126. Codes are visited in rising order, so the latest
    // one seen is the highest.
    if (!anyStroked) info->firstGlyph = code;
    info->lastGlyph = code;
    anyStroked = true;
  }
  return ErrorSuccess;
}

int ReadFont(FontFile &file, ddPEXFontInfo *info) {
  uint8_t header[HeaderSize];
  if (!file.Read(0, header, HeaderSize)) return FontError();
  CopyNameField(info->name, header + 4);
  info->top = LittleEndianFloat(header + 84);
  info->bottom = LittleEndianFloat(header + 88);
  info->maxWidth = LittleEndianFloat(header + 92);
  info->numGlyphs = LittleEndian32(header + 96);
  // Read as signed, so a negative count means no properties instead of some billions of them; the
  // directory then starts at byte 256.
  int32_t properties = int32_t(LittleEndian32(header + 100));
  uint32_t propertyCount = properties > 0 ? uint32_t(properties) : 0;
  if (propertyCount)
    if (int error = ReadProperties(file, propertyCount, info)) return error;
  return ReadGlyphs(file, PropertiesStart + uint64_t(propertyCount) * PropertySize, info);
}

}  // namespace

int miLoadPEXFontFile(std::string_view name, ddPEXFontInfo *info) {
  if (name.size() > PEXMaxFontNameLength) return FontError();
  std::string path;
  if (!miFindPEXFontFile(PEXLowerLatin1(name), &path)) return FontError();
  std::FILE *raw = DosOpenFile(path.c_str(), "rb");
  if (!raw) return FontError();
  long length = DosFileLength(raw);
  // An unknown or zero length becomes a size of 0, so the header read is refused and the load ends
  // with the Font error.
  FontFile file(raw, length > 0 ? uint64_t(length) : 0);
  int error = ReadFont(file, info);
  // The readers leave half-filled contents in info when they fail; this one call releases them for
  // all, while info itself stays with the caller.
  if (error) ddFreeFontInfoContents(info);
  return error;
}
