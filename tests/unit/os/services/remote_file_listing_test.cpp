// The daemon's ls driven by a raw peer: columns, the long format, block
// sizes, the sort orders, classification, several directories, an empty
// directory, a missing drive, names wider than a line, and a peer that
// leaves in the middle of a long listing.
#include <sys/stat.h>

#include <ctime>

#include "daemon_peer.h"

namespace daemon_test {
namespace {

const std::string Nul(1, '\0');

class ListingTest : public DaemonTest {
 protected:
  void File(const std::string &name, size_t size, int64_t modified = 0) {
    Spit(C(name), std::string(size, 'x'));
    if (modified) {
      auto when = std::filesystem::file_time_type::clock::now() -
                  std::chrono::seconds(std::time(nullptr) - modified);
      std::filesystem::last_write_time(C(name), when);
    }
  }
  // What the listing sends between the status byte and the closing line
  // feed and zero byte.
  std::string List(const std::string &command, uint16_t errorPort = 0) {
    rfd::ResetDaemon();
    auto peer = Start(command, "fred", errorPort);
    EXPECT_TRUE(StepUntilClosed(*peer)) << command;
    errors = peer->errors;
    std::string r = peer->received;
    if (r.size() >= 3 && r[0] == '\0' && r.compare(r.size() - 2, 2, "\n" + Nul) == 0)
      return r.substr(1, r.size() - 3);
    return "unexpected: " + r;
  }
  std::string errors;
};

TEST_F(ListingTest, ShortListingsInColumnsSortedByName) {
  for (const char *name : {"eee", "bbb", "aaa", "ddd", "ccc"}) File(name, 10);
  EXPECT_EQ(List("ls"), "aaa   bbb   ccc   ddd   eee");
  EXPECT_EQ(List("ls -r"), "eee   ddd   ccc   bbb   aaa");
  EXPECT_EQ(List("ls -1"), "aaa\nbbb\nccc\nddd\neee");
  EXPECT_EQ(List("ls -1 a* c*"), "aaa\nccc");
}

TEST_F(ListingTest, ColumnsAreFilledColumnByColumn) {
  // Names of 17 characters: 20 columns each, four to a line of 80.
  std::vector<std::string> names;
  for (int i = 0; i < 7; i++) names.push_back(std::string(16, char('a' + i)) + "x");
  for (const std::string &n : names) File(n, 1);
  std::string pad(3, ' ');
  // Seven in four columns: two rows, the first three columns hold two.
  std::string expected = names[0] + pad + names[2] + pad + names[4] + pad + names[6] + "\n" + names[1] + pad +
                         names[3] + pad + names[5];
  EXPECT_EQ(List("ls"), expected);
}

// The date as the runtime writes it: month, day and time within this year.
std::string ThisYear(time_t t) { return std::string(std::ctime(&t) + 4, 12); }

TEST_F(ListingTest, LongFormatShowsModeSizeAndDate) {
  time_t now = std::time(nullptr);
  time_t recent = now - 3600;
  if (std::string(std::ctime(&recent) + 20, 4) != std::string(std::ctime(&now) + 20, 4)) recent = now;
  const time_t y2kNoon = 946728000;
  File("plain.txt", 2000, recent);
  File("run.bat", 5, recent);
  File("old.txt", 1, y2kNoon);  // 2000-01-01, midday
  std::filesystem::create_directories(C("dir"));
  std::filesystem::last_write_time(C("dir"), std::filesystem::last_write_time(C("plain.txt")));
  std::string old = std::string(std::ctime(&y2kNoon) + 4, 6) + "  2000";
  EXPECT_EQ(List("ls -lF"), "total 4\n"
                            "drw----           " + ThisYear(recent) + " dir/\n"
                            "-rw---a         1 " + old + " old.txt\n"
                            "-rw---a      2000 " + ThisYear(recent) + " plain.txt\n"
                            "-rwx--a         5 " + ThisYear(recent) + " run.bat*");
  // A "C" after the "l" leaves the long lines one to a row.
  for (const char *command : {"ls -lC", "ls -l -C", "ls -lS-C"})
    EXPECT_EQ(List(command), List("ls -l")) << command;
}

TEST_F(ListingTest, ATimeTheRuntimeCannotWriteShowsAsAQuestionMark) {
  // tmpfs keeps times far beyond any year the runtime can write.
  std::filesystem::path far = std::filesystem::path("/dev/shm") / ("rfd-far-" + std::to_string(getpid()));
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
  std::filesystem::create_directories(far);
  std::string file = (far / "far.txt").string();
  Spit(file, "x");
  timespec times[2] = {{int64_t(1) << 62, 0}, {int64_t(1) << 62, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  DosConfigureDrive(3, far.c_str());
  std::string out = List("ls -l d:/far.txt");
  DosConfigureDrive(3, nullptr);
  std::filesystem::remove_all(far);
  EXPECT_EQ(out, "-rw---a         1 ? d:/far.txt");
}

TEST_F(ListingTest, SizesInBlocksAndTheSortOrders) {
  time_t now = std::time(nullptr);
  File("one", 1, now - 300);
  File("kilo", 1024, now - 200);
  File("more", 1025, now - 100);
  EXPECT_EQ(List("ls -s"), "total 4\n 1 kilo    2 more    1 one");
  EXPECT_EQ(List("ls -t"), "more   kilo   one");
  EXPECT_EQ(List("ls -tr"), "one    kilo   more");
  EXPECT_EQ(List("ls -S"), "one    kilo   more");
  EXPECT_EQ(List("ls -t-"), "kilo   more   one") << "a letter followed by - is off";
}

TEST_F(ListingTest, SeveralDirectoriesGetHeadersAndAnEmptyOneItsName) {
  std::filesystem::create_directories(C("d1"));
  std::filesystem::create_directories(C("d2"));
  std::filesystem::create_directories(C("empty"));
  File("d1/x", 1);
  File("d2/y", 1);
  EXPECT_EQ(List("ls d1 d2"), "d1:\nx\n\nd2:\ny");
  EXPECT_EQ(List("ls d1 empty"), "d1:\nx\n\nempty:\n");
  EXPECT_EQ(List("ls -l empty"), "total 0\n");
  EXPECT_EQ(List("ls d1/x d2"), "d1/x\n\nd2:\ny");
}

TEST_F(ListingTest, APathHeaderNamesTheWorkingDirectory) {
  File("a", 1);
  std::filesystem::create_directories(C("sub"));
  File("sub/b", 1);
  EXPECT_EQ(List("ls -P"), "c:/\na     sub");
  EXPECT_EQ(List("ls -P sub"), "sub\nb");
  auto cd = Start("cd sub", "fred", 0, 1001);
  ASSERT_TRUE(StepUntilClosed(*cd));
  auto peer = Start("ls -P", "fred", 0, 1002);
  ASSERT_TRUE(StepUntilClosed(*peer));
  EXPECT_EQ(peer->received, Nul + "c:/sub/.\nb\n" + Nul);
}

TEST_F(ListingTest, LinksThatLeadOutOfTheDriveAreNotListed) {
  std::filesystem::create_directories(root / "outside");
  Spit((root / "outside" / "secret").string(), "secret");
  std::filesystem::create_symlink(root / "outside", C("out"));
  std::filesystem::create_symlink(root / "outside" / "secret", C("secretlink"));
  File("kept", 1);
  std::filesystem::create_symlink(C("kept"), C("inside"));
  EXPECT_EQ(List("ls"), "inside   kept");
  EXPECT_EQ(List("ls -l out"), "") << "not there at all";
}

TEST_F(ListingTest, HiddenEntriesOnlyWithA) {
  File(".hidden", 1);
  File("shown", 1);
  EXPECT_EQ(List("ls"), "shown");
  std::string all = List("ls -la");
  EXPECT_NE(all.find("-rw-h-a"), std::string::npos) << all;
  EXPECT_NE(all.find(".hidden"), std::string::npos) << all;
}

TEST_F(ListingTest, AMissingDriveIsNotReady) {
  EXPECT_EQ(List("ls q:", 904), "unexpected: " + Nul);
  EXPECT_EQ(errors, "Drive not ready\n");
  rfd::ResetDaemon();
  auto peer = Start("ls nowhere/x");
  ASSERT_TRUE(StepUntilClosed(*peer));
  EXPECT_EQ(peer->received, Nul + "\x01" "Drive not ready\n");
}

TEST_F(ListingTest, NamesWiderThanALineStillGetAColumn) {
  std::string wide(150, 'w');
  File(wide, 1);
  File("a", 1);
  EXPECT_EQ(List("ls"), "a\n" + wide);
}

TEST_F(ListingTest, APeerThatLeavesEndsTheListing) {
  for (int i = 0; i < 3000; i++) File("file" + std::to_string(i), 1);
  auto peer = Start("ls -l");
  ASSERT_TRUE(StepUntil(*peer, [&] { return peer->received.size() > 1000; }));
  close(peer->fd);
  peer->fd = -1;
  peer->closed = true;
  ASSERT_TRUE(StepUntil(*peer, [&] { return rfd::OpenSessions() == 0; }));
}

}  // namespace
}  // namespace daemon_test
