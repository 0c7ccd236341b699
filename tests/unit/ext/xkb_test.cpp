// XKEYBOARD on the input test screen: UseExtension before anything else,
// the GetMap reply read field by field against the core key map (types,
// symbols, modifier map; whole and in ranges), GetState over held keys,
// LatchLockState, SelectEvents, GetControls, GetNames, the indicators, the
// bell, and the errors of malformed requests, in
// both byte orders.
#include <cstring>
#include <vector>

#include "atoms.h"
#include "core/input_test_screen.h"
#include "ext/extension_test_screen.h"
#include "device_info.h"
#include "ext/xkb.h"
#include "input_events.h"

namespace extension_test {
namespace {

// These are the minor opcodes passed to Run. The last test sends GetIndicatorMap and
// PerClientFlags only to see them refused with BadRequest.
constexpr uint8_t UseExtension = 0, SelectEvents = 1, Bell = 3, GetState = 4, LatchLockState = 5,
                  GetControls = 6, SetControls = 7, GetMap = 8, GetIndicatorState = 12, GetIndicatorMap = 13, GetNamedIndicator = 15,
                  GetNames = 17, PerClientFlags = 21;
// The device field must name the core keyboard. This value or 0 is accepted, while other ids such
// as 7 or 0x200 get the extension's keyboard error.
constexpr uint16_t CoreKbd = 0x100;
constexpr uint8_t ShiftMask = 1, LockMask = 2, ControlMask = 4, Mod2Mask = 16;
// Positions in the reply's type list, so they index Map::types and are also what a key's ktIndex
// holds.
constexpr uint8_t OneLevel = 0, TwoLevel = 1, Alphabetic = 2, Keypad = 3;

// The fields of a GetMap request after its header.
struct MapAsk {
  // The two masks share one set of bits: 1 for types, 2 for symbols, 4 for the modifier map. A
  // part asked for both in full and in part is a BadMatch.
  uint16_t device = CoreKbd, full = 0, partial = 0;
  // A range counts only when its bit is set in partial. A nonzero count without that bit is a
  // BadMatch, so the ranges default to zero.
  uint8_t firstType = 0, nTypes = 0, firstKeySym = 0, nKeySyms = 0;
  // The remaining parts are not served. Their fields are here so that requests carry every byte,
  // and so that a test can set a stray value in one of them.
  uint8_t action[4] = {};
  uint16_t virtualMods = 0;
  uint8_t explicitKeys[2] = {}, firstModMapKey = 0, nModMapKeys = 0, vmodmap[2] = {};
};

// A GetMap reply taken apart.
struct KeyType {
  uint8_t mask, mods, levels;
  std::vector<std::vector<uint8_t>> entries;  // active, mask, level, mods
  // One modifier mask per entry, in the same order as entries, or empty when the reply says the
  // type preserves nothing.
  std::vector<uint8_t> preserve;
};
struct KeySyms {
  // ktIndex has a slot for each of four groups, groupInfo is compared as a plain group count, and
  // syms should hold groupInfo times width symbols.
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

// Walks the reply with a running offset, because types and keys vary in size. One misread count
// shifts everything after it, which is why Fetch compares the final offset with the reply's real
// size.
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
  // The fixed part of a GetMap reply is 40 bytes, eight more than the basic 32, and the lists
  // follow it back to back.
  size_t at = 40;
  // The count is used only if the part is marked present, since an absent part contributes no
  // bytes whatever its count field says.
  for (int t = 0; t < (m.present & 1 ? m.nTypes : 0); t++) {
    KeyType type{r.Card8(at), r.Card8(at + 1), r.Card8(at + 4), {}, {}};
    EXPECT_EQ(r.Card16(at + 2), 0) << "virtual modifiers of type " << t;
    int entries = r.Card8(at + 5);
    bool preserve = r.Card8(at + 6);
    // A type is an 8-byte head, then 8 bytes per entry, then 4 bytes per entry if preserve is set.
    // ALPHABETIC, with three entries and a preserve list, takes 8 + 24 + 12 = 44 bytes.
    at += 8;
    for (int e = 0; e < entries; e++, at += 8) {
      type.entries.push_back({r.Card8(at), r.Card8(at + 1), r.Card8(at + 2), r.Card8(at + 3)});
      EXPECT_EQ(r.Card16(at + 4), 0);
    }
    // The preserve list comes after all the entries of the type and not between them, so it needs
    // a second loop over the same count.
    for (int e = 0; preserve && e < entries; e++, at += 4) {
      // With no virtual modifiers in use, the mask and the real modifiers of each preserved item
      // must be the same.
      EXPECT_EQ(r.Card8(at), r.Card8(at + 1));
      type.preserve.push_back(r.Card8(at));
    }
    m.types.push_back(type);
  }
  for (int k = 0; k < (m.present & 2 ? m.nKeySyms : 0); k++) {
    KeySyms key{{r.Card8(at), r.Card8(at + 1), r.Card8(at + 2), r.Card8(at + 3)}, r.Card8(at + 4), r.Card8(at + 5),
                {}};
    // The symbol count is read from its own field and not computed from groups and width, so that
    // the test can check that the two agree.
    int n = r.Card16(at + 6);
    at += 8;
    for (int i = 0; i < n; i++, at += 4) key.syms.push_back(r.Card32(at));
    m.keys.push_back(key);
  }
  // This list is sparse: its length is totalModMapKeys, the keys that have modifiers, and not
  // nModMapKeys, the size of the range asked for.
  for (int i = 0; i < (m.present & 4 ? m.totalModMapKeys : 0); i++, at += 2)
    m.modmap.push_back({r.Card8(at), r.Card8(at + 1)});
  // The pairs are two bytes each, so an odd number of them leaves the reply off a 4-byte boundary.
  // Three pairs take 6 bytes and are padded to 8.
  m.end = (at + 3) / 4 * 4;
  return m;
}

// Keys of a US key map, put over the test key map (whose other keys have
// one symbol each).
constexpr uint8_t KeyOne = 10, KeyReturn = 36, KeyKp7 = 79, KeyKp5 = 84, KeyNone = 93, KeyNumLock = 77;

// Puts a small known key map on the input test screen before each test, and gives the tests
// builders for request bodies and fetchers that check a reply's length before its contents are
// used. The helpers work on the live core keyboard, so a change made through SetCore shows in the
// next GetMap.
class XkbTest : public ExtensionTestScreenOn<input_test::InputTestScreen> {
 protected:
  void SetUp() override {
    ExtensionTestScreenOn::SetUp();
    SetUpAtoms();
    // Each row leads to a different choice of key type: a letter pair, a plain pair, a single
    // symbol, keypad pairs with and without a first symbol, and a key with no symbols at all.
    struct Row {
      uint8_t key;
      uint32_t first, second;
    } rows[] = {{input_test::KeyA, 'a', 'A'}, {KeyOne, '1', '!'},         {KeyReturn, 0xFF0D, 0},
                {KeyKp7, 0xFF95, 0xFFB7},     {KeyKp5, 0, 0xFFB5},        {KeyNone, 0, 0},
                {KeyNumLock, 0xFF7F, 0}};
    for (const Row &r : rows) SetCore(r.key, r.first, r.second);
    // The KEYPAD type takes its second modifier from wherever Num_Lock sits in the modifier map,
    // so this must be set for its mask to include Mod2.
    KeyboardDevice()->key->modifierMap[KeyNumLock] = Mod2Mask;
  }
  void TearDown() override {
    ResetAtoms();
    ExtensionTestScreenOn::TearDown();
  }
  // Writes straight into the core map, where a key's row starts at (keycode - minKeyCode) *
  // mapWidth. With a lowest key of 8, key 10 has the third row. The map must be at least two
  // columns wide, and further columns keep what they held.
  static void SetCore(int keycode, uint32_t first, uint32_t second) {
    const KeySymMap &m = KeyboardDevice()->key->keySyms;
    m.map[(keycode - m.minKeyCode) * m.mapWidth] = first;
    m.map[(keycode - m.minKeyCode) * m.mapWidth + 1] = second;
  }
  // Writes the fields in wire order, each number through the client's byte order. Together with
  // the 4-byte header this makes 28 bytes, or 7 units; the malformed request of length 6 is one
  // unit short of that.
  static Wire Ask(TestClient &c, const MapAsk &a) {
    Wire w = Body(c);
    w.Card16(a.device).Card16(a.full).Card16(a.partial).Card8(a.firstType).Card8(a.nTypes);
    w.Card8(a.firstKeySym).Card8(a.nKeySyms);
    for (uint8_t b : a.action) w.Card8(b);
    w.Card16(a.virtualMods).Card8(a.explicitKeys[0]).Card8(a.explicitKeys[1]);
    // The last half-word is padding. It is deliberately not zero, so these requests succeed only
    // if the server does not depend on its value.
    w.Card8(a.firstModMapKey).Card8(a.nModMapKeys).Card8(a.vmodmap[0]).Card8(a.vmodmap[1]).Card16(0xBEEF);
    return w;
  }
  int Use(TestClient &c, uint16_t major = 1) {
    // Output reads from the first byte the client was sent, so earlier packets have to go before
    // the new reply can be read at offset 0.
    c.output.clear();
    return Run(c, "XKEYBOARD", UseExtension, Body(c).Card16(major).Card16(0));
  }
  // Uses EXPECT and not ASSERT because googletest's fatal checks need a function returning void.
  // After a failure here the caller still goes on with whatever was parsed.
  Map Fetch(TestClient &c, const MapAsk &a) {
    c.output.clear();
    EXPECT_EQ(Run(c, "XKEYBOARD", GetMap, Ask(c, a)), 0);
    WireReader r = Output(c);
    Map m = Parse(r);
    // The header's length field counts 4-byte units beyond the first 32 bytes. This checks it
    // against the bytes sent, and the next check compares the items with them too.
    EXPECT_EQ(c.output.size(), 32 + 4 * size_t(r.Card32(4)));
    EXPECT_EQ(m.end, c.output.size()) << "the reply's length and its items disagree";
    return m;
  }
  // A SetControls request: the controls to change, the enabled ones and the
  // repeat timing, the rest as given.
  static Wire SetControlsBody(TestClient &c, uint32_t affectEnabled, uint32_t enabled, uint32_t change, uint16_t delay,
                       uint16_t interval, const uint8_t *perKey = nullptr, uint8_t affectInternalMods = 0) {
    // The body and its header come to 100 bytes, or 25 units, so the case of length 24 further
    // down is one unit short.
    Wire w = Body(c);
    w.Card16(CoreKbd).Card8(affectInternalMods).Card8(0).Card8(0).Card8(0).Card16(0).Card16(0).Card16(0).Card16(0);
    w.Card8(0).Card8(0).Card16(0).Card16(0).Card32(affectEnabled).Card32(enabled).Card32(change);
    w.Card16(delay).Card16(interval);
    // These fields belong to controls the tests never set. They stay zero and matter only for
    // keeping the per-key bits at their right offset.
    for (int i = 0; i < 8; i++) w.Card16(0);
    w.Card32(0).Card32(0).Card16(0).Card16(0);
    // One bit per keycode, 32 * 8 = 256 in all: key k is bit k % 8 of byte k / 8. Without an array
    // the bits go out as zeros, which has an effect only if the change mask selects them.
    for (int i = 0; i < 32; i++) w.Card8(perKey ? perKey[i] : 0);
    return w;
  }
  // Reads the live map with the same row arithmetic as SetCore, so expectations follow changes
  // made during a test.
  static uint32_t Core(int keycode, int column) {
    const KeySymMap &m = KeyboardDevice()->key->keySyms;
    return m.map[(keycode - m.minKeyCode) * m.mapWidth + column];
  }
};

TEST_F(XkbTest, RequestsWaitForUseExtensionWhichAnswersInBothByteOrders) {
  for (bool swapped : {false, true}) {
    // Each byte order needs its own client: a successful UseExtension stays in force for the
    // client, and the first GetState below must still be refused.
    TestClient &c = client(swapped ? 1 : 0);
    c.record.swapped = swapped;
    EXPECT_EQ(Run(c, "XKEYBOARD", GetState, Body(c).Card16(CoreKbd).Card16(0)), ErrorBadAccess);
    // An unsupported version is not an error. The request succeeds, and the reply says no while
    // giving the server's own version, 1.0.
    ASSERT_EQ(Use(c, 2), 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card8(1), 0) << "version 2 is not supported";
    EXPECT_EQ(r.Card16(8), 1);
    EXPECT_EQ(r.Card16(10), 0);
    // The refused version must not have opened the extension to this client.
    EXPECT_EQ(Run(c, "XKEYBOARD", GetState, Body(c).Card16(CoreKbd).Card16(0)), ErrorBadAccess);
    ASSERT_EQ(Use(c), 0);
    EXPECT_EQ(Output(c).Card8(1), 1);
    // Replies carry only the low 16 bits of the sequence number, hence the cast.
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
    // Asks for types, symbols and modifier map whole, 1 + 2 + 4.
    all.full = 7;
    Map m = Fetch(c, all);
    EXPECT_EQ(m.present, 7);
    EXPECT_EQ(m.minKey, 8);
    EXPECT_EQ(m.maxKey, 255);

    // The canonical types; Num_Lock is on Mod2.
    ASSERT_EQ(m.types.size(), 4u);
    EXPECT_EQ(m.totalTypes, 4);
    // Builds an active entry whose mask equals its real modifiers, as holds when no virtual
    // modifiers are bound.
    auto entry = [](uint8_t mods, uint8_t level) { return std::vector<uint8_t>{1, mods, level, mods}; };
    EXPECT_EQ(m.types[OneLevel].mask, 0);
    EXPECT_EQ(m.types[OneLevel].levels, 1);
    EXPECT_TRUE(m.types[OneLevel].entries.empty());
    EXPECT_EQ(m.types[TwoLevel].mask, ShiftMask);
    EXPECT_EQ(m.types[TwoLevel].entries, (std::vector<std::vector<uint8_t>>{entry(ShiftMask, 1)}));
    EXPECT_EQ(m.types[Alphabetic].mask, ShiftMask | LockMask);
    // Lock alone selects level 0, the small letter, just as no modifier does.
    EXPECT_EQ(m.types[Alphabetic].entries,
              (std::vector<std::vector<uint8_t>>{entry(0, 0), entry(ShiftMask, 1), entry(LockMask, 0)}));
    // Lock is preserved in its own entry, so it is not used up by choosing the level, and the
    // client can still apply it to capitalise the symbol.
    EXPECT_EQ(m.types[Alphabetic].preserve, (std::vector<uint8_t>{0, 0, LockMask}));
    EXPECT_EQ(m.types[Keypad].mask, ShiftMask | Mod2Mask);
    // Shift and Mod2 each select the second level, but both together have no entry. Under XKB's
    // rules an unlisted combination falls back to the first level, so Shift undoes Num_Lock.
    EXPECT_EQ(m.types[Keypad].entries,
              (std::vector<std::vector<uint8_t>>{entry(ShiftMask, 1), entry(Mod2Mask, 1)}));
    for (const KeyType &t : m.types) EXPECT_EQ(t.mask, t.mods);

    // Every key: one group of the first two core symbols, or none.
    ASSERT_EQ(m.keys.size(), 248u);
    // Summed over all keys, to be compared with the total in the reply's header.
    int total = 0;
    for (int k = 8; k <= 255; k++) {
      const KeySyms &key = m.keys[k - 8];
      total += int(key.syms.size());
      EXPECT_EQ(key.syms.size(), size_t(key.groupInfo) * key.width) << k;
      // Both columns must be empty for a key to have no group. KeyKp5 has only a second symbol and
      // so goes on to the checks below, with 0 expected as its first.
      if (!Core(k, 0) && !Core(k, 1)) {
        EXPECT_EQ(key.groupInfo, 0) << k;
        // An empty key has no symbols, so reading syms[0] below would run past the end of its
        // vector.
        continue;
      }
      EXPECT_EQ(key.groupInfo, 1) << k;
      EXPECT_EQ(key.ktIndex[1] | key.ktIndex[2] | key.ktIndex[3], 0) << k;
      // A group is exactly as wide as its type has levels: 1 for ONE_LEVEL and 2 for the others.
      EXPECT_EQ(key.width, m.types[key.ktIndex[0]].levels) << k;
      EXPECT_EQ(key.syms[0], Core(k, 0)) << k;
      // A second core symbol must not be lost by picking a one-level type. If it were, at() would
      // throw and fail the test instead of reading beyond the vector.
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
    // The table covers the type choice itself, which the loop over all keys checks only for
    // agreement with the width.
    for (const Expect &e : expected) {
      EXPECT_EQ(m.keys[e.key - 8].ktIndex[0], e.type) << int(e.key);
      EXPECT_EQ(m.keys[e.key - 8].syms, e.syms) << int(e.key);
    }

    // The modifier map: exactly the core's keys with modifiers.
    std::vector<std::pair<uint8_t, uint8_t>> core;
    for (int k = 8; k < 256; k++)
      if (KeyboardDevice()->key->modifierMap[k]) core.push_back({uint8_t(k), KeyboardDevice()->key->modifierMap[k]});
    EXPECT_EQ(m.modmap, core);
    // The header repeats the range asked for, keys 8 to 255, although only keys with modifiers are
    // listed.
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
  // Types 2 and 3, so ALPHABETIC comes first in this reply: m.types is indexed from the range's
  // start and not by type number. The same holds for m.keys, where index 0 is key 24.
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
  // The core map holds only the capital; the server supplies the small letter as the first level.
  EXPECT_EQ(m.keys[0].syms, (std::vector<uint32_t>{'q', 'Q'}));
  EXPECT_EQ(m.keys[1].ktIndex[0], OneLevel);
  EXPECT_EQ(m.keys[1].syms, (std::vector<uint32_t>{0xFF51}));
  // Two symbols for the first key and one for the second. The total covers the range sent and not
  // the whole keyboard.
  EXPECT_EQ(m.totalSyms, 3);
  // Two keys were asked for, but the second has no modifier and is left out.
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
  // The Num_Lock entry is gone altogether, not kept with an empty mask, which would match when no
  // modifier is held.
  EXPECT_EQ(m.types[0].entries.size(), 1u);
}

TEST_F(XkbTest, GetStateReportsHeldModifiersAndButtons) {
  ASSERT_EQ(Use(client(0)), 0);
  // The keys and the button go through event processing and stay down, so both passes of the loop
  // below must report the same state.
  Post(EventKeyPress, input_test::ShiftKey);
  Post(EventKeyPress, input_test::ControlKey);
  Post(EventButtonPress, 1);
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    c.output.clear();
    // Device 0 is sent here in place of CoreKbd and must reach the same keyboard.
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

TEST_F(XkbTest, ControlsGiveAndTakeTheRepeatTiming) {
  ASSERT_EQ(Use(client(0)), 0);
  DeviceInfo.autoRepeatDelay = 660;
  // The setting is a rate per second while the protocol carries an interval in milliseconds: 1000
  // / 25 = 40, the value expected below.
  DeviceInfo.autoRepeatRate = 25;
  // The reset is what copies the settings above into the controls, so it has to come after them.
  XkbResetControls();  // as a new server generation does
  KeyboardControl &controls = KeyboardDevice()->keyboardFeedbacks->controls;
  controls.autoRepeat = true;
  // Cleared first, so that key 38 is the only bit set: byte 4, bit 6, since 4 * 8 + 6 = 38.
  std::memset(controls.autoRepeats, 0, sizeof controls.autoRepeats);
  controls.autoRepeats[4] = 0x40;  // key 38
  auto fetch = [&](TestClient &c) {
    c.output.clear();
    EXPECT_EQ(Run(c, "XKEYBOARD", GetControls, Body(c).Card16(CoreKbd).Card16(0)), 0);
    // 32 bytes and the 15 units of the length field, 32 + 4 * 15 = 92. The per-key bits fill the
    // last 32 bytes, from offset 60.
    EXPECT_EQ(c.output.size(), 92u);
    return Output(c);
  };
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    WireReader r = fetch(c);
    EXPECT_EQ(r.Card32(4), 15u);
    EXPECT_EQ(r.Card8(9), 1);  // groups
    EXPECT_EQ(r.Card16(20), 660);
    EXPECT_EQ(r.Card16(22), 40);
    EXPECT_EQ(r.Card32(56), 1u);  // RepeatKeys alone
    EXPECT_EQ(r.Card8(60 + 4), 0x40);
    EXPECT_EQ(r.Card8(60 + 5), 0);
  }

  // What `xset r rate 300 25` sends, then auto-repeat off and per-key bits.
  TestClient &c = client(0);
  for (bool swapped : {false, true}) {
    c.record.swapped = swapped;
    // The record is kept between passes and has to be emptied, or the checks for no call and for
    // exactly one call would count those of the pass before.
    input_test::Recorded.keyboardControls.clear();
    // Change bit 0 selects the repeat delay and interval, and nothing else in the body is to be
    // applied.
    ASSERT_EQ(Run(c, "XKEYBOARD", SetControls, SetControlsBody(c, 0, 0, 1, 300, 40)), 0);
    WireReader r = fetch(c);
    EXPECT_EQ(r.Card16(20), 300);
    EXPECT_EQ(r.Card16(22), 40);
    EXPECT_TRUE(input_test::Recorded.keyboardControls.empty()) << "the keyboard control is untouched";
    uint8_t perKey[32] = {};
    // Bits 0 and 7 of byte 1, which are keys 8 and 15.
    perKey[1] = 0x81;
    // The two top bits of the change mask select the enabled controls and the per-key bits. Delay
    // and interval are 0 here and still accepted, because bit 0 is clear and they are not looked
    // at.
    ASSERT_EQ(Run(c, "XKEYBOARD", SetControls, SetControlsBody(c, 1, 0, 0xC0000000u, 0, 0, perKey)), 0);
    EXPECT_FALSE(controls.autoRepeat);
    EXPECT_EQ(controls.autoRepeats[1], 0x81);
    // The per-key array is replaced as a whole and not merged, so key 38's bit from the start of
    // the test is gone.
    EXPECT_EQ(controls.autoRepeats[4], 0);
    // Both changes arrived in one request and reach the device in one call.
    ASSERT_EQ(input_test::Recorded.keyboardControls.size(), 1u) << "the device was told";
    EXPECT_EQ(fetch(c).Card32(56), 0u);
    // Without the per-key bit in the change mask, the zeros sent in the array must not overwrite
    // the bits stored before.
    ASSERT_EQ(Run(c, "XKEYBOARD", SetControls, SetControlsBody(c, 1, 1, 0x80000000u, 0, 0)), 0);
    EXPECT_TRUE(controls.autoRepeat);
    EXPECT_EQ(controls.autoRepeats[1], 0x81) << "per-key bits kept";

    struct Case {
      const char *what;
      Wire body;
      int error;
      uint32_t value;
    } cases[] = {
        {"length 24", Body(c).Pad(92), ErrorBadLength, 0},
        {"slow keys", SetControlsBody(c, 0, 0, 1u << 1, 0, 0), ErrorBadValue, 2},
        {"enabling sticky keys", SetControlsBody(c, 1u << 4, 1u << 4, 0x80000000u, 0, 0), ErrorBadValue, 16},
        {"internal modifiers", SetControlsBody(c, 0, 0, 0, 0, 0, nullptr, 1), ErrorBadValue, 1},
        {"a repeat delay of 0", SetControlsBody(c, 0, 0, 1, 0, 40), ErrorBadValue, 0},
        {"a repeat interval of 0", SetControlsBody(c, 0, 0, 1, 500, 0), ErrorBadValue, 0},
    };
    for (const Case &k : cases) {
      EXPECT_EQ(Run(c, "XKEYBOARD", SetControls, k.body), k.error) << k.what;
      EXPECT_EQ(c.record.errorValue, k.value) << k.what;
    }
    // The last refused request carried a good delay of 500 with a bad interval of 0. Reading 300
    // shows that nothing is stored before both values have been checked.
    EXPECT_EQ(fetch(c).Card16(20), 300) << "refused requests change nothing";
  }
  XkbResetControls();
  EXPECT_EQ(fetch(c).Card16(20), 660) << "a new generation takes the Keyboard section's timing";
}

TEST_F(XkbTest, GetNamesNamesTheKeyTypesAndNothingElse) {
  ASSERT_EQ(Use(client(0)), 0);
  const KeySymMap &map = KeyboardDevice()->key->keySyms;
  // For keys 8 to 255 this is 248, which still fits the one-byte count field compared below.
  size_t keys = map.maxKeyCode - map.minKeyCode + 1;
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    c.output.clear();
    // All fourteen name parts are requested at once; the reply repeats the mask even though most
    // of the names are None.
    ASSERT_EQ(Run(c, "XKEYBOARD", GetNames, Body(c).Card16(CoreKbd).Card16(0).Card32(0x3FFF)), 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card32(8), 0x3FFFu);
    EXPECT_EQ(r.Card8(12), map.minKeyCode);
    EXPECT_EQ(r.Card8(13), map.maxKeyCode);
    EXPECT_EQ(r.Card8(14), 4);   // types
    EXPECT_EQ(r.Card8(15), 0);   // group names
    EXPECT_EQ(r.Card16(16), 0);  // virtual modifier names
    EXPECT_EQ(r.Card8(18), map.minKeyCode);
    EXPECT_EQ(r.Card8(19), keys);
    EXPECT_EQ(r.Card32(20), 0u);  // indicator names
    EXPECT_EQ(r.Card16(26), 7);   // levels: 1 + 2 + 2 + 2
    // Six component names, four type names, the levels per type, seven
    // level names and a name per key.
    ASSERT_EQ(c.output.size(), 32 + 4 * (6 + 4 + 1 + 7 + keys));
    EXPECT_EQ(r.Card32(4), (c.output.size() - 32) / 4);
    // The component names fill offsets 32 to 55. The four type names follow at 56, and the
    // one-byte level counts at 72.
    for (int i = 0; i < 6; i++) EXPECT_EQ(r.Card32(32 + 4 * i), 0u);
    const char *types[] = {"ONE_LEVEL", "TWO_LEVEL", "ALPHABETIC", "KEYPAD"};
    for (int t = 0; t < 4; t++) {
      const char *name = NameOfAtom(r.Card32(56 + 4 * t));
      EXPECT_STREQ(name ? name : "", types[t]);
      EXPECT_EQ(r.Card8(72 + t), t == 0 ? 1 : 2);
    }
    // Seven level names and then one name per key, all None. With 248 keys the reply ends at 32 +
    // 4 * 266 = 1096 bytes.
    for (size_t at = 76; at < c.output.size(); at += 4) EXPECT_EQ(r.Card32(at), 0u) << at;
  }
  // What xset asks for: the indicator names, of which there are none.
  client(0).output.clear();
  ASSERT_EQ(Run(client(0), "XKEYBOARD", GetNames, Body(client(0)).Card16(0).Card16(0).Card32(0x100)), 0);
  // A part with no names adds no items, so the reply is the bare 32 bytes with the mask repeated.
  EXPECT_EQ(client(0).output.size(), 32u);
  EXPECT_EQ(Output(client(0)).Card32(8), 0x100u);
}

TEST_F(XkbTest, IndicatorsAndTheBellUseTheCoreKeyboard) {
  ASSERT_EQ(Use(client(0)), 0);
  TestClient &c = client(0);
  KeyboardControl &controls = KeyboardDevice()->keyboardFeedbacks->controls;
  controls.leds = 0x5;
  controls.bellPercent = 50;
  controls.bellPitch = 400;
  controls.bellDuration = 100;
  c.output.clear();
  ASSERT_EQ(Run(c, "XKEYBOARD", GetIndicatorState, Body(c).Card16(CoreKbd).Card16(0)), 0);
  EXPECT_EQ(Output(c).Card32(8), 5u);

  uint32_t primary = 1;  // any existing atom names no indicator
  c.output.clear();
  ASSERT_EQ(Run(c, "XKEYBOARD", GetNamedIndicator,
                Body(c).Card16(CoreKbd).Card16(0x300).Card16(0x400).Card16(0).Card32(primary)),
            0);
  WireReader r = Output(c);
  EXPECT_EQ(r.Card32(8), primary);
  // An atom that exists but names no indicator gets a normal reply saying so. Only a bad atom,
  // such as None, is an error.
  EXPECT_EQ(r.Card8(12), 0);  // not found
  EXPECT_EQ(r.Card8(28), 1);  // supported

  // Rung at the request's percent of the base, pitch and duration where
  // given; an event-only bell is silent.
  input_test::Recorded.bells.clear();
  input_test::Recorded.bellControls.clear();
  // A pitch or duration of -1 means the keyboard's own value. Anything lower is refused, as the
  // malformed bells in the next test show.
  auto bell = [&](int8_t percent, int16_t pitch, int16_t duration, bool eventOnly) {
    return Body(c).Card16(CoreKbd).Card16(0).Card16(0).Card8(uint8_t(percent)).Card8(0).Card8(eventOnly).Card8(0)
        .Card16(uint16_t(pitch)).Card16(uint16_t(duration)).Card16(0).Card32(0).Card32(0);
  };
  ASSERT_EQ(Run(c, "XKEYBOARD", Bell, bell(0, -1, -1, false)), 0);
  // A negative percent scales the base volume down: 50 - 50 * 50 / 100 = 25. The percent of 0
  // before it leaves the base of 50.
  ASSERT_EQ(Run(c, "XKEYBOARD", Bell, bell(-50, 880, 20, false)), 0);
  // The loudest request is the event-only one, so a wrongly rung bell would show as a third entry
  // in both records.
  ASSERT_EQ(Run(c, "XKEYBOARD", Bell, bell(100, -1, -1, true)), 0);
  EXPECT_EQ(input_test::Recorded.bells, (std::vector<int>{50, 25}));
  ASSERT_EQ(input_test::Recorded.bellControls.size(), 2u);
  EXPECT_EQ(input_test::Recorded.bellControls[0].bellPitch, 400);
  EXPECT_EQ(input_test::Recorded.bellControls[1].bellPitch, 880);
  EXPECT_EQ(input_test::Recorded.bellControls[1].bellDuration, 20);
  // The pitch of 880 held for one bell only and was not written back to the keyboard.
  EXPECT_EQ(controls.bellPitch, 400) << "the keyboard keeps its own pitch";
}

TEST_F(XkbTest, MalformedAndUnservedRequestsAnswerCleanErrors) {
  int keyboardError = Named("XKEYBOARD")->firstError;
  for (bool swapped : {false, true}) {
    TestClient &c = client(0);
    c.record.swapped = swapped;
    ASSERT_EQ(Use(c), 0);
    // Starts from a valid request for everything and changes only the fields under test, so that
    // the expected error can come from nothing else.
    auto ask = [&](auto change) {
      MapAsk a;
      a.full = 7;
      change(a);
      return Ask(c, a);
    };
    // The group fields are deliberately out of range for a keyboard with one group, 3 to lock and
    // -5 to latch. They must not cause an error, since groups wrap.
    auto lock = [&](uint8_t affect, uint8_t locks, uint8_t affectLatch, uint8_t latches) {
      return Body(c).Card16(CoreKbd).Card8(affect).Card8(locks).Card8(1).Card8(3).Card8(affectLatch).Card8(latches)
          .Card8(0).Card8(1).Card16(uint16_t(-5));
    };
    auto bell = [&](uint16_t bellClass, uint16_t id, int8_t percent, int16_t pitch, int16_t duration,
                    uint32_t name = 0, uint32_t window = 0) {
      return Body(c).Card16(CoreKbd).Card16(bellClass).Card16(id).Card8(uint8_t(percent)).Card8(0).Card8(0).Card8(0)
          .Card16(uint16_t(pitch)).Card16(uint16_t(duration)).Card16(0).Card32(name).Card32(window);
    };
    // Builds only the fixed part. Cases that need per-event details append them to the returned
    // body.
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
    // Keyboard errors pack two things into their value: the top byte tells what was wrong (0xFF
    // the device, 0xFE the class, 0xFD the feedback id) and the low byte carries the bad number,
    // as in 0xFF000007 for device 7.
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
           // Types 3 and 4 run past the four that exist, and the error reports the first of the
           // range. The part is also taken out of full, 7 - 1 = 6, or the request would fail with
           // BadMatch instead.
           a.full = 6, a.partial = 1, a.firstType = 3, a.nTypes = 2;
         }), ErrorBadValue, 3},
        {"GetMap of keys 250 to 259", GetMap, ask([](MapAsk &a) {
           // The last key would be 250 + 10 - 1 = 259. In one byte that sum wraps to 3 and could
           // look valid, so the check has to be made in wider arithmetic.
           a.full = 5, a.partial = 2, a.firstKeySym = 250, a.nKeySyms = 10;
         }), ErrorBadValue, 250},
        {"GetMap of the modifiers of key 7", GetMap, ask([](MapAsk &a) {
           // Key 7 is just below the lowest keycode, 8.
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
        {"Bell of length 6", Bell, Body(c).Card16(CoreKbd).Pad(18), ErrorBadLength, 0},
        {"Bell at 101 percent", Bell, bell(0, 0, 101, 0, 0), ErrorBadValue, 101},
        {"Bell of pitch -2", Bell, bell(0, 0, 0, -2, 0), ErrorBadValue, uint32_t(-2)},
        {"Bell of duration -3", Bell, bell(0, 0, 0, 0, -3), ErrorBadValue, uint32_t(-3)},
        {"Bell of LED class", Bell, bell(4, 0, 0, 0, 0), keyboardError, 0xFE000004},
        {"Bell of feedback 2", Bell, bell(0x300, 2, 0, 0, 0), keyboardError, 0xFD000002},
        {"Bell named by no atom", Bell, bell(0, 0, 0, 0, 0, 0x7FFFFF), ErrorBadAtom, 0x7FFFFF},
        {"Bell on no window", Bell, bell(0, 0, 0, 0, 0, 0, 0x1234567), ErrorBadWindow, 0x1234567},
        {"Bell of device 2", Bell, Body(c).Card16(2).Pad(22), keyboardError, 0xFF000002},
        {"GetNames of length 2", GetNames, Body(c).Card16(CoreKbd).Card16(0), ErrorBadLength, 0},
        {"GetNames of part 0x4000", GetNames, Body(c).Card16(CoreKbd).Card16(0).Card32(0x4001), ErrorBadValue, 0x4001},
        {"GetIndicatorState of device 5", GetIndicatorState, Body(c).Card16(5).Card16(0), keyboardError, 0xFF000005},
        {"GetNamedIndicator of None", GetNamedIndicator, Body(c).Card16(CoreKbd).Card16(0).Card16(0).Card16(0).Card32(0),
         ErrorBadAtom, 0},
        {"GetNamedIndicator of class 7", GetNamedIndicator,
         Body(c).Card16(CoreKbd).Card16(7).Card16(0x400).Card16(0).Card32(1), keyboardError, 0xFE000007},
        {"GetIndicatorMap", GetIndicatorMap, Body(c).Pad(8), ErrorBadRequest, 0},
        {"GetControls of length 3", GetControls, Body(c).Card16(CoreKbd).Card16(0).Card32(0), ErrorBadLength, 0},
        {"GetControls of device 4", GetControls, Body(c).Card16(4).Card16(0), keyboardError, 0xFF000004},
        {"PerClientFlags", PerClientFlags, Body(c).Pad(24), ErrorBadRequest, 0},
        {"minor opcode 200", uint8_t(200), Body(c), ErrorBadRequest, 0},
    };
    for (const Case &k : cases) {
      EXPECT_EQ(Run(c, "XKEYBOARD", k.minor, k.body), k.error) << k.what << (swapped ? " (swapped)" : "");
      // Cases with value 0 leave the error value unchecked, so the table shows no expectation
      // about it there.
      if (k.value) {
        EXPECT_EQ(c.record.errorValue, k.value) << k.what;
      }
    }
    // What is served: the group wraps into the one there is; selections of
    // 8-, 16- and 32-bit details are taken.
    EXPECT_EQ(Run(c, "XKEYBOARD", LatchLockState, lock(0xFF, 0, 0xFF, 0)), 0);
    // Every event type is selected whole through the third argument, so no details follow the
    // fixed part.
    EXPECT_EQ(Run(c, "XKEYBOARD", SelectEvents, select(0xFFF, 0, 0xFFF, 0xFF, 0xFF)), 0);
    // Map events, bit 1, have their details in the two map fields of the fixed part, so nothing is
    // appended here either.
    EXPECT_EQ(Run(c, "XKEYBOARD", SelectEvents, select(2, 0, 0, 7, 7)), 0);
    // Details follow in rising order of the event bits. 0x8C is bits 2, 3 and 7: a 16-bit pair, a
    // 32-bit pair and an 8-bit pair, 4 + 8 + 2 = 14 bytes, padded to 16.
    EXPECT_EQ(Run(c, "XKEYBOARD", SelectEvents,
                  select(0x8C, 0, 0, 0, 0).Card16(0xFF).Card16(0x0F).Card32(7).Card32(1).Card8(3).Card8(3).Pad(2)),
              0);
  }
}

}  // namespace
}  // namespace extension_test
