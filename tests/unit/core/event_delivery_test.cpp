// Event delivery on small window trees: device events up the tree with the
// child and position fields, do-not-propagate masks, motion hints, the
// exclusive selections, the implicit grab of a ButtonPress, each client's
// byte order, the do-not-propagate slots, deep nesting, SendEvent's
// destinations and GetMotionEvents within a window.
#include <gtest/gtest.h>

#include <vector>

#include "byte_swap.h"
#include "event_delivery.h"
#include "grab.h"
#include "input_test_screen.h"
#include "request_io.h"

namespace {

using namespace input_test;
using window_test::As;
using window_test::TestClient;

// Most tests build the tree first, have some clients select masks on its windows, then start a
// delivery either through KeyFrom, straight into the device layer, or through SendEvent, as a
// request. What was delivered is read back from each client's recorded output, so a test can also
// show that nobody received anything.
class EventDeliveryTest : public InputTestScreen {
 protected:
  // root > a (10,10 40x30) > b (5,5 20x20, border 1) > c (2,2 10x10)
  void MakeTree() {
    // With b's border of 1 its inside starts at root 16,16 (10 + 5 + 1) and c's at 18,18, so
    // KeyFrom's default position 20,20 lies inside c. Clients 0 and 1 own the windows, which
    // leaves client 2 as an outsider.
    a = MakeMapped(client(0), client(0).Id(1), root()->drawable.id, 10, 10, 40, 30);
    b = MakeMapped(client(0), client(0).Id(2), a->drawable.id, 5, 5, 20, 20, 1);
    c = MakeMapped(client(1), client(1).Id(3), b->drawable.id, 2, 2, 10, 10);
    // Whatever building the tree sent must not count, because the tests compare exact numbers of
    // packets.
    for (auto &k : clients) k.output.clear();
  }
  // A key event of the device layer, delivered from the window up.
  int KeyFrom(WindowRecord *w, int rootX = 20, int rootY = 20) {
    // The window is passed separately from the position, so the walk starts at w even if the
    // coordinates lie elsewhere. The result is 1 when a client was reached and 0 when the event
    // was stopped.
    WireEvent e = MakeDeviceEvent(EventKeyPress, KeyA, 5, rootX, rootY);
    return DeliverUpWindowTree(w, &e, nullptr, nullptr, KeyboardDevice(), 1);
  }
  // The result is the handler's error code, not a delivery count: 0 also comes back when no client
  // wanted the event.
  int SendEvent(TestClient &k, uint32_t destination, uint8_t propagate, uint32_t mask, WireEvent event) {
    // Ten words are the whole body: the destination, the mask and the 32 bytes of the event in
    // words 2 to 9. The propagate flag travels in the request header instead.
    std::vector<uint32_t> words(10);
    words[0] = destination;
    words[1] = mask;
    std::memcpy(&words[2], &event, 32);
    k.SetRequest(OpSendEvent, propagate, words);
    return HandleSendEvent(&k.record);
  }
  void SetDontPropagate(TestClient &k, WindowRecord *w, uint32_t mask) {
    // One bit in the value mask means exactly one value follows. A mask of 0 lifts an earlier
    // block.
    k.SetRequest(OpChangeWindowAttributes, 0, {w->drawable.id, CWDontPropagate, mask});
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(HandleChangeWindowAttributes(&k.record), 0);
  }

