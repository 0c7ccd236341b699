// The monitor against a card double: what it shows at each depth, and the
// blanked and powered-down states.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc/emulated_pc.h"
#include "platform/pc/emulated_svga_card.h"
#include "platform/pc/monitor.h"
#include "platform/pc/monitor_service.h"
#include "platform/pc/video_card.h"

namespace {

// Tests set up a card's state and memory by hand, render them with RenderMonitorPicture and
// compare single pixels, the mode text and the display state; one also takes the picture through a
// PNG file and back. The later service tests work on the shared EmulatedPcCard through BIOS calls
// and read the files that result. The two that change its mode share one picture path as well, so
// they delete the old picture before the step under test and finish with the card in text mode.
class CardDouble : public VideoCard {
 public:
  CardDouble(int width, int height, int bpp) : memory(1 << 16, 0) {
    state.graphics = true;
    state.width = width;
    state.height = height;
    state.bitsPerPixel = bpp;
    state.stride = width * bpp / 8;
    // Points into this object's own vector, so a test may change bytes in memory but must not make
    // it reallocate.
    state.memory = memory.data();
    state.memorySize = memory.size();
  }
  ScanoutState Scanout() const override { return state; }
  void ListenForLeavingGraphics(LeavingGraphicsListener) override {}
  std::vector<uint8_t> memory;
  ScanoutState state;
};

std::vector<uint8_t> At(const MonitorPicture &p, int x, int y) {
  // Rows are packed with no padding, three bytes a pixel. Nothing checks the range, so x and y
  // must lie inside the picture.
  const uint8_t *q = &p.rgb[(size_t(y) * p.width + x) * 3];
  return {q[0], q[1], q[2]};
}

TEST(MonitorTest, EightBitPixelsGoThroughTheDacAndItsMask) {
  CardDouble card(16, 4, 8);
  card.state.dac[5 * 3 + 0] = 0x3F;
  card.state.dac[5 * 3 + 1] = 0x20;
  card.state.dac[5 * 3 + 2] = 0x00;
  card.memory[1 * 16 + 2] = 5;
  card.memory[1 * 16 + 3] = 0x15;  // masked to 5 below
  card.state.dacMask = 0x0F;
  MonitorPicture p = RenderMonitorPicture(card.Scanout());
  EXPECT_EQ(p.mode, "16x4x8");
  EXPECT_EQ(p.display, "on");
  // Six-bit DAC levels widen to eight bits by repeating their top bits: 0x20 becomes 0x80 | 0x02 =
  // 0x82, and 0x3F reaches full 0xFF.
  EXPECT_EQ(At(p, 2, 1), (std::vector<uint8_t>{0xFF, 0x82, 0x00}));
  EXPECT_EQ(At(p, 3, 1), At(p, 2, 1));
  EXPECT_EQ(At(p, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(MonitorTest, DirectColourDepths) {
  CardDouble c16(4, 2, 16);
  c16.memory[0] = 0x1F;  // blue 31
  // Pixels are little-endian 5-6-5, so byte 3 is the high half of pixel 1, which reads 0xF800.
  c16.memory[3] = 0xF8;  // red 31
  MonitorPicture p = RenderMonitorPicture(c16.Scanout());
  EXPECT_EQ(At(p, 0, 0), (std::vector<uint8_t>{0, 0, 0xFF}));
  EXPECT_EQ(At(p, 1, 0), (std::vector<uint8_t>{0xFF, 0, 0}));
  CardDouble c32(4, 2, 32);
  // Pixel 1 starts at byte 4 and is stored blue, green, red; the picture holds it as red, green,
  // blue.
  c32.memory[4] = 0x10;
  c32.memory[5] = 0x20;
  c32.memory[6] = 0x30;
  p = RenderMonitorPicture(c32.Scanout());
  EXPECT_EQ(At(p, 1, 0), (std::vector<uint8_t>{0x30, 0x20, 0x10}));
}

TEST(MonitorTest, StrideAndDisplayStartPickTheShownPixels) {
  CardDouble card(4, 2, 8);
  card.state.dac[7 * 3] = 0x3F;
  card.state.stride = 64;
  card.state.displayStart = 64 * 3 + 10;
  // Row 0 starts at byte 202 and row 1 one stride later at 266, so byte 267 is (1, 1). Stepping by
  // the visible width of 4 would miss it.
  card.memory[64 * 4 + 10 + 1] = 7;  // shown at (1, 1)
  MonitorPicture p = RenderMonitorPicture(card.Scanout());
  EXPECT_EQ(At(p, 1, 1)[0], 0xFF);
  EXPECT_EQ(At(p, 1, 0)[0], 0);
}

TEST(MonitorTest, BlankedAndPoweredDownDisplaysAreBlack) {
  CardDouble card(4, 2, 32);
  // Assigning the same size keeps the buffer, so state.memory stays valid. White pixels make sure
  // that black can only come from blanking.
  card.memory.assign(card.memory.size(), 0xFF);
  card.state.blanked = true;
  MonitorPicture p = RenderMonitorPicture(card.Scanout());
  EXPECT_EQ(p.display, "blanked");
  EXPECT_EQ(At(p, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
  // blanked is still set here, so this also checks that lost sync takes precedence over blanking.
  card.state.syncOn = false;
  EXPECT_EQ(RenderMonitorPicture(card.Scanout()).display, "off");
  card.state.graphics = false;
  p = RenderMonitorPicture(card.Scanout());
  EXPECT_EQ(p.mode, "text");
  // The text picture has its own size and ignores the 4x2 set in the card state.
  EXPECT_EQ(p.width, 640);
}

TEST(MonitorTest, PngCarriesThePictureAndItsState) {
  CardDouble card(3, 2, 32);
  // Byte 21 is the green byte of pixel (2, 1), the last pixel. Green sits in the middle in both
  // byte orders, so it is found at offset 1 again below.
  card.memory[(1 * 3 + 2) * 4 + 1] = 0x77;
  std::string path = ::testing::TempDir() + "monitor_test_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(WriteMonitorPng(RenderMonitorPicture(card.Scanout()), path.c_str()));
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  // Must come after the header is read, which fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  EXPECT_EQ(rgb[(1 * 3 + 2) * 3 + 1], 0x77);
  std::FILE *f = std::fopen(path.c_str(), "rb");
  std::string bytes(4096, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  // The explicit length keeps the NUL between key and text: 4 + 1 + 6 = 11 bytes. Splitting the
  // literal stops the 3 from joining \0 as an octal escape.
  EXPECT_NE(bytes.find(std::string("Mode\0" "3x2x32", 11)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("Display\0" "on", 10)), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace

namespace {

// The service of the emulated PC, started once per test program on a
// picture file of its own.
std::string ServicePicture() {
  // The static initialiser runs on the first call only, so whichever test comes first starts the
  // service. The variable is set just around the start and does not leak into other tests.
  static const std::string path = [] {
    std::string p = ::testing::TempDir() + "monitor_service_" + std::to_string(getpid()) + ".png";
    setenv("CORVANE_MONITOR", p.c_str(), 1);
    StartMonitorService(EmulatedPcCard());
    unsetenv("CORVANE_MONITOR");
    return p;
  }();
  return path;
}

bool Exists(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::string bytes;  // the file, for its text chunks
  bool Says(const char *key, const char *value) const {
    return bytes.find(std::string(key) + '\0' + value) != std::string::npos;
  }
};

Png ReadPng(const std::string &path) {
  Png p;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  // A file that is missing or can't be decoded gives an empty Png of width 0, which callers can
  // test before they index rgb.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return Png{};
  p.width = int(image.width);
  p.height = int(image.height);
  std::FILE *f = std::fopen(path.c_str(), "rb");
  p.bytes.resize(8192);
  p.bytes.resize(std::fread(p.bytes.data(), 1, p.bytes.size(), f));
  std::fclose(f);
  return p;
}

// A BIOS call on the PC's own card (other tests install cards of their own).
RealModeRegisters VideoBios(uint32_t ax, uint32_t bx = 0) {
  RealModeRegisters r = {};
  r.eax = ax;
  r.ebx = bx;
  EmulatedPcCard().VideoBios(r);
  return r;
}

TEST(MonitorServiceTest, TheTextScreenGoesToASecondFile) {
  EXPECT_EQ(MonitorTextPicturePath("/tmp/lib/monitor.png"), "/tmp/lib/monitor-text.png");
  EXPECT_EQ(MonitorTextPicturePath("screen"), "screen-text.png");
  // With nothing in front of it, .png counts as the name and not as an extension to replace.
  EXPECT_EQ(MonitorTextPicturePath(".png"), ".png-text.png");
}

// The program's last graphics frame survives its switch back to text mode:
// it is written as the mode is left, and a later picture of the text screen
// goes to the second file.
TEST(MonitorServiceTest, LeavingGraphicsKeepsTheLastFrame) {
  const std::string path = ServicePicture(), text = MonitorTextPicturePath(path);
  EmulatedSvgaCard &card = EmulatedPcCard();
  // VBE function 0x4F02 sets mode 0x101, 640x480 with 8 bits per pixel; 0x004F in AX reports
  // success.
  ASSERT_EQ(VideoBios(0x4F02, 0x101).eax & 0xFFFF, 0x004F);
  card.WritePort(0x3C8, 9);  // DAC entry 9: red
  for (uint8_t c : {0x3F, 0x00, 0x00}) card.WritePort(0x3C9, c);
  card.Memory().Bytes()[2 * 640 + 3] = 9;
  // With both files gone, whatever exists after the mode switch was written by it.
  std::remove(path.c_str());
  std::remove(text.c_str());
  VideoBios(0x0003);
  ASSERT_FALSE(card.Scanout().graphics);
  Png last = ReadPng(path);
  ASSERT_EQ(last.width, 640);
  EXPECT_TRUE(last.Says("Mode", "640x480x8"));
  EXPECT_EQ(last.rgb[(2 * 640 + 3) * 3], 0xFF);
  EXPECT_EQ(last.rgb[(2 * 640 + 4) * 3], 0x00);
  EXPECT_FALSE(Exists(text));
  ASSERT_TRUE(CaptureMonitorPicture());
  Png screen = ReadPng(text);
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 400);
  EXPECT_TRUE(screen.Says("Mode", "text"));
  // Capturing the text screen must leave the saved graphics frame untouched.
  EXPECT_EQ(ReadPng(path).bytes, last.bytes);
  std::remove(path.c_str());
  std::remove(text.c_str());
}

// SIGUSR1 has the monitor write its picture.
TEST(MonitorServiceTest, SignalWritesThePicture) {
  const std::string path = ServicePicture();
  EmulatedSvgaCard &card = EmulatedPcCard();
  ASSERT_EQ(VideoBios(0x4F02, 0x101).eax & 0xFFFF, 0x004F);
  std::remove(path.c_str());
  ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
  std::FILE *f = nullptr;
  // Up to 500 waits of 10 ms give the thread about five seconds before the test fails.
  for (int i = 0; i < 500 && !f; i++) {  // the picture is written by the monitor's own thread
    f = std::fopen(path.c_str(), "rb");
    if (!f) usleep(10000);
  }
  ASSERT_NE(f, nullptr);
  char signature[8] = {};
  EXPECT_EQ(std::fread(signature, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Leaving graphics writes the picture again, so the files are removed only after this switch.
  VideoBios(0x0003);
  ASSERT_FALSE(card.Scanout().graphics);
  std::remove(path.c_str());
  std::remove(MonitorTextPicturePath(path).c_str());
}

}  // namespace
