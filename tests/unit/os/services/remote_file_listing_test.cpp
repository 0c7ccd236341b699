// The daemon's ls driven by a raw peer: columns, the long format, block
// sizes, the sort orders, classification, several directories, an empty
// directory, a missing drive, names wider than a line, and a peer that
// leaves in the middle of a long listing.
#include <regex>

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

TEST_F(ListingTest, LongFormatShowsModeSizeAndDate) {
  time_t now = std::time(nullptr);
  File("plain.txt", 2000, now - 3600);
  File("run.bat", 5, now - 7200);
  File("old.txt", 1, 946684800);  // 2000-01-01
  std::filesystem::create_directories(C("dir"));
  std::string out = List("ls -lF");
  std::string date = "[A-Z][a-z][a-z] [ 1-3][0-9] ";
  std::regex expected("total 4\n"
                      "drw---- {11}" + date + "\\d\\d:\\d\\d dir/\n"
                      "-rw---a {9}1 " + date + " 2000 old.txt\n"
                      "-rw---a {6}2000 " + date + "\\d\\d:\\d\\d plain.txt\n"
                      "-rwx--a {9}5 " + date + "\\d\\d:\\d\\d run.bat\\*");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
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
  ASSERT_TRUE(StepUntil(*peer, [&] { return TheDaemon().connection == rfd::Connection::WaitConn; }));
}

}  // namespace
}  // namespace daemon_test
