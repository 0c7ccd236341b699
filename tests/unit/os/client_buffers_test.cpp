// Client request and reply buffers: framing whole requests, growing and
// shrinking, the yield after ten requests, length fields of 0, injected
// requests, output queueing with pads, blocked and failed drains, spares.
#include "os_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "client.h"
#include "generation.h"
#include "wait_loop.h"

namespace {

// What the scripted peer has sent, one read's worth per entry.
std::deque<std::string> Incoming;
// How many bytes the scripted peer takes before it blocks; -1 fails.
long WriteRoom = 1 << 30;
std::string Written;
int WriteCalls = 0;

long ScriptedRead(int, void *buffer, size_t length) {
  if (Incoming.empty()) {
    errno = sockets::ErrorWouldBlock;
    return -1;
  }
  std::string &next = Incoming.front();
  size_t n = std::min(length, next.size());
  std::memcpy(buffer, next.data(), n);
  next.erase(0, n);
  if (next.empty()) Incoming.pop_front();
  return long(n);
}

long ScriptedWrite(int, const sockets::IoPiece *pieces, int count) {
  WriteCalls++;
  if (WriteRoom < 0) {
    errno = sockets::ErrorBadDescriptor;
    return -1;
  }
  long total = 0;
  for (int i = 0; i < count && WriteRoom > 0; i++) {
    size_t n = std::min<size_t>(pieces[i].length, size_t(WriteRoom));
    Written.append(static_cast<const char *>(pieces[i].base), n);
    WriteRoom -= long(n);
    total += long(n);
  }
  if (total == 0) {
    errno = sockets::ErrorWouldBlock;
    return -1;
  }
  return total;
}

// A request of `words` 4-byte units with the given opcode.
std::string Request(uint8_t opcode, uint16_t words) {
  std::string r(size_t(words ? words : 1) * 4, '\0');
  r[0] = char(opcode);
  r[2] = char(words & 0xFF);
  r[3] = char(words >> 8);
  return r;
}

class ClientBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    Incoming.clear();
    Written.clear();
    WriteCalls = 0;
    WriteRoom = 1 << 30;
    YieldFlag = false;
    ClearMask(BufferedInputClients);
    ClearMask(OutputPendingClients);
    ClearMask(WriteBlockedClients);
    ClearMask(OutputThrottledClients);
    AnyWriteBlocked = OutputWaiting = false;
    for (auto *c : {&first, &second}) {
      *c->connection = OsConnection{};
      c->connection->readHook = ScriptedRead;
      c->connection->writeHook = ScriptedWrite;
      c->connection->flushHook = DrainClientOutput;
      c->record.connection = c->connection;
      c->record.RequestLengthOf = ClientRequestLength;
      c->record.ReadRequest = FetchRequestViaHooks;
      c->record.WriteOutput = QueueClientOutput;
    }
    first.connection->descriptor = 5;
    second.connection->descriptor = 6;
    first.record.index = 1;
    second.record.index = 2;
  }
  // The descriptor masks and tables are the wait loop's too: a client left
  // marked as holding requests would keep its passes from stepping timers.
  void TearDown() override {
    FreeConnectionBuffers(first.connection);
    FreeConnectionBuffers(second.connection);
    FreeSpareBuffers();
    ClearMask(BufferedInputClients);
    ClearMask(OutputPendingClients);
    ClearMask(WriteBlockedClients);
    ClearMask(OutputThrottledClients);
    AnyWriteBlocked = OutputWaiting = false;
    ClientByOutputDescriptor[5] = ClientByOutputDescriptor[6] = 0;
  }
  struct Client {
    OsConnection storage{};
    OsConnection *connection = &storage;
    ClientRecord record{};
  } first, second;
  int Fetch(Client &c) { return FetchRequestViaHooks(&c.record); }
};

TEST_F(ClientBuffers, TwoRequestsInOneSegmentNeedOneRead) {
  Incoming.push_back(Request(1, 2) + Request(2, 3));
  EXPECT_EQ(Fetch(first), 8);
  EXPECT_EQ(first.record.requestBuffer[0], 1);
  EXPECT_EQ(first.record.requestLength, 2u);
  EXPECT_TRUE(MaskHas(BufferedInputClients, 5));
  EXPECT_FALSE(YieldFlag);
  EXPECT_EQ(Fetch(first), 12);
  EXPECT_EQ(first.record.requestBuffer[0], 2);
  EXPECT_FALSE(MaskHas(BufferedInputClients, 5));
  EXPECT_TRUE(YieldFlag);  // the buffer is empty
  EXPECT_EQ(Fetch(first), 0);  // nothing more to read
}

