// The control requests of the core keyboard and pointer: key click, bell,
// LEDs and auto-repeat, the bell itself, and pointer acceleration, each
// checked whole before anything changes, and read back.
#include <bit>
#include <cstring>

#include "input_device.h"
#include "request_io.h"
#include "wire_layouts.h"

namespace {

struct KeyboardControlReply {
  uint8_t type, globalAutoRepeat;
  uint16_t sequence;
  uint32_t length;
  uint32_t ledMask;
  uint8_t keyClickPercent, bellPercent;
  uint16_t bellPitch, bellDuration, pad;
  uint8_t autoRepeats[32];
};
static_assert(
    LayoutDescribes(CoreReplyLayout(OpGetKeyboardControl), 8, sizeof(KeyboardControlReply),
                    {WIRE_FIELD(KeyboardControlReply, ledMask), WIRE_FIELD(KeyboardControlReply, keyClickPercent),
                     WIRE_FIELD(KeyboardControlReply, bellPercent), WIRE_FIELD(KeyboardControlReply, bellPitch),
                     WIRE_FIELD(KeyboardControlReply, bellDuration)}));
struct PointerControlReply {
  uint8_t type, pad;
  uint16_t sequence;
  uint32_t length;
  uint16_t numerator, denominator, threshold;
  uint8_t pad2[18];
};
static_assert(sizeof(KeyboardControlReply) == 52 && sizeof(PointerControlReply) == 32);
static_assert(LayoutDescribes(CoreReplyLayout(OpGetPointerControl), 8, sizeof(PointerControlReply),
                              {WIRE_FIELD(PointerControlReply, numerator), WIRE_FIELD(PointerControlReply, denominator),
                               WIRE_FIELD(PointerControlReply, threshold)}));

// Value-mask bits of ChangeKeyboardControl.
constexpr uint32_t KBKeyClickPercent = 0x01;
constexpr uint32_t KBBellPercent = 0x02;
constexpr uint32_t KBBellPitch = 0x04;
constexpr uint32_t KBBellDuration = 0x08;
constexpr uint32_t KBLed = 0x10;
constexpr uint32_t KBLedMode = 0x20;
constexpr uint32_t KBKey = 0x40;
constexpr uint32_t KBAutoRepeatMode = 0x80;

KeyboardFeedback *CoreKeyboardFeedback() { return KeyboardDevice()->keyboardFeedbacks; }
PointerFeedback *CorePointerFeedback() { return PointerDevice()->pointerFeedbacks; }

// The values of a ChangeKeyboardControl, one per mask bit, applied to a
// copy of the control; the first refused value gives the error.
class KeyboardControlChange {
 public:
  explicit KeyboardControlChange(uint32_t mask) : mask_(mask), control_(CoreKeyboardFeedback()->controls) {}

  ErrorReport Apply(const uint8_t *values) {
    for (uint32_t rest = mask_; rest; rest &= rest - 1) {
      uint32_t bit = rest & -rest;
      uint32_t word;
      std::memcpy(&word, values, 4);
      values += 4;
      if (ErrorReport refused = ApplyOne(bit, word); refused.error) return refused;
    }
    return {};
  }
  const KeyboardControl &Result() const { return control_; }

 private:
  // A percent (-1 the default) or a non-negative 16-bit value (-1 the default).
  ErrorReport TakePercent(uint32_t word, int32_t *field, int32_t defaultValue) {
    int value = int8_t(word);
    if (value == -1) *field = defaultValue;
    else if (value >= 0 && value <= 100) *field = value;
    else return {ErrorBadValue, uint32_t(value)};
    return {};
  }
  ErrorReport TakeCount(uint32_t word, int32_t *field, int32_t defaultValue) {
    int value = int16_t(word);
    if (value == -1) *field = defaultValue;
    else if (value >= 0) *field = value;
    else return {ErrorBadValue, uint32_t(value)};
    return {};
  }

  ErrorReport ApplyOne(uint32_t bit, uint32_t word) {
    const KeyboardControl &defaults = DefaultKeyboardControl;
    switch (bit) {
      case KBKeyClickPercent: return TakePercent(word, &control_.click, defaults.click);
      case KBBellPercent: return TakePercent(word, &control_.bellPercent, defaults.bellPercent);
      case KBBellPitch: return TakeCount(word, &control_.bellPitch, defaults.bellPitch);
      case KBBellDuration: return TakeCount(word, &control_.bellDuration, defaults.bellDuration);
      case KBLed: return TakeLed(word & 0xFF);
      case KBLedMode: return TakeLedMode(word);
      case KBKey: return TakeKey(word & 0xFF);
      case KBAutoRepeatMode: return TakeAutoRepeat(word);
      default: return {ErrorBadValue, mask_};
    }
  }
  ErrorReport TakeLed(uint32_t led) {
    if (led < 1 || led > 32) return {ErrorBadValue, led};
    if (!(mask_ & KBLedMode)) return {ErrorBadMatch, led};
    led_ = int(led);
    return {};
  }
  ErrorReport TakeLedMode(uint32_t mode) {
    uint32_t bits = led_ < 0 ? 0xFFFFFFFF : 1u << (led_ - 1);
    if (mode == 0) control_.leds &= ~bits;
    else if (mode == 1) control_.leds |= bits;
    else return {ErrorBadValue, mode};
    return {};
  }
  ErrorReport TakeKey(uint32_t key) {
    const KeySymMap &map = KeyboardDevice()->key->keySyms;
    if (key < map.minKeyCode || key > map.maxKeyCode) return {ErrorBadValue, key};
    if (!(mask_ & KBAutoRepeatMode)) return {ErrorBadMatch, key};
    key_ = int(key);
    return {};
  }
  ErrorReport TakeAutoRepeat(uint32_t mode) {
    if (mode > 2) return {ErrorBadValue, mode};
    if (key_ < 0) {
      control_.autoRepeat = mode == 2 ? DefaultKeyboardControl.autoRepeat : mode == 1;
      return {};
    }
    uint8_t &byte = control_.autoRepeats[key_ >> 3];
    uint8_t bit = uint8_t(1 << (key_ & 7));
    bool on = mode == 2 ? (DefaultKeyboardControl.autoRepeats[key_ >> 3] & bit) != 0 : mode == 1;
    byte = on ? byte | bit : byte & ~bit;
    return {};
  }

