// The extension test screen with the 3-D extension registered from a font
// directory of the test's own (a default font with a square at 42 and a
// glyph 65 of advance 70), fixture font files written field by field, and
// PEX requests run through the vector a client of its byte order uses.
#pragma once
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "atoms.h"
#include "ext/extension_test_screen.h"
#include "ext/pex/fonts/font_files.h"
#include "ext/pex/protocol/pex_protocol.h"

namespace pex_test {

using extension_test::TestClient;
using extension_test::Wire;
using extension_test::WireReader;

// A glyph of a fixture font: advance and strokes of (x, y) points.
struct FixtureGlyph {
  float advance;
  std::vector<std::vector<std::pair<float, float>>> strokes;
};
inline FixtureGlyph Square(float advance, float size = 50) {
  return {advance, {{{0, 0}, {size, 0}, {size, size}, {0, size}, {0, 0}}}};
}

// Little-endian fields appended to a byte vector.
struct LittleEndian {
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void Name(const std::string &text) {  // an 80-byte field, cut without its zero when long
    for (size_t i = 0; i < 80; i++) bytes.push_back(i < text.size() ? uint8_t(text[i]) : 0);
  }
};

// A ".pho" file; the counts can be forced to lie.
struct FixtureFont {
  std::string name = "Fixture";
  uint32_t slots = 128;
  float top = 100, bottom = -20, width = 70;
  std::map<uint32_t, FixtureGlyph> glyphs;
  std::vector<std::pair<std::string, std::string>> props;
  int64_t forcedSlots = -1, forcedProps = -1;  // -1: the true counts
  std::map<uint32_t, uint32_t> forcedStrokes;   // code -> the stroke count written
  std::map<uint32_t, uint32_t> forcedPoints;    // code -> each stroke's point count written

  std::vector<uint8_t> Bytes() const {
    LittleEndian file, data;
    file.U32(0);
    file.Name(name);
    file.F32(top), file.F32(bottom), file.F32(width);
    file.U32(forcedSlots >= 0 ? uint32_t(forcedSlots) : slots);
    file.U32(forcedProps >= 0 ? uint32_t(forcedProps) : uint32_t(props.size()));
    file.bytes.resize(256, 0);
    for (auto &[n, v] : props) file.Name(n), file.Name(v);
    size_t dataStart = file.bytes.size() + 12 * slots;
    for (uint32_t code = 0; code < slots; code++) {
      auto g = glyphs.find(code);
      if (g == glyphs.end()) {
        file.U32(0), file.F32(0), file.U32(0);
        continue;
      }
      const FixtureGlyph &glyph = g->second;
      file.U32(0), file.F32(glyph.advance), file.U32(uint32_t(dataStart + data.bytes.size()));
      uint32_t points = 0;
      for (auto &stroke : glyph.strokes) points += uint32_t(stroke.size());
      auto strokes = forcedStrokes.find(code);
      auto counts = forcedPoints.find(code);
      data.U32(0);
      data.U32(strokes != forcedStrokes.end() ? strokes->second : uint32_t(glyph.strokes.size()));
      data.U32(points);
      for (auto &stroke : glyph.strokes) {
        data.U32(counts != forcedPoints.end() ? counts->second : uint32_t(stroke.size())), data.U32(0);
        for (auto [x, y] : stroke) data.F32(x), data.F32(y);
      }
    }
    file.bytes.insert(file.bytes.end(), data.bytes.begin(), data.bytes.end());
    return file.bytes;
  }
};

// The default font of every PEX test screen.
inline FixtureFont DefaultFixture() {
  FixtureFont font;
  font.name = "Roman_M";
  font.top = 100, font.bottom = -25, font.width = 70;
  font.glyphs[42] = Square(60);
  font.glyphs[65] = {70, {{{0, 0}, {70, 100}}}};
  return font;
}

// A font directory of the test's own, named by PEX_FONTPATH while it lives.
class FontDirectory {
 public:
  FontDirectory() {
    char pattern[] = "/tmp/pexfontsXXXXXX";
    path_ = mkdtemp(pattern);
    setenv("PEX_FONTPATH", path_.c_str(), 1);
    PEXFontFiles.directoryKnown = false;
  }
  ~FontDirectory() {
    unsetenv("PEX_FONTPATH");
    PEXFontFiles.directoryKnown = false;
    std::filesystem::remove_all(path_);
  }
  void Write(const std::string &file, const std::vector<uint8_t> &bytes) const {
    std::ofstream(path_ + "/" + file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

class PexTestScreen : public extension_test::ExtensionTestScreen {
 protected:
  void SetUp() override {
    SetUpAtoms();
    fonts.Write("Roman_M.pho", DefaultFixture().Bytes());
    extension_test::ExtensionTestScreen::SetUp();
    ASSERT_TRUE(PEX.registered);
  }
  void TearDown() override {
    extension_test::ExtensionTestScreen::TearDown();
    ResetAtoms();
  }

  static Wire &Float(Wire &w, float v) { return w.Card32(std::bit_cast<uint32_t>(v)); }

  // Runs a PEX request of the given opcode; the body follows the header.
  int Pex(TestClient &c, uint8_t opcode, const Wire &body, int units = -1) {
    return Run(c, "X3D-PEX", opcode, body, units);
  }

  FontDirectory fonts;
};

}  // namespace pex_test
