// XTEST on the input test screen: its requests and their errors in both
// byte orders, and faked input sequences against the core events a
// selecting client receives.
#include <vector>

#include "core/input_test_screen.h"
#include "ext/extension_test_screen.h"
#include "input_events.h"
#include "screen_saver_settings.h"
#include "sprite.h"

namespace extension_test {
namespace {

// Client 0 sends XTEST requests and each test checks the returned error code, the reply bytes or
// the effect on the server. For faked input, client 1 selects key, button and motion events on the
// root window, so what reaches its output buffer shows what the server made of the request. That
// buffer is drained after each step, which lets a test demand exactly one event per faked one.
// Sprite position, key and button state carry over between steps, so the order of the step tables
// matters.
constexpr uint8_t GetVersion = 0, CompareCursor = 1, FakeInput = 2, GrabControl = 3;
constexpr uint32_t DeviceEventMask = EventMaskKeyPress | EventMaskKeyRelease | EventMaskButtonPress |
                                     EventMaskButtonRelease | EventMaskPointerMotion;

class XTestTest : public ExtensionTestScreenOn<input_test::InputTestScreen> {
 protected:
  // One faked event as FakeInput carries it.
  static Wire Fake(TestClient &c, uint8_t type, uint8_t detail, uint32_t root = 0, int x = 0, int y = 0,
                   uint32_t delay = 0) {
    Wire body = Body(c);
    // The fields fill one 32-byte event: type at 0, detail at 1, delay at 4, root at 8, x at 20
    // and y at 22, with padding between and after.
    body.Card8(type).Card8(detail).Pad(2).Card32(delay).Card32(root).Pad(8);
    // Negative coordinates go out as their 16-bit two's complement, so -20 is sent as 65516 and
    // has to be read back as signed.
    body.Card16(uint16_t(x)).Card16(uint16_t(y)).Pad(8);
    return body;
  }
  int Send(TestClient &c, uint8_t type, uint8_t detail, uint32_t root = 0, int x = 0, int y = 0) {
    return Run(c, "XTEST", FakeInput, Fake(c, type, detail, root, x, y));
  }
  void Watch() {
    Select(client(1), root()->drawable.id, DeviceEventMask);
    // Anything queued before or during the selection is dropped, so the first Seen returns only
    // what came later.
    client(1).output.clear();
  }
  // Reading also empties the buffer, so each call yields just the events since the previous one.
  std::vector<WireEvent> Seen() {
    std::vector<WireEvent> seen = client(1).Packets();
    client(1).output.clear();
    return seen;
  }
};

TEST_F(XTestTest, RequestsAndTheirErrorsInBothByteOrders) {
  // A real window that is not a root: motion naming it must fail with BadValue, while an id that
  // names nothing gives BadWindow.
  WindowRecord *child = MakeMapped(client(0), client(0).Id(1), root()->drawable.id, 2, 2, 10, 10);
  uint32_t rootId = root()->drawable.id, bad = client(0).Id(99);
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    // Set before the bodies below are built, so that they and the request agree on the byte order;
    // the case table is rebuilt in each pass for the same reason.
    c.record.swapped = swapped;
    // The request asks for 2.1 and the reply must say 2.2, which tells the server's own version
    // from an echo of the request.
    ASSERT_EQ(Run(c, "XTEST", GetVersion, Body(c).Card8(2).Pad(1).Card16(1)), 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card8(1), 2);
    EXPECT_EQ(r.Card16(8), 2);
    EXPECT_EQ(r.Card16(2), uint16_t(c.record.sequence));

    struct Case {
      const char *what;
      uint8_t minor;
      Wire body;
      int error;
      uint32_t value;
    };
    // One event is 32 bytes, so this body carries 64 and the ragged one 36; both must fail on
    // length though their first event is well formed.
    Wire two = Fake(c, EventKeyPress, 38);
    two.Append(two.bytes.data(), 32);
    Wire ragged = Fake(c, EventKeyPress, 38).Pad(4);
    std::vector<Case> cases = {
        {"GetVersion of length 1", GetVersion, Body(c), ErrorBadLength, 0},
        {"CompareCursor of length 2", CompareCursor, Body(c).Card32(rootId), ErrorBadLength, 0},
        {"CompareCursor of no window", CompareCursor, Body(c).Card32(bad).Card32(0), ErrorBadWindow, bad},
        {"CompareCursor of no cursor", CompareCursor, Body(c).Card32(rootId).Card32(bad), ErrorBadCursor, bad},
        {"FakeInput without events", FakeInput, Body(c), ErrorBadLength, 0},
        {"FakeInput with 36 bytes", FakeInput, ragged, ErrorBadLength, 0},
        {"FakeInput with two events", FakeInput, two, ErrorBadLength, 0},
        {"FakeInput of an EnterNotify", FakeInput, Fake(c, EventEnterNotify, 0), ErrorBadValue, EventEnterNotify},
        {"FakeInput of key code 7", FakeInput, Fake(c, EventKeyPress, 7), ErrorBadValue, 7},
        {"FakeInput of button 0", FakeInput, Fake(c, EventButtonPress, 0), ErrorBadValue, 0},
        {"FakeInput of button 4", FakeInput, Fake(c, EventButtonRelease, 4), ErrorBadValue, 4},
        {"FakeInput motion on no window", FakeInput, Fake(c, EventMotionNotify, 0, bad), ErrorBadWindow, bad},
        {"FakeInput motion on a child", FakeInput, Fake(c, EventMotionNotify, 0, child->drawable.id), ErrorBadValue,
         child->drawable.id},
        {"FakeInput motion of detail 2", FakeInput, Fake(c, EventMotionNotify, 2), ErrorBadValue, 2},
        {"GrabControl of 2", GrabControl, Body(c).Card8(2).Pad(3), ErrorBadValue, 2},
        {"minor opcode 4", uint8_t(4), Body(c), ErrorBadRequest, 0},
    };
    for (const Case &k : cases) {
      EXPECT_EQ(Run(c, "XTEST", k.minor, k.body), k.error) << k.what << (swapped ? " (swapped)" : "");
      // Zero stands for no check of the error value, so for button 0 only the error code is
      // compared.
      if (k.value) {
        EXPECT_EQ(c.record.errorValue, k.value) << k.what;
      }
    }
  }
  // A type the core has no swapper for cannot come from the other byte
  // order; from the client's own it is refused by type.
  client(0).record.swapped = 1;
  EXPECT_EQ(Run(client(0), "XTEST", FakeInput, Fake(client(0), 64, 0)), ErrorBadValue);
  EXPECT_EQ(client(0).record.errorValue, 64u);
  client(0).record.swapped = 0;
  // 64 | 0x80 is 0xC0, and the error value must report the type with its top bit still set.
  EXPECT_EQ(Run(client(0), "XTEST", FakeInput, Fake(client(0), 64 | 0x80, 0)), ErrorBadValue);
  EXPECT_EQ(client(0).record.errorValue, 0xC0u);
}

TEST_F(XTestTest, FakedMotionMovesTheSpriteAndReachesTheSelectingClient) {
  Watch();
  // Relative steps start from where the step before left the sprite: from 15,15 a move of -20,-30
  // would give -5,-15 and stops at 0,0; from 60,44 a move of 10,10 would give 70,54 and stops at
  // 63,47. The table opens with an absolute move, so the second pass does not depend on where the
  // first one ended.
  struct Step {
    uint8_t relative;
    int x, y;
    int expectX, expectY;
  } steps[] = {
      {0, 10, 12, 10, 12},
      {1, 5, 3, 15, 15},
      {1, -20, -30, 0, 0},    // clamped at the top-left corner
      {0, 60, 44, 60, 44},
      {1, 10, 10, 63, 47},    // and at the bottom-right one
      {0, -5, 100, 0, 47},
  };
  for (bool swapped : {false, true}) {
    client(0).record.swapped = swapped;
    for (const Step &s : steps) {
      // A new time for each step, so an event stamped with an earlier step's time would fail the
      // comparison below.
      CurrentServerTime.milliseconds += 10;
      ASSERT_EQ(Send(client(0), EventMotionNotify, s.relative, 0, s.x, s.y), 0);
      int x, y;
      SpritePosition(&x, &y);
      EXPECT_EQ(x, s.expectX);
      EXPECT_EQ(y, s.expectY);
      std::vector<WireEvent> seen = Seen();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].type, EventMotionNotify);
      EXPECT_EQ(EventRootX(&seen[0]), s.expectX);
      EXPECT_EQ(EventRootY(&seen[0]), s.expectY);
      EXPECT_EQ(EventTime(&seen[0]), CurrentServerTime.milliseconds);
    }
  }
}

