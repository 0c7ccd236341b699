// The work queue and sleeping clients: work stays queued until it reports
// done; a signalled sleeper's resume procedure runs from the queue.
#include <gtest/gtest.h>

#include <vector>

#include "client.h"
#include "client_sleep.h"
#include "work_queue.h"

namespace {

std::vector<int> calls;

bool DoneAfter(ClientRecord *, void *closure) {
  int *remaining = static_cast<int *>(closure);
  calls.push_back(*remaining);
  return --*remaining <= 0;
}

bool ResumeAndWake(ClientRecord *client, void *closure) {
  *static_cast<int *>(closure) += 1;
  WakeSleepingClient(client);
  return true;
}

class WorkQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { calls.clear(); }
  void TearDown() override {
    // Leave nothing queued for other tests.
    while (IsClientSleeping(&client)) WakeSleepingClient(&client);
    RunWorkQueue();
  }
  ClientRecord client{};
};

TEST_F(WorkQueueTest, WorkRunsEachRoundUntilItReportsDone) {
  int once = 1, thrice = 3;
  ASSERT_TRUE(AppendWork(DoneAfter, nullptr, &thrice));
  ASSERT_TRUE(AppendWork(DoneAfter, nullptr, &once));
  RunWorkQueue();
  EXPECT_EQ(calls, (std::vector<int>{3, 1}));
  RunWorkQueue();
  RunWorkQueue();
  RunWorkQueue();
  EXPECT_EQ(calls, (std::vector<int>{3, 1, 2, 1}));
  // The tail is kept right: new work after removals still runs.
  int again = 1;
  ASSERT_TRUE(AppendWork(DoneAfter, nullptr, &again));
  RunWorkQueue();
  EXPECT_EQ(calls.back(), 1);
  EXPECT_EQ(calls.size(), 5u);
}

TEST_F(WorkQueueTest, SignalledSleeperResumesFromTheWorkQueue) {
  int resumed = 0;
  EXPECT_FALSE(SignalSleepingClient(&client));
  ASSERT_TRUE(PutClientToSleep(&client, ResumeAndWake, &resumed));
  EXPECT_TRUE(IsClientSleeping(&client));
  ASSERT_TRUE(SignalSleepingClient(&client));
  EXPECT_EQ(resumed, 0);  // only queued so far
  RunWorkQueue();
  EXPECT_EQ(resumed, 1);
  EXPECT_FALSE(IsClientSleeping(&client));
  WakeSleepingClient(&client);  // not asleep: nothing
}

}  // namespace
