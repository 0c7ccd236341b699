// Property and selection requests on the test screen.
#include "atoms.h"
#include "core/window_test_screen.h"
#include "dispatch.h"
#include "server_time.h"

namespace window_test {
namespace {

class PropertyRequests : public WindowTestScreen {
 protected:
  uint32_t window = 0;
  void SetUp() override {
    WindowTestScreen::SetUp();
    SetUpAtoms();
    window = client(0).Id(1);
    // Client 0 selects property changes on its own window, so the PropertyNotify events that
    // Notifies reads arrive in its output.
    MakeMapped(client(0), window, root()->drawable.id, 0, 0, 10, 10, 0, EventMaskPropertyChange);
  }
  // Sends ChangeProperty with the data given as raw bytes, so multi-byte items are spelled out
  // byte by byte. Passing units replaces the request length that would fit, which lets a test send
  // a wrong one.
  int Change(int mode, uint32_t property, uint32_t type, int format, std::vector<uint8_t> data,
             int units = -1) {
    TestClient &c = client(0);
    // The count is in items: 6 bytes at format 16 make 3. Formats below 8 take the byte count
    // instead, because format / 8 would be 0 and the division would fail.
    uint32_t count = uint32_t(format >= 8 ? data.size() / (format / 8) : data.size());
    std::vector<uint32_t> words = {window, property, type, uint32_t(format), count};
    // Pads to whole words only after the count is taken, so the padding is not counted as data.
    data.resize((data.size() + 3) / 4 * 4);
    for (size_t i = 0; i < data.size(); i += 4) {
      uint32_t w;
      std::memcpy(&w, &data[i], 4);
      words.push_back(w);
    }
    c.SetRequest(OpChangeProperty, uint8_t(mode), words, units);
    return HandleChangeProperty(&c.record);
  }
  // A GetProperty reply taken apart. If the handler returned an error or wrote no reply, the
  // fields after error stay zero.
  struct Reply {
    int error;
    uint8_t format;
    uint32_t type, bytesAfter, items;
    std::vector<uint8_t> data;
  };
  // The offset and length are in 4-byte units whatever the property's format. With remove set, the
  // request also asks for the property to be deleted once it has been read to its end.
  Reply Get(uint32_t property, uint32_t type, uint32_t offset, uint32_t length, bool remove = false) {
    TestClient &c = client(0);
    c.SetRequest(OpGetProperty, remove, {window, property, type, offset, length});
    Reply r{HandleGetProperty(&c.record), 0, 0, 0, 0, {}};
    // Events sent before the reply (a deletion's PropertyNotify) come first.
    size_t at = 0;
    while (at + 32 <= c.output.size() && c.output[at] != 1) at += 32;
    // If no packet starting with 1, the mark of a reply, was found, the offset has run past the
    // output and there is nothing to decode.
    if (r.error || at + 32 > c.output.size()) return r;
    r.format = c.output[at + 1];
    std::memcpy(&r.type, &c.output[at + 8], 4);
    std::memcpy(&r.bytesAfter, &c.output[at + 12], 4);
    std::memcpy(&r.items, &c.output[at + 16], 4);
    // Items are turned into bytes, so 3 items of format 16 are 6 bytes. The result is capped at
    // what was written, so a wrong item count fails a check and does not read past the output.
    size_t bytes = std::min<size_t>(c.output.size() - at - 32, size_t(r.items) * (r.format / 8));
    r.data.assign(c.output.begin() + long(at) + 32, c.output.begin() + long(at + 32 + bytes));
    return r;
  }
  // Decodes the PropertyNotify events now in client 0's output. Call it before sending that
  // client's next request if its events matter.
  std::vector<PropertyNotifyEvent> Notifies() {
    std::vector<PropertyNotifyEvent> result;
    for (const WireEvent &e : client(0).EventsOfType(EventPropertyNotify)) result.push_back(As<PropertyNotifyEvent>(e));
    return result;
  }
};

TEST_F(PropertyRequests, GetPropertyReadsFromTheOffset) {
  ASSERT_EQ(Change(PropertyModeReplace, AtomWmName, AtomString, 8, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}), 0);
  // Type 0 accepts a property of any type. Offset 1 skips one word, 'a' to 'd', and length 1 takes
  // the other four bytes, leaving none after.
  auto r = Get(AtomWmName, 0, 1, 1);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.type, uint32_t(AtomString));
  EXPECT_EQ(r.format, 8);
  EXPECT_EQ(r.items, 4u);
  EXPECT_EQ(r.bytesAfter, 0u);
  EXPECT_EQ(r.data, (std::vector<uint8_t>{'e', 'f', 'g', 'h'}));
  // A length of 0 asks for the description alone: type and format are reported and all 8 bytes
  // count as left.
  r = Get(AtomWmName, 0, 0, 0);
  EXPECT_EQ(r.items, 0u);
  EXPECT_EQ(r.bytesAfter, 8u);
  EXPECT_EQ(r.format, 8);
}

