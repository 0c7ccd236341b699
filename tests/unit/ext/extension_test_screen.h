// The window test screen with the built-in extensions registered, and
// requests and replies in either byte order: tests lay out an extension
// request field by field, run it through the request vector a client of
// that byte order uses, and read the reply and events back the same way.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "allocator.h"
#include "block_wakeup.h"
#include "builtin_extensions.h"
#include "byte_swap.h"
#include "device_startup.h"
#include "core/window_test_screen.h"
#include "dispatch.h"
#include "ext/pex/fonts/font_files.h"
#include "extension.h"
#include "privates.h"
#include "wait_loop.h"

namespace extension_test {

using window_test::TestClient;

// Bytes in a chosen byte order.
struct Wire {
  bool swapped = false;
  std::vector<uint8_t> bytes;

  Wire &Card8(unsigned v) {
    bytes.push_back(uint8_t(v));
    return *this;
  }
  Wire &Card16(unsigned v) {
    uint16_t x = uint16_t(v);
    if (swapped) x = Swap16(x);
    Append(&x, 2);
    return *this;
  }
  Wire &Card32(uint32_t v) {
    if (swapped) v = Swap32(v);
    Append(&v, 4);
    return *this;
  }
  Wire &Pad(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  void Append(const void *p, size_t n) {
    auto *b = static_cast<const uint8_t *>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};

// Reads what a client of that byte order was sent.
struct WireReader {
  const std::vector<uint8_t> &bytes;
  bool swapped;
  uint8_t Card8(size_t at) const { return bytes.at(at); }
  uint16_t Card16(size_t at) const {
    (void)bytes.at(at + 1);
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return swapped ? Swap16(v) : v;
  }
  int16_t Int16(size_t at) const { return int16_t(Card16(at)); }
  uint32_t Card32(size_t at) const {
    (void)bytes.at(at + 3);
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return swapped ? Swap32(v) : v;
  }
};

// One row of a table of requests that must fail: the error, and the error
// value when it is not 0.
struct FailingRequest {
  const char *what;
  uint8_t minor;
  Wire body;
  int units;  // -1: the body's length
  int error;
  uint32_t value;
};

// The wait the block handlers leave, in milliseconds; -1 when unlimited.
inline long WaitLeftByBlockHandlers() {
  WaitTime *wait = nullptr;
  RunBlockHandlers(&wait, nullptr);
  return wait ? long(wait->seconds) * 1000 + wait->microseconds / 1000 : -1;
}
inline void RunWakeupHandlersOnce() { RunWakeupHandlers(0, nullptr); }

// Over the window test screen, or over one that derives from it (the input
// test screen).
template <typename Screen>
class ExtensionTestScreenOn : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    FillEmptyVectorSlots();
    // The 3-D extension registers only where a test gives it fonts through
    // PEX_FONTPATH, not wherever the folder the tests run from has some.
    setenv("PEX_FONTPATH", "/nonexistent/pex-fonts", 0);
    PEXFontFiles.directoryKnown = false;
    RegisterExtensions(0, nullptr);
  }
  void TearDown() override {
    ShutDownExtensions();
    for (auto &c : this->clients) c.record.swapped = 0;
    Screen::TearDown();
    // The extensions' screen private indices grew the screen's array (the
    // input test screen frees it itself).
    ServerFree(this->screen.privates);
    this->screen.privates = nullptr;
    // Multi-Buffering reserved a window private.
    ServerFree(this->screen.windowPrivateSizes);
    this->screen.windowPrivateSizes = nullptr;
    this->screen.windowPrivateCount = 0;
    ForgetWindowPrivates();
  }

  static ExtensionRecord *Named(const char *name) {
    for (int i = 0; i < ExtensionCount; i++)
      if (std::strcmp(Extensions[i]->name, name) == 0) return Extensions[i];
    return nullptr;
  }

  // A request body in the client's byte order.
  static Wire Body(TestClient &c) { return Wire{c.record.swapped != 0, {}}; }

  // Runs one request of the named extension: the body follows the 4-byte
  // header; the length is the body's unless given.
  int Run(TestClient &c, const char *extension, uint8_t minor, const Wire &body, int units = -1) {
    ExtensionRecord *record = Named(extension);
    EXPECT_NE(record, nullptr) << extension;
    if (!record) return -1;
    c.CapturingClient::SetRequest(uint8_t(record->majorOpcode), minor, body.bytes, units);
    c.record.errorValue = 0;
    RequestHandler handler = (c.record.swapped ? SwappedRequestVector : RequestVector)[record->majorOpcode];
    return handler(&c.record);
  }

  static WireReader Output(TestClient &c) { return WireReader{c.output, c.record.swapped != 0}; }
};

using ExtensionTestScreen = ExtensionTestScreenOn<window_test::WindowTestScreen>;

}  // namespace extension_test
