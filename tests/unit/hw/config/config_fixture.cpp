// Test support for the configuration parsers.
#include "config_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "allocator.h"
#include "hw/config/config_sections.h"
#include "device_info.h"
#include "device_options.h"
#include "mode_validation.h"
#include "network_settings.h"
#include "platform/dos/files.h"
#include "screen_driver.h"

namespace {

// Constant-initialised globals, copied before any test changes them.
const NetworkSettings InitialNetwork = NetworkConfig;
const ScreenDriver InitialSvga = SvgaScreenDriver;

// Walks a list that ends in null, unlike the ring in ResetScreenDriver. next is read first,
// because mode is gone after the call.
void FreeModeList(ModeLine *mode) {
  while (mode) {
    ModeLine *next = mode->next;
    FreeModeLine(mode);
    mode = next;
  }
}

// Frees what a parse may have allocated, then restores the saved struct in one assignment. The
// order matters: the assignment overwrites the pointers, and the memory could no longer be freed.
void ResetScreenDriver() {
  ScreenDriver &r = SvgaScreenDriver;
  FreeModeRing(r.modes);
  if (r.monitor) {
    FreeModeList(r.monitor->modes);
    ServerFree(r.monitor->identifier);
    ServerFree(r.monitor->vendor);
    ServerFree(r.monitor->model);
    ServerFree(r.monitor);
  }
  ServerFree(r.chipset);
  ServerFree(r.ramdac);
  ServerFree(r.clockProg);
  r = InitialSvga;
  ScreensConfigured = 0;
}

void ResetNetwork() {
  NetworkSettings &n = NetworkConfig;
  // Uses the count left by the last test, so it must run before the struct is restored.
  for (int i = 0; i < n.gatewayCount; i++) ServerFree(n.gateways[i]);
  ServerFree(n.domainsList);
  ServerFree(n.rexecCommand);
  n = InitialNetwork;
}

void ResetDeviceInfo() {
  ServerFree(DeviceInfo.keymapLayout);
  ServerFree(DeviceInfo.mouseDeviceName);
  DeviceInfo = {};
}

void ResetOptions() {
  ConfigFilePath[0] = '\0';
  ProbeOnly = 0;
  VerbosityLevel = 1;
  FontPathOnCommandLine = ColorDatabaseOnCommandLine = SaverTimeOnCommandLine = 0;
  RequestedBitsPerPixel = -1;
  RequestedWeight[0] = RequestedWeight[1] = RequestedWeight[2] = 0;
  RedGammaExponent = GreenGammaExponent = BlueGammaExponent = 1.0;
  ServerFree(RexecHost);
  RexecHost = nullptr;
  NetDebugLevel = 0;
}

void ResetAll() {
  if (ActiveConfigReader) ReleaseConfigReader(ActiveConfigReader);
  ActiveConfigReader = nullptr;
  ReleaseConfigSections();
  ResetScreenDriver();
  ResetNetwork();
  ResetDeviceInfo();
  ResetOptions();
  ServerFree(ConfigFontPath);
  ConfigFontPath = nullptr;
  FontPathFromFile = 0;
}

}  // namespace

// Resets here as well as in TearDown, so the first test also starts from the known state.
void ConfigTest::SetUp() {
  ResetAll();
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/corvane-config-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  directory = pattern;
}

void ConfigTest::TearDown() {
  ResetAll();
  std::string command = "rm -rf '" + directory + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// May be called repeatedly in one test: the previous reader is released and the file rewritten.
// Text is written by length in binary mode, so NUL bytes reach the reader.
void ConfigTest::Load(const std::string &text) {
  if (ActiveConfigReader) ReleaseConfigReader(ActiveConfigReader);
  std::string path = directory + "/test.cfg";
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  ActiveConfigReader = CreateConfigReader();
  ActiveConfigReader->file = DosOpenFile(path.c_str(), "r");
  ASSERT_NE(ActiveConfigReader->file, nullptr);
  // Error reports print this path. The short name keeps them independent of the random directory,
  // and the expectation macros match it.
  std::strcpy(ActiveConfigReader->path, "test.cfg");
}

// Puts a backslash before regex metacharacters, so "a.b" becomes "a\.b" and the dot no longer
// matches other characters.
std::string Literal(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
    out += c;
  }
  return out;
}
