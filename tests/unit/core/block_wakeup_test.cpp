// Block and wakeup handlers: call order around the screens' wait hooks, and
// removals made while the handlers run.
#include <gtest/gtest.h>

#include <string>

#include "block_wakeup.h"
#include "screen.h"

namespace {

// Records the order of calls as letters in one trace string and compares it with the expected
// sequence. S and s mark a screen's hook before and after the wait, B and W a block and a wakeup
// handler, each followed by the screen's index or the handler's data. RunRound runs both halves
// with null arguments, which the handlers here ignore.
std::string trace;

void Note(char what, void *data) {
  trace += what;
  trace += static_cast<const char *>(data);
}
void Note(char what, int index) {
  trace += what;
  trace += char('0' + index);
}

void Block(void *data, WaitTime **, DescriptorMask *) { Note('B', data); }
void Wakeup(void *data, int, DescriptorMask *) { Note('W', data); }
// Names the same three values it was added with, since a removal must match all of them.
void BlockRemovingItself(void *data, WaitTime **, DescriptorMask *) {
  Note('B', data);
  RemoveBlockWakeupHandlers(BlockRemovingItself, Wakeup, data);
}
void ScreenBefore(int index, void *, WaitTime **, DescriptorMask *) { Note('S', index); }
void ScreenAfter(int index, void *, int, DescriptorMask *) { Note('s', index); }

class BlockWakeupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global table is copied whole and put back in TearDown, so other tests do not see these
    // two screens.
    saved = ScreenTable;
    ScreenTable.screenCount = 2;
    for (int i = 0; i < 2; i++) {
      screens[i] = ScreenRecord{};
      screens[i].BeforeWaitHook = ScreenBefore;
      screens[i].AfterWaitHook = ScreenAfter;
      ScreenTable.screens[i] = &screens[i];
    }
    ClearBlockWakeupHandlers();
    trace.clear();
  }
  void TearDown() override {
    ClearBlockWakeupHandlers();
    ScreenTable = saved;
  }
  void RunRound() {
    RunBlockHandlers(nullptr, nullptr);
    RunWakeupHandlers(0, nullptr);
  }
  ScreenRecord screens[2];
  ScreenTableRecord saved;
  char a[2] = "a", b[2] = "b", c[2] = "c";
};

TEST_F(BlockWakeupTest, BlockInRegistrationOrderAfterScreensWakeupReversedBeforeScreens) {
  ASSERT_TRUE(AddBlockWakeupHandlers(Block, Wakeup, a));
  ASSERT_TRUE(AddBlockWakeupHandlers(Block, Wakeup, b));
  RunRound();
  EXPECT_EQ(trace, "S0S1BaBbWbWas0s1");
}

TEST_F(BlockWakeupTest, RemovalByOwnBlockHandlerTakesEffectAtTheEndOfTheRun) {
  ASSERT_TRUE(AddBlockWakeupHandlers(Block, Wakeup, a));
  ASSERT_TRUE(AddBlockWakeupHandlers(BlockRemovingItself, Wakeup, b));
  ASSERT_TRUE(AddBlockWakeupHandlers(Block, Wakeup, c));
  RunRound();
  // Wb is missing already in this first round: the removal took effect between the last block
  // handler and the first wakeup handler.
  EXPECT_EQ(trace, "S0S1BaBbBcWcWas0s1");
  trace.clear();
  RunRound();
  EXPECT_EQ(trace, "S0S1BaBcWcWas0s1");
}

TEST_F(BlockWakeupTest, RemovalOutsideARunIsImmediateAndNeedsAllThreeToMatch) {
  ASSERT_TRUE(AddBlockWakeupHandlers(Block, Wakeup, a));
  ASSERT_TRUE(AddBlockWakeupHandlers(Block, Wakeup, b));
  RemoveBlockWakeupHandlers(Block, Wakeup, c);  // not there: nothing
  RemoveBlockWakeupHandlers(Block, Wakeup, a);
  RunRound();
  EXPECT_EQ(trace, "S0S1BbWbs0s1");
}

}  // namespace
