// The kit's BOOTP client against a BOOTP server on this machine (the
// broadcast reaches the loopback): the reply's address, netmask, gateway
// and host name become the machine's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/net/kit_internal.h"

namespace {

// Per process: the same case may run in two test processes at once (alone
// and in the binary's one-process run), and each needs its own ports.
const unsigned Shift = 44000 + unsigned(getpid()) % 1000;

// Answers one request on the shifted server port, first with a reply for
// another transaction, then with the right one.
void ServeOnce(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 5000) <= 0) return;
  uint8_t request[600];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t got = recvfrom(fd, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&from), &len);
  if (got < 240 || request[0] != 1) return;
  uint8_t reply[300] = {};
  reply[0] = 2;
  std::memcpy(reply + 4, request + 4, 4);
  reply[16] = 10, reply[17] = 1, reply[18] = 2, reply[19] = 3;  // your address
  const uint8_t options[] = {99, 130, 83, 99, 1, 4, 255, 255, 0, 0, 3, 4, 10, 1, 0, 1,
                             12, 5, 'p', 'c', 'o', 'n', 'e', 255};
  std::memcpy(reply + 236, options, sizeof options);
  uint8_t wrong[300];
  std::memcpy(wrong, reply, sizeof wrong);
  wrong[4] ^= 0xFF;  // another transaction: ignored
  sendto(fd, wrong, sizeof wrong, 0, reinterpret_cast<sockaddr *>(&from), len);
  sendto(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from), len);
}

TEST(KitBootp, TakesTheAnswerOfItsOwnTransaction) {
  int server = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(Shift + 67);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  KitSetPortShift(Shift);
  KitHostState saved = KitMachine();
  KitMachine().bootpServer = 0xFFFFFFFF;
  KitMachine().bootpTimeoutSeconds = 5;
  std::thread peer(ServeOnce, server);
  bool answered = KitBootp();
  peer.join();
  close(server);
  EXPECT_TRUE(answered);
  EXPECT_EQ(KitOwnAddress(), 0x0A010203u);
  EXPECT_EQ(KitMachine().netmask, 0xFFFF0000u);
  EXPECT_EQ(KitMachine().gateway, 0x0A010001u);
  char name[16];
  ASSERT_TRUE(KitHostName(name, sizeof name));
  EXPECT_STREQ(name, "pcone");
  EXPECT_TRUE(KitIsThisMachine(0x0A010203));
  KitMachine() = saved;
  KitSetPortShift(0);
}

}  // namespace
