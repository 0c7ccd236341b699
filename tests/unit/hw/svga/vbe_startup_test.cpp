// VBE start and stop and the UniVBE driver load: the driver path, the
// loader's outcomes and the text mode kept for the way back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dos_glue.h"
#include "options.h"
#include "platform/pc/emulated_svga_card.h"
#include "platform/pc/uvbelib.h"
#include "vbe.h"

namespace fs = std::filesystem;

namespace {

fs::path ShippedDriver() { return fs::path(CORVANE_SOURCE_DIR) / "platform/pc/univbe.drv"; }

struct VbeStartupTest : ::testing::Test {
  VbeStartupTest() : card(EmulatedSvgaCard::Settings{}) {
    card.Install();
    // One directory per process: ctest runs the tests of a program in parallel.
    dir = fs::path(::testing::TempDir()) / ("vbe_startup_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~VbeStartupTest() override {
    UV_uninstall();
    fs::remove_all(dir);
  }
  void ShipDriver() { fs::copy_file(ShippedDriver(), dir / "univbe.drv"); }
  EmulatedSvgaCard card;
  fs::path dir;
};

// A missing driver file is not fatal here; the log names the path looked for.
TEST_F(VbeStartupTest, MissingDriverIsNotFatalAndItsPathIsLogged) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(vbeLoadDriver(dir.c_str(), 1, 0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "UniVBE driver file " + dir.string() + "\\univbe.drv does not exist\n");
}

TEST_F(VbeStartupTest, DriverIsFoundWithAnyTrailingSeparator) {
  ShipDriver();
  for (std::string d : {dir.string(), dir.string() + "\\", dir.string() + "/"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(vbeLoadDriver(d.c_str(), 1, 0), 0) << d;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("UniVBE driver stand-in"), std::string::npos);
    EXPECT_NE(UV_getDriverHeader(), nullptr);
  }
}

TEST_F(VbeStartupTest, EmptyDirectoryMeansTheCurrentOne) {
  ShipDriver();
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  testing::internal::CaptureStderr();
  int result = vbeLoadDriver("", 1, 0);
  testing::internal::GetCapturedStderr();
  fs::current_path(previous);
  EXPECT_EQ(result, 0);
}

TEST_F(VbeStartupTest, PresentVbeIsUsedWhenInstallingIsNotForced) {
  ShipDriver();
  testing::internal::CaptureStderr();
  EXPECT_EQ(vbeLoadDriver(dir.c_str(), 0, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Loader find VBE20 already loaded!\n");
}

// The driver path has 80 bytes with its terminating zero: a driver in a
// directory one character too long is taken as missing, and the log says
// which path was too long and what the limit is.
TEST_F(VbeStartupTest, DirectoryTooLongForThePathIsAMissingDriverAndSaysSo) {
  const std::string base = dir.string() + "/";
  ASSERT_LT(base.size(), 60u);
  for (size_t length : {68u, 69u}) {  // "\univbe.drv" makes 79 and 80 characters
    const std::string library = base + std::string(length - base.size(), 'd');
    fs::create_directories(library);
    fs::copy_file(ShippedDriver(), fs::path(library) / "univbe.drv");
    testing::internal::CaptureStderr();
    const int result = vbeLoadDriver(library.c_str(), 1, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    UV_uninstall();
    if (length == 68) {
      EXPECT_EQ(result, 0) << log;
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(log, "UniVBE driver path " + library + "\\univbe.drv has 80 characters; DOS paths have at most 79\n");
    }
  }
}

TEST_F(VbeStartupTest, InvalidDriverEndsTheProgram) {
  std::ofstream(dir / "univbe.drv") << "not a driver\n";
  EXPECT_EXIT(vbeLoadDriver(dir.c_str(), 1, 0), ::testing::ExitedWithCode(1), "Invalid UniVBE driver file!\n");
}

TEST_F(VbeStartupTest, StartSavesTheTextModeOnceAndStopRestoresIt) {
  ShipDriver();
  std::string library = dir.string() + "/";
  ConfigDirectory = library.c_str();
  testing::internal::CaptureStderr();
  vbeStart();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(vbeSavedTextMode, 3);
  EXPECT_EQ(vbeDriverLoadResult, 0);
  EXPECT_EQ(ConsoleDescriptor, 1);
  ASSERT_EQ(vbeBuildModeList(), 1);
  ASSERT_EQ(vbeSetMode(640, 480, 8, 0), 1);
  vbeDriverLoadResult = 7;
  vbeStart();  // later calls do nothing
  EXPECT_EQ(vbeDriverLoadResult, 7);
  EXPECT_TRUE(card.Scanout().graphics);
  vbeStop();
  EXPECT_FALSE(card.Scanout().graphics);
  vbeSavedTextMode = 0;  // nothing saved: nothing restored
  ASSERT_EQ(vbeSetMode(640, 480, 8, 0), 1);
  vbeStop();
  EXPECT_TRUE(card.Scanout().graphics);
  ConfigDirectory = "";
}

}  // namespace
