// XKEYBOARD on the input test screen: UseExtension before anything else,
// the GetMap reply read field by field against the core key map (types,
// symbols, modifier map; whole and in ranges), GetState over held keys,
// LatchLockState, SelectEvents, and the errors of malformed requests, in
// both byte orders.
#include <cstring>
#include <vector>

#include "core/input_test_screen.h"
#include "ext/extension_test_screen.h"
#include "device_info.h"
#include "input_events.h"

namespace extension_test {
namespace {

constexpr uint8_t UseExtension = 0, SelectEvents = 1, Bell = 3, GetState = 4, LatchLockState = 5,
                  GetControls = 6, GetMap = 8, PerClientFlags = 21;
constexpr uint16_t CoreKbd = 0x100;
constexpr uint8_t ShiftMask = 1, LockMask = 2, ControlMask = 4, Mod2Mask = 16;
constexpr uint8_t OneLevel = 0, TwoLevel = 1, Alphabetic = 2, Keypad = 3;

// The fields of a GetMap request after its header.
struct MapAsk {
  uint16_t device = CoreKbd, full = 0, partial = 0;
  uint8_t firstType = 0, nTypes = 0, firstKeySym = 0, nKeySyms = 0;
  uint8_t action[4] = {};
  uint16_t virtualMods = 0;
  uint8_t explicitKeys[2] = {}, firstModMapKey = 0, nModMapKeys = 0, vmodmap[2] = {};
};

// A GetMap reply taken apart.
struct KeyType {
  uint8_t mask, mods, levels;
  std::vector<std::vector<uint8_t>> entries;  // active, mask, level, mods
  std::vector<uint8_t> preserve;
};
struct KeySyms {
  uint8_t ktIndex[4], groupInfo, width;
  std::vector<uint32_t> syms;
};
struct Map {
  uint8_t minKey, maxKey, firstType, nTypes, totalTypes, firstKeySym, nKeySyms, firstModMapKey, nModMapKeys;
  uint16_t present, totalSyms;
  uint8_t totalModMapKeys;
  std::vector<KeyType> types;
  std::vector<KeySyms> keys;
  std::vector<std::pair<uint8_t, uint8_t>> modmap;
  size_t end;  // bytes read
};

Map Parse(const WireReader &r) {
  Map m{};
  m.minKey = r.Card8(10);
  m.maxKey = r.Card8(11);
  m.present = r.Card16(12);
  m.firstType = r.Card8(14);
  m.nTypes = r.Card8(15);
  m.totalTypes = r.Card8(16);
  m.firstKeySym = r.Card8(17);
  m.totalSyms = r.Card16(18);
  m.nKeySyms = r.Card8(20);
  m.firstModMapKey = r.Card8(31);
  m.nModMapKeys = r.Card8(32);
  m.totalModMapKeys = r.Card8(33);
  size_t at = 40;
  for (int t = 0; t < (m.present & 1 ? m.nTypes : 0); t++) {
    KeyType type{r.Card8(at), r.Card8(at + 1), r.Card8(at + 4), {}, {}};
    EXPECT_EQ(r.Card16(at + 2), 0) << "virtual modifiers of type " << t;
    int entries = r.Card8(at + 5);
    bool preserve = r.Card8(at + 6);
    at += 8;
    for (int e = 0; e < entries; e++, at += 8) {
      type.entries.push_back({r.Card8(at), r.Card8(at + 1), r.Card8(at + 2), r.Card8(at + 3)});
      EXPECT_EQ(r.Card16(at + 4), 0);
    }
    for (int e = 0; preserve && e < entries; e++, at += 4) {
      EXPECT_EQ(r.Card8(at), r.Card8(at + 1));
      type.preserve.push_back(r.Card8(at));
    }
    m.types.push_back(type);
  }
  for (int k = 0; k < (m.present & 2 ? m.nKeySyms : 0); k++) {
    KeySyms key{{r.Card8(at), r.Card8(at + 1), r.Card8(at + 2), r.Card8(at + 3)}, r.Card8(at + 4), r.Card8(at + 5),
                {}};
    int n = r.Card16(at + 6);
    at += 8;
    for (int i = 0; i < n; i++, at += 4) key.syms.push_back(r.Card32(at));
    m.keys.push_back(key);
  }
  for (int i = 0; i < (m.present & 4 ? m.totalModMapKeys : 0); i++, at += 2)
    m.modmap.push_back({r.Card8(at), r.Card8(at + 1)});
  m.end = (at + 3) / 4 * 4;
  return m;
}

// Keys of a US key map, put over the test key map (whose other keys have
// one symbol each).
constexpr uint8_t KeyOne = 10, KeyReturn = 36, KeyKp7 = 79, KeyKp5 = 84, KeyNone = 93, KeyNumLock = 77;

class XkbTest : public ExtensionTestScreenOn<input_test::InputTestScreen> {
 protected:
  void SetUp() override {
    ExtensionTestScreenOn::SetUp();
    struct Row {
      uint8_t key;
      uint32_t first, second;
    } rows[] = {{input_test::KeyA, 'a', 'A'}, {KeyOne, '1', '!'},         {KeyReturn, 0xFF0D, 0},
                {KeyKp7, 0xFF95, 0xFFB7},     {KeyKp5, 0, 0xFFB5},        {KeyNone, 0, 0},
                {KeyNumLock, 0xFF7F, 0}};
    for (const Row &r : rows) SetCore(r.key, r.first, r.second);
    KeyboardDevice()->key->modifierMap[KeyNumLock] = Mod2Mask;
  }
  static void SetCore(int keycode, uint32_t first, uint32_t second) {
    const KeySymMap &m = KeyboardDevice()->key->keySyms;
    m.map[(keycode - m.minKeyCode) * m.mapWidth] = first;
    m.map[(keycode - m.minKeyCode) * m.mapWidth + 1] = second;
  }
  static Wire Ask(TestClient &c, const MapAsk &a) {
    Wire w = Body(c);
    w.Card16(a.device).Card16(a.full).Card16(a.partial).Card8(a.firstType).Card8(a.nTypes);
    w.Card8(a.firstKeySym).Card8(a.nKeySyms);
    for (uint8_t b : a.action) w.Card8(b);
    w.Card16(a.virtualMods).Card8(a.explicitKeys[0]).Card8(a.explicitKeys[1]);
    w.Card8(a.firstModMapKey).Card8(a.nModMapKeys).Card8(a.vmodmap[0]).Card8(a.vmodmap[1]).Card16(0xBEEF);
    return w;
  }
  int Use(TestClient &c, uint16_t major = 1) {
    c.output.clear();
    return Run(c, "XKEYBOARD", UseExtension, Body(c).Card16(major).Card16(0));
  }
  Map Fetch(TestClient &c, const MapAsk &a) {
    c.output.clear();
    EXPECT_EQ(Run(c, "XKEYBOARD", GetMap, Ask(c, a)), 0);
    WireReader r = Output(c);
    Map m = Parse(r);
    EXPECT_EQ(c.output.size(), 32 + 4 * size_t(r.Card32(4)));
    EXPECT_EQ(m.end, c.output.size()) << "the reply's length and its items disagree";
    return m;
  }
  static uint32_t Core(int keycode, int column) {
    const KeySymMap &m = KeyboardDevice()->key->keySyms;
    return m.map[(keycode - m.minKeyCode) * m.mapWidth + column];
  }
};

TEST_F(XkbTest, RequestsWaitForUseExtensionWhichAnswersInBothByteOrders) {
  for (bool swapped : {false, true}) {
    TestClient &c = client(swapped ? 1 : 0);
    c.record.swapped = swapped;
    EXPECT_EQ(Run(c, "XKEYBOARD", GetState, Body(c).Card16(CoreKbd).Card16(0)), ErrorBadAccess);
    ASSERT_EQ(Use(c, 2), 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card8(1), 0) << "version 2 is not supported";
    EXPECT_EQ(r.Card16(8), 1);
    EXPECT_EQ(r.Card16(10), 0);
    EXPECT_EQ(Run(c, "XKEYBOARD", GetState, Body(c).Card16(CoreKbd).Card16(0)), ErrorBadAccess);
    ASSERT_EQ(Use(c), 0);
    EXPECT_EQ(Output(c).Card8(1), 1);
    EXPECT_EQ(Output(c).Card16(2), uint16_t(c.record.sequence));
    EXPECT_EQ(Run(c, "XKEYBOARD", GetState, Body(c).Card16(CoreKbd).Card16(0)), 0);
  }
}

TEST_F(XkbTest, GetMapDescribesTheCoreKeyboard) {
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    ASSERT_EQ(Use(c), 0);
    MapAsk all;
    all.full = 7;
    Map m = Fetch(c, all);
    EXPECT_EQ(m.present, 7);
    EXPECT_EQ(m.minKey, 8);
    EXPECT_EQ(m.maxKey, 255);

    // The canonical types; Num_Lock is on Mod2.
    ASSERT_EQ(m.types.size(), 4u);
    EXPECT_EQ(m.totalTypes, 4);
    auto entry = [](uint8_t mods, uint8_t level) { return std::vector<uint8_t>{1, mods, level, mods}; };
    EXPECT_EQ(m.types[OneLevel].mask, 0);
    EXPECT_EQ(m.types[OneLevel].levels, 1);
    EXPECT_TRUE(m.types[OneLevel].entries.empty());
    EXPECT_EQ(m.types[TwoLevel].mask, ShiftMask);
    EXPECT_EQ(m.types[TwoLevel].entries, (std::vector<std::vector<uint8_t>>{entry(ShiftMask, 1)}));
    EXPECT_EQ(m.types[Alphabetic].mask, ShiftMask | LockMask);
    EXPECT_EQ(m.types[Alphabetic].entries,
              (std::vector<std::vector<uint8_t>>{entry(0, 0), entry(ShiftMask, 1), entry(LockMask, 0)}));
    EXPECT_EQ(m.types[Alphabetic].preserve, (std::vector<uint8_t>{0, 0, LockMask}));
    EXPECT_EQ(m.types[Keypad].mask, ShiftMask | Mod2Mask);
    EXPECT_EQ(m.types[Keypad].entries,
              (std::vector<std::vector<uint8_t>>{entry(ShiftMask, 1), entry(Mod2Mask, 1)}));
    for (const KeyType &t : m.types) EXPECT_EQ(t.mask, t.mods);

    // Every key: one group of the first two core symbols, or none.
    ASSERT_EQ(m.keys.size(), 248u);
    int total = 0;
    for (int k = 8; k <= 255; k++) {
      const KeySyms &key = m.keys[k - 8];
      total += int(key.syms.size());
      EXPECT_EQ(key.syms.size(), size_t(key.groupInfo) * key.width) << k;
      if (!Core(k, 0) && !Core(k, 1)) {
        EXPECT_EQ(key.groupInfo, 0) << k;
        continue;
      }
      EXPECT_EQ(key.groupInfo, 1) << k;
      EXPECT_EQ(key.ktIndex[1] | key.ktIndex[2] | key.ktIndex[3], 0) << k;
      EXPECT_EQ(key.width, m.types[key.ktIndex[0]].levels) << k;
      EXPECT_EQ(key.syms[0], Core(k, 0)) << k;
      if (Core(k, 1)) {
        EXPECT_EQ(key.syms.at(1), Core(k, 1)) << k;
      }
    }
    EXPECT_EQ(m.totalSyms, total);
    struct Expect {
      uint8_t key, type;
      std::vector<uint32_t> syms;
    } expected[] = {
        {input_test::KeyA, Alphabetic, {'a', 'A'}}, {KeyOne, TwoLevel, {'1', '!'}},
        {KeyReturn, OneLevel, {0xFF0D}},           {KeyKp7, Keypad, {0xFF95, 0xFFB7}},
        {KeyKp5, Keypad, {0, 0xFFB5}},             {KeyNone, OneLevel, {}},
    };
    for (const Expect &e : expected) {
      EXPECT_EQ(m.keys[e.key - 8].ktIndex[0], e.type) << int(e.key);
      EXPECT_EQ(m.keys[e.key - 8].syms, e.syms) << int(e.key);
    }

    // The modifier map: exactly the core's keys with modifiers.
    std::vector<std::pair<uint8_t, uint8_t>> core;
    for (int k = 8; k < 256; k++)
      if (KeyboardDevice()->key->modifierMap[k]) core.push_back({uint8_t(k), KeyboardDevice()->key->modifierMap[k]});
    EXPECT_EQ(m.modmap, core);
    EXPECT_EQ(m.nModMapKeys, 248);
  }
}

TEST_F(XkbTest, GetMapRangesFollowTheCoreMapAsItChanges) {
  ASSERT_EQ(Use(client(0)), 0);
  // A lone capital stands for both cases; a lone symbol is one level.
  uint8_t q = 24, w = 25;
  SetCore(q, 'Q', 0);
  SetCore(w, 0xFF51, 0);
  MapAsk part;
  part.partial = 7;
  part.firstType = 2;
  part.nTypes = 2;
  part.firstKeySym = q;
  part.nKeySyms = 2;
  part.firstModMapKey = input_test::ControlKey;  // then 'a'
  part.nModMapKeys = 2;
  Map m = Fetch(client(0), part);
  EXPECT_EQ(m.firstType, 2);
  ASSERT_EQ(m.types.size(), 2u);
  EXPECT_EQ(m.types[0].mask, ShiftMask | LockMask);
  EXPECT_EQ(m.firstKeySym, q);
  ASSERT_EQ(m.keys.size(), 2u);
  EXPECT_EQ(m.keys[0].ktIndex[0], Alphabetic);
  EXPECT_EQ(m.keys[0].syms, (std::vector<uint32_t>{'q', 'Q'}));
  EXPECT_EQ(m.keys[1].ktIndex[0], OneLevel);
  EXPECT_EQ(m.keys[1].syms, (std::vector<uint32_t>{0xFF51}));
  EXPECT_EQ(m.totalSyms, 3);
  EXPECT_EQ(m.modmap, (std::vector<std::pair<uint8_t, uint8_t>>{{input_test::ControlKey, ControlMask}}));

  // Without a Num_Lock key KEYPAD reacts to Shift alone.
  KeyboardDevice()->key->modifierMap[KeyNumLock] = 0;
  MapAsk keypad;
  keypad.partial = 1;
  keypad.firstType = Keypad;
  keypad.nTypes = 1;
  m = Fetch(client(0), keypad);
  ASSERT_EQ(m.types.size(), 1u);
  EXPECT_EQ(m.types[0].mask, ShiftMask);
  EXPECT_EQ(m.types[0].entries.size(), 1u);
}

TEST_F(XkbTest, GetStateReportsHeldModifiersAndButtons) {
  ASSERT_EQ(Use(client(0)), 0);
  Post(EventKeyPress, input_test::ShiftKey);
  Post(EventKeyPress, input_test::ControlKey);
  Post(EventButtonPress, 1);
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    c.output.clear();
    ASSERT_EQ(Run(c, "XKEYBOARD", GetState, Body(c).Card16(0).Card16(0)), 0);
    WireReader r = Output(c);
    ASSERT_EQ(c.output.size(), 32u);
    EXPECT_EQ(r.Card8(8), ShiftMask | ControlMask);   // mods
    EXPECT_EQ(r.Card8(9), ShiftMask | ControlMask);   // base
    EXPECT_EQ(r.Card8(10) | r.Card8(11), 0);          // latched, locked
    EXPECT_EQ(r.Card8(12) | r.Card8(13), 0);          // group, locked group
    EXPECT_EQ(r.Card8(21), ShiftMask | ControlMask);  // lookup
    EXPECT_EQ(r.Card16(24), 0x100);                   // button 1
  }
}

