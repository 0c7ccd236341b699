// The HOSTS file reader as a table of lines, lookups by name and address,
// resolution, and the "hp-hostname-1" record.
#include "hosts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "options.h"
#include "platform/net/tcpip_kit.h"

namespace {

// Checks the HOSTS reader at two levels: some tests hand ReadHostsEntry an open stream, while the
// lookup and resolution tests go through ConfigDirectory, the global that says where the HOSTS
// file lies. The HostsLookup fixture points that global at a fresh temporary directory and
// restores it afterwards, because later tests share it. The last test uses no HOSTS file and
// compares a built record, byte by byte, with the machine's own host name.
struct Expected {
  const char *line;
  // When false, the reader must return null and the fields below are not compared.
  bool qualifies;
  uint32_t address;
  const char *name;
  std::vector<std::string> aliases;
};

// The caller closes the stream, which also deletes the temporary file. Without the rewind, reading
// would start at the end of the text.
std::FILE *FileOf(const std::string &text) {
  std::FILE *f = std::tmpfile();
  std::fputs(text.c_str(), f);
  std::rewind(f);
  return f;
}

TEST(HostsFile, ReadsEntriesAsTheTableSays) {
  const Expected cases[] = {
      {"10.0.0.9 serverA sa printer # the print server\n", true, 0x0A000009, "serverA", {"sa", "printer"}},
      {"10.0.0.1\tone\ta1 a2 a3 a4 a5\n", true, 0x0A000001, "one", {"a1", "a2", "a3", "a4"}},
      {"[192.168.1.2] bracketed\n", true, 0xC0A80102, "bracketed", {}},
      {"# 10.0.0.2 commented\n", false, 0, nullptr, {}},
      {"10.0.0.3\n", false, 0, nullptr, {}},              // no white space after the address
      {"10.0.3 short\n", false, 0, nullptr, {}},          // three parts
      {"10.0.0.300 toolarge\n", false, 0, nullptr, {}},   // a part beyond a byte
      {"10.0.0.4 nonewline", false, 0, nullptr, {}},      // no line end
  };
  for (const Expected &c : cases) {
    std::FILE *f = FileOf(c.line);
    HostsEntry *e = ReadHostsEntry(f);
    std::fclose(f);
    ASSERT_EQ(e != nullptr, c.qualifies) << c.line;
    if (!e) continue;
    // The entry is examined after its stream was closed, so it must not depend on the stream.
    EXPECT_EQ(*e->address, c.address) << c.line;
    EXPECT_STREQ(e->name, c.name);
    EXPECT_EQ(e->length, 4);
    std::vector<std::string> aliases;
    for (char **a = e->aliases; *a; a++) aliases.push_back(*a);
    EXPECT_EQ(aliases, c.aliases) << c.line;
  }
}

TEST(HostsFile, LongLinesAreSkippedWhole) {
  // The x's and the decoy address share one line: a reader that cut it into buffer-sized pieces
  // could take the tail as an entry for "fake".
  std::string text = "10.0.0.5 " + std::string(5000, 'x') + " 10.0.0.6 fake\n10.0.0.7 real\n";
  std::FILE *f = FileOf(text);
  HostsEntry *e = ReadHostsEntry(f);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, "real");
  EXPECT_EQ(ReadHostsEntry(f), nullptr);
  std::fclose(f);
}

class HostsLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-hosts-XXXXXX";
    directory = mkdtemp(pattern);
    // The file name is joined on directly, so the slash is needed, and it must be added before
    // ConfigDirectory borrows the string's characters.
    directory += "/";
    savedDirectory = ConfigDirectory;
    ConfigDirectory = directory.c_str();
    std::ofstream(directory + "HOSTS") << "# test hosts\n"
                                          "10.0.0.9 serverA sa printer # comment\n"
                                          "bad.address broken\n"
                                          "10.0.0.1 five a1 a2 a3 a4 fifth\n";
  }
  void TearDown() override {
    ConfigDirectory = savedDirectory;
    std::remove((directory + "HOSTS").c_str());
    rmdir(directory.c_str());
  }
  std::string directory;
  const char *savedDirectory = nullptr;
};

TEST_F(HostsLookup, NamesAndAliasesIgnoringCase) {
  // "fifth" is the fifth alias on its line, beyond the four an entry keeps, so it is not found.
  const struct {
    const char *name;
    uint32_t address;
  } cases[] = {
      {"SA", 0x0A000009}, {"printer", 0x0A000009}, {"serverA", 0x0A000009}, {"SERVERA", 0x0A000009},
      {"a4", 0x0A000001}, {"fifth", 0}, {"broken", 0}, {"nothere", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(LookupHostsByName(c.name), c.address) << c.name;
}

TEST_F(HostsLookup, AddressToName) {
  const uint8_t network[4] = {10, 0, 0, 9};
  uint32_t address;
  // Copying the bytes keeps network order, which this lookup takes; the lookup by name returns the
  // same address as the number 0x0A000009.
  std::memcpy(&address, network, 4);
  EXPECT_STREQ(LookupHostsByAddress(address), "serverA");
  const uint8_t zero[4] = {0, 0, 0, 0};
  std::memcpy(&address, zero, 4);
  EXPECT_EQ(LookupHostsByAddress(address), nullptr);  // a broken line is not 0.0.0.0
}

TEST_F(HostsLookup, Resolution) {
  EXPECT_EQ(ResolveHostAddress(nullptr), 0u);
  EXPECT_EQ(ResolveHostAddress("10.0.0.7"), 0x0A000007u);  // dotted: the file is not read
  EXPECT_EQ(ResolveHostAddress("[10.0.0.8]"), 0x0A000008u);
  EXPECT_EQ(ResolveHostAddress("printer"), 0x0A000009u);
  EXPECT_EQ(ResolveHostAddress("1.2.3"), 0u);
}

TEST(HostsResolution, WithoutAFileTheKitResolves) {
  const char *saved = ConfigDirectory;
  ConfigDirectory = "/nonexistent-corvane-dir/";
  EXPECT_EQ(LookupHostsByName("localhost"), 0u);
  EXPECT_EQ(ResolveHostAddress("localhost"), KitLoopbackAddress);
  ConfigDirectory = saved;
}

TEST(HostNameAuth, RecordCarriesTheOfficialHostName) {
  char *data = nullptr;
  int length = 0;
  ASSERT_EQ(BuildHostNameAuth(&data, &length), 1);
  char host[1024];
  ASSERT_TRUE(KitHostName(host, sizeof host));
  // Counts the closing zero, which the record carries: for a host named "box", n is 4, the length
  // is 4 + 14 + 4 = 22 and the name starts at byte 18.
  size_t n = std::strlen(host) + 1;
  ASSERT_EQ(size_t(length), 4 + 14 + n);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 14);
  EXPECT_EQ((uint8_t(data[2]) << 8) | uint8_t(data[3]), int(n));
  EXPECT_EQ(std::string(data + 4, 14), std::string("hp-hostname-1", 14));
  EXPECT_EQ(std::string(data + 18), std::string(host));
  char *again = nullptr;
  int againLength = 0;
  BuildHostNameAuth(&again, &againLength);
  EXPECT_EQ(again, data);  // built once
}

}  // namespace
