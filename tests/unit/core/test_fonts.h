// Fonts made for the tests: BDF text turned into PCF files (by bdftopcf)
// in a temporary directory with its fonts.dir and fonts.alias, each glyph
// known to the test, so that
// listings, metrics and drawn pixels are checked against what the files
// say rather than against the font library.  Also a bench that opens them
// through the server's path element types without any client.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "atoms.h"
#include "core/font_internal.h"
#include "font_library.h"
#include "fonts.h"
#include "generation_steps.h"

namespace test_fonts {

// One glyph as the BDF file gives it: advance, the bitmap's offset from the
// origin (x right, y up to the bitmap's bottom row) and its rows ('#' ink).
struct Glyph {
  int code;
  int advance, xOffset, yOffset;
  std::vector<std::string> rows;
  int Width() const { return rows.empty() ? 0 : int(rows[0].size()); }
  int Height() const { return int(rows.size()); }
  int LeftBearing() const { return xOffset; }
  int RightBearing() const { return xOffset + Width(); }
  int Ascent() const { return yOffset + Height(); }
  int Descent() const { return -yOffset; }
};

struct Font {
  std::string name;  // XLFD
  std::string file;
  int ascent, descent;
  int defaultChar;  // -1: none
  std::vector<Glyph> glyphs;
  const Glyph *Find(int code) const {
    for (const Glyph &g : glyphs)
      if (g.code == code) return &g;
    return nullptr;
  }
  // The glyph drawn for a character: its own or the default character's.
  const Glyph *Drawn(int code) const {
    const Glyph *g = Find(code);
    return g ? g : defaultChar >= 0 ? Find(defaultChar) : nullptr;
  }
};

// Rows of a glyph with some ink in every row, from a seed.
inline std::vector<std::string> PatternRows(int width, int height, unsigned seed) {
  std::vector<std::string> rows;
  for (int y = 0; y < height; y++) {
    std::string row(size_t(width), '.');
    unsigned v = seed * 2654435761u + unsigned(y) * 40503u + 17u;
    for (int x = 0; x < width; x++) {
      v = v * 1103515245u + 12345u;
      if ((v >> 16) & 1) row[size_t(x)] = '#';
    }
    row[size_t((seed + unsigned(y)) % unsigned(width))] = '#';
    // Ink in the first and last column too: the bitmap is the ink's box.
    if (y == 0) row[0] = '#';
    if (y == height - 1) row[size_t(width - 1)] = '#';
    rows.push_back(row);
  }
  return rows;
}

inline Font Proportional() {
  Font f{"-corvane-prop-medium-r-normal--12-120-75-75-p-60-iso8859-1", "prop.bdf", 9, 3, '?', {}};
  f.glyphs = {
      {' ', 4, 0, 0, {}},
      {'.', 3, 0, 0, {"##", "##"}},
      {'?', 6, 0, 0, PatternRows(5, 8, 1)},
      {'A', 6, 0, 0, {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'W', 10, 0, 0, PatternRows(9, 7, 2)},
      // An italic f: ink left of its origin and past its advance.
      {'f', 3, -1, -2, {"...###", "..#...", "..#...", ".####.", "..#...", "..#...", ".#....", ".#....", "#.....", "#....."}},
      {'g', 6, 0, -3, PatternRows(5, 9, 3)},
      // Taller than the font: above its ascent and below its descent.
      {'|', 3, 1, -4, PatternRows(1, 14, 4)},
      {'z', 2, -3, 0, PatternRows(4, 5, 5)},
  };
  return f;
}

// Ink wider than the glyph code's 32-bit word.
inline Font Wide() {
  Font f{"-corvane-wide-medium-r-normal--12-120-75-75-p-60-iso8859-1", "wide.bdf", 8, 2, -1, {}};
  f.glyphs = {{'M', 41, 0, 0, PatternRows(40, 6, 6)}, {'i', 3, 0, 0, PatternRows(2, 6, 7)}};
  return f;
}

// A terminal font of w-pixel cells: every glyph fills its cell.
inline Font Cells(int w) {
  Font f{"-corvane-cell" + std::to_string(w) + "-medium-r-normal--11-110-75-75-c-" + std::to_string(w * 10) +
             "-iso8859-1",
         "cell" + std::to_string(w) + ".bdf", 8, 3, ' ', {}};
  for (int c = 32; c < 127; c++) {
    std::vector<std::string> rows =
        c == ' ' ? std::vector<std::string>(11, std::string(size_t(w), '.')) : PatternRows(w, 11, unsigned(c * 31 + w));
    f.glyphs.push_back({c, w, 0, -3, rows});
  }
  return f;
}

// Two rows of characters: 16-bit text is row and column.
inline Font Matrix() {
  Font f{"-corvane-matrix-medium-r-normal--12-120-75-75-c-80-jisx0208.1983-0", "matrix.bdf", 9, 3, 0x2121, {}};
  for (int row = 0x21; row <= 0x22; row++)
    for (int col = 0x21; col <= 0x24; col++)
      f.glyphs.push_back({row * 256 + col, 8, 0, -3, PatternRows(8, 12, unsigned(row * 256 + col))});
  return f;
}

// Every glyph the same solid box: all ink bounds agree.
inline Font Solid() {
  Font f{"-corvane-solid-medium-r-normal--6-60-75-75-c-40-iso8859-1", "solid.bdf", 6, 0, -1, {}};
  for (int c = '0'; c <= '9'; c++) f.glyphs.push_back({c, 5, 0, 0, std::vector<std::string>(6, "####")});
  return f;
}

inline std::vector<Font> AllFonts() {
  std::vector<Font> fonts = {Proportional(), Wide(), Matrix(), Solid()};
  for (int w : {4, 5, 6, 7, 8, 9, 12, 16, 32}) fonts.push_back(Cells(w));
  return fonts;
}

inline std::string Hex(const std::string &row) {
  std::string out;
  const size_t bytes = (row.size() + 7) / 8;
  for (size_t b = 0; b < bytes; b++) {
    unsigned v = 0;
    for (size_t i = 0; i < 8; i++) v = v << 1 | (b * 8 + i < row.size() && row[b * 8 + i] == '#');
    char text[3];
    std::snprintf(text, sizeof text, "%02X", v);
    out += text;
  }
  return out;
}

inline std::string Bdf(const Font &f) {
  std::string s = "STARTFONT 2.1\nFONT " + f.name + "\nSIZE 12 75 75\nFONTBOUNDINGBOX 40 16 -3 -4\n";
  s += "STARTPROPERTIES " + std::string(f.defaultChar >= 0 ? "3" : "2") + "\n";
  s += "FONT_ASCENT " + std::to_string(f.ascent) + "\nFONT_DESCENT " + std::to_string(f.descent) + "\n";
  if (f.defaultChar >= 0) s += "DEFAULT_CHAR " + std::to_string(f.defaultChar) + "\n";
  s += "ENDPROPERTIES\nCHARS " + std::to_string(f.glyphs.size()) + "\n";
  for (const Glyph &g : f.glyphs) {
    s += "STARTCHAR c" + std::to_string(g.code) + "\nENCODING " + std::to_string(g.code) + "\n";
    s += "SWIDTH 500 0\nDWIDTH " + std::to_string(g.advance) + " 0\n";
    s += "BBX " + std::to_string(g.Width()) + " " + std::to_string(g.Height()) + " " + std::to_string(g.xOffset) +
         " " + std::to_string(g.yOffset) + "\nBITMAP\n";
    for (const std::string &row : g.rows) s += Hex(row) + "\n";
    s += "ENDCHAR\n";
  }
  return s + "ENDFONT\n";
}

inline const char *AliasFile() {
  return "corvane-alias -corvane-prop-medium-r-normal--12-120-75-75-p-60-iso8859-1\n"
         "chain1 chain2\n"
         "chain2 corvane-alias\n"
         "loopa loopb\n"
         "loopb loopa\n";
}

inline void WriteFile(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The fonts in a directory of their own, removed again at the end.
class Directory {
 public:
  Directory() {
    char pattern[] = "/tmp/corvane-fonts-XXXXXX";
    path = mkdtemp(pattern);
    std::vector<Font> fonts = AllFonts();
    std::string dir = std::to_string(fonts.size()) + "\n";
    for (const Font &f : fonts) {
      const std::string bdf = path + "/" + f.file, pcf = bdf.substr(0, bdf.size() - 3) + "pcf";
      WriteFile(bdf, Bdf(f));
      EXPECT_EQ(std::system(("bdftopcf -o '" + pcf + "' '" + bdf + "'").c_str()), 0) << f.file;
      std::remove(bdf.c_str());
      const std::string file = f.file.substr(0, f.file.size() - 3) + "pcf";
      dir += file + " " + f.name + "\n";
      files.push_back(file);
    }
    WriteFile(path + "/fonts.dir", dir);
    WriteFile(path + "/fonts.alias", AliasFile());
  }
  ~Directory() {
    for (const std::string &f : files) std::remove((path + "/" + f).c_str());
    std::remove((path + "/fonts.dir").c_str());
    std::remove((path + "/fonts.alias").c_str());
    rmdir(path.c_str());
  }
  Directory(const Directory &) = delete;
  Directory &operator=(const Directory &) = delete;
  std::string path;

 private:
  std::vector<std::string> files;
};

// The pixels a string sets with its glyphs drawn from the origin (x, y),
// each glyph's in turn (where glyphs overlap a pixel comes once per glyph),
// and the x past it.
struct Ink {
  std::set<std::pair<int, int>> pixels;
  std::vector<std::pair<int, int>> strokes;
  int endX;
};
inline Ink InkOf(const Font &f, const std::vector<int> &codes, int x, int y) {
  Ink ink{{}, {}, x};
  for (int code : codes) {
    const Glyph *g = f.Drawn(code);
    if (!g) continue;
    const int top = y - g->Ascent();
    for (int r = 0; r < g->Height(); r++)
      for (int c = 0; c < g->Width(); c++)
        if (g->rows[size_t(r)][size_t(c)] == '#') {
          ink.pixels.insert({ink.endX + g->xOffset + c, top + r});
          ink.strokes.push_back({ink.endX + g->xOffset + c, top + r});
        }
    ink.endX += g->advance;
  }
  return ink;
}
// What text drawn from (x, y) makes of each pixel it touches: 1 the
// foreground (glyph ink), 0 the background (image text's box: from x for
// the text's advance, the font's ascent and descent rows).
inline std::map<std::pair<int, int>, int> TextModel(const Font &f, const std::vector<int> &codes, int x, int y,
                                                    bool image) {
  std::map<std::pair<int, int>, int> model;
  const Ink ink = InkOf(f, codes, x, y);
  if (image) {
    const int left = ink.endX < x ? ink.endX : x, right = ink.endX < x ? x : ink.endX;
    for (int py = y - f.ascent; py < y + f.descent; py++)
      for (int px = left; px < right; px++) model[{px, py}] = 0;
  }
  for (const auto &p : ink.pixels) model[p] = 1;
  return model;
}
// Calls paint(x, y, foreground) for what text drawn from (x, y) does: image
// text once per pixel of its box and ink, poly text once per glyph pixel
// (a raster op then applies as often as glyphs overlap).
template <class Paint>
void ForEachTextPixel(const Font &f, const std::vector<int> &codes, int x, int y, bool image, Paint paint) {
  if (image) {
    for (const auto &[p, value] : TextModel(f, codes, x, y, true)) paint(p.first, p.second, value == 1);
    return;
  }
  for (const auto &p : InkOf(f, codes, x, y).strokes) paint(p.first, p.second, true);
}
inline std::vector<int> Codes(const std::string &text) {
  std::vector<int> codes;
  for (unsigned char c : text) codes.push_back(c);
  return codes;
}

// The server's font element types with the test directory as the path,
// and fonts opened through them without a client.
class LibraryBench {
 public:
  explicit LibraryBench(const std::string &path) {
    SetUpAtoms();
    SetUpFonts();
    std::string counted(1, char(path.size()));
    counted += path;
    int bad = 0;
    EXPECT_EQ(InstallFontPathFromNames(1, reinterpret_cast<const uint8_t *>(counted.data()), &bad), 0);
  }
  ~LibraryBench() {
    for (auto &[element, font] : opened) FontElementCloseFont(element, font);
    ResetFontPathTypes();
    ResetAtoms();
  }
  LibraryBench(const LibraryBench &) = delete;
  LibraryBench &operator=(const LibraryBench &) = delete;

  // The font of that name, aliases followed; null when there is none.
  FontRecord *Open(const std::string &name) {
    if (FontPathCount == 0) return nullptr;
    FontPathEntry *element = FontPath[0];
    std::string current = name;
    for (int step = 0; step < 20; step++) {
      FontRecord *font = nullptr;
      char *alias = nullptr;
      int status = FontElementOpenFont(nullptr, element, FontLoadEverything, current.data(), int(current.size()), 0,
                                       &font, &alias, nullptr);
      if (status == FontNameIsAlias && alias) {
        current = alias;
        continue;
      }
      if (status != FontSuccessful || !font) return nullptr;
      // The library hands out a font it has open again: it is closed once.
      for (auto &[e, f] : opened)
        if (f == font) return font;
      if (!FontElementOf(font)) SetFontElement(font, element);
      FontReferenceCount(font) = 1;
      opened.push_back({element, font});
      return font;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<FontPathEntry *, FontRecord *>> opened;
};

}  // namespace test_fonts
