// Active and passive grabs on a small tree: GrabPointer's statuses and
// errors, the implicit grab of a button press, buttons pressed twice,
// freezing by a synchronous grab with AllowEvents' thaw, refreeze and
// replay, passive grab matching with Any grabs split by an ungrab, the
// confine-to window, GrabKeyboard with its focus events, windows going
// away under a grab, and the bounded queue of frozen events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "focus.h"
#include "grab.h"
#include "input_test_screen.h"
#include "resource.h"

namespace {

using namespace input_test;
using window_test::As;
using window_test::TestClient;

// The mask most grabs here ask for. Motion is left out, so a test that wants motion events from a
// grab has to add EventMaskPointerMotion.
constexpr uint32_t ButtonEvents = EventMaskButtonPress | EventMaskButtonRelease;
constexpr uint8_t Sync = 0, Async = 1;

// Each helper packs the request's words as they stand on the wire and calls the handler directly
// on the client's record, with no dispatcher between. The handler's return value is the error
// code, 0 for success; a status travels in the reply instead.
class GrabTest : public InputTestScreen {
 protected:
  // root > a (4,4 30x30, client 0); root > c (40,4 20x20, client 1).
  void SetUp() override {
    InputTestScreen::SetUp();
    a = MakeMapped(client(0), client(0).Id(1), root()->drawable.id, 4, 4, 30, 30);
    c = MakeMapped(client(1), client(1).Id(3), root()->drawable.id, 40, 4, 20, 20);
    // Window a covers 4 to 33 in both directions, so the pointer starts inside it, and button
    // presses land on a until a test moves away.
    MoveTo(10, 10);
    for (auto &k : clients) k.output.clear();
  }
  int GrabPointer(TestClient &k, WindowRecord *w, uint32_t mask, uint8_t pointerMode = Async, uint32_t confine = 0,
                  uint32_t time = 0, uint8_t ownerEvents = 0, uint8_t keyboardMode = Async, uint32_t cursor = 0) {
    // The second word holds three fields: the event mask in the low 16 bits, the pointer mode in
    // bits 16 to 23 and the keyboard mode in bits 24 to 31. A null window is sent as 0x999, an id
    // that names no window, which is how the BadWindow case is made.
    k.SetRequest(OpGrabPointer, ownerEvents,
                 {w ? w->drawable.id : 0x999, mask | uint32_t(pointerMode) << 16 | uint32_t(keyboardMode) << 24,
                  confine, cursor, time});
    int error = HandleGrabPointer(&k.record);
    // Errors come back negated so they cannot be mistaken for a status: InvalidTime and BadValue
    // are both 2 in the protocol. Byte 1 of the reply is the status; after an error there is no
    // reply to read.
    return error ? -error : k.output[1];
  }
  int AllowEvents(TestClient &k, uint8_t mode, uint32_t time = 0) {
    k.SetRequest(OpAllowEvents, mode, {time});
    int error = HandleAllowEvents(&k.record);
    // Queued input is processed before the return, so the caller can look at the client's output
    // and the device state straight away.
    miEventQueueDrain();
    return error;
  }
  int GrabButton(TestClient &k, WindowRecord *w, uint8_t button, uint16_t modifiers, uint8_t pointerMode = Async,
                 uint32_t confine = 0) {
    // The last word has the button in its low byte and the modifiers in the upper half: button 1
    // with AnyModifier (0x8000) makes 0x80000001. Button 0 means any button. The keyboard mode is
    // fixed at Async, so only the pointer can freeze through this helper.
    k.SetRequest(OpGrabButton, 0,
                 {w->drawable.id, ButtonEvents | uint32_t(pointerMode) << 16 | uint32_t(Async) << 24, confine, 0,
                  button | uint32_t(modifiers) << 16});
    return HandleGrabButton(&k.record);
  }
  int UngrabButton(TestClient &k, WindowRecord *w, uint8_t button, uint16_t modifiers) {
    // Ungrabbing carries the button in the request's data byte, not in the words as grabbing does.
    k.SetRequest(OpUngrabButton, button, {w->drawable.id, modifiers});
    return HandleUngrabButton(&k.record);
  }
  int GrabKey(TestClient &k, WindowRecord *w, uint8_t key, uint16_t modifiers) {
    // The key sits in bits 16 to 23 with the pointer mode above it; the keyboard mode takes the
    // word after.
    k.SetRequest(OpGrabKey, 0, {w->drawable.id, modifiers | uint32_t(key) << 16 | uint32_t(Async) << 24, Async});
    return HandleGrabKey(&k.record);
  }
  // The (type, detail) of the device events a client was sent.
  std::vector<std::pair<int, int>> DeviceEvents(TestClient &k) {
    std::vector<std::pair<int, int>> seen;
    // The types from KeyPress to MotionNotify are consecutive, so this range drops replies,
    // errors, crossings and focus events.
    for (const WireEvent &e : k.Packets())
      if (e.type >= EventKeyPress && e.type <= EventMotionNotify) seen.push_back({e.type, e.detail});
    // The whole output is emptied, not just the events returned. Each call therefore reports what
    // came since the last one, and crossing or focus events have to be read before it.
    k.output.clear();
    return seen;
  }
  // The grab may be active, passive or the implicit one of a press; all three are held in the same
  // device field.
  PassiveGrab *Grab() const { return PointerDevice()->grab; }

