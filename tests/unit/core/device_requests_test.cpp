// The mapping, control and state requests of the core devices in both byte
// orders: values set and read back, the errors and their error values, the
// busy answers, MappingNotify to every running client, the bell volume and
// the motion history within a window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client.h"
#include "device_request_client.h"
#include "input_device.h"
#include "resource.h"
#include "test_input_devices.h"
#include "window.h"

namespace {

using namespace input_test;
using request_test::Field;
using request_test::OrderedClient;

class DeviceRequestTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    savedTable = ClientTable;
    savedEnd = ClientTableEnd;
    ClientTable = table;
    table[0] = &server;
    client.Init(1, GetParam());
    other.Init(2, !GetParam());
    table[1] = &client.record;
    table[2] = &other.record;
    ClientTableEnd = 3;
    MakeCoreDevices({.minKeyCode = 8, .maxKeyCode = 134});
  }
  void TearDown() override {
    CloseAllInputDevices();
    ClientTable = savedTable;
    ClientTableEnd = savedEnd;
  }

  int Run(uint8_t opcode, uint8_t data, const std::vector<Field> &fields, int units = -1) {
    return client.Run(opcode, data, fields, units);
  }
  // Runs a request that must fail; its error code, with the error value.
  std::pair<int, uint32_t> Error(uint8_t opcode, uint8_t data, const std::vector<Field> &fields, int units = -1) {
    client.record.errorValue = 0;
    return {Run(opcode, data, fields, units), client.record.errorValue};
  }
  // Bytes as fields.
  static std::vector<Field> Bytes(const std::vector<uint8_t> &bytes) {
    std::vector<Field> fields;
    for (uint8_t b : bytes) fields.push_back({1, b});
    return fields;
  }
  std::vector<uint8_t> ReplyData(size_t from, size_t count) const {
    return std::vector<uint8_t>(client.output.begin() + long(from), client.output.begin() + long(from + count));
  }

  ClientRecord server{};
  ClientRecord *table[MaxClients]{};
  ClientRecord **savedTable;
  int32_t savedEnd;
  OrderedClient client, other;
};

using E = std::pair<int, uint32_t>;

