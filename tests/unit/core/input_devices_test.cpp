// The device layer: creation up to the limit, start-up through the device
// procedures and the lists a device moves between, adoption, the class and
// feedback builders, and the mapping helpers (keysym map copies of any
// width, the modifier key table, the bad-byte scan, the busy test).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "allocator.h"
#include "grab.h"
#include "input_device.h"
#include "input_processing.h"
#include "test_input_devices.h"

namespace {

using namespace input_test;

// Drives the device layer through its life cycle, from creation through initialisation and turning
// on to closing, and checks which of the shared enabled and disabled lists holds each device. The
// fixture empties that global state before a test and closes the devices after it, so ids and list
// order start afresh. Recording procedures note the phases and default controls they are given,
// which lets the tests compare call order as plain vectors. The map, table and byte-scan tests at
// plain TEST level need no devices and work on local structures.
class InputDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetInputDevices(); }
  void TearDown() override { CloseAllInputDevices(); }
};

// Copies the links into a vector, so that one comparison checks both membership and order.
std::vector<InputDevice *> Listed(InputDevice *list) {
  std::vector<InputDevice *> devices;
  for (; list; list = list->next) devices.push_back(list);
  return devices;
}

// A nonzero return means failure. This one fails at initialisation, while the next initialises
// normally and fails only when turned on, so the two reach different stages of the start-up.
int FailingProc(InputDevice *, int phase) { return phase == DeviceInitialise ? 1 : 0; }
int RefusesToStart(InputDevice *, int phase) { return phase == DeviceOn ? 1 : 0; }

TEST_F(InputDeviceTest, NineDevicesAtMostEachDisabledUntilStarted) {
  std::vector<InputDevice *> made;
  for (int i = 0; i < MaxInputDevices; i++) {
    InputDevice *d = NewInputDevice(TestPointerProc, false);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id, i);
    EXPECT_FALSE(d->on);
    EXPECT_EQ(d->frozenProcessInput, EnqueueFrozenEvent);
    // New devices go to the head of the disabled list, so the expected order is built by inserting
    // at the front.
    made.insert(made.begin(), d);
  }
  EXPECT_EQ(NewInputDevice(TestPointerProc, false), nullptr);
  EXPECT_EQ(Listed(InputDevices.disabled), made);
  EXPECT_TRUE(Listed(InputDevices.enabled).empty());
}

TEST_F(InputDeviceTest, StartUpInitialisesEveryDeviceAndTurnsOnTheCoreOnes) {
  MakeCoreDevices();
  InputDevice *keyboard = KeyboardDevice(), *pointer = PointerDevice();
  // Made after the core devices have been started, so it misses the initialisation pass. It stays
  // on the disabled list, adds no phase to the record, and cannot be turned on later.
  InputDevice *idle = NewInputDevice(TestPointerProc, false);
  EXPECT_EQ(keyboard->processInput, DispatchKeyboardInput);
  EXPECT_EQ(pointer->realProcessInput, DispatchPointerInput);
  EXPECT_EQ(keyboard->activateGrab, StartKeyboardGrab);
  EXPECT_EQ(pointer->deactivateGrab, EndPointerGrab);
  EXPECT_TRUE(keyboard->initialized && pointer->initialized);
  EXPECT_EQ(Listed(InputDevices.enabled), (std::vector<InputDevice *>{keyboard, pointer}));
  EXPECT_EQ(Listed(InputDevices.disabled), (std::vector<InputDevice *>{idle}));
  // Both devices are initialised before either is turned on. The offset of 100 tells the two
  // procedures' entries apart.
  EXPECT_EQ(Recorded.phases, (std::vector<int>{100 + DeviceInitialise, DeviceInitialise, 100 + DeviceOn, DeviceOn}));

  // Off and on again, as around a console switch; the classes survive.
  EXPECT_TRUE(TurnDeviceOff(keyboard));
  // A device that is already in the requested state gives false, so a repeated call is reported
  // and leaves the lists alone.
  EXPECT_FALSE(TurnDeviceOff(keyboard));
  EXPECT_EQ(Listed(InputDevices.enabled), (std::vector<InputDevice *>{pointer}));
  EXPECT_TRUE(TurnDeviceOn(keyboard));
  EXPECT_FALSE(TurnDeviceOn(keyboard));
  EXPECT_NE(keyboard->key, nullptr);
  EXPECT_FALSE(TurnDeviceOn(idle)) << "never initialised";
}

TEST_F(InputDeviceTest, ACoreDeviceThatCannotStartFailsTheStartUp) {
  for (InputDeviceProc proc : {FailingProc, RefusesToStart}) {
    ForgetInputDevices();
    InputDevice *keyboard = NewInputDevice(proc, true);
    InputDevice *pointer = NewInputDevice(TestPointerProc, true);
    AdoptAsCoreKeyboard(keyboard);
    AdoptAsCorePointer(pointer);
    EXPECT_EQ(StartInputDevices(), ErrorBadImplementation);
    // Only the keyboard is left here: the pointer has moved off the disabled list, so one core
    // device's failure does not hold back the other.
    EXPECT_EQ(Listed(InputDevices.disabled), (std::vector<InputDevice *>{keyboard}));
    CloseAllInputDevices();
  }
}

