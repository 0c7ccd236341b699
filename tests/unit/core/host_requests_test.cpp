// The host list requests and the close-down mode as tables: the checks in
// protocol order, a client that is not on this machine refused with
// BadAccess and the list left as it was, and the ListHosts reply.
#include <gtest/gtest.h>

#include <vector>

#include "allocator.h"
#include "client.h"
#include "host_access.h"
#include "host_requests.h"
#include "request_capture.h"
#include "x_protocol.h"

namespace {

// Sends host-access and close-down requests to their handlers from one client that does not count
// as local, and checks the error codes, the shared host list and the reply bytes. The fixture
// swaps the process-wide list and its enabled flag for a known state with one entry, so a refused
// request shows up as a changed count or flag. Each request goes through Run, which loads the
// capturing client and calls the handler directly, with no dispatcher in between.
constexpr uint8_t OpChangeHosts = 109, OpListHosts = 110, OpSetAccessControl = 111, OpSetCloseDownMode = 112;

// A non-negative length is written in place of the real address size, so a body can claim more
// than it carries: 8 claimed with 4 bytes present must give BadLength.
std::vector<uint8_t> HostBody(int family, const std::vector<uint8_t> &address, int length = -1) {
  const int n = length < 0 ? int(address.size()) : length;
  std::vector<uint8_t> body(4 + address.size(), 0);
  body[0] = uint8_t(family);
  body[2] = uint8_t(n);
  body[3] = uint8_t(n >> 8);
  for (size_t i = 0; i < address.size(); i++) body[4 + i] = address[i];
  return body;
}

class HostRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedList = AccessList;
    savedEnabled = AccessControlEnabled;
    AccessList = nullptr;
    AccessControlEnabled = true;
    const uint8_t address[4] = {10, 0, 0, 1};
    ASSERT_TRUE(AddAccessHost(HostFamilyInternet, address, 4));
  }
  void TearDown() override {
    // The head moves on before its entry is freed, because next cannot be read afterwards. The
    // saved list is put back only once the test's own entries are gone.
    while (AccessHost *host = AccessList) {
      AccessList = host->next;
      ServerFree(host);
    }
    AccessList = savedList;
    AccessControlEnabled = savedEnabled;
  }
  int Run(int (*handler)(ClientRecord *), uint8_t opcode, uint8_t data, const std::vector<uint8_t> &body,
          int units = -1) {
    remote.SetRequest(opcode, data, body, units);
    return handler(&remote.record);
  }
  int HostCount() {
    int n = 0;
    for (AccessHost *h = AccessList; h; h = h->next) n++;
    return n;
  }
  // No connection: its peer is not on this machine.
  CapturingClient remote;
  AccessHost *savedList = nullptr;
  bool savedEnabled = true;
};

TEST_F(HostRequestsTest, ChecksComeInProtocolOrderAndARemoteClientChangesNothing) {
  struct Case {
    int (*handler)(ClientRecord *);
    uint8_t opcode, data;
    std::vector<uint8_t> body;
    int units;
    int error;
    uint32_t errorValue;
  };
  const std::vector<uint8_t> ten = {10, 1, 2, 3};
  const std::vector<Case> cases = {
      {HandleChangeHosts, OpChangeHosts, 0, {}, 1, ErrorBadLength, 0},
      {HandleChangeHosts, OpChangeHosts, 0, HostBody(0, ten, 8), -1, ErrorBadLength, 0},
      {HandleChangeHosts, OpChangeHosts, 2, HostBody(0, ten), -1, ErrorBadValue, 2},
      {HandleChangeHosts, OpChangeHosts, 0, HostBody(0, ten), -1, ErrorBadAccess, 0},
      {HandleChangeHosts, OpChangeHosts, 1, HostBody(0, {10, 0, 0, 1}), -1, ErrorBadAccess, 0},
      // Who asks is checked before what: even a wrong length is refused so.
      {HandleChangeHosts, OpChangeHosts, 0, HostBody(0, {10, 1, 2}), -1, ErrorBadAccess, 0},
      {HandleSetAccessControl, OpSetAccessControl, 2, {}, -1, ErrorBadValue, 2},
      {HandleSetAccessControl, OpSetAccessControl, 0, {}, -1, ErrorBadAccess, 0},
      {HandleSetAccessControl, OpSetAccessControl, 0, {0, 0, 0, 0}, -1, ErrorBadLength, 0},
      {HandleSetCloseDownMode, OpSetCloseDownMode, 3, {}, -1, ErrorBadValue, 3},
      {HandleListHosts, OpListHosts, 0, {0, 0, 0, 0}, -1, ErrorBadLength, 0},
  };
  for (const Case &c : cases) {
    remote.record.errorValue = 0;
    EXPECT_EQ(Run(c.handler, c.opcode, c.data, c.body, c.units), c.error) << int(c.opcode) << "/" << int(c.data);
    if (c.error == ErrorBadValue) {
      EXPECT_EQ(remote.record.errorValue, c.errorValue) << int(c.opcode);
    }
  }
  EXPECT_EQ(HostCount(), 1);
  EXPECT_TRUE(AccessControlEnabled);
  // Unlike the access requests, a valid close-down mode is accepted from this client.
  EXPECT_EQ(Run(HandleSetCloseDownMode, OpSetCloseDownMode, 2, {}), 0);
  EXPECT_EQ(remote.record.closeDownMode, 2);
}

TEST_F(HostRequestsTest, ListHostsRepliesWithEveryEntryPadded) {
  const uint8_t address[4] = {192, 0, 2, 7};
  ASSERT_TRUE(AddAccessHost(HostFamilyInternet, address, 4));
  ASSERT_EQ(Run(HandleListHosts, OpListHosts, 0, {}), 0);
  // Each entry is a 4-byte head and a 4-byte address, so two take 16 bytes. The reply gives that
  // as 4 words at offset 4 and the entry count 2 at offset 8.
  ASSERT_EQ(remote.output.size(), 32u + 16u);
  EXPECT_EQ(remote.output[1], 1) << "access control enabled";
  EXPECT_EQ(remote.OutputCard32(4), 4u);
  EXPECT_EQ(remote.OutputCard16(8), 2);
  // Newest first: family, unused, length, address.
  const std::vector<uint8_t> entries(remote.output.begin() + 32, remote.output.end());
  EXPECT_EQ(entries, (std::vector<uint8_t>{0, 0, 4, 0, 192, 0, 2, 7, 0, 0, 4, 0, 10, 0, 0, 1}));
}

}  // namespace