TEST_F(ClientBuffers, SplitHeaderWaitsForTheRest) {
  std::string r = Request(7, 3);
  Incoming.push_back(r.substr(0, 2));
  EXPECT_EQ(Fetch(first), 0);
  Incoming.push_back(r.substr(2));
  EXPECT_EQ(Fetch(first), 12);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(first.record.requestBuffer), 12), r);
}

TEST_F(ClientBuffers, LargeRequestGrowsTheBufferThenItShrinks) {
  Incoming.push_back(Request(9, 5000));
  EXPECT_EQ(Fetch(first), 0);  // the first read brings only what fits
  while (!Incoming.empty() && Fetch(first) == 0) {
  }
  EXPECT_EQ(first.connection->input->size, 20000);
  EXPECT_EQ(first.record.requestLength, 5000u);
  Incoming.push_back(Request(1, 1));
  EXPECT_EQ(Fetch(first), 4);
  EXPECT_EQ(first.connection->input->size, ClientBufferSize);
}

TEST_F(ClientBuffers, LengthFieldZeroIsAFourByteRequest) {
  // The big-request form is not honoured: the handler sees a length of 0.
  std::string big = Request(3, 0);
  big += std::string("\x10\x00\x00\x00", 4);
  Incoming.push_back(big + Request(4, 1));
  EXPECT_EQ(Fetch(first), 4);
  EXPECT_EQ(first.record.requestLength, 0u);
  EXPECT_EQ(Fetch(first), 4);  // the would-be 32-bit length, as a request of its own
  EXPECT_EQ(Fetch(first), 4);
  EXPECT_EQ(first.record.requestBuffer[0], 4);
}

TEST_F(ClientBuffers, TenRequestsInARowYield) {
  std::string many;
  for (int i = 0; i < 12; i++) many += Request(uint8_t(i + 1), 1);
  EXPECT_EQ(Fetch(second), 0);  // the turn changes to the first client below
  YieldFlag = false;
  Incoming.push_back(many);
  for (int i = 1; i <= 9; i++) {
    EXPECT_EQ(Fetch(first), 4);
    EXPECT_FALSE(YieldFlag) << i;
  }
  EXPECT_EQ(Fetch(first), 4);
  EXPECT_TRUE(YieldFlag);
  EXPECT_TRUE(MaskHas(BufferedInputClients, 5));  // still holds whole requests
}

TEST_F(ClientBuffers, PeerCloseAndHardErrorsFailTheRead) {
  first.connection->readHook = [](int, void *, size_t) -> long { return 0; };
  EXPECT_EQ(Fetch(first), -1);
  first.connection->readHook = [](int, void *, size_t) -> long {
    errno = sockets::ErrorBadDescriptor;
    return -1;
  };
  EXPECT_EQ(Fetch(first), -1);
}

TEST_F(ClientBuffers, InjectedRequestComesFirstAndRewindRepeats) {
  Incoming.push_back(Request(2, 1));
  EXPECT_EQ(Fetch(first), 0 + 4);
  std::string prefix = Request(100, 3);
  ASSERT_EQ(InjectClientRequest(&first.record, reinterpret_cast<const uint8_t *>(prefix.data()), 12), 1);
  EXPECT_TRUE(MaskHas(BufferedInputClients, 5));
  EXPECT_EQ(Fetch(first), 12);
  EXPECT_EQ(first.record.requestBuffer[0], 100);
  AddToMask(ClientSockets, 5);
  RewindClientRequest(&first.record);
  EXPECT_EQ(Fetch(first), 12);
  EXPECT_EQ(first.record.requestBuffer[0], 100);
  RemoveFromMask(ClientSockets, 5);
}

TEST_F(ClientBuffers, EmptiedBufferGoesBackWhenAnotherClientReads) {
  Incoming.push_back(Request(1, 1));
  EXPECT_EQ(Fetch(first), 4);
  ASSERT_NE(first.connection->input, nullptr);
  Incoming.push_back(Request(2, 1));
  EXPECT_EQ(Fetch(second), 4);
  EXPECT_EQ(first.connection->input, nullptr);  // it became second's spare
}

TEST_F(ClientBuffers, QueueingPadsAndOverflowGoesToTheFlush) {
  char data[5000] = {};
  struct Case {
    int count, queuedAfter;
    bool flushed;
  } cases[] = {{5, 8, false}, {4093, 4096, false}, {4097, 0, true}};
  for (const Case &c : cases) {
    Written.clear();
    QueueClientOutput(&first.record, c.count, data);
    int queued = first.connection->output ? first.connection->output->count : 0;
    EXPECT_EQ(queued, c.queuedAfter) << c.count;
    EXPECT_EQ(!Written.empty(), c.flushed) << c.count;
    if (c.flushed) {
      EXPECT_EQ(Written.size(), 4100u);  // with its pad
    }
    FreeConnectionBuffers(first.connection);
  }
}

