// Which clients are read: a server grab serves only the grabbing and the
// exempt clients and gives the others back afterwards; a stopped client
// keeps its buffered request for when it is resumed; connections made during
// a grab wait in the saved sets.
#include "client_connections.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "client.h"
#include "generation.h"
#include "wait_loop.h"

namespace {

// Checks how the global descriptor masks that decide which clients are read change under a grab, a
// stop and a resume. SetUp gives three clients the indices 1 to 3 and the descriptors 4 to 6, all
// read and watched, and watches descriptor 3 as a listener. The tests mark further masks by hand,
// call the code and compare the masks. No bytes move, because the connections carry only
// descriptors. The masks and YieldFlag outlive a test, so TearDown has to put them back.
class ClientReadSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; i++) {
      connections[i] = OsConnection{};
      connections[i].descriptor = 4 + i;
      clients[i] = ClientRecord{};
      clients[i].index = i + 1;
      clients[i].connection = &connections[i];
      AddToMask(ClientSockets, 4 + i);
      AddToMask(WatchedSockets, 4 + i);
    }
    AddToMask(WatchedSockets, 3);  // a listener
  }
  void TearDown() override {
    // Ends a grab that a failed test may have left open. It comes before the clearing because it
    // puts saved descriptors back into the live masks, which would otherwise stay marked for the
    // next test.
    ServeAllClients();
    for (DescriptorMask *m : {&ClientSockets, &WatchedSockets, &BufferedInputClients, &IgnoredWithInput,
                              &SelectReadMask, &GrabExemptClients, &SavedClientSockets, &SavedWatchedSockets,
                              &SavedBufferedInput, &DeviceSockets})
      ClearMask(*m);
    YieldFlag = false;
  }
  OsConnection connections[3];
  ClientRecord clients[3];
};

TEST_F(ClientReadSetsTest, AGrabServesOnlyTheGrabberAndTheExempt) {
  AddToMask(GrabExemptClients, 6);
  // One client that will be shut out and the grabber itself both hold a buffered request, so the
  // split of the buffered marks is tested on both sides.
  AddToMask(BufferedInputClients, 5);
  AddToMask(BufferedInputClients, 4);
  ServeOnlyClient(&clients[0]);
  EXPECT_EQ(GrabbingClient, &clients[0]);
  EXPECT_TRUE(MaskHas(ClientSockets, 4));
  EXPECT_FALSE(MaskHas(ClientSockets, 5));
  EXPECT_TRUE(MaskHas(ClientSockets, 6));
  EXPECT_TRUE(MaskHas(WatchedSockets, 3));  // listeners stay watched
  EXPECT_FALSE(MaskHas(WatchedSockets, 5));
  EXPECT_TRUE(MaskHas(BufferedInputClients, 4));
  EXPECT_FALSE(MaskHas(BufferedInputClients, 5));
  EXPECT_TRUE(MaskHas(SavedBufferedInput, 5));
  ServeOnlyClient(&clients[1]);  // a grab in progress: nothing changes
  EXPECT_EQ(GrabbingClient, &clients[0]);

  ServeAllClients();
  EXPECT_EQ(GrabbingClient, nullptr);
  for (int d = 4; d <= 6; d++) {
    EXPECT_TRUE(MaskHas(ClientSockets, d));
    EXPECT_TRUE(MaskHas(WatchedSockets, d));
  }
  // The mark must come back with the sockets: the request is already in memory, so the descriptor
  // need not become readable again to announce it.
  EXPECT_TRUE(MaskHas(BufferedInputClients, 5));
}

TEST_F(ClientReadSetsTest, AStoppedClientKeepsItsBufferedRequestForItsResumption) {
  AddToMask(BufferedInputClients, 5);
  StopReadingClient(&clients[1]);
  EXPECT_TRUE(YieldFlag);
  EXPECT_FALSE(MaskHas(ClientSockets, 5));
  EXPECT_FALSE(MaskHas(WatchedSockets, 5));
  EXPECT_FALSE(MaskHas(BufferedInputClients, 5));
  // This mask remembers that the client had a buffered request once its bit in
  // BufferedInputClients is gone; the resume below relies on it.
  EXPECT_TRUE(MaskHas(IgnoredWithInput, 5));
  ResumeReadingClient(&clients[1]);
  EXPECT_TRUE(MaskHas(ClientSockets, 5));
  EXPECT_TRUE(MaskHas(SelectReadMask, 5));
  EXPECT_TRUE(MaskHas(BufferedInputClients, 5));  // served without new data
}