TEST_F(PropertyRequests, OffsetAtTheEndGivesNothingAndOneWordMoreIsBadValue) {
  ASSERT_EQ(Change(PropertyModeReplace, AtomWmName, AtomString, 8, {'a', 'b', 'c', 'd'}), 0);
  client(0).output.clear();
  // The property is 4 bytes, or one word. Offset 1 is exactly its end and still valid, while
  // offset 2 means byte 8 and is past it.
  auto r = Get(AtomWmName, 0, 2, 1);
  EXPECT_EQ(r.error, ErrorBadValue);
  EXPECT_EQ(client(0).record.errorValue, 2u);
  // An offset whose byte count wraps 32 bits is past the end too.
  r = Get(AtomWmName, 0, 0x40000000, 1);
  // 0x40000000 words are 2^32 bytes, which is 0 in 32 bits and would pass for the start of the
  // property. The error value is the offset as sent, in words.
  EXPECT_EQ(r.error, ErrorBadValue);
  EXPECT_EQ(client(0).record.errorValue, 0x40000000u);
  // A huge length is no error. It is cut to the 4 bytes that remain, although its own byte count
  // does not fit in 32 bits.
  r = Get(AtomWmName, 0, 0, 0xFFFFFFFF);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.items, 4u);
  // Reading at the end returns no items but leaves none behind either, and that is enough for the
  // requested deletion to take place.
  r = Get(AtomWmName, 0, 1, 5, true);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.items, 0u);
  EXPECT_EQ(r.bytesAfter, 0u);
  auto notes = Notifies();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].state, PropertyDeleted);
  EXPECT_EQ(FindWindowProperty(Window(window), AtomWmName), nullptr);
}

// Six bytes at format 16 are three items. Asking for another type returns no data, only the real
// type and format and the full size, which is 6 and not 3.
TEST_F(PropertyRequests, TypeMismatchReportsTheRealTypeAndSize) {
  ASSERT_EQ(Change(PropertyModeReplace, AtomWmName, AtomString, 16, {1, 0, 2, 0, 3, 0}), 0);
  auto r = Get(AtomWmName, AtomInteger, 0, 10, true);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(r.type, uint32_t(AtomString));
  EXPECT_EQ(r.format, 16);
  EXPECT_EQ(r.items, 0u);
  EXPECT_EQ(r.bytesAfter, 6u);  // in bytes, as the protocol has it
  // Deletion was requested, but a type mismatch must not delete, since the client has not received
  // the value.
  EXPECT_NE(FindWindowProperty(Window(window), AtomWmName), nullptr);
}