  // Null until MakeTree has run; tests that build their own windows leave them so.
  WindowRecord *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(EventDeliveryTest, DeviceEventsPropagateToTheFirstWindowThatSelectsThem) {
  MakeTree();
  Select(client(2), a->drawable.id, EventMaskKeyPress);
  EXPECT_EQ(KeyFrom(c), 1);
  auto events = client(2).EventsOfType(EventKeyPress);
  ASSERT_EQ(events.size(), 1u);
  auto e = As<DeviceEventView>(events[0]);
  EXPECT_EQ(e.event, a->drawable.id);
  // Neither c nor b selects keys, so the event climbs two levels, and b is the window it came
  // through just before a.
  EXPECT_EQ(e.child, b->drawable.id) << "the child on the way up";
  EXPECT_EQ(e.root, root()->drawable.id);
  // The position is relative to a, whose origin is at 10,10: 20 - 10 = 10 on both axes.
  EXPECT_EQ(e.eventX, 10);
  EXPECT_EQ(e.eventY, 10);
  EXPECT_EQ(e.sameScreenOrMode, 1);
  // The wire field has 16 bits, so the client's counter is cut to the same width before comparing.
  EXPECT_EQ(e.sequence, uint16_t(client(2).record.sequence));
  EXPECT_TRUE(client(0).Packets().empty());

  // A closer selection takes it first; a do-not-propagate mask stops it.
  Select(client(0), b->drawable.id, EventMaskKeyPress);
  EXPECT_EQ(KeyFrom(c), 1);
  EXPECT_EQ(client(0).EventsOfType(EventKeyPress).size(), 1u);
  // With b's selection gone, the mask set next on c is the one thing that can keep the key from a.
  Select(client(0), b->drawable.id, 0);
  SetDontPropagate(client(1), c, EventMaskKeyPress);
  EXPECT_EQ(KeyFrom(c), 0);
  // Still the one from the first key: the second ended at b and the third at c.
  EXPECT_EQ(client(2).EventsOfType(EventKeyPress).size(), 1u);
  // The summary holds what an event starting at this window could still find on the way up. The
  // mask on c removes KeyPress there, while b keeps it through the selection on a.
  EXPECT_FALSE(c->eventSummary & EventMaskKeyPress);
  EXPECT_TRUE(b->eventSummary & EventMaskKeyPress);
}

TEST_F(EventDeliveryTest, MotionHintsAreSentOncePerWindow) {
  MakeTree();
  Select(client(2), a->drawable.id, EventMaskPointerMotion | EventMaskPointerMotionHint);
  for (int i = 0; i < 3; i++) {
    WireEvent e = MakeDeviceEvent(EventMotionNotify, 0, 5, 15 + i, 15);
    // Each of the three motions counts as delivered, although the second and third write nothing
    // because a hint is already outstanding.
    EXPECT_EQ(DeliverUpWindowTree(a, &e, nullptr, nullptr, PointerDevice(), 1), 1);
  }
  auto events = client(2).EventsOfType(EventMotionNotify);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].detail, 1) << "Hint";
  EXPECT_EQ(PointerDevice()->valuator->motionHintWindow, a);
  // Asking for hints anew owes the client a new one.
  Select(client(2), a->drawable.id, EventMaskPointerMotion | EventMaskPointerMotionHint);
  Select(client(2), a->drawable.id, EventMaskPointerMotion);
  EXPECT_EQ(PointerDevice()->valuator->motionHintWindow, a) << "only a new hint bit clears it";
  Select(client(2), a->drawable.id, EventMaskPointerMotion | EventMaskPointerMotionHint);
  EXPECT_EQ(PointerDevice()->valuator->motionHintWindow, nullptr);
  WireEvent e = MakeDeviceEvent(EventMotionNotify, 0, 5, 30, 15);
  DeliverUpWindowTree(a, &e, nullptr, nullptr, PointerDevice(), 1);
  // The count is 1 and not 2 because the Select requests in between emptied the recorded output.
  EXPECT_EQ(client(2).EventsOfType(EventMotionNotify).size(), 1u) << "since the last request";
}

TEST_F(EventDeliveryTest, OneClientPerWindowMaySelectButtonPress) {
  MakeTree();
  Select(client(1), a->drawable.id, EventMaskButtonPress);
  // The second client to ask for ButtonPress on the same window is refused with BadAccess.
  client(2).SetRequest(OpChangeWindowAttributes, 0, {a->drawable.id, CWEventMask, EventMaskButtonPress});
  EXPECT_EQ(HandleChangeWindowAttributes(&client(2).record), ErrorBadAccess);
  // The client that already holds ButtonPress may change its own mask around it.
  Select(client(1), a->drawable.id, EventMaskButtonPress | EventMaskKeyPress);
  // SubstructureRedirect, 0x100000, is exclusive as well, but nobody holds it here, so client 1's
  // ButtonPress is no obstacle to client 0.
  client(0).SetRequest(OpChangeWindowAttributes, 0, {a->drawable.id, CWEventMask, 0x100000});
  EXPECT_EQ(HandleChangeWindowAttributes(&client(0).record), 0) << "the owner may take the redirect";
}