  uint32_t mask_;
  KeyboardControl control_;
  int led_ = -1;
  int key_ = -1;
};

// The bell volume for a request's percent against the base volume; the
// divisions truncate toward zero.
int BellVolume(int base, int percent) {
  return percent < 0 ? base + base * percent / 100 : base - base * percent / 100 + percent;
}

}  // namespace

int HandleChangeKeyboardControl(ClientRecord *client) {
  if (client->requestLength < 2) return ErrorBadLength;
  uint32_t mask = RequestCard32(client, 4);
  if (client->requestLength != 2u + uint32_t(std::popcount(mask))) return ErrorBadLength;
  KeyboardControlChange change(mask);
  if (ErrorReport refused = change.Apply(client->requestBuffer + 8); refused.error) return FailRequest(client, refused);
  KeyboardFeedback *feedback = CoreKeyboardFeedback();
  feedback->controls = change.Result();
  feedback->control(KeyboardDevice(), &feedback->controls);
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetKeyboardControl(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  const KeyboardControl &c = CoreKeyboardFeedback()->controls;
  auto reply = ReplyFor<KeyboardControlReply>(client, 5);
  reply.globalAutoRepeat = c.autoRepeat;
  reply.ledMask = c.leds;
  reply.keyClickPercent = uint8_t(c.click);
  reply.bellPercent = uint8_t(c.bellPercent);
  reply.bellPitch = uint16_t(c.bellPitch);
  reply.bellDuration = uint16_t(c.bellDuration);
  std::memcpy(reply.autoRepeats, c.autoRepeats, sizeof reply.autoRepeats);
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}

void RingKeyboardBell(int percent) {
  KeyboardFeedback *feedback = CoreKeyboardFeedback();
  if (feedback->bell)
    feedback->bell(BellVolume(feedback->controls.bellPercent, percent), KeyboardDevice(), &feedback->controls, 0);
}

int HandleBell(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  int percent = int8_t(client->requestBuffer[1]);
  if (percent < -100 || percent > 100) return FailRequest(client, ErrorBadValue, uint32_t(percent));
  RingKeyboardBell(percent);
  return FinishRequest(client, ErrorSuccess);
}

int HandleChangePointerControl(ClientRecord *client) {
  if (client->requestLength != 3) return ErrorBadLength;
  int numerator = int16_t(RequestCard16(client, 4));
  int denominator = int16_t(RequestCard16(client, 6));
  int threshold = int16_t(RequestCard16(client, 8));
  uint8_t doAcceleration = client->requestBuffer[10];
  uint8_t doThreshold = client->requestBuffer[11];
  if (doAcceleration > 1) return FailRequest(client, ErrorBadValue, uint32_t(doAcceleration));
  if (doThreshold > 1) return FailRequest(client, ErrorBadValue, uint32_t(doThreshold));
  PointerControl control = CorePointerFeedback()->controls;
  if (doAcceleration) {
    if (numerator < -1) return FailRequest(client, ErrorBadValue, uint32_t(numerator));
    if (denominator < -1 || denominator == 0) return FailRequest(client, ErrorBadValue, uint32_t(denominator));
    control.numerator = numerator == -1 ? DefaultPointerControl.numerator : numerator;
    control.denominator = denominator == -1 ? DefaultPointerControl.denominator : denominator;
  }
  if (doThreshold) {
    if (threshold < -1) return FailRequest(client, ErrorBadValue, uint32_t(threshold));
    control.threshold = threshold == -1 ? DefaultPointerControl.threshold : threshold;
  }
  PointerFeedback *feedback = CorePointerFeedback();
  feedback->controls = control;
  feedback->control(PointerDevice(), &feedback->controls);
  return FinishRequest(client, ErrorSuccess);
}

int HandleGetPointerControl(ClientRecord *client) {
  if (client->requestLength != 1) return ErrorBadLength;
  const PointerControl &c = CorePointerFeedback()->controls;
  auto reply = ReplyFor<PointerControlReply>(client, 0);
  reply.numerator = uint16_t(c.numerator);
  reply.denominator = uint16_t(c.denominator);
  reply.threshold = uint16_t(c.threshold);
  WriteReplyToClient(client, sizeof reply, &reply);
  return FinishRequest(client, ErrorSuccess);
}