TEST_F(PropertyRequests, ModesAndFormats) {
  ASSERT_EQ(Change(PropertyModeReplace, AtomWmName, AtomString, 8, {'b', 'c'}), 0);
  // Append and prepend need the format and type the property already has. Both refused calls leave
  // "bc" untouched, so the later prepend and append build "abcd".
  EXPECT_EQ(Change(PropertyModeAppend, AtomWmName, AtomString, 16, {1, 0}), ErrorBadMatch);
  EXPECT_EQ(Change(PropertyModePrepend, AtomWmName, AtomInteger, 8, {'x'}), ErrorBadMatch);
  ASSERT_EQ(Change(PropertyModePrepend, AtomWmName, AtomString, 8, {'a'}), 0);
  ASSERT_EQ(Change(PropertyModeAppend, AtomWmName, AtomString, 8, {'d'}), 0);
  EXPECT_EQ(Get(AtomWmName, 0, 0, 10).data, (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
  // Replace is free to change both type and format. The four bytes become a single 32-bit item.
  ASSERT_EQ(Change(PropertyModeReplace, AtomWmName, AtomInteger, 32, {7, 0, 0, 0}), 0);
  auto r = Get(AtomWmName, 0, 0, 10);
  EXPECT_EQ(r.format, 32);
  EXPECT_EQ(r.items, 1u);
  EXPECT_EQ(r.type, uint32_t(AtomInteger));
}

// Each case spoils one thing in an otherwise valid request. With four data bytes the right length
// is 7 units: 6 for the fixed part and 1 for the data. So 8 is too long, and 5 does not even cover
// the fixed part.
TEST_F(PropertyRequests, ChangePropertyChecksItsRequest) {
  struct Case {
    const char *what;
    int mode, format;
    uint32_t property, type;
    int units;
    int error;
  } cases[] = {
      {"mode 3", 3, 8, AtomWmName, AtomString, -1, ErrorBadValue},
      {"format 4", 0, 4, AtomWmName, AtomString, -1, ErrorBadValue},
      {"length too long", 0, 8, AtomWmName, AtomString, 8, ErrorBadLength},
      {"shorter than the header", 0, 8, AtomWmName, AtomString, 5, ErrorBadLength},
      {"bad name", 0, 8, 9999, AtomString, -1, ErrorBadAtom},
      {"bad type", 0, 8, AtomWmName, 9999, -1, ErrorBadAtom},
  };
  for (const Case &k : cases)
    EXPECT_EQ(Change(k.mode, k.property, k.type, k.format, {'a', 'b', 'c', 'd'}, k.units), k.error) << k.what;
  // A count that would wrap the byte count.
  TestClient &c = client(0);
  // 0x40000000 items of 4 bytes are 2^32 bytes, which wraps to 0 and would match this request, as
  // it carries no data at all.
  c.SetRequest(OpChangeProperty, 0, {window, AtomWmName, AtomString, 32, 0x40000000u});
  EXPECT_EQ(HandleChangeProperty(&c.record), ErrorBadLength);
}

TEST_F(PropertyRequests, ListPropertiesNewestFirstAndDeleteNotifies) {
  ASSERT_EQ(Change(0, AtomWmName, AtomString, 8, {'a'}), 0);
  ASSERT_EQ(Change(0, AtomWmClass, AtomString, 8, {'b'}), 0);
  TestClient &c = client(0);
  c.SetRequest(OpListProperties, 0, {window});
  ASSERT_EQ(HandleListProperties(&c.record), 0);
  // The reply alone: 32 bytes plus two 4-byte atoms. The events of the two changes are no longer
  // in the output.
  ASSERT_EQ(c.output.size(), 40u);
  uint32_t atoms[2];
  std::memcpy(atoms, &c.output[32], 8);
  // WmClass was added last and is listed first.
  EXPECT_EQ(atoms[0], uint32_t(AtomWmClass));
  EXPECT_EQ(atoms[1], uint32_t(AtomWmName));
  c.SetRequest(OpDeleteProperty, 0, {window, AtomWmName});
  ASSERT_EQ(HandleDeleteProperty(&c.record), 0);
  auto notes = Notifies();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].atom, uint32_t(AtomWmName));
  EXPECT_EQ(notes[0].state, PropertyDeleted);
}

