// Authorization: cookies read from the authority file with their ids, the
// check of a client's name and data, reloads when the file changes (removed
// cookies stop working, kept ones are held once), resets, and the effect on
// this machine's own addresses.
#include "authorization.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host_access.h"
#include "options.h"

extern "C" {
#include <X11/Xauth.h>
}

namespace {

// Runs the authorization code against a real authority file written with libXau, and compares the
// ids, the refusal reasons and the length of the cookie list. WriteFile stores the records,
// advances the file's time and names it as the authorization file; the next Check then makes the
// server code load it and look up the client's data. The cookie list, the file name and the local
// host flag are globals, so the fixture empties the list around each test and restores the name.
// Some tests also add entries directly, without a file.
const std::string Cookie = "MIT-MAGIC-COOKIE-1";
const std::string First = "0123456789abcdef";
const std::string Second = "fedcba9876543210";

struct FileRecord {
  std::string name;
  std::string data;
};

class AuthorizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = AuthorizationFileName;
    // The process id keeps test programs running at the same time from sharing a file.
    path = std::filesystem::temp_directory_path() / ("corvane-auth-" + std::to_string(getpid()));
    pathText = path.string();
    ClearAuthorizations();
    stamp = 1000000;
  }
  void TearDown() override {
    ClearAuthorizations();
    // Puts the old name back before pathText, whose characters were handed over in WriteFile, goes
    // away with the fixture.
    SetAuthorizationFile(saved);
    std::filesystem::remove(path);
  }
  // Writes the records and moves the file's modification time forward.
  void WriteFile(const std::vector<FileRecord> &records) {
    std::FILE *f = std::fopen(pathText.c_str(), "wb");
    for (const FileRecord &r : records) {
      Xauth a = {};
      a.family = 0;
      char address[] = "\x7f\0\0\x01";
      a.address = address;
      // Given by hand, as the address has zero bytes inside it and the array also holds a
      // terminator.
      a.address_length = 4;
      char number[] = "7";
      a.number = number;
      a.number_length = 1;
      a.name = const_cast<char *>(r.name.data());
      a.name_length = uint16_t(r.name.size());
      a.data = const_cast<char *>(r.data.data());
      a.data_length = uint16_t(r.data.size());
      ASSERT_EQ(XauWriteAuth(f, &a), 1);
    }
    std::fclose(f);
    // Two writes can fall within the same clock second, so each one gets a time of its own:
    // 1000010 for the first, 1000020 for the second. This has to follow fclose, which flushes the
    // data and would change the time again.
    stamp += 10;
    utimbuf times = {stamp, stamp};
    utime(pathText.c_str(), &times);
    SetAuthorizationFile(pathText.c_str());
  }
  // Clears the reason first, so that a null afterwards means the check gave none, not that an old
  // one was left over.
  int32_t Check(const std::string &name, const std::string &data, const char **reason) {
    *reason = nullptr;
    return CheckClientAuthorization(int(name.size()), name.data(), int(data.size()),
                                    reinterpret_cast<const uint8_t *>(data.data()), nullptr, reason);
  }
  // Walks the list itself, because a cookie held twice would not show in a lookup.
  static int CookieCount() {
    int n = 0;
    for (CookieEntry *e = Cookies; e; e = e->next) n++;
    return n;
  }

  const char *saved;
  std::filesystem::path path;
  std::string pathText;
  time_t stamp;
};

TEST_F(AuthorizationTest, CookiesFromTheFileAreCheckedByNameAndBytes) {
  // Ids count the cookies kept, not the records read: the third record gets id 2 because the
  // second is skipped.
  WriteFile({{Cookie, First}, {"XDM-AUTHORIZATION-1", "ignored-data-123"}, {Cookie, Second}});
  struct Case {
    std::string name;
    std::string data;
    int32_t id;
    const char *reason;
  } cases[] = {
      {Cookie, First, 1, nullptr},
      {Cookie, Second, 2, nullptr},
      {Cookie, "0123456789abcdeX", -1, "Invalid MIT-MAGIC-COOKIE-1 key"},
      {Cookie, First.substr(0, 15), -1, "Invalid MIT-MAGIC-COOKIE-1 key"},  // right bytes, wrong length
      {"XDM-AUTHORIZATION-1", "ignored-data-123", -1, nullptr},          // other protocols: no reason
      {"", "", -1, nullptr},
  };
  for (const Case &c : cases) {
    const char *reason;
    EXPECT_EQ(Check(c.name, c.data, &reason), c.id) << c.name << " " << c.data;
    if (c.reason)
      EXPECT_STREQ(reason, c.reason);
    else
      EXPECT_EQ(reason, nullptr);
  }
  EXPECT_EQ(CookieCount(), 2);  // the other protocol's record was skipped
}

TEST_F(AuthorizationTest, AReloadDropsRemovedCookiesAndHoldsKeptOnesOnce) {
  WriteFile({{Cookie, First}, {Cookie, Second}});
  const char *reason;
  ASSERT_EQ(Check(Cookie, Second, &reason), 2);
  // The first round shows that the removed cookie is gone and that numbering starts again at 1.
  // The later rounds would show a kept cookie piling up, with counts of 2 and 3.
  for (int i = 0; i < 3; i++) {
    WriteFile({{Cookie, Second}});
    EXPECT_EQ(Check(Cookie, Second, &reason), 1);
    EXPECT_EQ(Check(Cookie, First, &reason), -1);
    EXPECT_EQ(CookieCount(), 1);
  }
}

