// The allocator's rounding, size rules and failure modes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "allocator.h"

namespace {

// Puts recording hooks between the allocator and malloc, so the tests see what size reaches the
// heap and can make requests fail. The fixture saves the real hooks, installs these and resets
// both globals before each test, then restores the hooks and clears the fatal flag.
size_t lastRequest;
bool failNext;

void *WatchAllocate(size_t size) {
  lastRequest = size;
  return failNext ? nullptr : std::malloc(size);
}
void *WatchResize(void *p, size_t size) {
  lastRequest = size;
  return failNext ? nullptr : std::realloc(p, size);
}

class AllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = ServerRuntimeHeap;
    ServerRuntimeHeap.allocate = WatchAllocate;
    ServerRuntimeHeap.resize = WatchResize;
    lastRequest = 0;
    failNext = false;
  }
  void TearDown() override {
    ServerRuntimeHeap = saved;
    AllocFailureIsFatal = false;
  }
  RuntimeHeap saved;
};

TEST_F(AllocatorTest, SizesAreRoundedToWords) {
  // Sizes go up to the next multiple of four: 4 stays 4, 5 becomes 8, 4095 becomes 4096.
  for (auto [asked, given] : {std::pair{1L, 4UL}, {4L, 4UL}, {5L, 8UL}, {4095L, 4096UL}}) {
    void *p = ServerAlloc(asked);
    EXPECT_EQ(lastRequest, given) << asked;
    ServerFree(p);
  }
}

TEST_F(AllocatorTest, ZeroAndNegativeSizesGiveNullWithoutCallingTheHeap) {
  EXPECT_EQ(ServerAlloc(0), nullptr);
  EXPECT_EQ(ServerAlloc(-5), nullptr);
  EXPECT_EQ(ServerRealloc(nullptr, 0), nullptr);
  EXPECT_EQ(ServerRealloc(nullptr, -1), nullptr);
  // Still the 0 from SetUp, so none of the four calls reached a hook.
  EXPECT_EQ(lastRequest, 0u);
}

TEST_F(AllocatorTest, ReallocToZeroFreesTheBlock) {
  void *p = ServerAlloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ServerRealloc(p, 0), nullptr);  // freed: ASan reports a leak otherwise
}

TEST_F(AllocatorTest, QuietFailureLeavesTheOldBlock) {
  void *p = ServerAlloc(8);
  // While this is set WatchResize returns before realloc, so p stays a live block to be freed
  // below.
  failNext = true;
  EXPECT_EQ(ServerAlloc(8), nullptr);
  EXPECT_EQ(ServerRealloc(p, 64), nullptr);
  failNext = false;
  ServerFree(p);
  ServerFree(nullptr);
}

TEST_F(AllocatorTest, ZeroedBlocksAreCleared) {
  auto *p = static_cast<unsigned char *>(ServerAllocZeroed(13));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(p[i], 0);
  ServerFree(p);
}

using AllocatorDeathTest = AllocatorTest;

TEST_F(AllocatorDeathTest, FatalFailuresEndTheServer) {
  failNext = true;
  EXPECT_EXIT(ServerAllocOrDie(8), ::testing::ExitedWithCode(1), "Fatal server error:\nOut of memory");
  AllocFailureIsFatal = true;
  EXPECT_EXIT(ServerAlloc(8), ::testing::ExitedWithCode(1), "Out of memory");
  failNext = false;
  AllocFailureIsFatal = false;
  void *p = ServerAlloc(8);
  // Size 0 gives null even with a working heap, and this variant must end the process for it. The
  // exit happens in a child process, so p is still freed here.
  EXPECT_EXIT(ServerReallocOrDie(p, 0), ::testing::ExitedWithCode(1), "Out of memory");
  ServerFree(p);
}

}  // namespace