TEST_F(XkbTest, GetControlsReportsRepeatAndOneGroup) {
  ASSERT_EQ(Use(client(0)), 0);
  DeviceInfo.autoRepeatDelay = 660;
  DeviceInfo.autoRepeatRate = 25;
  KeyboardControl &controls = KeyboardDevice()->keyboardFeedbacks->controls;
  controls.autoRepeat = true;
  std::memset(controls.autoRepeats, 0, sizeof controls.autoRepeats);
  controls.autoRepeats[4] = 0x40;  // key 38
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    c.output.clear();
    ASSERT_EQ(Run(c, "XKEYBOARD", GetControls, Body(c).Card16(CoreKbd).Card16(0)), 0);
    WireReader r = Output(c);
    ASSERT_EQ(c.output.size(), 92u);
    EXPECT_EQ(r.Card32(4), 15u);
    EXPECT_EQ(r.Card8(9), 1);  // groups
    EXPECT_EQ(r.Card16(20), 660);
    EXPECT_EQ(r.Card16(22), 40);
    EXPECT_EQ(r.Card32(56), 1u);  // RepeatKeys alone
    EXPECT_EQ(r.Card8(60 + 4), 0x40);
    EXPECT_EQ(r.Card8(60 + 5), 0);
  }
  controls.autoRepeat = false;
  client(0).output.clear();
  ASSERT_EQ(Run(client(0), "XKEYBOARD", GetControls, Body(client(0)).Card16(0).Card16(0)), 0);
  EXPECT_EQ(Output(client(0)).Card32(56), 0u);
}