TEST_F(PropertyRequests, RotateProperties) {
  ASSERT_EQ(Change(0, AtomCutBuffer0, AtomString, 8, {'0'}), 0);
  ASSERT_EQ(Change(0, AtomCutBuffer1, AtomString, 8, {'1'}), 0);
  ASSERT_EQ(Change(0, AtomCutBuffer2, AtomString, 8, {'2'}), 0);
  TestClient &c = client(0);
  // The pair is the number of atoms and the shift. Shifting three properties by 3 puts each back
  // where it was, so no event is sent.
  c.SetRequest(OpRotateProperties, 0, {window, Pair(3, 3), AtomCutBuffer0, AtomCutBuffer1, AtomCutBuffer2});
  ASSERT_EQ(HandleRotateProperties(&c.record), 0);
  EXPECT_TRUE(Notifies().empty());
  c.SetRequest(OpRotateProperties, 0, {window, Pair(3, -1), AtomCutBuffer0, AtomCutBuffer1, AtomCutBuffer2});
  ASSERT_EQ(HandleRotateProperties(&c.record), 0);
  // One event for each property moved, read here before the Get calls below reuse client 0's
  // output.
  EXPECT_EQ(Notifies().size(), 3u);
  // Delta -1 is 2: the property of buffer 0 becomes buffer 2, and so on.
  EXPECT_EQ(Get(AtomCutBuffer2, 0, 0, 1).data, (std::vector<uint8_t>{'0'}));
  EXPECT_EQ(Get(AtomCutBuffer0, 0, 0, 1).data, (std::vector<uint8_t>{'1'}));
  // A name listed twice is refused, and so is the next request, which names a property the window
  // doesn't have. The last one announces two atoms but carries one, which is a length error.
  c.SetRequest(OpRotateProperties, 0, {window, Pair(2, 1), AtomCutBuffer0, AtomCutBuffer0});
  EXPECT_EQ(HandleRotateProperties(&c.record), ErrorBadMatch);
  c.SetRequest(OpRotateProperties, 0, {window, Pair(1, 1), AtomCutBuffer3});
  EXPECT_EQ(HandleRotateProperties(&c.record), ErrorBadMatch);
  c.SetRequest(OpRotateProperties, 0, {window, Pair(2, 1), AtomCutBuffer0});
  EXPECT_EQ(HandleRotateProperties(&c.record), ErrorBadLength);
}

TEST_F(PropertyRequests, DestroyingTheWindowDeletesItsProperties) {
  ASSERT_EQ(Change(0, AtomWmName, AtomString, 8, {'a'}), 0);
  // Client 1 sends the request so that client 0's output is left alone and still holds the event
  // of the change when the deletion's event arrives.
  TestClient &c = client(1);
  c.SetRequest(OpDestroyWindow, 0, {window});
  ASSERT_EQ(HandleDestroyWindow(&c.record), 0);
  auto notes = client(0).EventsOfType(EventPropertyNotify);
  ASSERT_EQ(notes.size(), 2u);  // the change, then the deletion
  EXPECT_EQ(As<PropertyNotifyEvent>(notes[1]).state, PropertyDeleted);
}

class Selections : public WindowTestScreen {
 protected:
  void SetUp() override {
    WindowTestScreen::SetUp();
    SetUpAtoms();
    CurrentServerTime = {0, 100000};
    RefreshCurrentTime();
    // Read back after the refresh and not taken to be 100000, because the tests need times just
    // before and after what the server now holds. The large start value keeps now - 200 from going
    // below zero.
    now = CurrentServerTime.milliseconds;
  }
  uint32_t now = 0;
  // Sets the owner of the primary selection. A time of 0 stands for the current time. A return of
  // 0 means only that the request was valid: one with an unsuitable time also succeeds but changes
  // nothing, so tests check with Owner.
  int SetOwner(TestClient &c, uint32_t window, uint32_t time) {
    c.SetRequest(OpSetSelectionOwner, 0, {window, AtomPrimary, time});
    return HandleSetSelectionOwner(&c.record);
  }
  // Sends a request as the given client, which replaces that client's output. To look at events a
  // client has received, ask through another client.
  uint32_t Owner(TestClient &c) {
    c.SetRequest(OpGetSelectionOwner, 0, {AtomPrimary});
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and can't be used
    // in a function that returns one.
    EXPECT_EQ(HandleGetSelectionOwner(&c.record), 0);
    uint32_t owner;
    std::memcpy(&owner, &c.output[8], 4);
    return owner;
  }
};

