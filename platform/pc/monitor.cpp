// Rendering the card's scan-out into RGB and writing it through libpng.
#include "platform/pc/monitor.h"

#include <png.h>

#include <cstdio>

namespace {

// Turns a snapshot of the card's scan-out into an RGB picture and saves it as a PNG.
// RenderMonitorPicture sizes and labels the picture, then has Pixel convert video memory one pixel
// at a time; WriteMonitorPng wraps WritePng in a temporary file and a rename. Nothing is kept
// between calls, so the snapshot and the picture carry all the data.
constexpr int TextWidth = 640, TextHeight = 400;

// Widens a 5- or 6-bit component to 8 bits, full scale to 0xFF.
uint8_t Expand(uint32_t value, int bits) {
  uint32_t v = value & ((1u << bits) - 1);
  // The top bits are repeated in the low ones to fill the range evenly: a 6-bit 0x20 becomes 0x80
  // | 0x02 = 0x82.
  return static_cast<uint8_t>((v << (8 - bits)) | (v >> (2 * bits - 8)));
}

void Pixel(const ScanoutState &s, size_t at, uint8_t *rgb) {
  // Wraps addresses past the end of memory back to its start; the mask is right only for a
  // power-of-two memorySize.
  const size_t mask = s.memorySize - 1;
  auto byte = [&](size_t i) { return s.memory[(at + i) & mask]; };
  if (s.bitsPerPixel == 8) {
    const uint8_t *entry = &s.dac[(byte(0) & s.dacMask) * 3];
    for (int c = 0; c < 3; c++) rgb[c] = Expand(entry[c], 6);
  } else if (s.bitsPerPixel == 16) {
    uint32_t p = byte(0) | (uint32_t(byte(1)) << 8);
    // Expand masks off the higher fields itself, so 0xF800 gives FF 00 00.
    rgb[0] = Expand(p >> 11, 5);
    rgb[1] = Expand(p >> 5, 6);
    rgb[2] = Expand(p, 5);
  } else {
    rgb[0] = byte(2);
    rgb[1] = byte(1);
    rgb[2] = byte(0);
  }
}

}  // namespace

MonitorPicture RenderMonitorPicture(const ScanoutState &s) {
  MonitorPicture p;
  p.display = !s.syncOn ? "off" : s.blanked ? "blanked" : "on";
  if (!s.graphics) {
    p.mode = "text";
    p.width = TextWidth;
    p.height = TextHeight;
  } else {
    p.mode = std::to_string(s.width) + "x" + std::to_string(s.height) + "x" + std::to_string(s.bitsPerPixel);
    p.width = s.width;
    p.height = s.height;
  }
  p.rgb.assign(size_t(p.width) * p.height * 3, 0);
  // The zero fill above is already the finished black picture in these cases.
  if (!s.graphics || p.display != "on" || !s.memory) return p;
  const size_t bytesPerPixel = s.bitsPerPixel / 8;
  for (int y = 0; y < p.height; y++) {
    size_t line = s.displayStart + size_t(y) * s.stride;
    for (int x = 0; x < p.width; x++) Pixel(s, line + x * bytesPerPixel, &p.rgb[(size_t(y) * p.width + x) * 3]);
  }
  return p;
}

namespace {

// libpng reports errors by longjmp; nothing here needs unwinding.
bool WritePng(const MonitorPicture &picture, std::FILE *f) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // An error in a later libpng call jumps back here with a nonzero value, so one cleanup path
  // serves both failures.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_text text[2] = {};
  text[0].compression = text[1].compression = PNG_TEXT_COMPRESSION_NONE;
  text[0].key = const_cast<char *>("Mode");
  text[0].text = const_cast<char *>(picture.mode.c_str());
  text[1].key = const_cast<char *>("Display");
  text[1].text = const_cast<char *>(picture.display.c_str());
  png_set_text(png, info, text, 2);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; y++)
    png_write_row(png, const_cast<png_bytep>(&picture.rgb[size_t(y) * picture.width * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteMonitorPng(const MonitorPicture &picture, const char *path) {
  std::string temporary = std::string(path) + ".part";
  std::FILE *f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = WritePng(picture, f);
  // fclose stands first so that the file is closed even after a failed write; buffered bytes may
  // fail only here, so its result decides on the rename.
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}
