// Option files: word splitting, comments, nesting, files without words,
// and the fatal ends (unreadable files, files that name themselves).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"

namespace {

// Gives each test a temporary directory, in which Write creates option files and Expand runs
// ExpandConfigOptions over a command line that names them. The expanded list comes back as plain
// strings, so most tests come down to comparing words. TearDown removes what Write recorded; a
// file made in another way would keep the directory from going.
class OptionFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and dir
    // is set after the call.
    char pattern[] = "/tmp/optfileXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // rmdir takes only an empty directory, so the files go first. A name written twice is listed
    // twice, and its second remove fails without effect.
    for (const std::string &f : files) std::remove(f.c_str());
    rmdir(dir.c_str());
  }
  std::string Write(const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    files.push_back(path);
    return path;
  }
  // Expands the words (after the program name) and returns the result.
  std::vector<std::string> Expand(std::vector<std::string> words) {
    // The argument lists stay reachable to the end, as the server's do
    // (never destroyed, so the leak check at exit still sees them).
    static auto *kept = new std::vector<std::vector<std::string>>;
    // When the outer vectors grow they move the inner ones but not their heap buffers, so word and
    // list pointers from earlier calls stay valid.
    static auto *argvs = new std::vector<std::vector<char *>>;
    static auto *lists = new std::vector<char **>;
    words.insert(words.begin(), "corvane");
    kept->push_back(std::move(words));
    argvs->emplace_back();
    std::vector<char *> &argv = argvs->back();
    for (std::string &w : kept->back()) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The closing null is not counted: four words and the program name make six pointers and an
    // argc of 5.
    int argc = static_cast<int>(argv.size()) - 1;
    char **list = argv.data();
    ExpandConfigOptions(&argc, &list);
    lists->push_back(list);
    EXPECT_EQ(list[argc], nullptr);
    std::vector<std::string> result(list + 1, list + argc);
    return result;
  }
  std::string dir;
  std::vector<std::string> files;
};

using Words = std::vector<std::string>;

std::string Numbered(const char *format, int i) {
  char text[32];
  std::snprintf(text, sizeof text, format, i);
  return text;
}

TEST_F(OptionFileTest, WordsAndCommentsAreSplicedInPlace) {
  // The # after a space starts a comment that runs to the line end, so this -bs must not show up;
  // the # inside a#b belongs to the word.
  std::string f = Write("a.cfg", "-s 2 # a comment -bs\n  -logo\t-x a#b\n#whole line\nlast");
  EXPECT_EQ(Expand({":1", "-config", f, "-terminate"}),
            (Words{":1", "-s", "2", "-logo", "-x", "a#b", "last", "-terminate"}));
}

TEST_F(OptionFileTest, CarriageReturnsOfDosTextAreDropped) {
  std::string f = Write("dos.cfg", "-s\r\n2\r\n");
  EXPECT_EQ(Expand({"-config", f}), (Words{"-s", "2"}));
}

TEST_F(OptionFileTest, NestedFilesAreExpandedToo) {
  std::string inner = Write("inner.cfg", "-bs -su\n");
  std::string outer = Write("outer.cfg", "-ac -config " + inner + " -wm\n");
  // inner.cfg is reached twice, through outer.cfg and directly, and both mentions expand:
  // repetition without a cycle is accepted.
  EXPECT_EQ(Expand({"-config", outer, "-config", inner}), (Words{"-ac", "-bs", "-su", "-wm", "-bs", "-su"}));
}

// A file whose only words name another file leaves no word of its own in
// the list; its text is freed (the leak check at exit sees it otherwise).
TEST_F(OptionFileTest, AFileThatOnlyNamesAnotherLeavesNothingBehind) {
  std::string inner = Write("only-inner.cfg", "-bs\n");
  std::string middle = Write("only-middle.cfg", "# forwards\n-config " + inner + "\n");
  std::string outer = Write("only-outer.cfg", "-config " + middle);
  EXPECT_EQ(Expand({"-su", "-config", outer, "-wm"}), (Words{"-su", "-bs", "-wm"}));
}

TEST_F(OptionFileTest, FilesWithoutWordsAddNothing) {
  for (const char *text : {"", "\n \t\n", "# only a comment\n#another"}) {
    std::string f = Write("empty.cfg", text);
    EXPECT_EQ(Expand({"-bs", "-config", f, "-su"}), (Words{"-bs", "-su"})) << '"' << text << '"';
  }
}

TEST_F(OptionFileTest, ConfigWithoutAFileNameStays) {
  EXPECT_EQ(Expand({"-bs", "-config"}), (Words{"-bs", "-config"}));
  EXPECT_EQ(Expand({"-Config", "x"}), (Words{"-Config", "x"}));
}

using OptionFileDeathTest = OptionFileTest;

TEST_F(OptionFileDeathTest, UnreadableFilesEndTheServer) {
  EXPECT_EXIT(Expand({"-config", dir + "/missing"}), testing::ExitedWithCode(1),
              "\nFatal server error:\nCan't open option file .*/missing\n");
  // On Linux a directory can be opened for reading and fail only at the read, so this is a
  // different path from the missing file, with the same message.
  EXPECT_EXIT(Expand({"-config", dir}), testing::ExitedWithCode(1), "Can't open option file ");
}

TEST_F(OptionFileDeathTest, FilesThatNameThemselvesStop) {
  std::string self = dir + "/self.cfg";
  Write("self.cfg", "-bs -config " + self + "\n");
  EXPECT_EXIT(Expand({"-config", self}), testing::ExitedWithCode(1), "Option files nested too deeply");
  std::string a = dir + "/a.cfg", b = dir + "/b.cfg";
  Write("a.cfg", "-config " + b);
  Write("b.cfg", "-config " + a);
  EXPECT_EXIT(Expand({"-config", a}), testing::ExitedWithCode(1), "Option files nested too deeply");
}

TEST_F(OptionFileDeathTest, FilesThatMultiplyStop) {
  // No cycle, but each file names the next three times: 3^6 files in all.
  std::string next = Write("m7.cfg", "-bs");
  // Built from the innermost file out: m1 is read once, m2 3 times, m3 9 times. The depth is
  // seven, which NestingWithinTheLimitIsFine accepts, so the number of files is what stops this.
  for (int i = 6; i >= 1; --i) {
    std::string line = "-config " + next + " ";
    next = Write(Numbered("m%d.cfg", i), line + line + line);
  }
  EXPECT_EXIT(Expand({"-config", next}), testing::ExitedWithCode(1), "Too many option files");
}

TEST_F(OptionFileTest, NestingWithinTheLimitIsFine) {
  std::string next;
  for (int i = 7; i >= 1; --i) {
    std::string text = Numbered("-w%d", i);
    // n7 holds just -w7, n6 holds -w6 and then names n7, and so on up to n1. Each word stands
    // before the nested file, so the result counts upwards.
    if (!next.empty()) text += " -config " + next;
    next = Write(Numbered("n%d.cfg", i), text);
  }
  Words expected;
  for (int i = 1; i <= 7; ++i) expected.push_back(Numbered("-w%d", i));
  EXPECT_EQ(Expand({"-config", next}), expected);
}

}  // namespace