// Filled by RecordGrab, which has to be a plain function to fit the device's activateGrab pointer.
// It outlives a test, so it is cleared before use. The grabs are stored as copies, which lets the
// checks run after the delivery has returned.
std::vector<PassiveGrab> Activated;
void RecordGrab(InputDevice *, PassiveGrab *grab, ServerTime, bool fromPassive) {
  EXPECT_TRUE(fromPassive);
  Activated.push_back(*grab);
}

TEST_F(EventDeliveryTest, AButtonPressTakenWithoutAGrabGrabsThePointerForItsTaker) {
  MakeTree();
  // Selected on b while the press starts at c, so the checks can tell the window that took the
  // event from the one where it began.
  Select(client(2), b->drawable.id, EventMaskButtonPress | EventMaskOwnerGrabButton);
  Activated.clear();
  // The recorder stands in for the device's own activation: the test sees the grab's fields, but
  // no grab takes effect.
  PointerDevice()->activateGrab = RecordGrab;
  WireEvent e = MakeDeviceEvent(EventButtonPress, 1, 5, 20, 20);
  EXPECT_EQ(DeliverUpWindowTree(c, &e, nullptr, nullptr, PointerDevice(), 1), 1);
  ASSERT_EQ(Activated.size(), 1u);
  EXPECT_EQ(Activated[0].window, b);
  // The grab is tied to the client through its id base, not to a window id.
  EXPECT_EQ(Activated[0].resource, client(2).record.idBase);
  // OwnerGrabButton in the selected mask is what turns ownerEvents on.
  EXPECT_TRUE(Activated[0].ownerEvents);
  EXPECT_EQ(Activated[0].keyboardMode, GrabModeAsync);
  EXPECT_EQ(Activated[0].eventMask, EventMaskButtonPress | EventMaskOwnerGrabButton);
  // A sent ButtonPress starts nothing.
  EXPECT_EQ(SendEvent(client(0), b->drawable.id, false, EventMaskButtonPress, e), 0);
  EXPECT_EQ(Activated.size(), 1u);
  // One real press and one sent press: EventsOfType matches a type with or without the sent bit.
  EXPECT_EQ(client(2).EventsOfType(EventButtonPress).size(), 2u);
}

// Notes the size of each write and passes the bytes on to the normal capture, so Packets still
// works. Count is static to fit the WriteOutput pointer and finds its object through Current.
struct Writes {
  std::vector<int> sizes;
  static void Count(ClientRecord *client, int count, void *data) {
    TestClient::Capture(client, count, data);
    Current->sizes.push_back(count);
  }
  // Must point at a live Writes before a client's WriteOutput is set to Count.
  static inline Writes *Current = nullptr;
};

TEST_F(EventDeliveryTest, EachClientGetsEventsInItsByteOrder) {
  Writes writes;
  Writes::Current = &writes;
  TestClient &k = client(2);
  k.record.WriteOutput = Writes::Count;
  WireEvent events[2] = {MakeDeviceEvent(EventKeyPress, 9, 0x01020304, 1, 2), MakeDeviceEvent(EventKeyRelease, 9, 5)};
  WriteClientEvents(&k.record, 2, events);
  // Two events of 32 bytes leave together as 64.
  EXPECT_EQ(writes.sizes, (std::vector<int>{64})) << "one write for a client of the server's order";
  writes.sizes.clear();
  k.record.swapped = 1;
  events[0].sequence = 0x0102;
  WriteClientEvents(&k.record, 2, events);
  // For a swapped client the events go out one at a time, 32 bytes each.
  EXPECT_EQ(writes.sizes, (std::vector<int>{32, 32}));
  std::vector<WireEvent> packets = k.Packets();
  ASSERT_EQ(packets.size(), 4u);
  // Packets 0 and 1 are from the unswapped write, so index 2 is the first swapped event.
  auto swapped = As<DeviceEventView>(packets[2]);
  EXPECT_EQ(swapped.time, 0x04030201u);
  EXPECT_EQ(swapped.sequence, 0x0201);
  // An extension type without a swapper goes out with its header swapped.
  WireEvent extension = {};
  // Type 70 lies in the extension range, which starts at 64. Without a swapper the layout of the
  // body is unknown, so its bytes must keep their order while the sequence 0x0A0B becomes 0x0B0A.
  extension.type = 70;
  extension.sequence = 0x0A0B;
  extension.body[0] = 0x11;
  extension.body[1] = 0x22;
  WriteClientEvents(&k.record, 1, &extension);
  packets = k.Packets();
  ASSERT_EQ(packets.size(), 5u);
  WireEvent out = packets[4];
  EXPECT_EQ(out.sequence, 0x0B0A);
  EXPECT_EQ(out.body[0], 0x11);
  EXPECT_EQ(out.body[1], 0x22);
}

