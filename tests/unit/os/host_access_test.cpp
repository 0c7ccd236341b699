// Host access control: address families, the access list and its ChangeHosts
// checks, the listing, the host test of admission, the self hosts and the
// host access file.
#include "host_access.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "allocator.h"
#include "client.h"
#include "options.h"
#include "x_protocol.h"

namespace {

// Exercises the host access list, the test that admits or refuses a peer by its address, and the
// host file that fills the list at a reset. Peers are given as 16-byte socket addresses: byte 0 is
// the length, byte 1 the family and bytes 4 to 7 the IPv4 address, high byte first, so 0x0A010203
// is 10.1.2.3. Tests change the list through calls that check the client or directly, then compare
// the list, the flags or the verdict. All of these are globals, so the fixture resets them around
// each test.
std::vector<uint8_t> Record(uint8_t family, uint32_t address) {
  std::vector<uint8_t> r(16, 0);
  r[0] = 16;
  r[1] = family;
  r[4] = uint8_t(address >> 24);
  r[5] = uint8_t(address >> 16);
  r[6] = uint8_t(address >> 8);
  r[7] = uint8_t(address);
  return r;
}

const uint8_t Ten123[4] = {10, 1, 2, 3};

class HostAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDisabled = AccessControlDisabled;
    savedProgram = ProgramDirectory;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's host files.
    directory = std::filesystem::temp_directory_path() / ("corvane-hosts-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    programText = directory.string() + "/";
    // The global points into programText, so that string is a member and is left alone until
    // TearDown restores the old pointer.
    ProgramDirectory = programText.c_str();
    AccessControlDisabled = false;
    XdmcpInUse = false;
    // The reset comes last because it reads the host file for display 7 and sets
    // AccessControlEnabled from AccessControlDisabled.
    ResetHostAccess("7");
  }
  void TearDown() override {
    AccessControlDisabled = false;
    ResetHostAccess("7");
    // The head moves to the next entry before the old one is freed, so no freed entry is read.
    while (AccessHost *self = SelfHosts) {
      SelfHosts = self->next;
      ServerFree(self);
    }
    AccessControlDisabled = savedDisabled;
    ProgramDirectory = savedProgram;
    XdmcpInUse = false;
    std::filesystem::remove_all(directory);
  }
  void WriteHostFile(const std::string &text) {
    std::FILE *f = std::fopen((directory / "X7.hos").c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  static int Count(AccessHost *list) {
    int n = 0;
    for (; list; list = list->next) n++;
    return n;
  }

  bool savedDisabled;
  const char *savedProgram;
  std::filesystem::path directory;
  std::string programText;
  ClientRecord client = {};  // no connection: not on this host
};

TEST_F(HostAccessTest, FamiliesOfSocketAddresses) {
  // A length of 0 counts as local whatever the record holds. Only the internet case shortens the
  // length, from 16 to the 4 address bytes; the other cases leave it as it was passed in.
  struct Case {
    std::vector<uint8_t> record;
    int length;
    int family;
    int lengthAfter;
  } cases[] = {
      {Record(2, 0x0A010203), 16, HostFamilyInternet, 4},
      {Record(0, 0), 16, HostFamilyLocal, 16},
      {Record(2, 0x0A010203), 0, HostFamilyLocal, 0},
      {Record(7, 0), 16, HostFamilyUnknown, 16},
  };
  for (const Case &c : cases) {
    int length = c.length;
    const uint8_t *address = nullptr;
    EXPECT_EQ(SocketAddressFamily(c.record.data(), &length, &address), c.family);
    EXPECT_EQ(length, c.lengthAfter);
    if (c.family == HostFamilyInternet) {
      EXPECT_EQ(std::memcmp(address, Ten123, 4), 0);
    }
  }
  // Family 0 takes 4 bytes and gives that length back; a wrong length for the family gives -1.
  EXPECT_EQ(CheckHostAddressLength(0, Ten123, 4), 4);
  EXPECT_EQ(CheckHostAddressLength(0, Ten123, 6), -1);
  EXPECT_EQ(CheckHostAddressLength(1, Ten123, 4), -1);
}

TEST_F(HostAccessTest, ChangeHostsChecksFamilyAndLength) {
  AccessControlDisabled = true;  // every client counts as on this host
  struct Case {
    int family;
    int length;
    int error;
    uint32_t value;
  } cases[] = {
      {0, 6, ErrorBadValue, 6}, {1, 4, ErrorBadValue, 4}, {3, 4, ErrorBadValue, 3},
      {-1, 4, ErrorBadValue, uint32_t(-1)}, {0, 4, 0, 0},
  };
  for (const Case &c : cases) {
    uint8_t address[8] = {10, 1, 2, 3};
    EXPECT_EQ(InsertAccessHost(&client, c.family, c.length, address), (ErrorReport{c.error, c.value}))
        << c.family << "/" << c.length;
  }
  // Of the five cases only the last was accepted, so the refused ones left nothing in the list.
  EXPECT_EQ(Count(AccessList), 1);
  EXPECT_EQ(InsertAccessHost(&client, 0, 4, Ten123).error, 0);  // no duplicate
  EXPECT_EQ(Count(AccessList), 1);
  EXPECT_EQ(RemoveAccessHost(&client, 0, 4, Ten123).error, 0);
  EXPECT_EQ(AccessList, nullptr);
  EXPECT_EQ(RemoveAccessHost(&client, 0, 4, Ten123).error, 0);  // nothing found is still success
}

TEST_F(HostAccessTest, ClientsOnOtherHostsMayNotChangeAccess) {
  EXPECT_EQ(InsertAccessHost(&client, 0, 4, Ten123).error, ErrorBadAccess);
  EXPECT_EQ(RemoveAccessHost(&client, 0, 4, Ten123).error, ErrorBadAccess);
  EXPECT_EQ(SwitchAccessControl(&client, false), ErrorBadAccess);
  // The refusal must come before any change, so control is still on after the failed switch.
  EXPECT_TRUE(AccessControlEnabled);
  EXPECT_EQ(SwitchAccessControl(nullptr, false), 0);  // internal calls are on this host
  EXPECT_FALSE(AccessControlEnabled);
}

TEST_F(HostAccessTest, LocalHostEntriesSwitchLocalConnections) {
  // This entry has no address bytes, hence the null pointer and length 0; its effect shows in the
  // LocalHostAllowed flag.
  EXPECT_EQ(InsertAccessHost(nullptr, HostFamilyLocalHost, 0, nullptr).error, 0);
  EXPECT_TRUE(LocalHostAllowed);
  EXPECT_EQ(RemoveAccessHost(nullptr, HostFamilyLocalHost, 0, nullptr).error, 0);
  EXPECT_FALSE(LocalHostAllowed);
}

TEST_F(HostAccessTest, ListingGivesPaddedEntriesNewestFirst) {
  uint8_t *data = nullptr;
  int count = -1, bytes = -1;
  bool enabled = false;
  ASSERT_EQ(ListAccessHosts(&data, &count, &bytes, &enabled), 0);
  // An empty list is a success with no block allocated, so there is nothing to free here.
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bytes, 0);
  EXPECT_TRUE(enabled);

  const uint8_t other[4] = {192, 168, 9, 9};
  ASSERT_TRUE(AddAccessHost(0, Ten123, 4));
  ASSERT_TRUE(AddAccessHost(0, other, 4));
  ASSERT_EQ(ListAccessHosts(&data, &count, &bytes, &enabled), 0);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(bytes, 16);
  // Each entry is a 4-byte header (family, a pad byte, the length low byte first) and the address.
  // Two entries of 4 + 4 bytes make 16, with the later addition in front.
  const uint8_t expected[16] = {0, 0, 4, 0, 192, 168, 9, 9, 0, 0, 4, 0, 10, 1, 2, 3};
  EXPECT_EQ(std::memcmp(data, expected, 16), 0);
  // The listing is a block that the caller owns and has to free.
  ServerFree(data);
}

TEST_F(HostAccessTest, HostTestOfAdmission) {
  auto listed = Record(2, 0x0A010203);
  auto unlisted = Record(2, 0x0A010204);
  auto local = Record(0, 0);
  auto odd = Record(9, 0);
  ASSERT_TRUE(AddAccessHost(0, Ten123, 4));
  EXPECT_FALSE(HostIsRefused(listed.data(), 16));
  EXPECT_TRUE(HostIsRefused(unlisted.data(), 16));
  // A family the code does not know is refused while control is on, though no entry could ever
  // name it.
  EXPECT_TRUE(HostIsRefused(odd.data(), 16));
  EXPECT_TRUE(HostIsRefused(local.data(), 16));
  LocalHostAllowed = true;
  EXPECT_FALSE(HostIsRefused(local.data(), 16));
  LocalHostAllowed = false;
  // A local connection is allowed while one of this machine's addresses is listed.
  AddSelfHost(listed.data(), 16);
  EXPECT_FALSE(HostIsRefused(local.data(), 16));
  // With control off the list no longer matters, and even the unknown family gets in.
  AccessControlEnabled = false;
  EXPECT_FALSE(HostIsRefused(unlisted.data(), 16));
  EXPECT_FALSE(HostIsRefused(odd.data(), 16));
}

TEST_F(HostAccessTest, SelfHostsAreGrantedAndRevokedAsAWhole) {
  auto own = Record(2, 0x7F000001);
  AddSelfHost(own.data(), 16);
  AddSelfHost(own.data(), 16);      // kept once
  auto local = Record(0, 0);
  AddSelfHost(local.data(), 16);    // local addresses are never self hosts
  EXPECT_EQ(Count(SelfHosts), 1);

  GrantSelfHostsAccess();
  EXPECT_TRUE(LocalHostAllowed);
  // The grant puts the self host's address in the access list as well as setting the flag; the
  // revoke below has to undo both.
  EXPECT_FALSE(HostIsRefused(own.data(), 16));
  RevokeSelfHostsAccess();
  EXPECT_FALSE(LocalHostAllowed);
  EXPECT_TRUE(HostIsRefused(own.data(), 16));
  EXPECT_EQ(AccessList, nullptr);

  DisableSelfHostsAccess();  // XDMCP manages access now
  // SelfHosts still holds the address, but after the disabling call a grant must add nothing and
  // leave the flag off.
  GrantSelfHostsAccess();
  EXPECT_FALSE(LocalHostAllowed);
  EXPECT_EQ(AccessList, nullptr);
}

TEST_F(HostAccessTest, OwnAddressIsASelfHostWithTheLocalHostEntry) {
  RegisterOwnAddress();
  // The second call checks that registering again adds no second local-host entry.
  RegisterOwnAddress();
  int localHost = 0;
  bool loopback = false;
  // The local-host entry is counted because it must occur exactly once. For the loopback address
  // one match is enough, since the machine may have other addresses of its own.
  for (AccessHost *h = SelfHosts; h; h = h->next) {
    localHost += h->family == HostFamilyLocalHost;
    loopback |= h->family == HostFamilyInternet && h->address[0] == 127 && h->address[3] == 1;
  }
  EXPECT_EQ(localHost, 1);
  EXPECT_TRUE(loopback);  // peers on this machine come from 127.0.0.1
}

TEST_F(HostAccessTest, HostFileAddsResolvedHostsOnly) {
  WriteHostFile(
      "# the hosts allowed in\n"
      "inet:10.1.2.3\n"
      "LOCAL:\n"
      "inet:999.1.2.3\n"
      "192.168.9.9\n"
      "inet:\n");
  // The reset in SetUp ran before the file existed, so a second one is needed to read it.
  ResetHostAccess("7");
  std::vector<std::string> entries;
  for (AccessHost *h = AccessList; h; h = h->next) {
    char text[32];
    // A local-host entry is handled apart because it has no address bytes to print.
    if (h->family == HostFamilyLocalHost)
      std::snprintf(text, sizeof text, "local");
    else
      std::snprintf(text, sizeof text, "%d:%u.%u.%u.%u", h->family, h->address[0], h->address[1], h->address[2],
                    h->address[3]);
    entries.push_back(text);
  }
  // Newest first; an unresolvable name and a "local:" line add no 0.0.0.0.
  EXPECT_EQ(entries, (std::vector<std::string>{"0:192.168.9.9", "local", "0:10.1.2.3"}));
  auto peer = Record(2, 0x0A010203);
  EXPECT_FALSE(HostIsRefused(peer.data(), 16));
  // The local-host entry alone does not let local connections in.
  auto local = Record(0, 0);
  EXPECT_TRUE(HostIsRefused(local.data(), 16));
}

TEST_F(HostAccessTest, ResetEmptiesTheListAndHonoursDisabledControl) {
  ASSERT_TRUE(AddAccessHost(0, Ten123, 4));
  LocalHostAllowed = true;
  AccessControlDisabled = true;
  // With no host file, the list stays empty once cleared, and the flag set by hand above must be
  // cleared as well.
  ResetHostAccess("7");  // no file
  EXPECT_EQ(AccessList, nullptr);
  EXPECT_FALSE(LocalHostAllowed);
  EXPECT_FALSE(AccessControlEnabled);
  AccessControlDisabled = false;
  ResetHostAccess("7");
  EXPECT_TRUE(AccessControlEnabled);
}

bool FindTen(const uint8_t *address, int length, void *data) {
  // Counts each call, matching or not, so the test can tell how far the walk went; returning true
  // ends it.
  ++*static_cast<int *>(data);
  return length == 4 && std::memcmp(address, Ten123, 4) == 0;
}

TEST_F(HostAccessTest, ForEachStopsAtTheFirstMatch) {
  const uint8_t other[4] = {1, 2, 3, 4};
  AddAccessHost(0, Ten123, 4);
  AddAccessHost(0, other, 4);
  AddAccessHost(HostFamilyLocalHost, nullptr, 0);
  int visited = 0;
  EXPECT_TRUE(ForEachAccessHost(0, FindTen, &visited));
  EXPECT_EQ(visited, 2);
  visited = 0;
  // No entry has family 5, so the function is not called at all and the result is false.
  EXPECT_FALSE(ForEachAccessHost(5, FindTen, &visited));
  EXPECT_EQ(visited, 0);
}

}  // namespace
