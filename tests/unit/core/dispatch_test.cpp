// The dispatch loop through a test connection: unknown opcodes, oversized
// requests, one error per failed request, closing instead of an error, and
// clients of the other byte order served through the swapped vector.
#include <gtest/gtest.h>

#include "byte_swap.h"
#include "test_connection.h"

namespace {

constexpr uint8_t TestOpcode = OpGetGeometry;
std::vector<uint32_t> SeenValues;
int HandlerResult;

int TestHandler(ClientRecord *client) {
  uint32_t value;
  std::memcpy(&value, client->requestBuffer + 4, 4);
  SeenValues.push_back(value);
  client->errorValue = value;
  return HandlerResult;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = RequestVector[TestOpcode];
    RequestVector[TestOpcode] = TestHandler;
    SeenValues.clear();
    HandlerResult = 0;
    GenerationStopBits = 0;
  }
  void TearDown() override {
    RequestVector[TestOpcode] = saved;
    GenerationStopBits = 0;
  }
  static std::vector<uint8_t> ValueRequest(uint8_t opcode, uint32_t value, bool bigEndian = false) {
    std::vector<uint8_t> r(8, 0);
    r[0] = opcode;
    if (bigEndian) value = Swap32(value);
    std::memcpy(&r[4], &value, 4);
    return r;
  }
  RequestHandler saved;
};

TEST_F(DispatchTest, UnknownOpcodesGetBadRequest) {
  TestConnection c;
  for (uint8_t op : {uint8_t(0), uint8_t(120), uint8_t(126), uint8_t(200)}) c.Queue({op, 0, 0, 0});
  c.Serve();
  auto errors = c.Errors();
  ASSERT_EQ(errors.size(), 4u);
  const uint8_t ops[] = {0, 120, 126, 200};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(errors[i].type, 0);
    EXPECT_EQ(errors[i].errorCode, ErrorBadRequest);
    EXPECT_EQ(errors[i].majorOpcode, ops[i]);
    EXPECT_EQ(errors[i].minorOpcode, 0);
    EXPECT_EQ(errors[i].sequence, i + 1);  // the failing request's number
  }
}

TEST_F(DispatchTest, OversizedRequestsGetBadLengthWithoutTheirHandler) {
  TestConnection c;
  c.Queue(ValueRequest(TestOpcode, 5));
  c.forcedSize = 4194304;
  c.Queue(ValueRequest(TestOpcode, 6));
  c.Serve();
  EXPECT_EQ(SeenValues, (std::vector<uint32_t>{6}));
  auto errors = c.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].errorCode, ErrorBadLength);
  EXPECT_EQ(errors[0].sequence, 1);
  EXPECT_EQ(c.client.sequence, 2u);
}

TEST_F(DispatchTest, AFailedRequestEndsTheTurnWithOneError) {
  TestConnection c;
  HandlerResult = ErrorBadWindow;
  c.Queue(ValueRequest(TestOpcode, 0x1234));
  c.Queue(ValueRequest(TestOpcode, 0x5678));
  c.Serve();
  auto errors = c.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].errorCode, ErrorBadWindow);
  EXPECT_EQ(errors[0].resourceId, 0x1234u);
  EXPECT_EQ(errors[1].resourceId, 0x5678u);
  // Each failed request ended its client's turn: no read after it.
  EXPECT_EQ(c.reads, 2);
}

TEST_F(DispatchTest, SuccessfulRequestsAreServedInOneTurn) {
  TestConnection c;
  for (uint32_t v : {1u, 2u, 3u}) c.Queue(ValueRequest(TestOpcode, v));
  c.Serve();
  EXPECT_EQ(SeenValues, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_TRUE(c.output.empty());
  EXPECT_EQ(c.reads, 4);  // the fourth found no whole request
}

TEST_F(DispatchTest, AClientToBeClosedGetsNoError) {
  TestConnection c;
  HandlerResult = ErrorBadAlloc;
  c.client.closeRequested = -1;
  c.Queue(ValueRequest(TestOpcode, 1));
  c.Serve();
  EXPECT_TRUE(c.output.empty());
  EXPECT_EQ(ClientTable[TestConnection::Index], nullptr);
}

TEST_F(DispatchTest, AFailedReadClosesTheClient) {
  TestConnection c;
  c.Queue(ValueRequest(TestOpcode, 1));
  c.forcedSize = -1;
  c.Serve();
  EXPECT_TRUE(SeenValues.empty());
  EXPECT_EQ(ClientTable[TestConnection::Index], nullptr);
}

TEST_F(DispatchTest, SwappedClientsAreServedThroughTheSwappedVector) {
  TestConnection c;
  c.client.swapped = 1;
  c.client.requestVector = SwappedRequestVector;
  c.Queue(ValueRequest(TestOpcode, 0x11223344, true));
  c.Queue({200, 0, 0, 0});
  c.Serve();
  EXPECT_EQ(SeenValues, (std::vector<uint32_t>{0x11223344}));
  auto errors = c.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].errorCode, ErrorBadRequest);
  EXPECT_EQ(errors[0].majorOpcode, 200);
  EXPECT_EQ(errors[0].sequence, Swap16(2));
}

TEST_F(DispatchTest, SwappedErrorsCarryTheirValueReversed) {
  TestConnection c;
  c.client.swapped = 1;
  c.client.requestVector = SwappedRequestVector;
  HandlerResult = ErrorBadDrawable;
  c.Queue(ValueRequest(TestOpcode, 0x00400001, true));
  c.Serve();
  auto errors = c.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].resourceId, Swap32(0x00400001));
  EXPECT_EQ(errors[0].majorOpcode, TestOpcode);
}

}  // namespace