TEST_F(EventDeliveryTest, AnEighthDontPropagateMaskStaysWithItsWindow) {
  std::vector<WindowRecord *> windows;
  // Masks 1 to 8 are all different and made only of key and button bits, so each is valid and asks
  // for a slot of its own.
  for (uint32_t i = 1; i <= 8; i++) {
    windows.push_back(MakeMapped(client(0), client(0).Id(10 + i), root()->drawable.id, 0, 0, 4, 4));
    SetDontPropagate(client(0), windows.back(), i);
  }
  for (int i = 0; i < 7; i++) EXPECT_EQ(windows[size_t(i)]->dontPropagateIndex, unsigned(i + 1));
  // Index 0 means no shared slot: seven are taken, and the eighth mask lives in the window's
  // optional record instead.
  EXPECT_EQ(windows[7]->dontPropagateIndex, 0u);
  ASSERT_NE(windows[7]->optional, nullptr);
  EXPECT_EQ(EffectiveDontPropagateMask(windows[7]), 8u);
  // A shared mask takes its slot; freeing a slot lets the next mask in.
  SetDontPropagate(client(0), windows[7], 3);
  EXPECT_EQ(windows[7]->dontPropagateIndex, 3u);
  // windows[0] was the only user of slot 1, so clearing its mask frees the slot for 0x40 on
  // windows[1].
  SetDontPropagate(client(0), windows[0], 0);
  SetDontPropagate(client(0), windows[1], 0x40);
  EXPECT_EQ(windows[1]->dontPropagateIndex, 1u);
  // 0x10 is EnterWindow, not a device event that propagates, so the mask is refused and handed
  // back as the error value.
  client(0).SetRequest(OpChangeWindowAttributes, 0, {windows[0]->drawable.id, CWDontPropagate, 0x10});
  EXPECT_EQ(HandleChangeWindowAttributes(&client(0).record), ErrorBadValue);
  EXPECT_EQ(client(0).record.errorValue, 0x10u);
}

TEST_F(EventDeliveryTest, AMissingSelectionIsReportedNotFatal) {
  MakeTree();
  // Capturing has to start before the call. Fetching the text below also ends the capture.
  testing::internal::CaptureStderr();
  EXPECT_EQ(DeleteOtherClientEntry(a, 0x20000123), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("client not on event list"), std::string::npos);
}

TEST_F(EventDeliveryTest, DeeplyNestedWindowsPropagateWithoutRecursion) {
  uint32_t parent = root()->drawable.id;
  WindowRecord *deepest = nullptr;
  for (uint32_t i = 1; i <= 1000; i++) {
    // Each window becomes the parent of the next, and after the loop parent holds the id of the
    // innermost one.
    ASSERT_EQ(Create(client(0), client(0).Id(i), parent, 0, 0, 10, 10), 0);
    parent = client(0).Id(i);
  }
  deepest = Window(parent);
  Select(client(1), root()->drawable.id, EventMaskKeyPress);
  // A selection on the root has to reach the summary of a window 1000 levels below it.
  EXPECT_TRUE(deepest->eventSummary & EventMaskKeyPress);
  EXPECT_EQ(KeyFrom(deepest, 1, 1), 1);
  EXPECT_EQ(client(1).EventsOfType(EventKeyPress).size(), 1u);
}

// The format goes in the detail byte, where 8, 16 and 32 are valid, and the window in bytes 4 to
// 7.
WireEvent ClientMessage(uint32_t window, uint8_t format) {
  WireEvent e = {};
  e.type = EventClientMessage;
  e.detail = format;
  SetEventCard32(&e, 4, window);
  return e;
}