TEST_F(XTestTest, FakedKeysAndButtonsBecomeCoreEvents) {
  Watch();
  ASSERT_EQ(Send(client(0), EventMotionNotify, 0, root()->drawable.id, 20, 30), 0);
  // Discards the motion event from placing the sprite; otherwise the first key step would see two
  // events.
  Seen();
  // Bit 1 is Shift, 0x100 button 1 and 0x400 button 3. A press reports the state without itself
  // and a release still includes itself, so Shift goes down with 0 and comes up with 1.
  struct Step {
    uint8_t type, detail;
    uint16_t state;  // the state the event reports (before it)
  } steps[] = {
      {EventKeyPress, input_test::ShiftKey, 0},
      {EventKeyPress, input_test::KeyA, 1},
      {EventKeyRelease, input_test::KeyA, 1},
      {EventKeyRelease, input_test::ShiftKey, 1},
      {EventButtonPress, 1, 0},
      {EventButtonRelease, 1, 0x100},
      {EventButtonPress, 3, 0},
      {EventButtonRelease, 3, 0x400},
  };
  for (const Step &s : steps) {
    ASSERT_EQ(Send(client(0), s.type, s.detail), 0);
    std::vector<WireEvent> seen = Seen();
    ASSERT_EQ(seen.size(), 1u) << int(s.type) << " " << int(s.detail);
    EXPECT_EQ(seen[0].type, s.type);
    EXPECT_EQ(seen[0].detail, s.detail);
    EXPECT_EQ(EventRootX(&seen[0]), 20);
    EXPECT_EQ(EventRootY(&seen[0]), 30);
    uint16_t state;
    std::memcpy(&state, reinterpret_cast<uint8_t *>(&seen[0]) + device_event::State, 2);
    EXPECT_EQ(state, s.state) << int(s.type) << " " << int(s.detail);
  }
}