TEST_F(Selections, OwnershipChangesWithTimesAndClients) {
  TestClient &a = client(0), &b = client(1);
  ASSERT_EQ(Create(a, a.Id(1), root()->drawable.id, 0, 0, 5, 5), 0);
  ASSERT_EQ(Create(b, b.Id(1), root()->drawable.id, 0, 0, 5, 5), 0);
  EXPECT_EQ(Owner(a), 0u);
  ASSERT_EQ(SetOwner(a, a.Id(1), now + 1000000), 0);  // later than the server's time: ignored
  EXPECT_EQ(Owner(a), 0u);
  ASSERT_EQ(SetOwner(a, a.Id(1), now - 100), 0);
  EXPECT_EQ(Owner(a), a.Id(1));
  ASSERT_EQ(SetOwner(b, b.Id(1), now - 200), 0);  // earlier than the last change: ignored
  EXPECT_EQ(Owner(a), a.Id(1));
  a.output.clear();
  // now - 50 is later than the accepted now - 100 and not after the server's time, so ownership
  // moves to the second client.
  ASSERT_EQ(SetOwner(b, b.Id(1), now - 50), 0);
  // Asked through b, because asking through a would lose the SelectionClear that is checked next.
  EXPECT_EQ(Owner(b), b.Id(1));
  auto clears = a.EventsOfType(EventSelectionClear);
  ASSERT_EQ(clears.size(), 1u);
  // The event goes to the client that lost the selection and names the window it owned it with.
  EXPECT_EQ(As<SelectionClearEvent>(clears[0]).owner, a.Id(1));
  EXPECT_EQ(SetOwner(b, 0x999, 0), ErrorBadWindow);
  b.SetRequest(OpSetSelectionOwner, 0, {b.Id(1), 9999, 0});
  EXPECT_EQ(HandleSetSelectionOwner(&b.record), ErrorBadAtom);
  // The owner window goes: the selection has no owner.
  b.SetRequest(OpDestroyWindow, 0, {b.Id(1)});
  ASSERT_EQ(HandleDestroyWindow(&b.record), 0);
  EXPECT_EQ(Owner(a), 0u);
}

TEST_F(Selections, ConvertSelection) {
  TestClient &owner = client(0), &requestor = client(1);
  ASSERT_EQ(Create(owner, owner.Id(1), root()->drawable.id, 0, 0, 5, 5), 0);
  ASSERT_EQ(Create(requestor, requestor.Id(1), root()->drawable.id, 0, 0, 5, 5), 0);
  requestor.SetRequest(OpConvertSelection, 0, {requestor.Id(1), AtomPrimary, AtomString, AtomCutBuffer0, 5});
  ASSERT_EQ(HandleConvertSelection(&requestor.record), 0);
  auto notify = requestor.EventsOfType(EventSelectionNotify);
  ASSERT_EQ(notify.size(), 1u);
  // With no owner the server answers the requestor itself, and property 0 tells it that the
  // conversion failed.
  EXPECT_EQ(As<SelectionNotifyEvent>(notify[0]).property, 0u);
  EXPECT_EQ(As<SelectionNotifyEvent>(notify[0]).requestor, requestor.Id(1));
  ASSERT_EQ(SetOwner(owner, owner.Id(1), 0), 0);
  owner.output.clear();
  requestor.SetRequest(OpConvertSelection, 0, {requestor.Id(1), AtomPrimary, AtomString, AtomCutBuffer0, 5});
  ASSERT_EQ(HandleConvertSelection(&requestor.record), 0);
  // With an owner the server sends the requestor nothing. It passes the request on, and the answer
  // is left to the owner.
  EXPECT_TRUE(requestor.Packets().empty());
  auto request = owner.EventsOfType(EventSelectionRequest);
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(As<SelectionRequestEvent>(request[0]).property, uint32_t(AtomCutBuffer0));
  requestor.SetRequest(OpConvertSelection, 0, {requestor.Id(1), AtomPrimary, 9999, AtomCutBuffer0, 5});
  EXPECT_EQ(HandleConvertSelection(&requestor.record), ErrorBadAtom);
  EXPECT_EQ(requestor.record.errorValue, 9999u);
}

}  // namespace
}  // namespace window_test
