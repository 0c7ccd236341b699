// The keyboard focus on a small tree: the FocusIn and FocusOut events of
// every kind of move (from and to None and PointerRoot, up, down and
// across) with the pointer below the focus, SetInputFocus's checks and
// times, the revert of a focus window that goes away, and key events going
// where the focus says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "focus.h"
#include "grab.h"
#include "input_test_screen.h"

namespace {

using namespace input_test;
using window_test::As;

// The X protocol's FocusChange event mask, bit 21.
constexpr uint32_t FocusChangeMask = 0x200000;

// Client 0 owns the windows and sets the focus while client 2 watches all five windows, so the
// full order of focus events can be read from a single output.
class FocusTest : public InputTestScreen {
 protected:
  // root > a (2,2 40x40) > b (2,2 30x30) > c (2,2 20x20); root > d (50,2 10x10).
  // The pointer rests in c.
  void SetUp() override {
    InputTestScreen::SetUp();
    a = MakeMapped(client(0), client(0).Id(1), root()->drawable.id, 2, 2, 40, 40);
    b = MakeMapped(client(0), client(0).Id(2), a->drawable.id, 2, 2, 30, 30);
    c = MakeMapped(client(0), client(0).Id(3), b->drawable.id, 2, 2, 20, 20);
    d = MakeMapped(client(0), client(0).Id(4), root()->drawable.id, 50, 2, 10, 10);
    // c covers 6 to 25 on both axes, so 10,10 is inside it. The windows have to be mapped before
    // the pointer can land there.
    MoveTo(10, 10);
    ASSERT_EQ(SpriteWindow(), c);
    for (WindowRecord *w : {root(), a, b, c, d}) Select(client(2), w->drawable.id, FocusChangeMask);
    client(2).output.clear();
  }
  std::string Name(uint32_t id) {
    // The first pair spells out its type for the list to be deduced; the others convert to it.
    for (auto [w, name] : {std::pair{root(), "root"}, {a, "a"}, {b, "b"}, {c, "c"}, {d, "d"}})
      if (w->drawable.id == id) return name;
    return "?";
  }
  // The revert-to value travels in the header's data byte. A time of 0 is CurrentTime, so it is
  // not refused as stale.
  int SetFocus(uint32_t focus, int revertTo = RevertToNone, uint32_t time = 0) {
    client(0).SetRequest(OpSetInputFocus, uint8_t(revertTo), {focus, time});
    return HandleSetInputFocus(&client(0).record);
  }
  // Returns the focus events since the last call and empties the output, so each move is compared
  // by itself.
  std::vector<std::string> FocusEvents() {
    // Indexed by the detail byte of the event, so the order has to be the protocol's, 0 for
    // Ancestor to 7 for None.
    static const char *Details[] = {"Ancestor", "Virtual",   "Inferior",    "Nonlinear",
                                    "NonlinearVirtual", "Pointer", "PointerRoot", "None"};
    std::vector<std::string> seen;
    for (const WireEvent &e : client(2).Packets()) {
      if (e.type != EventFocusIn && e.type != EventFocusOut) continue;
      seen.push_back(std::string(e.type == EventFocusIn ? "in " : "out ") + Name(EventCard32(&e, 4)) + " " +
                     Details[e.detail]);
    }
    client(2).output.clear();
    return seen;
  }
  WindowRecord *a, *b, *c, *d;
};

using Events = std::vector<std::string>;

TEST_F(FocusTest, EveryKindOfMoveSendsTheEventsOfItsDetails) {
  // The rows form one chain: each starts from the focus the previous one left, the first from
  // PointerRoot. From a to c, for example, c and b first lose the Pointer events they had from the
  // pointer below a, then a gets Inferior, b Virtual and c Ancestor. Setting PointerRoot a second
  // time sends nothing.
  struct Move {
    uint32_t focus;
    Events events;
  } moves[] = {
      {b->drawable.id,
       {"out c Pointer", "out b Pointer", "out a Pointer", "out root Pointer", "out root PointerRoot",
        "in root NonlinearVirtual", "in a NonlinearVirtual", "in b Nonlinear", "in c Pointer"}},
      {a->drawable.id, {"out b Ancestor", "in a Inferior"}},
      {c->drawable.id, {"out c Pointer", "out b Pointer", "out a Inferior", "in b Virtual", "in c Ancestor"}},
      {d->drawable.id, {"out c Nonlinear", "out b NonlinearVirtual", "out a NonlinearVirtual", "in d Nonlinear"}},
      {0, {"out d Nonlinear", "out root NonlinearVirtual", "in root None"}},
      {1, {"out root None", "in root PointerRoot", "in root Pointer", "in a Pointer", "in b Pointer", "in c Pointer"}},
      {1, {}},
  };
  for (const Move &m : moves) {
    ASSERT_EQ(SetFocus(m.focus), 0);
    EXPECT_EQ(FocusEvents(), m.events) << std::hex << m.focus;
  }
}

TEST_F(FocusTest, TheFocusIsReadBackWithItsRevertTo) {
  ASSERT_EQ(SetFocus(b->drawable.id, RevertToParent), 0);
  client(0).SetRequest(OpGetInputFocus, 0, {});
  ASSERT_EQ(HandleGetInputFocus(&client(0).record), 0);
  EXPECT_EQ(client(0).OutputCard32(8), b->drawable.id);
  EXPECT_EQ(client(0).output[1], RevertToParent);
  FocusClass *focus = KeyboardDevice()->focus;
  // The trace runs from the root down to the focus window: root, a, b.
  ASSERT_EQ(focus->traceCount, 3);
  EXPECT_EQ(focus->trace[0], root());
  EXPECT_EQ(focus->trace[2], b);
}

TEST_F(FocusTest, BadFocusRequestsChangeNothingAndStaleTimesAreIgnored) {
  // 3 is one past RevertToParent, the highest valid value.
  EXPECT_EQ(SetFocus(b->drawable.id, 3), ErrorBadValue);
  EXPECT_EQ(client(0).record.errorValue, 3u);
  EXPECT_EQ(SetFocus(0x999), ErrorBadWindow);
  // Created but not mapped, so it exists and yet cannot take the focus: BadMatch, not BadWindow.
  ASSERT_EQ(Create(client(0), client(0).Id(9), a->drawable.id, 0, 0, 5, 5), 0);
  WindowRecord *hidden = Window(client(0).Id(9));
  EXPECT_EQ(SetFocus(hidden->drawable.id), ErrorBadMatch);
  EXPECT_EQ(client(0).record.errorValue, hidden->drawable.id);
  EXPECT_EQ(KeyboardDevice()->focus->window, FocusPointerRoot);
  // A time before the last change, or after now, changes nothing.
  ASSERT_EQ(SetFocus(b->drawable.id, RevertToNone, CurrentServerTime.milliseconds), 0);
  // A stale time still returns 0; that b keeps the focus is the one sign that the request was
  // ignored.
  ASSERT_EQ(SetFocus(a->drawable.id, RevertToNone, CurrentServerTime.milliseconds - 10), 0);
  EXPECT_EQ(KeyboardDevice()->focus->window, b);
  ASSERT_EQ(SetFocus(a->drawable.id, RevertToNone, CurrentServerTime.milliseconds + 100000), 0);
  EXPECT_EQ(KeyboardDevice()->focus->window, b);
}

TEST_F(FocusTest, AFocusWindowThatGoesAwayReverts) {
  ASSERT_EQ(SetFocus(c->drawable.id, RevertToParent), 0);
  FocusEvents();
  // Unmapping b hides c as well, and b itself is no longer realized, so the focus passes over it
  // to a.
  DoUnmapWindow(b, false);
  EXPECT_EQ(KeyboardDevice()->focus->window, a) << "the nearest realized ancestor";
  // After reverting to a parent, a second loss would leave the focus at None.
  EXPECT_EQ(KeyboardDevice()->focus->revertTo, RevertToNone);
  EXPECT_EQ(KeyboardDevice()->focus->traceCount, 2);
  ASSERT_EQ(SetFocus(d->drawable.id, RevertToPointerRoot), 0);
  ReleaseResource(d->drawable.id, ResourceTypeNone);
  EXPECT_EQ(KeyboardDevice()->focus->window, FocusPointerRoot);
  ASSERT_EQ(SetFocus(a->drawable.id, RevertToNone), 0);
  // Taking a away also takes b and c with it. With the focus None there is no path to keep, so the
  // trace is empty.
  ReleaseResource(a->drawable.id, ResourceTypeNone);
  EXPECT_EQ(KeyboardDevice()->focus->window, FocusNone);
  EXPECT_EQ(KeyboardDevice()->focus->traceCount, 0);
}

TEST_F(FocusTest, KeysGoToTheFocusOrBelowItTowardsThePointer) {
  Select(client(1), b->drawable.id, EventMaskKeyPress);
  Select(client(2), d->drawable.id, FocusChangeMask | EventMaskKeyPress);
  ASSERT_EQ(SetFocus(a->drawable.id), 0);
  Post(EventKeyPress, KeyA);
  auto keys = client(1).EventsOfType(EventKeyPress);
  ASSERT_EQ(keys.size(), 1u) << "the pointer is inside the focus: from the pointer up";
  EXPECT_EQ(EventCard32(&keys[0], 12), b->drawable.id);
  ASSERT_EQ(SetFocus(d->drawable.id), 0);
  // The key is still down from the first part. Without this release the next press would count as
  // a repeat and not as a fresh press.
  Post(EventKeyRelease, KeyA);
  Post(EventKeyPress, KeyA);
  EXPECT_EQ(client(2).EventsOfType(EventKeyPress).size(), 1u) << "elsewhere: to the focus itself";
  ASSERT_EQ(SetFocus(0), 0);
  // Drops the presses of the earlier parts, so empty outputs prove that a focus of None discards
  // keys.
  client(1).output.clear();
  client(2).output.clear();
  Post(EventKeyRelease, KeyA);
  Post(EventKeyPress, KeyA);
  EXPECT_TRUE(client(1).EventsOfType(EventKeyPress).empty());
  EXPECT_TRUE(client(2).EventsOfType(EventKeyPress).empty());
}

TEST_F(FocusTest, AHeldKeyRepeatsAndAHeldModifierDoesNot) {
  Select(client(1), c->drawable.id, EventMaskKeyPress | EventMaskKeyRelease);
  Post(EventKeyPress, KeyA);
  // The second press of a held key arrives as a release and a press; the second press of Shift
  // arrives as nothing.
  Post(EventKeyPress, KeyA);
  Post(EventKeyPress, ShiftKey);
  Post(EventKeyPress, ShiftKey);
  std::vector<std::pair<int, int>> seen;
  for (const WireEvent &e : client(1).Packets()) seen.push_back({e.type, e.detail});
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{EventKeyPress, KeyA},
                                                    {EventKeyRelease, KeyA},
                                                    {EventKeyPress, KeyA},
                                                    {EventKeyPress, ShiftKey}}));
  EXPECT_EQ(KeyboardDevice()->key->state, 1);
  Post(EventKeyRelease, ShiftKey);
  // The key is already up, so this must change neither the state nor the modifier count.
  Post(EventKeyRelease, ShiftKey);
  EXPECT_EQ(KeyboardDevice()->key->state, 0);
  EXPECT_EQ(KeyboardDevice()->key->modifierKeyCount[0], 0) << "a second release does not count below zero";
}

}  // namespace