TEST_F(EventDeliveryTest, SendEventReachesItsDestinationMarkedAsSent) {
  MakeTree();
  Select(client(2), b->drawable.id, EventMaskKeyPress);
  // This selection on the root catches the client messages sent further down through the special
  // destinations.
  Select(client(2), root()->drawable.id, EventMaskStructureNotify);
  WireEvent key = MakeDeviceEvent(EventKeyPress, 9, 1);
  // Without propagation only the window's own clients are asked.
  EXPECT_EQ(SendEvent(client(0), c->drawable.id, false, EventMaskKeyPress, key), 0);
  EXPECT_TRUE(client(2).Packets().empty());
  EXPECT_EQ(SendEvent(client(0), c->drawable.id, true, EventMaskKeyPress, key), 0);
  auto got = client(2).EventsOfType(EventKeyPress);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, EventKeyPress | EventSentBit);
  // An empty mask goes to the window's creator.
  EXPECT_EQ(SendEvent(client(0), c->drawable.id, false, 0, ClientMessage(c->drawable.id, 32)), 0);
  EXPECT_EQ(client(1).EventsOfType(EventClientMessage).size(), 1u);
  // PointerWindow is the sprite's window, the root away from the windows;
  // InputFocus is PointerRoot, which stands for the root.
  MoveTo(window_test::ScreenWidth - 2, window_test::ScreenHeight - 2);
  ASSERT_EQ(SpriteWindow(), root());
  // Destination 0 is PointerWindow and 1 is InputFocus. Both resolve to the root here, so client 2
  // gets one message from each.
  EXPECT_EQ(SendEvent(client(0), 0, false, EventMaskStructureNotify, ClientMessage(0, 8)), 0);
  EXPECT_EQ(SendEvent(client(0), 1, false, EventMaskStructureNotify, ClientMessage(0, 8)), 0);
  EXPECT_EQ(client(2).EventsOfType(EventClientMessage).size(), 2u);
  // With the focus None nothing is sent, and that is a success.
  KeyboardDevice()->focus->window = FocusNone;
  EXPECT_EQ(SendEvent(client(0), 1, true, EventMaskStructureNotify, ClientMessage(0, 8)), 0);
  EXPECT_EQ(client(2).EventsOfType(EventClientMessage).size(), 2u);
}

TEST_F(EventDeliveryTest, SendEventPropagationStopsAtTheFocusAndDontPropagateMasks) {
  MakeTree();
  // The selection sits above the focus window, so only an event that climbs past b could reach it.
  Select(client(2), a->drawable.id, EventMaskKeyPress);
  KeyboardDevice()->focus->window = b;
  WireEvent key = MakeDeviceEvent(EventKeyPress, 9, 1);
  EXPECT_EQ(SendEvent(client(0), 1, true, EventMaskKeyPress, key), 0);
  EXPECT_TRUE(client(2).Packets().empty()) << "the focus window b is as far as it goes";
  // The focus limit is removed first, so in the next part the mask on b alone stops the event.
  KeyboardDevice()->focus->window = FocusPointerRoot;
  SetDontPropagate(client(0), b, EventMaskKeyPress);
  EXPECT_EQ(SendEvent(client(0), c->drawable.id, true, EventMaskKeyPress, key), 0);
  EXPECT_TRUE(client(2).Packets().empty());
  SetDontPropagate(client(0), b, 0);
  // With the mask lifted the same request climbs from c through b to a.
  EXPECT_EQ(SendEvent(client(0), c->drawable.id, true, EventMaskKeyPress, key), 0);
  EXPECT_EQ(client(2).EventsOfType(EventKeyPress).size(), 1u);
}