TEST_F(ClientReadSetsTest, ClientsGrabbedOutAreStoppedAndResumedInTheSavedSets) {
  AddToMask(BufferedInputClients, 5);
  ServeOnlyClient(&clients[0]);
  // The client's live bits are already cleared by the grab, so the stop has to act on the saved
  // set. Otherwise the ungrab would start reading a stopped client.
  StopReadingClient(&clients[1]);
  EXPECT_FALSE(MaskHas(SavedClientSockets, 5));
  EXPECT_TRUE(MaskHas(IgnoredWithInput, 5));
  ResumeReadingClient(&clients[1]);  // still grabbed out
  EXPECT_FALSE(MaskHas(ClientSockets, 5));
  EXPECT_TRUE(MaskHas(SavedClientSockets, 5));
  // The mark of descriptor 5 has travelled from BufferedInputClients to the saved mask at the
  // grab, to IgnoredWithInput at the stop and back to the saved mask at the resume.
  EXPECT_TRUE(MaskHas(SavedBufferedInput, 5));
  ServeAllClients();
  EXPECT_TRUE(MaskHas(ClientSockets, 5));
  EXPECT_TRUE(MaskHas(BufferedInputClients, 5));
}

TEST_F(ClientReadSetsTest, ClosedClientsAndDevices) {
  // A zeroed record has no connection, so these calls must return without following the pointer.
  ClientRecord closed = {};
  StopReadingClient(&closed);  // nothing to read any more
  ResumeReadingClient(&closed);
  MarkClientInputPending(&closed);
  EXPECT_EQ(ClientDescriptor(&closed), -1);
  MarkClientInputPending(&clients[2]);
  EXPECT_TRUE(MaskHas(BufferedInputClients, 6));
  WatchDeviceDescriptor(30);
  EXPECT_TRUE(MaskHas(DeviceSockets, 30) && MaskHas(WatchedSockets, 30));
  UnwatchDeviceDescriptor(30);
  EXPECT_FALSE(MaskHas(DeviceSockets, 30) || MaskHas(WatchedSockets, 30));
}

}  // namespace

TEST_F(ClientReadSetsTest, AClientMadeExemptDuringAGrabIsSubjectedAgainUntilTheUngrab) {
  // The exemption is given before the grab starts, so descriptor 6 stays in the live masks until
  // it is withdrawn below.
  ExemptClientFromGrab(&clients[2]);
  AddToMask(BufferedInputClients, 6);
  ServeOnlyClient(&clients[0]);
  EXPECT_TRUE(MaskHas(ClientSockets, 6));
  EXPECT_TRUE(MaskHas(BufferedInputClients, 6));
  SubjectClientToGrab(&clients[2]);
  EXPECT_FALSE(MaskHas(GrabExemptClients, 6));
  EXPECT_FALSE(MaskHas(ClientSockets, 6));
  EXPECT_FALSE(MaskHas(WatchedSockets, 6));
  EXPECT_FALSE(MaskHas(BufferedInputClients, 6));
  // Withdrawing the exemption in mid-grab moves the buffered mark to the saved mask instead of
  // dropping it, so the request is served after the ungrab.
  EXPECT_TRUE(MaskHas(SavedBufferedInput, 6));
  EXPECT_TRUE(YieldFlag);
  // The grabbing client itself is never shut out.
  SubjectClientToGrab(&clients[0]);
  EXPECT_TRUE(MaskHas(ClientSockets, 4));
  ServeAllClients();
  EXPECT_TRUE(MaskHas(ClientSockets, 6));
  EXPECT_TRUE(MaskHas(BufferedInputClients, 6));
}