TEST_P(DeviceRequestTest, ModifierMappingIsSetReadBackAndAnnounced) {
  // Two keycodes per modifier: Shift gets 50 and 62, Mod1 gets 64.
  std::vector<uint8_t> table = {50, 62, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(Run(OpSetModifierMapping, 2, Bytes(table)), 0);
  ASSERT_EQ(client.output.size(), 64u) << "MappingNotify, then the reply";
  EXPECT_EQ(client.Byte(0), EventMappingNotify);
  EXPECT_EQ(client.Byte(32 + 1), 0) << "Success";
  EXPECT_EQ(KeyboardDevice()->key->modifierMap[62], 1);
  EXPECT_EQ(KeyboardDevice()->key->modifierMap[ControlKey], 0);
  ASSERT_EQ(other.output.size(), 32u) << "MappingNotify to every running client";
  EXPECT_EQ(other.output[0], EventMappingNotify);
  EXPECT_EQ(other.output[4], MappingModifier);

  ASSERT_EQ(Run(OpGetModifierMapping, 0, {}), 0);
  EXPECT_EQ(client.Byte(1), 2);
  EXPECT_EQ(client.Get32(4), 4u);
  EXPECT_EQ(ReplyData(32, 16), table);

  // No keycodes at all is a legal table.
  ASSERT_EQ(Run(OpSetModifierMapping, 0, {}), 0);
  EXPECT_EQ(client.Byte(1), 0);
  EXPECT_EQ(KeyboardDevice()->key->modifierMap[50], 0);
  ASSERT_EQ(Run(OpGetModifierMapping, 0, {}), 0);
  EXPECT_EQ(client.Byte(1), 0);
  EXPECT_EQ(client.output.size(), 32u);
}

TEST_P(DeviceRequestTest, ModifierMappingErrorsAndBusy) {
  std::vector<uint8_t> outOfRange = {200, 0, 0, 0, 0, 0, 0, 7};
  EXPECT_EQ(Error(OpSetModifierMapping, 1, Bytes(outOfRange)), E(ErrorBadValue, 7)) << "the last entry first";
  EXPECT_EQ(Error(OpSetModifierMapping, 1, Bytes({50, 0, 0, 0})).first, ErrorBadLength);
  EXPECT_EQ(Error(OpSetModifierMapping, 0, {}, 0).first, ErrorBadLength);
  // A held Shift cannot move to another modifier.
  SetKeyDown(ShiftKey);
  ASSERT_EQ(Run(OpSetModifierMapping, 1, Bytes({0, ShiftKey, 0, 0, 0, 0, 0, 0})), 0);
  EXPECT_EQ(client.Byte(1), 1) << "Busy";
  EXPECT_EQ(KeyboardDevice()->key->modifierMap[ShiftKey], 1);
  EXPECT_TRUE(other.output.empty());
  ASSERT_EQ(Run(OpSetModifierMapping, 1, Bytes({ShiftKey, 0, 0, 0, 0, 0, 0, 0})), 0);
  EXPECT_EQ(client.Byte(1), 0) << "where it already is";
}

TEST_P(DeviceRequestTest, KeyboardMappingIsChangedAndReadBack) {
  ASSERT_EQ(Run(OpChangeKeyboardMapping, 2, {{1, 38}, {1, 3}, {2, 0}, {4, 0x61}, {4, 0x41}, {4, 0}, {4, 0x62},
                                             {4, 0x42}, {4, 0x63}}),
            0);
  ASSERT_EQ(other.output.size(), 32u);
  EXPECT_EQ(other.output[4], MappingKeyboard);
  EXPECT_EQ(other.output[5], 38);
  EXPECT_EQ(other.output[6], 2);
  ASSERT_EQ(Run(OpGetKeyboardMapping, 0, {{1, 37}, {1, 3}}), 0);
  EXPECT_EQ(client.Byte(1), 3) << "the map is three wide now";
  EXPECT_EQ(client.Get32(4), 9u);
  const uint32_t expected[9] = {0x1000 + 37, 0, 0, 0x61, 0x41, 0, 0x62, 0x42, 0x63};
  for (int i = 0; i < 9; i++) EXPECT_EQ(client.Get32(32 + 4 * size_t(i)), expected[i]) << i;
}

TEST_P(DeviceRequestTest, KeyboardMappingErrors) {
  struct Case {
    std::vector<Field> fields;
    uint8_t count;
    E error;
  } cases[] = {
      {{{1, 7}, {1, 1}, {2, 0}, {4, 1}}, 1, {ErrorBadValue, 7}},     // first below the range
      {{{1, 135}, {1, 1}, {2, 0}, {4, 1}}, 1, {ErrorBadValue, 135}}, // first above it
      {{{1, 134}, {1, 1}, {2, 0}, {4, 1}, {4, 2}}, 2, {ErrorBadValue, 1}},  // past the last keycode
      {{{1, 8}, {1, 0}, {2, 0}}, 3, {ErrorBadValue, 0}},             // no keysyms per keycode
      {{{1, 8}, {1, 2}, {2, 0}, {4, 1}}, 1, {ErrorBadLength, 0}},
  };
  for (const Case &c : cases) EXPECT_EQ(Error(OpChangeKeyboardMapping, c.count, c.fields), c.error);
  EXPECT_EQ(Error(OpGetKeyboardMapping, 0, {{1, 7}, {1, 1}}), E(ErrorBadValue, 7));
  EXPECT_EQ(Error(OpGetKeyboardMapping, 0, {{1, 130}, {1, 6}}), E(ErrorBadValue, 6));
  ASSERT_EQ(Run(OpGetKeyboardMapping, 0, {{1, 130}, {1, 5}}), 0) << "up to the last keycode";
  EXPECT_TRUE(other.output.empty());
}

TEST_P(DeviceRequestTest, PointerMappingIsSetReadBackAndBusyWhileAButtonIsDown) {
  ASSERT_EQ(Run(OpSetPointerMapping, 3, Bytes({3, 0, 1})), 0);
  EXPECT_EQ(client.Byte(1), 0);
  EXPECT_EQ(other.output.size(), 32u);
  EXPECT_EQ(other.output[4], MappingPointer);
  ASSERT_EQ(Run(OpGetPointerMapping, 0, {}), 0);
  EXPECT_EQ(client.Byte(1), 3);
  EXPECT_EQ(client.Get32(4), 1u);
  EXPECT_EQ(ReplyData(32, 4), (std::vector<uint8_t>{3, 0, 1, 0}));

  SetButtonDown(2);
  ASSERT_EQ(Run(OpSetPointerMapping, 3, Bytes({3, 2, 1})), 0);
  EXPECT_EQ(client.Byte(1), 1) << "button 2 is down and would change";
  ASSERT_EQ(Run(OpSetPointerMapping, 3, Bytes({1, 0, 3})), 0);
  EXPECT_EQ(client.Byte(1), 0) << "button 2 keeps its mapping";

  EXPECT_EQ(Error(OpSetPointerMapping, 2, Bytes({1, 2})), E(ErrorBadValue, 2));
  EXPECT_EQ(Error(OpSetPointerMapping, 3, Bytes({2, 0, 2})), E(ErrorBadValue, 2));
  EXPECT_EQ(Error(OpSetPointerMapping, 3, Bytes({1, 2, 3, 4, 5})).first, ErrorBadLength);
}

TEST_P(DeviceRequestTest, KeyboardControlValuesAreTakenWholeOrNotAtAll) {
  // Click 30, bell 70 %, 880 Hz, 250 ms, LED 3 on, key 38 not repeating.
  ASSERT_EQ(Run(OpChangeKeyboardControl, 0,
                {{4, 0xFF}, {4, 30}, {4, 70}, {4, 880}, {4, 250}, {4, 3}, {4, 1}, {4, 38}, {4, 0}}),
            0);
  ASSERT_EQ(Run(OpGetKeyboardControl, 0, {}), 0);
  ASSERT_EQ(client.output.size(), 52u);
  EXPECT_EQ(client.Get32(4), 5u);
  EXPECT_EQ(client.Get32(8), 4u) << "LED 3";
  EXPECT_EQ(client.Byte(12), 30);
  EXPECT_EQ(client.Byte(13), 70);
  EXPECT_EQ(client.Get16(14), 880);
  EXPECT_EQ(client.Get16(16), 250);
  EXPECT_EQ(Recorded.keyboardControls.back().bellPitch, 880) << "the device was told";

  // Defaults (-1), all LEDs on, global auto-repeat on.
  ASSERT_EQ(Run(OpChangeKeyboardControl, 0, {{4, 0xA6}, {4, 0xFF}, {4, 0xFFFF}, {4, 1}, {4, 1}}), 0);
  const KeyboardControl &c = KeyboardDevice()->keyboardFeedbacks->controls;
  EXPECT_EQ(c.bellPercent, DefaultKeyboardControl.bellPercent);
  EXPECT_EQ(c.bellPitch, DefaultKeyboardControl.bellPitch);
  EXPECT_EQ(c.leds, 0xFFFFFFFFu);
  EXPECT_TRUE(c.autoRepeat);

  struct Case {
    std::vector<Field> values;
    E error;
  } cases[] = {
      {{{4, 0x01}, {4, 101}}, {ErrorBadValue, 101}},
      {{{4, 0x01}, {4, 0xFE}}, {ErrorBadValue, 0xFFFFFFFE}},       // -2
      {{{4, 0x04}, {4, 0xFFFE}}, {ErrorBadValue, 0xFFFFFFFE}},
      {{{4, 0x12}, {4, 20}, {4, 4}}, {ErrorBadMatch, 4}},          // LED without its mode
      {{{4, 0x30}, {4, 33}, {4, 1}}, {ErrorBadValue, 33}},
      {{{4, 0x20}, {4, 2}}, {ErrorBadValue, 2}},
      {{{4, 0x40}, {4, 38}}, {ErrorBadMatch, 38}},                 // key without its mode
      {{{4, 0xC0}, {4, 200}, {4, 0}}, {ErrorBadValue, 200}},
      {{{4, 0x80}, {4, 3}}, {ErrorBadValue, 3}},
      {{{4, 0x102}, {4, 10}, {4, 0}}, {ErrorBadValue, 0x102}},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(Error(OpChangeKeyboardControl, 0, k.values), k.error) << k.values[0].value;
    EXPECT_EQ(KeyboardDevice()->keyboardFeedbacks->controls.bellPercent, DefaultKeyboardControl.bellPercent);
  }
  EXPECT_EQ(Error(OpChangeKeyboardControl, 0, {{4, 0x3}, {4, 1}}).first, ErrorBadLength);
}

// Every key's bit starts set; one key is turned off and back to its
// default, and the global mode changes without touching the keys' bits.
TEST_P(DeviceRequestTest, AutoRepeatPerKeyAndGlobal) {
  ASSERT_EQ(Run(OpGetKeyboardControl, 0, {}), 0);
  for (int i = 0; i < 32; i++) EXPECT_EQ(client.Byte(20 + i), 0xFF) << i;
  ASSERT_EQ(Run(OpChangeKeyboardControl, 0, {{4, 0xC0}, {4, 38}, {4, 0}}), 0);
  ASSERT_EQ(Run(OpChangeKeyboardControl, 0, {{4, 0x80}, {4, 0}}), 0);
  ASSERT_EQ(Run(OpGetKeyboardControl, 0, {}), 0);
  EXPECT_EQ(client.Byte(1), 0) << "global auto-repeat off";
  EXPECT_EQ(client.Byte(20 + 38 / 8), 0xFF & ~(1 << (38 % 8))) << "key 38 alone cleared";
  ASSERT_EQ(Run(OpChangeKeyboardControl, 0, {{4, 0xC0}, {4, 38}, {4, 2}}), 0);
  ASSERT_EQ(Run(OpGetKeyboardControl, 0, {}), 0);
  EXPECT_EQ(client.Byte(20 + 38 / 8), 0xFF) << "key 38 back to its default";
}

TEST_P(DeviceRequestTest, BellVolumeFollowsTheBasePercent) {
  ASSERT_EQ(Run(OpChangeKeyboardControl, 0, {{4, 0x02}, {4, 40}}), 0);
  for (int percent : {-100, -50, 0, 50, 100}) ASSERT_EQ(Run(OpBell, uint8_t(int8_t(percent)), {}), 0);
  EXPECT_EQ(Recorded.bells, (std::vector<int>{0, 20, 40, 70, 100}));
  EXPECT_EQ(Error(OpBell, 101, {}), E(ErrorBadValue, 101));
  EXPECT_EQ(Error(OpBell, uint8_t(-101), {}), E(ErrorBadValue, uint32_t(-101)));
}

TEST_P(DeviceRequestTest, PointerControlIsCheckedAndReadBack) {
  ASSERT_EQ(Run(OpChangePointerControl, 0, {{2, 3}, {2, 1}, {2, 4}, {1, 1}, {1, 1}}), 0);
  ASSERT_EQ(Run(OpChangePointerControl, 0, {{2, 7}, {2, 7}, {2, 9}, {1, 0}, {1, 0}}), 0) << "nothing to do";
  ASSERT_EQ(Run(OpGetPointerControl, 0, {}), 0);
  EXPECT_EQ(client.Get16(8), 3);
  EXPECT_EQ(client.Get16(10), 1);
  EXPECT_EQ(client.Get16(12), 4);
  EXPECT_EQ(Recorded.pointerControls.back().numerator, 3);
  ASSERT_EQ(Run(OpChangePointerControl, 0, {{2, 0xFFFF}, {2, 0xFFFF}, {2, 0xFFFF}, {1, 1}, {1, 1}}), 0);
  const PointerControl &c = PointerDevice()->pointerFeedbacks->controls;
  EXPECT_EQ(c.numerator, DefaultPointerControl.numerator);
  EXPECT_EQ(c.threshold, DefaultPointerControl.threshold);

  struct Case {
    std::vector<Field> fields;
    E error;
  } cases[] = {
      {{{2, 1}, {2, 1}, {2, 1}, {1, 2}, {1, 0}}, {ErrorBadValue, 2}},
      {{{2, 1}, {2, 1}, {2, 1}, {1, 0}, {1, 5}}, {ErrorBadValue, 5}},
      {{{2, 0xFFFE}, {2, 1}, {2, 1}, {1, 1}, {1, 0}}, {ErrorBadValue, 0xFFFFFFFE}},
      {{{2, 1}, {2, 0}, {2, 1}, {1, 1}, {1, 0}}, {ErrorBadValue, 0}},
      {{{2, 1}, {2, 1}, {2, 0xFFF0}, {1, 0}, {1, 1}}, {ErrorBadValue, 0xFFFFFFF0}},
  };
  for (const Case &k : cases) EXPECT_EQ(Error(OpChangePointerControl, 0, k.fields), k.error);
  EXPECT_EQ(c.numerator, DefaultPointerControl.numerator);
}

TEST_P(DeviceRequestTest, QueryKeymapReportsTheKeysDown) {
  SetKeyDown(KeyA);
  SetKeyDown(130);
  ASSERT_EQ(Run(OpQueryKeymap, 0, {}), 0);
  ASSERT_EQ(client.output.size(), 40u);
  EXPECT_EQ(client.Get32(4), 2u);
  EXPECT_EQ(client.Byte(8 + KeyA / 8), 1 << (KeyA % 8));
  EXPECT_EQ(client.Byte(8 + 130 / 8), 1 << (130 % 8));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, DeviceRequestTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "BigEndian" : "LittleEndian"; });

}  // namespace