TEST_F(EventDeliveryTest, SendEventChecksItsArgumentsInOrder) {
  MakeTree();
  // Each row has one bad argument. Type 1 is a reply, 35 lies past MappingNotify at 34, 64 belongs
  // to an extension and none is registered, and 0x82 is KeyPress with the sent bit already set.
  // The mask 0x2000000 is one bit above the highest event mask.
  struct Case {
    uint32_t destination;
    uint8_t propagate;
    uint32_t mask;
    WireEvent event;
    int error;
    uint32_t value;
  } cases[] = {
      {c->drawable.id, 0, 0, MakeDeviceEvent(1, 0, 0), ErrorBadValue, 1},
      {c->drawable.id, 0, 0, MakeDeviceEvent(35, 0, 0), ErrorBadValue, 35},
      {c->drawable.id, 0, 0, MakeDeviceEvent(64, 0, 0), ErrorBadValue, 64},
      {c->drawable.id, 0, 0, MakeDeviceEvent(0x82, 0, 0), ErrorBadValue, 0x82},
      {c->drawable.id, 0, 0, ClientMessage(0, 7), ErrorBadValue, 7},
      {c->drawable.id, 0, 0x2000000, ClientMessage(0, 8), ErrorBadValue, 0x2000000},
      {0x12345, 0, 0, ClientMessage(0, 8), ErrorBadWindow, 0x12345},
      {c->drawable.id, 2, 0, ClientMessage(0, 8), ErrorBadValue, 2},
  };
  for (const Case &k : cases) {
    // Reset for each row, so a value left by the previous one cannot pass for this one.
    client(0).record.errorValue = 0;
    EXPECT_EQ(SendEvent(client(0), k.destination, k.propagate, k.mask, k.event), k.error) << k.value;
    EXPECT_EQ(client(0).record.errorValue, k.value);
  }
  // Nine words are one short of the ten that SendEvent needs.
  client(0).SetRequest(OpSendEvent, 0, std::vector<uint32_t>(9));
  EXPECT_EQ(HandleSendEvent(&client(0).record), ErrorBadLength);
}

// Takes start but not stop, so 100 to 600 yields all five samples. The handler still has to drop
// the ones outside the window.
int FakeHistory(InputDevice *, TimeCoord *buffer, uint32_t start, uint32_t stop, ScreenRecord *) {
  // Against a, (5,5) and (60,5) are outside, (12,12) and (20,25) inside, and (49,39) is its last
  // pixel, which makes three.
  const TimeCoord all[] = {{100, 5, 5}, {200, 12, 12}, {300, 20, 25}, {400, 60, 5}, {500, 49, 39}};
  int n = 0;
  for (const TimeCoord &t : all)
    if (t.time >= start && t.time < stop) buffer[n++] = t;
  return n;
}

TEST_F(EventDeliveryTest, MotionEventsAreTheHistoryInsideTheWindow) {
  MakeTree();
  // Room for eight samples, more than the five FakeHistory can write.
  PointerDevice()->valuator->motionBufferSize = 8;
  PointerDevice()->valuator->motionProc = FakeHistory;
  // Now is 1000, which puts the later start of 2000 in the future.
  CurrentServerTime = {0, 1000};
  // Returns the event count at byte 8 and leaves the reply in the output for the checks that
  // follow.
  auto run = [&](uint32_t start, uint32_t stop) {
    client(0).SetRequest(OpGetMotionEvents, 0, {a->drawable.id, start, stop});
    EXPECT_EQ(HandleGetMotionEvents(&client(0).record), 0);
    return client(0).OutputCard32(8);
  };
  // a's outer box is 10..49 by 10..39.
  EXPECT_EQ(run(100, 600), 3u);
  // Each event takes two words, a time and a pair of coordinates: 3 * 2 = 6.
  EXPECT_EQ(client(0).OutputCard32(4), 6u);
  EXPECT_EQ(client(0).OutputCard32(32), 200u);
  // The coordinates are relative to a: 12 - 10 = 2.
  EXPECT_EQ(client(0).OutputCard16(36), 2);
  EXPECT_EQ(client(0).OutputCard16(38), 2);
  // The second event starts at byte 40, so its y is at 46: 25 - 10 = 15.
  EXPECT_EQ(client(0).OutputCard16(46), 15);
  EXPECT_EQ(run(400, 300), 0u) << "start after stop";
  EXPECT_EQ(run(2000, 3000), 0u) << "start in the future";
  // A size of 0 means the device keeps no history, and the request still succeeds with no events.
  PointerDevice()->valuator->motionBufferSize = 0;
  EXPECT_EQ(run(100, 600), 0u);
  client(0).SetRequest(OpGetMotionEvents, 0, {0x777, 0, 0});
  EXPECT_EQ(HandleGetMotionEvents(&client(0).record), ErrorBadWindow);
}

}  // namespace