TEST_F(XTestTest, FakedInputEndsTheScreenSaver) {
  SaverState = SaverStateOn;
  ASSERT_EQ(Send(client(0), EventKeyPress, 40), 0);
  EXPECT_EQ(SaverState, SaverStateOff);
  // Leaves no key held down after the test.
  ASSERT_EQ(Send(client(0), EventKeyRelease, 40), 0);
}

TEST_F(XTestTest, CompareCursorWithNone) {
  // No window has a cursor of its own here, nor does the sprite show one.
  ASSERT_EQ(Run(client(0), "XTEST", CompareCursor, Body(client(0)).Card32(root()->drawable.id).Card32(0)), 0);
  // The expected answer is worked out from the root's effective cursor, with 1 in the reply's
  // second byte meaning the cursors match.
  EXPECT_EQ(Output(client(0)).Card8(1), EffectiveCursor(root()) == nullptr ? 1 : 0);
  // Cursor 1 is not looked up as a resource: it stands for the cursor the sprite shows now.
  ASSERT_EQ(Run(client(0), "XTEST", CompareCursor, Body(client(0)).Card32(root()->drawable.id).Card32(1)), 0);
  EXPECT_EQ(Output(client(0)).Card8(1), EffectiveCursor(root()) == SpriteCursor() ? 1 : 0);
}

}  // namespace
}  // namespace extension_test