  WindowRecord *a = nullptr, *c = nullptr;
};

using Seen = std::vector<std::pair<int, int>>;
constexpr int Motion = EventMotionNotify, Press = EventButtonPress, Release = EventButtonRelease;

// Client 1 holds the pointer through all the refusals. As a client may replace its own grab, its
// later calls get past the AlreadyGrabbed check and reach the one under test.
TEST_F(GrabTest, GrabPointerStatusesAndErrors) {
  EXPECT_EQ(GrabPointer(client(1), c, ButtonEvents), 0);
  EXPECT_EQ(GrabPointer(client(2), a, ButtonEvents), 1) << "AlreadyGrabbed";
  EXPECT_EQ(GrabPointer(client(1), a, EventMaskPointerMotion), 0) << "the same client replaces its grab";
  EXPECT_EQ(Grab()->window, a);
  // Created but not mapped, so it exists as a resource yet is not viewable.
  ASSERT_EQ(Create(client(0), client(0).Id(9), root()->drawable.id, 0, 0, 5, 5), 0);
  WindowRecord *hidden = Window(client(0).Id(9));
  EXPECT_EQ(GrabPointer(client(1), hidden, 0), 3) << "GrabNotViewable";
  EXPECT_EQ(GrabPointer(client(1), a, 0, Async, hidden->drawable.id), 3) << "unmapped confine-to";
  EXPECT_EQ(GrabPointer(client(1), a, 0, Async, 0, CurrentServerTime.milliseconds + 100000), 2) << "InvalidTime";
  EXPECT_EQ(GrabPointer(client(1), a, 0, 2), -ErrorBadValue);
  EXPECT_EQ(client(1).record.errorValue, 2u);
  EXPECT_EQ(GrabPointer(client(1), a, 0, Async, 0, 0, 2), -ErrorBadValue);
  // EventMaskKeyPress is 1 and not a pointer event, so the mask itself is refused and reported as
  // the bad value.
  EXPECT_EQ(GrabPointer(client(1), a, EventMaskKeyPress), -ErrorBadValue);
  EXPECT_EQ(client(1).record.errorValue, 1u);
  EXPECT_EQ(GrabPointer(client(1), nullptr, 0), -ErrorBadWindow);
  EXPECT_EQ(GrabPointer(client(1), a, 0, Async, 0x998), -ErrorBadWindow);
  EXPECT_EQ(GrabPointer(client(1), a, 0, Async, 0, 0, 0, Async, 0x997), -ErrorBadCursor);
  EXPECT_EQ(client(1).record.errorValue, 0x997u);
  // Only the grabbing client ungrabs, and not with a time before the grab.
  client(2).SetRequest(OpUngrabPointer, 0, {0});
  ASSERT_EQ(HandleUngrabPointer(&client(2).record), 0);
  EXPECT_NE(Grab(), nullptr);
  // A stale time is ignored silently: the handler still returns 0, and only the grab left in place
  // shows it. Time 0 below means the current time.
  client(1).SetRequest(OpUngrabPointer, 0, {PointerDevice()->grabTime.milliseconds - 1});
  ASSERT_EQ(HandleUngrabPointer(&client(1).record), 0);
  EXPECT_NE(Grab(), nullptr);
  client(1).SetRequest(OpUngrabPointer, 0, {0});
  ASSERT_EQ(HandleUngrabPointer(&client(1).record), 0);
  EXPECT_EQ(Grab(), nullptr);
}

TEST_F(GrabTest, ChangeActivePointerGrabChangesOnlyTheClientsOwnGrab) {
  ASSERT_EQ(GrabPointer(client(2), a, ButtonEvents), 0);
  auto change = [&](TestClient &k, uint32_t cursor, uint32_t mask) {
    k.SetRequest(OpChangeActivePointerGrab, 0, {cursor, 0, mask});
    return HandleChangeActivePointerGrab(&k.record);
  };
  // The return is 0 even though nothing changes. The motion that follows is the real check: had
  // the mask been altered, client 2 would receive it.
  EXPECT_EQ(change(client(1), 0, EventMaskPointerMotion), 0);
  MoveTo(11, 10);
  EXPECT_TRUE(DeviceEvents(client(2)).empty()) << "another client cannot change the grab";
  EXPECT_EQ(change(client(2), 0, EventMaskPointerMotion), 0);
  MoveTo(12, 10);
  EXPECT_EQ(DeviceEvents(client(2)), (Seen{{Motion, 0}}));
  EXPECT_EQ(change(client(2), 0x995, 0), ErrorBadCursor);
  EXPECT_EQ(change(client(2), 0, EventMaskKeyRelease), ErrorBadValue);
  // Both refused requests carried other masks, 0 and EventMaskKeyRelease, so the mask still being
  // motion shows that an error leaves the grab untouched.
  EXPECT_EQ(Grab()->eventMask, EventMaskPointerMotion);
}

TEST_F(GrabTest, AGrabOnAPointerAnotherClientFreezesIsGrabFrozen) {
  // In the third word the low byte is the pointer mode and the next one the keyboard mode. Only
  // the pointer freezes, and it does so without being grabbed, which is what sets GrabFrozen apart
  // from AlreadyGrabbed.
  client(1).SetRequest(OpGrabKeyboard, 0, {c->drawable.id, 0, Sync | Async << 8});
  ASSERT_EQ(HandleGrabKeyboard(&client(1).record), 0);
  EXPECT_TRUE(PointerDevice()->frozen) << "the keyboard grab freezes the pointer";
  EXPECT_EQ(GrabPointer(client(2), a, ButtonEvents), 4) << "GrabFrozen";
  client(1).SetRequest(OpUngrabKeyboard, 0, {0});
  ASSERT_EQ(HandleUngrabKeyboard(&client(1).record), 0);
  EXPECT_FALSE(PointerDevice()->frozen);
  EXPECT_EQ(GrabPointer(client(2), a, ButtonEvents), 0);
}

TEST_F(GrabTest, AButtonPressGrabsThePointerUntilTheLastRelease) {
  Select(client(2), a->drawable.id, ButtonEvents | EventMaskPointerMotion);
  Select(client(1), c->drawable.id, EventMaskPointerMotion | 0x10);
  Post(Press, 1);
  ASSERT_NE(Grab(), nullptr);
  EXPECT_TRUE(PointerDevice()->fromPassiveGrab);
  MoveTo(50, 10);  // over c: the crossing stands for the motion
  MoveTo(51, 10);  // still grabbed by a's client
  // The buttons held go from 1 to 2, back to 1 and then to 0. The release of button 1, which
  // started the grab, does not end it while button 2 is down.
  Post(Press, 2);
  Post(Release, 1);
  EXPECT_NE(Grab(), nullptr);
  Post(Release, 2);
  EXPECT_EQ(Grab(), nullptr);
  EXPECT_EQ(DeviceEvents(client(2)), (Seen{{Press, 1}, {Motion, 0}, {Press, 2}, {Release, 1}, {Release, 2}}));
  // This has to come before the DeviceEvents call on client 1, which would discard the crossing.
  // Byte 30 of an enter event is its mode.
  auto enters = client(1).EventsOfType(EventEnterNotify);
  ASSERT_EQ(enters.size(), 1u) << "c is entered when the grab ends";
  EXPECT_EQ(EventByte(&enters[0], 30), NotifyUngrab);
  EXPECT_TRUE(DeviceEvents(client(1)).empty());
  MoveTo(52, 10);
  EXPECT_EQ(DeviceEvents(client(1)), (Seen{{Motion, 0}}));
}

TEST_F(GrabTest, PressesAndReleasesOfAButtonCountOnce) {
  Select(client(2), a->drawable.id, ButtonEvents);
  Post(Press, 1);
  // A press of a button already down is dropped: the count stays at 1 and the client sees one
  // event. The second release of button 1 and the release of button 3, which was not down, are
  // dropped likewise, so the count does not fall below 0.
  Post(Press, 1);
  EXPECT_EQ(PointerDevice()->button->buttonsDown, 1);
  Post(Release, 1);
  Post(Release, 1);
  Post(Release, 3);
  EXPECT_EQ(PointerDevice()->button->buttonsDown, 0);
  EXPECT_EQ(Grab(), nullptr);
  EXPECT_EQ(DeviceEvents(client(2)), (Seen{{Press, 1}, {Release, 1}}));
}

TEST_F(GrabTest, ASynchronousGrabFreezesThePointerUntilAllowEvents) {
  ASSERT_EQ(GrabPointer(client(2), a, ButtonEvents | EventMaskPointerMotion, Sync), 0);
  EXPECT_TRUE(PointerDevice()->frozen);
  MoveTo(11, 10);
  MoveTo(12, 10);
  Post(Press, 1);
  Post(Release, 1);
  MoveTo(13, 10);
  EXPECT_TRUE(DeviceEvents(client(2)).empty());
  // The four are the merged motion to 12, the press, the release and the motion to 13. The last
  // motion stays separate because button events lie between it and the earlier ones.
  EXPECT_EQ(Replay.pendingCount, 4) << "two motions in a row are queued as one";
  // SyncPointer lets one event through (the motion in front of it too).
  ASSERT_EQ(AllowEvents(client(2), 1), 0);
  EXPECT_EQ(DeviceEvents(client(2)), (Seen{{Motion, 0}, {Press, 1}}));
  EXPECT_TRUE(PointerDevice()->frozen);
  // A time before the grab changes nothing.
  ASSERT_EQ(AllowEvents(client(2), 0, PointerDevice()->grabTime.milliseconds - 1), 0);
  EXPECT_TRUE(DeviceEvents(client(2)).empty());
  // Mode 0 with the current time thaws for good, so the two events still queued arrive together in
  // their original order.
  ASSERT_EQ(AllowEvents(client(2), 0), 0);
  EXPECT_EQ(DeviceEvents(client(2)), (Seen{{Release, 1}, {Motion, 0}}));
  EXPECT_FALSE(PointerDevice()->frozen);
  EXPECT_EQ(Replay.pendingCount, 0);
  client(2).SetRequest(OpAllowEvents, 8, {0});
  EXPECT_EQ(HandleAllowEvents(&client(2).record), ErrorBadValue);
}

TEST_F(GrabTest, ReplayPointerDeliversAsIfThePassiveGrabHadNotBeenThere) {
  // The grab is on the root, an ancestor of a, so it is found before the press can be delivered to
  // a.
  ASSERT_EQ(GrabButton(client(1), root(), 1, AnyModifier, Sync), 0);
  Select(client(2), a->drawable.id, ButtonEvents);
  Post(Press, 1);
  ASSERT_NE(Grab(), nullptr);
  EXPECT_TRUE(GrabBelongsTo(Grab(), &client(1).record));
  EXPECT_EQ(PointerDevice()->syncState, SyncFrozenWithEvent);
  EXPECT_EQ(DeviceEvents(client(1)), (Seen{{Press, 1}}));
  // The frozen press was kept for this. Replaying ends client 1's grab and delivers the press
  // again without letting the root's grab match, so it reaches client 2 and starts an implicit
  // grab there.
  ASSERT_EQ(AllowEvents(client(1), 2), 0);  // ReplayPointer
  EXPECT_EQ(DeviceEvents(client(2)), (Seen{{Press, 1}}));
  ASSERT_NE(Grab(), nullptr);
  EXPECT_TRUE(GrabBelongsTo(Grab(), &client(2).record)) << "the replayed press grabbed for its taker";
}

TEST_F(GrabTest, AnyGrabsSplitByAnUngrabStillCoverTheRest) {
  ASSERT_EQ(GrabButton(client(1), root(), 0, AnyModifier), 0);
  ASSERT_EQ(UngrabButton(client(1), root(), 1, 1), 0);  // button 1 with Shift
  // Button 3 without modifiers is still within what remains of the Any grab; only button 1 with
  // Shift was cut out.
  EXPECT_EQ(GrabButton(client(2), root(), 3, 0), ErrorBadAccess) << "another client's grab covers it";
  struct Case {
    bool shift;
    uint8_t button;
    bool grabbed;
  } cases[] = {{true, 1, false}, {false, 1, true}, {true, 2, true}, {false, 3, true}};
  for (const Case &k : cases) {
    if (k.shift) Post(EventKeyPress, ShiftKey);
    Post(Press, k.button);
    // The null test comes first because the Shift and button 1 case leaves no grab to ask about.
    EXPECT_EQ(Grab() != nullptr && GrabBelongsTo(Grab(), &client(1).record), k.grabbed)
        << int(k.button) << (k.shift ? " with Shift" : "");
    Post(Release, k.button);
    if (k.shift) Post(EventKeyRelease, ShiftKey);
    EXPECT_EQ(Grab(), nullptr);
  }
  // Ungrabbing everything leaves nothing.
  ASSERT_EQ(UngrabButton(client(1), root(), 0, AnyModifier), 0);
  EXPECT_TRUE(!root()->optional || !root()->optional->passiveGrabs);
}

TEST_F(GrabTest, KeyGrabsWithAnyModifierLoseTheCombinationsUngrabbed) {
  ASSERT_EQ(GrabKey(client(1), root(), KeyA, AnyModifier), 0);
  client(1).SetRequest(OpUngrabKey, KeyA, {root()->drawable.id, 4});  // with Control
  ASSERT_EQ(HandleUngrabKey(&client(1).record), 0);
  Post(EventKeyPress, ControlKey);
  Post(EventKeyPress, KeyA);
  EXPECT_EQ(KeyboardDevice()->grab, nullptr);
  Post(EventKeyRelease, KeyA);
  Post(EventKeyRelease, ControlKey);
  Post(EventKeyPress, KeyA);
  ASSERT_NE(KeyboardDevice()->grab, nullptr);
  // One press only: the earlier one with Control held did not go to client 1.
  EXPECT_EQ(DeviceEvents(client(1)), (Seen{{EventKeyPress, KeyA}}));
  Post(EventKeyRelease, KeyA);
  EXPECT_EQ(KeyboardDevice()->grab, nullptr) << "the activating key's release ends it";
  // Keycodes start at 8 in the protocol, so 7 is out of range. In the next call 0x100 lies outside
  // the eight modifier bits and is not AnyModifier either.
  EXPECT_EQ(GrabKey(client(1), root(), 7, 0), ErrorBadValue);
  EXPECT_EQ(GrabKey(client(1), root(), KeyA, 0x100), ErrorBadValue);
  EXPECT_EQ(client(1).record.errorValue, 0x100u);
}

TEST_F(GrabTest, APassiveGrabNeedsItsConfineToAndASingleButton) {
  ASSERT_EQ(Create(client(0), client(0).Id(9), root()->drawable.id, 0, 0, 5, 5), 0);
  WindowRecord *hidden = Window(client(0).Id(9));
  // An unviewable confine-to window does not make this request fail, unlike GrabPointer, which
  // answers with status 3. It is checked when a press would activate the grab.
  ASSERT_EQ(GrabButton(client(1), a, 1, AnyModifier, Async, hidden->drawable.id), 0);
  Post(Press, 1);
  EXPECT_EQ(Grab(), nullptr) << "the confine-to window is not viewable";
  Post(Release, 1);
  // With the window mapped, the confine-to no longer stands in the way, so the next failure to
  // activate can only come from button 2 being down.
  DoMapWindow(hidden, &client(0).record);
  Post(Press, 2);
  Post(Press, 1);
  EXPECT_EQ(Grab(), nullptr) << "a second button down activates nothing";
  Post(Release, 1);
  Post(Release, 2);
  // A destroyed confine-to window takes its passive grabs with it.
  ReleaseResource(hidden->drawable.id, ResourceTypeNone);
  EXPECT_TRUE(!a->optional || !a->optional->passiveGrabs);
}

// Each inferior torn down looks for grabs confined to it through the whole
// tree, which must hold none of the siblings already freed.
TEST_F(GrabTest, AWindowWithChildrenGoesWhileAPassiveGrabIsConfined) {
  ASSERT_EQ(GrabButton(client(1), a, 1, AnyModifier, Async, c->drawable.id), 0);
  // Window 9 gets three children, and the middle one, 11, a child of its own, so the teardown
  // covers siblings as well as a deeper level. The grab is confined to c, which survives.
  ASSERT_EQ(Create(client(0), client(0).Id(9), root()->drawable.id, 0, 0, 20, 20), 0);
  for (uint32_t child : {10u, 11u, 12u})
    ASSERT_EQ(Create(client(0), client(0).Id(child), client(0).Id(9), 0, 0, 5, 5), 0);
  ASSERT_EQ(Create(client(0), client(0).Id(13), client(0).Id(11), 0, 0, 2, 2), 0);
  ReleaseResource(client(0).Id(9), ResourceTypeNone);
  EXPECT_EQ(Window(client(0).Id(11)), nullptr);
  ASSERT_NE(a->optional, nullptr);
  EXPECT_NE(a->optional->passiveGrabs, nullptr) << "the grab is confined to none of them";
}

TEST_F(GrabTest, WindowsGoingAwayEndTheGrabsOnThem) {
  ASSERT_EQ(GrabPointer(client(2), c, ButtonEvents, Async, a->drawable.id), 0);
  EXPECT_TRUE(Sprite.confinedToScreen);
  MoveTo(60, 40);
  // The last column and row of a are 4 + 30 - 1 = 33, where the move to (60, 40) is stopped.
  EXPECT_EQ(std::make_pair(Sprite.hotX, Sprite.hotY), std::make_pair(33, 33)) << "confined to a";
  DoUnmapWindow(a, false);
  EXPECT_EQ(Grab(), nullptr) << "the confine-to window went";
  EXPECT_FALSE(Sprite.confinedToScreen);
  ASSERT_EQ(GrabPointer(client(2), c, ButtonEvents), 0);
  ReleaseResource(c->drawable.id, ResourceTypeNone);
  EXPECT_EQ(Grab(), nullptr);
  // The record is gone with its resource, so the fixture's pointer must not be used again.
  c = nullptr;
  // Window a was unmapped above and has to be viewable again before the keyboard can be grabbed on
  // it.
  DoMapWindow(a, &client(0).record);
  client(2).SetRequest(OpGrabKeyboard, 0, {a->drawable.id, 0, Async | Async << 8});
  ASSERT_EQ(HandleGrabKeyboard(&client(2).record), 0);
  EXPECT_NE(KeyboardDevice()->grab, nullptr);
  ReleaseResource(a->drawable.id, ResourceTypeNone);
  EXPECT_EQ(KeyboardDevice()->grab, nullptr);
  a = nullptr;
}

TEST_F(GrabTest, AKeyboardGrabTakesTheKeysWithGrabFocusEvents) {
  Select(client(0), a->drawable.id, 0x200000);
  client(2).SetRequest(OpGrabKeyboard, 0, {a->drawable.id, 0, Async | Async << 8});
  ASSERT_EQ(HandleGrabKeyboard(&client(2).record), 0);
  EXPECT_EQ(client(2).output[1], 0);
  auto focus = client(0).EventsOfType(EventFocusIn);
  ASSERT_EQ(focus.size(), 1u);
  // Byte 8 of a focus event is its mode.
  EXPECT_EQ(EventByte(&focus[0], 8), NotifyGrab);
  client(0).output.clear();
  client(1).SetRequest(OpGrabKeyboard, 0, {c->drawable.id, 0, Async | Async << 8});
  ASSERT_EQ(HandleGrabKeyboard(&client(1).record), 0);
  // A refused grab is still a successful request: the handler returns 0 and the reply carries the
  // status.
  EXPECT_EQ(client(1).output[1], 1) << "AlreadyGrabbed";
  client(1).SetRequest(OpGrabKeyboard, 2, {c->drawable.id, 0, Async | Async << 8});
  EXPECT_EQ(HandleGrabKeyboard(&client(1).record), ErrorBadValue);
  Post(EventKeyPress, KeyA);
  EXPECT_EQ(DeviceEvents(client(2)), (Seen{{EventKeyPress, KeyA}}));
  client(2).SetRequest(OpUngrabKeyboard, 0, {0});
  ASSERT_EQ(HandleUngrabKeyboard(&client(2).record), 0);
  auto out = client(0).EventsOfType(EventFocusOut);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(EventByte(&out[0], 8), NotifyUngrab);
}

TEST_F(GrabTest, TheFocusMovesWhileGrabbedWithItsOwnMode) {
  Select(client(0), a->drawable.id, 0x200000);
  // The grab is on c while the focus goes to a, so the key that follows shows which of the two
  // decides where keys are sent.
  client(2).SetRequest(OpGrabKeyboard, 0, {c->drawable.id, 0, Async | Async << 8});
  ASSERT_EQ(HandleGrabKeyboard(&client(2).record), 0);
  client(0).output.clear();
  client(0).SetRequest(OpSetInputFocus, RevertToNone, {a->drawable.id, 0});
  ASSERT_EQ(HandleSetInputFocus(&client(0).record), 0);
  auto in = client(0).EventsOfType(EventFocusIn);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(EventByte(&in[0], 8), NotifyWhileGrabbed);
  Post(EventKeyPress, KeyA);
  EXPECT_EQ(DeviceEvents(client(2)), (Seen{{EventKeyPress, KeyA}})) << "the grab still takes the keys";
}

TEST_F(GrabTest, AClosingClientsGrabsEnd) {
  ASSERT_EQ(GrabPointer(client(2), a, ButtonEvents, Sync), 0);
  client(2).SetRequest(OpGrabKeyboard, 0, {a->drawable.id, 0, Sync | Async << 8});
  ASSERT_EQ(HandleGrabKeyboard(&client(2).record), 0);
  Post(Press, 1);
  // Called directly, so the client's record stays and only its grabs go. The press queued while
  // the pointer was frozen must not be left behind.
  ReleaseClientGrabs(&client(2).record);
  EXPECT_EQ(Grab(), nullptr);
  EXPECT_EQ(KeyboardDevice()->grab, nullptr);
  EXPECT_FALSE(PointerDevice()->frozen);
  EXPECT_EQ(Replay.pendingCount, 0) << "the frozen press went on";
}

TEST_F(GrabTest, TheFrozenQueueGivesUpItsOldestMotionWhenFull) {
  ASSERT_EQ(GrabPointer(client(2), a, ButtonEvents | EventMaskPointerMotion, Sync), 0);
  MoveTo(20, 20);
  // Even steps press and odd ones release, so none is dropped as a repeat. With the motion in
  // front, 1 + 1023 events fill the queue to 1024.
  for (int i = 0; i < 1023; i++) Post(i % 2 ? Release : Press, 1);
  EXPECT_EQ(Replay.pendingCount, 1024);
  Post(Press, 2);
  EXPECT_EQ(Replay.pendingCount, 1024);
  ASSERT_EQ(AllowEvents(client(2), 0), 0);
  Seen seen = DeviceEvents(client(2));
  // The 1023 events of button 1 and the press of button 2 make 1024: room was made by dropping the
  // motion, not a button event.
  ASSERT_EQ(seen.size(), 1024u);
  EXPECT_EQ(seen.front(), (std::pair<int, int>{Press, 1})) << "the motion went";
  EXPECT_EQ(seen.back(), (std::pair<int, int>{Press, 2}));
}

}  // namespace