// A long reply streamed in pieces through the reserved room leaves in a few
// large writes, every byte in order, and the grown buffer is given back once
// it drains.  A piece that no longer fits drains what is queued with it.
TEST_F(ClientBuffers, ReservedRoomCarriesALongReplyInFewWrites) {
  const long total = 3 * LongReplyRoom + 12345 * 4;
  std::string expected, piece(8000, '\0');
  QueueClientOutput(&first.record, 32, piece.data());
  expected.append(32, '\0');
  int32_t largest = 0;
  for (long left = total; left > 0;) {
    const long n = left < long(piece.size()) ? left : long(piece.size());
    for (long i = 0; i < n; i++) piece[size_t(i)] = char('a' + (left - i) % 26);
    ReserveClientOutput(&first.record, left);
    QueueClientOutput(&first.record, int(n), piece.data());
    expected.append(piece.data(), size_t(n));
    if (first.connection->output) largest = std::max(largest, first.connection->output->size);
    left -= n;
  }
  EXPECT_EQ(WriteCalls, 3);  // each time the room was full
  DrainClientOutput(&first.record, first.connection, nullptr, 0);
  EXPECT_EQ(WriteCalls, 4);
  EXPECT_TRUE(Written == expected);
  EXPECT_LE(largest, ClientBufferSize + LongReplyRoom);
  EXPECT_EQ(first.connection->output, nullptr);

  // Short replies and connections that queue elsewhere keep the standard
  // buffer and its overflow rule.
  ReserveClientOutput(&first.record, ClientBufferSize);
  EXPECT_EQ(first.connection->output, nullptr);
  second.record.WriteOutput = QueueOutputInChain;
  ReserveClientOutput(&second.record, total);
  EXPECT_EQ(second.connection->output, nullptr);
}

TEST_F(ClientBuffers, BlockedDrainKeepsTheRestUntilWritable) {
  char reply[32];
  for (int i = 0; i < 32; i++) reply[i] = char(i);
  ClientByOutputDescriptor[5] = 1;
  QueueClientOutput(&first.record, 32, reply);
  EXPECT_TRUE(OutputWaiting);
  WriteRoom = 10;
  EXPECT_EQ(DrainClientOutput(&first.record, first.connection, nullptr, 0), 0);
  EXPECT_TRUE(MaskHas(WriteBlockedClients, 5));
  EXPECT_TRUE(AnyWriteBlocked);
  EXPECT_EQ(first.connection->output->count, 22);
  WriteRoom = 1 << 30;
  EXPECT_EQ(DrainClientOutput(&first.record, first.connection, nullptr, 0), 0);
  EXPECT_EQ(Written, std::string(reply, 32));
  EXPECT_FALSE(AnyWriteBlocked);
  EXPECT_EQ(first.connection->output, nullptr);
}

TEST_F(ClientBuffers, BlockedDrainWithExtraBytesKeepsThemInOrder) {
  QueueClientOutput(&first.record, 4, const_cast<char *>("abcd"));
  WriteRoom = 6;
  const uint8_t extra[] = {'e', 'f', 'g', 'h', 'i'};
  EXPECT_EQ(DrainClientOutput(&first.record, first.connection, extra, 5), 5);
  EXPECT_EQ(first.connection->output->count, 12 - 6);  // 4 + 5 + pad 3, less 6 sent
  WriteRoom = 1 << 30;
  DrainClientOutput(&first.record, first.connection, nullptr, 0);
  EXPECT_EQ(Written, std::string("abcdefghi\0\0\0", 12));
}

TEST_F(ClientBuffers, FailedDrainMarksTheClientForClose) {
  QueueClientOutput(&first.record, 8, const_cast<char *>("12345678"));
  WriteRoom = -1;
  first.record.closeRequested = 0;
  EXPECT_EQ(DrainClientOutput(&first.record, first.connection, nullptr, 0), -1);
  EXPECT_EQ(first.record.closeRequested, -1);
}

