// Callback lists: call order, removals and list deletion from inside a
// call, and the per-generation cleanup of every list made.
#include <gtest/gtest.h>

#include <string>

#include "callback_list.h"

namespace {

// Drives two global lists whose callbacks append their data to trace, so the string shows who was
// called and in what order. Some callbacks change the list while it is being walked. TearDown
// destroys what a test left and requires both list pointers to be null again, so the next test
// starts with no list.
std::string trace;
CallbackList *listA;
CallbackList *listB;

void Note(CallbackList **, void *data, void *) { trace += static_cast<const char *>(data); }
// Takes the data of the entry to remove from the third argument, which is what the test hands to
// InvokeCallbacks.
void RemoveOther(CallbackList **list, void *data, void *other) {
  trace += static_cast<const char *>(data);
  UnregisterCallback(list, Note, other);
}
void DeleteOwnList(CallbackList **list, void *data, void *) {
  trace += static_cast<const char *>(data);
  DestroyCallbackList(list);
}

class CallbackListTest : public ::testing::Test {
 protected:
  void SetUp() override { trace.clear(); }
  void TearDown() override {
    DestroyAllCallbackLists();
    EXPECT_EQ(listA, nullptr);
    EXPECT_EQ(listB, nullptr);
  }
  char x[2] = "x", y[2] = "y", z[2] = "z";
};

TEST_F(CallbackListTest, NewestEntryIsCalledFirst) {
  ASSERT_TRUE(RegisterCallback(&listA, Note, x));
  ASSERT_TRUE(RegisterCallback(&listA, Note, y));
  InvokeCallbacks(&listA, nullptr);
  EXPECT_EQ(trace, "yx");
  EXPECT_TRUE(UnregisterCallback(&listA, Note, y));
  // The first removal took the entry away, so a second finds nothing and returns false.
  EXPECT_FALSE(UnregisterCallback(&listA, Note, y));
  EXPECT_FALSE(RegisterCallback(nullptr, Note, x));
  InvokeCallbacks(&listB, nullptr);  // no list: nothing
  trace.clear();
  InvokeCallbacks(&listA, nullptr);
  EXPECT_EQ(trace, "x");
}

TEST_F(CallbackListTest, EntryRemovedDuringACallIsStillCalledInThatPassOnly) {
  ASSERT_TRUE(RegisterCallback(&listA, Note, x));
  ASSERT_TRUE(RegisterCallback(&listA, RemoveOther, y));
  InvokeCallbacks(&listA, x);  // y removes x, which is still called
  EXPECT_EQ(trace, "yx");
  trace.clear();
  // The entry for x is already gone, so this removal finds nothing and only y is noted.
  InvokeCallbacks(&listA, x);
  EXPECT_EQ(trace, "y");
}

TEST_F(CallbackListTest, ListDeletedFromItsOwnCallbackGoesAfterTheCall) {
  ASSERT_TRUE(RegisterCallback(&listA, Note, x));
  ASSERT_TRUE(RegisterCallback(&listA, DeleteOwnList, y));
  InvokeCallbacks(&listA, nullptr);
  EXPECT_EQ(trace, "yx");  // the rest of the pass still ran
  EXPECT_EQ(listA, nullptr);
}

TEST_F(CallbackListTest, AllListsAreDeletedAtTheStartOfAGeneration) {
  ASSERT_TRUE(RegisterCallback(&listA, Note, x));
  ASSERT_TRUE(RegisterCallback(&listB, Note, y));
  DestroyCallbackList(&listA);
  ASSERT_TRUE(RegisterCallback(&listA, Note, z));  // reuses the freed slot
  // The callers' list pointers must become null too, also for the list that was destroyed and made
  // again.
  DestroyAllCallbackLists();
  EXPECT_EQ(listA, nullptr);
  EXPECT_EQ(listB, nullptr);
}

}  // namespace