TEST_F(InputDeviceTest, ClassesCarryTheDeviceProceduresSettings) {
  MakeCoreDevices({.minKeyCode = 8, .maxKeyCode = 134, .buttons = 5, .motionBufferSize = 12});
  KeyClass *keys = KeyboardDevice()->key;
  EXPECT_EQ(keys->keySyms.minKeyCode, 8);
  EXPECT_EQ(keys->keySyms.maxKeyCode, 134);
  // Rows start at minKeyCode and hold two keysyms each, so a keycode's first symbol is at (keycode
  // - 8) * 2.
  EXPECT_EQ(keys->keySyms.map[(KeyA - 8) * 2], 0x1000u + KeyA);
  EXPECT_EQ(keys->modifierMap[ShiftKey], 1);
  EXPECT_EQ(keys->maxKeysPerModifier, 1);
  // With one key per modifier the table index is the modifier's bit number: Shift is row 0,
  // Control row 2, and row 4 has no key.
  EXPECT_EQ(keys->modifierKeyMap[0], ShiftKey);
  EXPECT_EQ(keys->modifierKeyMap[2], ControlKey);
  EXPECT_EQ(keys->modifierKeyMap[4], 0);
  FocusClass *focus = KeyboardDevice()->focus;
  EXPECT_EQ(focus->window, FocusPointerRoot);
  EXPECT_EQ(focus->revertTo, RevertToNone);
  ButtonClass *buttons = PointerDevice()->button;
  EXPECT_EQ(buttons->numButtons, 5);
  EXPECT_EQ(buttons->map[5], 5);
  EXPECT_EQ(buttons->map[6], 0) << "the map past the buttons is zero";
  EXPECT_EQ(PointerDevice()->valuator->axisCount, 2);
  EXPECT_EQ(PointerMotionBufferSize(), 12);
  uint8_t low, high;
  KeyboardKeycodeRange(&low, &high);
  EXPECT_EQ(low, 8);
  EXPECT_EQ(high, 134);
  // Each feedback's control procedure was called with the defaults.
  ASSERT_EQ(Recorded.keyboardControls.size(), 1u);
  EXPECT_EQ(Recorded.keyboardControls[0].bellPercent, DefaultKeyboardControl.bellPercent);
  ASSERT_EQ(Recorded.pointerControls.size(), 1u);
  EXPECT_EQ(Recorded.pointerControls[0].threshold, DefaultPointerControl.threshold);
}

// Shared log of the control procedures' calls. The LED and string procedures log the id, but the
// integer one logs its maximum and the bell one its pitch, which shows the defaults they were
// given.
std::vector<int> FeedbackIds;
void NoteLed(InputDevice *, LedControl *c) { FeedbackIds.push_back(c->id); }
void NoteString(InputDevice *, StringControl *c) { FeedbackIds.push_back(c->id); }
void NoteInteger(InputDevice *, IntegerControl *c) { FeedbackIds.push_back(c->maximum); }
void NoteBell(InputDevice *, BellControl *c) { FeedbackIds.push_back(c->pitch); }