TEST_F(AuthorizationTest, AnUnchangedFileIsNotReadAgain) {
  WriteFile({{Cookie, First}});
  const char *reason;
  ASSERT_EQ(Check(Cookie, First, &reason), 1);
  // Rewrite the file without touching its time: the held cookies stay.
  std::filesystem::file_time_type time = std::filesystem::last_write_time(path);
  // Opening for writing empties the file, so a check that read it again would find no cookie and
  // return -1.
  std::FILE *f = std::fopen(pathText.c_str(), "wb");
  std::fclose(f);
  std::filesystem::last_write_time(path, time);
  EXPECT_EQ(Check(Cookie, First, &reason), 1);
  ClearAuthorizations();  // a server reset reads the file again at the next check
  EXPECT_EQ(Check(Cookie, First, &reason), -1);
}

TEST_F(AuthorizationTest, CookiesInForceTakeThisMachineOffTheAccessList) {
  WriteFile({{Cookie, First}});
  const char *reason;
  // Set beforehand, so that the false below has to come from the check.
  LocalHostAllowed = true;
  Check(Cookie, First, &reason);
  EXPECT_FALSE(LocalHostAllowed);
  SetAuthorizationFile(nullptr);  // no file: every check reloads, finds nothing
  Check(Cookie, First, &reason);
  EXPECT_TRUE(LocalHostAllowed);
  EXPECT_EQ(CookieCount(), 0);
}

TEST_F(AuthorizationTest, ManagerCookiesSurviveReloadsUntilAReset) {
  // Without a file every check reloads, so an entry that still answers afterwards has outlived a
  // reload.
  SetAuthorizationFile(nullptr);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(First.data());
  // A protocol name other than the cookie's is refused.
  EXPECT_FALSE(AddAuthorizationEntry(3, "XYZ", 16, bytes));
  ASSERT_TRUE(AddAuthorizationEntry(int(Cookie.size()), Cookie.data(), 16, bytes));
  const char *reason;
  // The exact id is left open; what matters is that the lookups by name and by id agree with it.
  int32_t id = Check(Cookie, First, &reason);
  EXPECT_GT(id, 0);
  EXPECT_EQ(AuthorizationIdByName(int(Cookie.size()), Cookie.data(), 16, bytes), id);
  int nameLength = 0, dataLength = 0;
  const char *name = nullptr;
  const uint8_t *data = nullptr;
  ASSERT_TRUE(AuthorizationById(uint32_t(id), &nameLength, &name, &dataLength, &data));
  EXPECT_EQ(std::string(name, size_t(nameLength)), Cookie);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), size_t(dataLength)), First);
  EXPECT_FALSE(AuthorizationById(99, &nameLength, &name, &dataLength, &data));
  EXPECT_TRUE(RemoveAuthorizationByName(int(Cookie.size()), Cookie.data(), 16, bytes));
  EXPECT_FALSE(RemoveAuthorizationByName(int(Cookie.size()), Cookie.data(), 16, bytes));
  EXPECT_EQ(Check(Cookie, First, &reason), -1);
}

TEST_F(AuthorizationTest, AnEmptyCookieAdmitsNoOne) {
  // The record is loaded and counted, yet a client sending the same empty data is refused with the
  // reason for a wrong key.
  WriteFile({{Cookie, ""}});
  const char *reason;
  EXPECT_EQ(Check(Cookie, "", &reason), -1);
  EXPECT_STREQ(reason, "Invalid MIT-MAGIC-COOKIE-1 key");
  EXPECT_EQ(CookieCount(), 1);  // held, so this machine is not let in by its address either
  // An array needs at least one element; the length of 0 passed below is what makes the cookie
  // empty.
  const uint8_t none[1] = {};
  ASSERT_TRUE(AddAuthorizationEntry(int(Cookie.size()), Cookie.data(), 0, none));  // as a manager may send it
  EXPECT_EQ(Check(Cookie, "", &reason), -1);
}

TEST_F(AuthorizationTest, CookieProceduresWorkOnTheList) {
  const uint8_t a[] = {1, 2, 3}, b[] = {4, 5};
  // The last argument is the id, which the caller picks at this level.
  ASSERT_TRUE(CookieAdd(3, a, 7));
  ASSERT_TRUE(CookieAdd(2, b, 8));
  EXPECT_EQ(CookieToId(3, a), 7);
  // The bytes 1, 2 are only the start of the stored cookie, and a prefix must not match.
  EXPECT_EQ(CookieToId(2, a), -1);
  int length = 0;
  const uint8_t *data = nullptr;
  ASSERT_TRUE(CookieFromId(8, &length, &data));
  EXPECT_EQ(length, 2);
  EXPECT_EQ(std::memcmp(data, b, 2), 0);
  EXPECT_TRUE(CookieRemove(2, b));  // the head
  EXPECT_TRUE(CookieRemove(3, a));
  EXPECT_FALSE(CookieRemove(3, a));
  // Holds because SetUp emptied the list and both entries added here were removed.
  EXPECT_EQ(Cookies, nullptr);
}

}  // namespace
