// PEX font files (".pho") and the font directory they live in: finding the
// directory, matching and listing font names, reading a font file into a
// font info, and the cache of loaded infos that listing with information
// reads from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ddPEXFontInfo;

// A font name (or a pattern) longer than this names no font: file names on
// the host stop well before it.
constexpr size_t PEXMaxFontNameLength = 255;
// No listing returns more names than this.
constexpr uint16_t PEXMaxListedFonts = 200;

// One loaded font info kept for listing, with the file's size and time so
// that a changed file is read again.
struct PEXCachedFontInfo {
  std::string name;  // lower-cased, without ".pho"
  uint32_t fileSize;
  int64_t modified;
  ddPEXFontInfo *info;
};

struct PEXFontFileState {
  std::string directory;
  bool directoryKnown;
  std::vector<PEXCachedFontInfo> cache;
};
extern PEXFontFileState PEXFontFiles;

// PEX_FONTPATH, else the program's directory followed by "fonts/PEX";
// worked out on the first call and kept.
const std::string &miGetPEXFontDirectory();

// ISO Latin-1 lower case of a name.
std::string PEXLowerLatin1(std::string_view text);

// A pattern split at its first and last '*'.
struct PEXFontPattern {
  size_t headLength;  // characters before the first '*' (all when none)
  size_t tailStart;   // index just after the last '*' (length when none)
  size_t length;
};
PEXFontPattern miSplitFontPattern(std::string_view pattern);
// Whether the name matches the (lower-cased) pattern.
bool miMatchFontPattern(std::string_view name, std::string_view pattern, const PEXFontPattern &split);

// The lower-cased name without its suffix when the file name ends in
// ".pho" exactly.
bool ddStripPhoSuffix(std::string_view fileName, std::string *name);

// The names of the fonts matching the pattern, in directory order, at most
// maxNames of them (and never more than PEXMaxListedFonts); false when the
// directory cannot be read.
bool miListPEXFontFiles(std::string_view pattern, uint16_t maxNames, std::vector<std::string> *names);

// The path of the first ".pho" file whose lower-cased stem is the
// (lower-cased) name; false when there is none.
bool miFindPEXFontFile(const std::string &name, std::string *path);

// Reads the named font file into the (zeroed) info: 0, the Font error or
// BadAlloc.  On failure the info holds nothing allocated.
int miLoadPEXFontFile(std::string_view name, ddPEXFontInfo *info);

// A loaded font info for listing, from the cache or read now; 0 or the
// loader's error.  The info stays owned by the cache.
int miCachedFontInfo(const std::string &name, const ddPEXFontInfo **info);
// Empties the cache (its property atoms belong to the generation).
void miForgetCachedFontInfos();