TEST_F(XkbTest, MalformedAndUnservedRequestsAnswerCleanErrors) {
  int keyboardError = Named("XKEYBOARD")->firstError;
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    ASSERT_EQ(Use(c), 0);
    auto ask = [&](auto change) {
      MapAsk a;
      a.full = 7;
      change(a);
      return Ask(c, a);
    };
    auto lock = [&](uint8_t affect, uint8_t locks, uint8_t affectLatch, uint8_t latches) {
      return Body(c).Card16(CoreKbd).Card8(affect).Card8(locks).Card8(1).Card8(3).Card8(affectLatch).Card8(latches)
          .Card8(0).Card8(1).Card16(uint16_t(-5));
    };
    auto select = [&](uint16_t affect, uint16_t clear, uint16_t all, uint16_t affectMap, uint16_t map) {
      return Body(c).Card16(CoreKbd).Card16(affect).Card16(clear).Card16(all).Card16(affectMap).Card16(map);
    };
    struct Case {
      const char *what;
      uint8_t minor;
      Wire body;
      int error;
      uint32_t value;
    };
    std::vector<Case> cases = {
        {"UseExtension of length 1", UseExtension, Body(c), ErrorBadLength, 0},
        {"GetState of length 3", GetState, Body(c).Card16(CoreKbd).Card16(0).Card32(0), ErrorBadLength, 0},
        {"GetState of device 7", GetState, Body(c).Card16(7).Card16(0), keyboardError, 0xFF000007},
        {"GetState of the core pointer", GetState, Body(c).Card16(0x200).Card16(0), keyboardError, 0xFF000000},
        {"GetMap of length 6", GetMap, Body(c).Pad(20), ErrorBadLength, 0},
        {"GetMap of device 3", GetMap, ask([](MapAsk &a) { a.device = 3; }), keyboardError, 0xFF000003},
        {"GetMap of part 0x100", GetMap, ask([](MapAsk &a) { a.full = 0x101; }), ErrorBadValue, 0x101},
        {"GetMap of a part whole and in part", GetMap, ask([](MapAsk &a) { a.partial = 2; }), ErrorBadMatch, 0},
        {"GetMap of key actions", GetMap, ask([](MapAsk &a) { a.full = 0x17; }), ErrorBadValue, 0x10},
        {"GetMap of virtual modifiers", GetMap, ask([](MapAsk &a) { a.full = 0x47; }), ErrorBadValue, 0x40},
        {"GetMap with a stray type range", GetMap, ask([](MapAsk &a) { a.nTypes = 1; }), ErrorBadMatch, 0},
        {"GetMap with stray virtual modifiers", GetMap, ask([](MapAsk &a) { a.virtualMods = 1; }), ErrorBadMatch, 0},
        {"GetMap with a stray action range", GetMap, ask([](MapAsk &a) { a.action[1] = 4; }), ErrorBadMatch, 0},
        {"GetMap of types 3 and 4", GetMap, ask([](MapAsk &a) {
           a.full = 6, a.partial = 1, a.firstType = 3, a.nTypes = 2;
         }), ErrorBadValue, 3},
        {"GetMap of keys 250 to 259", GetMap, ask([](MapAsk &a) {
           a.full = 5, a.partial = 2, a.firstKeySym = 250, a.nKeySyms = 10;
         }), ErrorBadValue, 250},
        {"GetMap of the modifiers of key 7", GetMap, ask([](MapAsk &a) {
           a.full = 3, a.partial = 4, a.firstModMapKey = 7, a.nModMapKeys = 1;
         }), ErrorBadValue, 7},
        {"LatchLockState of length 3", LatchLockState, Body(c).Card16(CoreKbd).Pad(6), ErrorBadLength, 0},
        {"LatchLockState of a lock outside its mask", LatchLockState, lock(1, 3, 0, 0), ErrorBadMatch, 0},
        {"LatchLockState of a latch outside its mask", LatchLockState, lock(0, 0, 0, 4), ErrorBadMatch, 0},
        {"LatchLockState locking Lock", LatchLockState, lock(LockMask, LockMask, 0, 0), ErrorBadValue, LockMask},
        {"LatchLockState latching Shift", LatchLockState, lock(0, 0, 1, 1), ErrorBadValue, 1},
        {"LatchLockState of device 9", LatchLockState, Body(c).Card16(9).Pad(10), keyboardError, 0xFF000009},
        {"SelectEvents of length 3", SelectEvents, Body(c).Card16(CoreKbd).Pad(6), ErrorBadLength, 0},
        {"SelectEvents of event type 12", SelectEvents, select(0x1000, 0, 0, 0, 0), ErrorBadValue, 0x1000},
        {"SelectEvents clearing and selecting", SelectEvents, select(4, 4, 4, 0, 0), ErrorBadMatch, 0},
        {"SelectEvents selecting outside affect", SelectEvents, select(4, 0, 8, 0, 0), ErrorBadMatch, 0},
        {"SelectEvents of map parts outside affectMap", SelectEvents, select(2, 0, 0, 1, 3), ErrorBadMatch, 0},
        {"SelectEvents without its details", SelectEvents, select(4, 0, 0, 0, 0), ErrorBadLength, 0},
        {"SelectEvents of details outside affects", SelectEvents, select(4, 0, 0, 0, 0).Card16(1).Card16(3),
         ErrorBadMatch, 0},
        {"SelectEvents with a word too many", SelectEvents, select(4, 0, 0, 0, 0).Card16(1).Card16(1).Pad(4),
         ErrorBadLength, 0},
        {"Bell", Bell, Body(c).Pad(24), ErrorBadRequest, 0},
        {"GetControls of length 3", GetControls, Body(c).Card16(CoreKbd).Card16(0).Card32(0), ErrorBadLength, 0},
        {"GetControls of device 4", GetControls, Body(c).Card16(4).Card16(0), keyboardError, 0xFF000004},
        {"PerClientFlags", PerClientFlags, Body(c).Pad(24), ErrorBadRequest, 0},
        {"minor opcode 200", uint8_t(200), Body(c), ErrorBadRequest, 0},
    };
    for (const Case &k : cases) {
      EXPECT_EQ(Run(c, "XKEYBOARD", k.minor, k.body), k.error) << k.what << (swapped ? " (swapped)" : "");
      if (k.value) {
        EXPECT_EQ(c.record.errorValue, k.value) << k.what;
      }
    }
    // What is served: the group wraps into the one there is; selections of
    // 8-, 16- and 32-bit details are taken.
    EXPECT_EQ(Run(c, "XKEYBOARD", LatchLockState, lock(0xFF, 0, 0xFF, 0)), 0);
    EXPECT_EQ(Run(c, "XKEYBOARD", SelectEvents, select(0xFFF, 0, 0xFFF, 0xFF, 0xFF)), 0);
    EXPECT_EQ(Run(c, "XKEYBOARD", SelectEvents, select(2, 0, 0, 7, 7)), 0);
    EXPECT_EQ(Run(c, "XKEYBOARD", SelectEvents,
                  select(0x8C, 0, 0, 0, 0).Card16(0xFF).Card16(0x0F).Card32(7).Card32(1).Card8(3).Card8(3).Pad(2)),
              0);
  }
}

}  // namespace
}  // namespace extension_test
