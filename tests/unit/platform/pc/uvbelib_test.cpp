// The UVBELib stand-in's install results for present, missing and broken
// driver files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc/emulated_svga_card.h"
#include "platform/pc/uvbelib.h"

namespace fs = std::filesystem;

namespace {

// The driver file the project ships, found from this source file.
fs::path ShippedDriver() { return fs::path(CORVANE_SOURCE_DIR) / "platform/pc/univbe.drv"; }

struct UvbeLibTest : ::testing::Test {
  UvbeLibTest() : card(EmulatedSvgaCard::Settings{}) {
    card.Install();
    // One directory per process: ctest runs the tests of a program in parallel.
    dir = fs::path(::testing::TempDir()) / ("uvbelib_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~UvbeLibTest() override {
    UV_uninstall();
    fs::remove_all(dir);
  }
  EmulatedSvgaCard card;
  fs::path dir;
};

TEST_F(UvbeLibTest, ShippedDriverInstalls) {
  fs::copy_file(ShippedDriver(), dir / "univbe.drv");
  std::string withBackslash = dir.string() + "\\";
  EXPECT_EQ(UV_install(withBackslash.c_str(), 1, 0), UvInstalled);
  ASSERT_NE(UV_getDriverHeader(), nullptr);
  EXPECT_EQ(UV_getDriverHeader()->versionMajor, 2);
  UV_uninstall();
  EXPECT_EQ(UV_getDriverHeader(), nullptr);
}

TEST_F(UvbeLibTest, PresentVbeIsKeptUnlessInstallingIsForced) {
  fs::copy_file(ShippedDriver(), dir / "univbe.drv");
  EXPECT_EQ(UV_install(dir.c_str(), 0, 0), UvAlreadyLoaded);
  EXPECT_EQ(UV_getDriverHeader(), nullptr);
}

TEST_F(UvbeLibTest, MissingAndInvalidDrivers) {
  EXPECT_EQ(UV_install(dir.c_str(), 1, 0), UvDriverNotFound);
  std::ofstream(dir / "univbe.drv") << "MZ not a driver\n";
  EXPECT_EQ(UV_install(dir.c_str(), 1, 0), UvInvalidDriver);
  std::ofstream(dir / "univbe.drv") << "UNIVBE DRIVER 1.2\nbanner: old\n";
  EXPECT_EQ(UV_install(dir.c_str(), 1, 0), UvInvalidDriver);
  EXPECT_EQ(UV_getDriverHeader(), nullptr);
}

}  // namespace