TEST_F(InputDeviceTest, FeedbacksAreNumberedNewestFirst) {
  InputDevice *d = NewInputDevice(TestPointerProc, false);
  FeedbackIds.clear();
  ASSERT_TRUE(InitLedFeedback(d, NoteLed));
  ASSERT_TRUE(InitLedFeedback(d, NoteLed));
  ASSERT_TRUE(InitLedFeedback(d, NoteLed));
  EXPECT_EQ(FeedbackIds, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(d->ledFeedbacks->controls.id, 2);
  EXPECT_EQ(d->ledFeedbacks->controls.ledValues, 0xFFFFFFFFu);
  const uint32_t symbols[] = {0x41, 0x42};
  FeedbackIds.clear();
  ASSERT_TRUE(InitStringFeedback(d, NoteString, 4, 2, symbols));
  ASSERT_TRUE(InitIntegerFeedback(d, NoteInteger));
  ASSERT_TRUE(InitBellFeedback(d, RecordBell, NoteBell));
  // The string feedback gets id 0 although three LED feedbacks exist, so ids are counted
  // separately for each kind. 100 and 400 are the default integer maximum and bell pitch.
  EXPECT_EQ(FeedbackIds, (std::vector<int>{0, 100, 400}));
  EXPECT_EQ(d->stringFeedbacks->controls.supportedSymbols[1], 0x42u);
  EXPECT_EQ(d->stringFeedbacks->controls.displayedSymbols[3], 0u);
}

TEST(KeySymMapTest, CopiesOfAnyWidth) {
  std::vector<uint32_t> wide(4 * 10, 0);
  for (int i = 0; i < 40; i++) wide[size_t(i)] = 100u + i;
  // The map pointer starts null, with only the keycode range set; the first copy must allocate the
  // storage.
  KeySymMap destination = {};
  destination.minKeyCode = 8;
  destination.maxKeyCode = 17;
  KeySymMap source = {wide.data(), 8, 17, 4};
  ASSERT_TRUE(CopyKeySymbolMap(&destination, &source));
  EXPECT_EQ(destination.mapWidth, 4);
  EXPECT_EQ(destination.map[4 * 9 + 3], 139u);

  // A narrower source fills its keycodes' rows and clears the rest of them.
  uint32_t narrow[2] = {7, 8};
  KeySymMap one = {narrow, 10, 10, 2};
  ASSERT_TRUE(CopyKeySymbolMap(&destination, &one));
  // Keycode 10 is row 2 of a map that starts at 8 and is 4 wide, so its symbols occupy indices 8
  // to 11.
  EXPECT_EQ(destination.map[8], 7u);
  EXPECT_EQ(destination.map[9], 8u);
  EXPECT_EQ(destination.map[10], 0u);
  EXPECT_EQ(destination.map[11], 0u);
  EXPECT_EQ(destination.map[12], 112u) << "the next keycode is untouched";

  // A wider source widens the map, keeping every old row.
  std::vector<uint32_t> wider(6, 9);
  KeySymMap six = {wider.data(), 17, 17, 6};
  ASSERT_TRUE(CopyKeySymbolMap(&destination, &six));
  EXPECT_EQ(destination.mapWidth, 6);
  EXPECT_EQ(destination.map[0], 100u);
  // Old rows are moved to the new width, not left at their old offsets: index 4 is now an empty
  // fifth column of keycode 8, and keycode 10 starts at 12 instead of 8.
  EXPECT_EQ(destination.map[4], 0u);
  EXPECT_EQ(destination.map[6 * 2], 7u);
  EXPECT_EQ(destination.map[6 * 9 + 5], 9u);
  // The copy's storage comes from the server allocator and belongs to the destination, so the test
  // has to free it.
  ServerFree(destination.map);
}

TEST(ModifierKeyTableTest, RowsInKeycodeOrderAndAnEmptyMapIsLegal) {
  KeyClass keys = {};
  keys.modifierMap[60] = 1;
  // One key may serve several modifiers: bits 0 and 2 put keycode 20 in rows 0 and 2. Row 0 also
  // holds 60, so every row is 2 wide, and keycode 255 with bit 7 lands at index 7 * 2 = 14.
  keys.modifierMap[20] = 1 | 4;
  keys.modifierMap[255] = 128;
  ASSERT_TRUE(BuildModifierKeyTable(&keys));
  ASSERT_EQ(keys.maxKeysPerModifier, 2);
  const uint8_t expected[16] = {20, 60, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0};
  EXPECT_EQ(std::vector<uint8_t>(keys.modifierKeyMap, keys.modifierKeyMap + 16),
            std::vector<uint8_t>(expected, expected + 16));
  std::memset(keys.modifierMap, 0, sizeof keys.modifierMap);
  ASSERT_TRUE(BuildModifierKeyTable(&keys));
  EXPECT_EQ(keys.maxKeysPerModifier, 0);
  EXPECT_EQ(keys.modifierKeyMap, nullptr);
}

TEST(BadOrRepeatedByteTest, Cases) {
  struct Case {
    std::vector<uint8_t> list;
    bool found;
    uint8_t bad;
  } cases[] = {
      {{1, 2, 3}, false, 0},  {{3, 2, 1}, false, 0}, {{0, 0, 2}, false, 0}, {{1, 2, 1}, true, 1},
      {{2, 9, 1}, true, 9},   {{}, false, 0},        {{5, 5, 0}, true, 5},
  };
  for (const Case &c : cases) {
    uint8_t bad = 0;
    // The allowed range is 1 to 8. Zero stands for an empty slot and may repeat, as in {0, 0, 2};
    // otherwise the first offending value is reported, such as 9 for being out of range or 5 for
    // appearing twice.
    EXPECT_EQ(FindBadOrRepeatedByte(c.list.data(), int(c.list.size()), 1, 8, &bad), c.found);
    EXPECT_EQ(bad, c.bad);
  }
}

TEST_F(InputDeviceTest, ModifierKeysAreBusyWhileDownAndMoved) {
  MakeCoreDevices();
  const uint8_t before[8] = {ShiftKey, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t moved[8] = {0, ShiftKey, 0, 0, 0, 0, 0, 0};
  // Two keys per modifier, so Shift is still in row 0 with 62 beside it. Widening the table does
  // not count as moving a held key.
  const uint8_t kept[16] = {ShiftKey, 62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(ModifierKeysFreeToChange(KeyboardDevice(), before, 1, moved, 1));
  SetKeyDown(ShiftKey);
  EXPECT_FALSE(ModifierKeysFreeToChange(KeyboardDevice(), before, 1, moved, 1));
  EXPECT_TRUE(ModifierKeysFreeToChange(KeyboardDevice(), before, 1, kept, 2));
  // A null map of width 0 takes all keys off the modifiers, which the held Shift key blocks just
  // as a move does.
  EXPECT_FALSE(ModifierKeysFreeToChange(KeyboardDevice(), before, 1, nullptr, 0));
}

}  // namespace
