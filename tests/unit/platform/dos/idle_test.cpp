// The idle call wakes for watched descriptors only.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "platform/dos/idle.h"

namespace {

TEST(DosIdleTest, AReadyWatchedDescriptorEndsTheIdleCall) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(DosIdle(0), 0);
  DosWatchIdleDescriptor(p[0], POLLIN);
  EXPECT_EQ(DosIdle(0), 0) << "nothing written yet";
  ASSERT_EQ(write(p[1], "k", 1), 1);
  EXPECT_EQ(DosIdle(60000), 1);
  DosWatchIdleDescriptor(p[0], POLLIN);  // watching twice keeps one entry
  EXPECT_EQ(DosIdle(0), 1);
  DosUnwatchIdleDescriptor(p[0]);
  EXPECT_EQ(DosIdle(0), 0);
  close(p[0]);
  close(p[1]);
}

}  // namespace
