// Drives over host directories: paths stay inside their drive's directory
// whatever their "." and ".." components or symbolic links say; and the
// 8.3 splitting of a path.
#include "platform/dos/drives.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/dos/files.h"
#include "platform/dos/path_split.h"

namespace {

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("drives-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "d" / "sub");
    std::filesystem::create_directories(root / "outside");
    std::ofstream(root / "outside" / "secret") << "x";
    std::filesystem::create_symlink(root / "outside", root / "d" / "out");
    std::filesystem::create_symlink(root / "d" / "sub", root / "d" / "in");
    std::filesystem::create_symlink(root / "outside" / "new", root / "d" / "dangling");
    DosConfigureDrive(3, (root / "d").c_str());
  }
  void TearDown() override {
    DosConfigureDrive(3, nullptr);
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
};

TEST_F(DrivesTest, PathsStayInsideTheirDrive) {
  std::string d = (root / "d").string();
  const std::pair<const char *, std::string> cases[] = {
      {"d:/sub/file", d + "/sub/file"},
      {"D:\\sub\\..\\sub\\.\\file", d + "/sub/file"},
      {"d:/../../../etc/passwd", d + "/etc/passwd"},  // ".." stops at the root
      {"d:", d},
      {"d:/in/x", d + "/in/x"},  // a link that stays inside
      {"d:/out/secret", ""},     // a link that leads out
      {"d:/out", ""},
      {"d:/dangling", ""},       // writing through it would create its target outside
      {"e:/x", ""},              // no such drive
      {"c:/x", ""},              // once drives are configured, C: is one of them or none
  };
  for (const auto &[dos, host] : cases) EXPECT_EQ(DosHostPath(dos), host) << dos;
  EXPECT_TRUE(DosDriveExists(3));
  EXPECT_FALSE(DosDriveExists(2));
  EXPECT_EQ(DosOpenFile("d:/out/secret", "rb"), nullptr);
}

TEST(DosSplitPath, DriveDirectoryNameAndExtensionIn83) {
  const struct {
    const char *path, *drive, *directory, *name, *extension;
    bool cut;
  } cases[] = {
      {"c:/dos/command.com", "c:", "/dos/", "command", ".com", false},
      {"a\\b\\readme", "", "a\\b\\", "readme", "", false},
      {"verylongname.text", "", "", "verylong", ".tex", true},
      {"..", "", "", "..", "", false},
      {"d:", "d:", "", "", "", false},
  };
  for (const auto &c : cases) {
    DosPathParts p = DosSplitPath(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.directory, c.directory) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.extension, c.extension) << c.path;
    EXPECT_EQ(p.cut, c.cut) << c.path;
  }
}

}  // namespace