// A client that reads nothing: its buffer grows by doubling (each byte is
// copied a bounded number of times), its requests stop being read once the
// backlog passes the limit, and every byte still goes out, in order, once it
// reads again.
TEST_F(ClientBuffers, BacklogGrowsByDoublingAndStopsReadingUntilDrained) {
  ClientByOutputDescriptor[5] = 1;
  WriteRoom = 0;
  std::string expected;
  std::vector<int32_t> sizes;
  char chunk[8192];
  for (int i = 0; !MaskHas(OutputThrottledClients, 5); i++) {
    ASSERT_LT(i, 2000) << "the backlog never stopped the reading";
    std::memset(chunk, 'a' + i % 26, sizeof chunk);
    QueueClientOutput(&first.record, sizeof chunk, chunk);
    expected.append(chunk, sizeof chunk);
    int32_t size = first.connection->output->size;
    if (sizes.empty() || sizes.back() != size) sizes.push_back(size);
  }
  EXPECT_TRUE(YieldFlag);
  EXPECT_GT(expected.size(), size_t(4) << 20);
  EXPECT_LT(expected.size(), size_t(5) << 20);
  EXPECT_LE(sizes.size(), 14u);  // 4 KiB to 8 MiB by doubling
  for (size_t k = 1; k < sizes.size(); k++) EXPECT_GE(sizes[k], 2 * sizes[k - 1]) << k;

  // Part of it leaves: still above the resume level, still not read.
  WriteRoom = 1 << 20;
  DrainClientOutput(&first.record, first.connection, nullptr, 0);
  EXPECT_TRUE(MaskHas(OutputThrottledClients, 5));
  WriteRoom = 1 << 30;
  DrainClientOutput(&first.record, first.connection, nullptr, 0);
  EXPECT_FALSE(MaskHas(OutputThrottledClients, 5));
  EXPECT_FALSE(AnyWriteBlocked);
  EXPECT_TRUE(Written == expected);
}

TEST_F(ClientBuffers, DrainAllDrainsABackedUpClientEvenWithBufferedRequests) {
  ClientRecord *table[MaxClients] = {};
  table[1] = &first.record;
  ClientRecord **saved = ClientTable;
  ClientTable = table;
  ClientByOutputDescriptor[5] = 1;
  QueueClientOutput(&first.record, 4, const_cast<char *>("one."));
  AddToMask(BufferedInputClients, 5);
  AddToMask(OutputThrottledClients, 5);
  DrainAllClientOutput();
  EXPECT_EQ(Written, "one.");  // it is not read, so its output cannot wait for its requests
  EXPECT_FALSE(MaskHas(OutputThrottledClients, 5));
  ClientTable = saved;
}

TEST_F(ClientBuffers, DrainAllDefersClientsWithBufferedRequests) {
  ClientRecord *table[MaxClients] = {};
  table[1] = &first.record;
  table[2] = &second.record;
  ClientRecord **saved = ClientTable;
  ClientTable = table;
  ClientByOutputDescriptor[5] = 1;
  ClientByOutputDescriptor[6] = 2;
  QueueClientOutput(&first.record, 4, const_cast<char *>("one."));
  QueueClientOutput(&second.record, 4, const_cast<char *>("two."));
  AddToMask(BufferedInputClients, 6);
  DrainAllClientOutput();
  EXPECT_EQ(Written, "one.");
  EXPECT_TRUE(MaskHas(OutputPendingClients, 6));
  EXPECT_TRUE(OutputWaiting);
  RemoveFromMask(BufferedInputClients, 6);
  DrainAllClientOutput();
  EXPECT_EQ(Written, "one.two.");
  ClientTable = saved;
}

TEST_F(ClientBuffers, ClosesLeaveOneSpareOfEachKind) {
  FreeSpareBuffers();
  Incoming.push_back(Request(1, 2));
  Fetch(first);
  QueueClientOutput(&first.record, 4, const_cast<char *>("abcd"));
  InputBuffer *input = first.connection->input;
  OutputBuffer *output = first.connection->output;
  FreeConnectionBuffers(first.connection);
  Incoming.push_back(Request(1, 2));
  Fetch(second);
  QueueClientOutput(&second.record, 4, const_cast<char *>("abcd"));
  EXPECT_EQ(second.connection->input, input);  // the spares were reused
  EXPECT_EQ(second.connection->output, output);
}

TEST_F(ClientBuffers, OutputChainSwitchesCompressionAroundUncompressedBuffers) {
  static std::vector<std::string> events;
  events.clear();
  first.connection->compressOffHook = [](int) { events.push_back("off"); };
  first.connection->compressOnHook = [](int) { events.push_back("on"); };
  first.connection->flushHook = DrainOutputChain;
  QueueClientOutput(&first.record, 4, const_cast<char *>("cmp1"));
  QueueOutputInChain(&first.record, 4, const_cast<char *>("raw1"));
  QueueOutputInChain(&first.record, 4, const_cast<char *>("raw2"));  // same chain buffer
  EXPECT_TRUE(ClientHasQueuedOutput(&first.record));
  EXPECT_EQ(DrainOutputChain(&first.record, first.connection, nullptr, 0), 0);
  EXPECT_EQ(Written, "cmp1raw1raw2");
  EXPECT_EQ(events, (std::vector<std::string>{"off", "on"}));
  EXPECT_FALSE(ClientHasQueuedOutput(&first.record));
}

}  // namespace
