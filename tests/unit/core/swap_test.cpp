// Byte swapping: each request swapper as a table of (request as a
// big-endian client sends it, the request the handler must see), the
// length checks, and the event, reply and set-up swappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "byte_swap.h"
#include "dispatch.h"
#include "request_io.h"
#include "saved_dispatch_vectors.h"

namespace {

// One scalar of a wire layout. Lists of these are encoded twice, once in each byte order: one
// encoding is fed to a swapper and the other is the expected result, so the expected bytes are
// never taken from the swapper under test.
struct Field {
  int width;  // 1, 2 or 4 bytes
  // Put writes just the low `width` bytes of this and drops the rest. EveryFieldShowsItsSwap
  // rejects a 2-byte field above 0xFFFF, but a 1-byte field is not checked.
  uint32_t value;
};

// A pad byte (or a byte the swappers leave alone): it reads the same in
// either order.
constexpr Field Pad = {1, 0};

// A case can only catch a swapper that skips or misplaces a field when every
// 16- and 32-bit field changes when its bytes are reversed and no two such
// fields hold the same value.
::testing::AssertionResult EveryFieldShowsItsSwap(const std::vector<Field> &fields) {
  // Both widths share this set, so a 16-bit 5 and a 32-bit 5 in one list count as a repeat. That
  // is why neighbouring values in the tables differ even where the protocol would allow equal
  // ones.
  std::set<uint32_t> seen;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field &f = fields[i];
    // Single bytes skip the checks below, which lets Pad and small flags repeat freely.
    if (f.width == 1) continue;
    // The cast may cut off an oversized value, but the next test rejects such a field before the
    // result matters.
    const uint32_t reversed = f.width == 2 ? Swap16(uint16_t(f.value)) : Swap32(f.value);
    if (f.width == 2 && f.value > 0xFFFF) return ::testing::AssertionFailure() << "field " << i << " is too wide";
    // Zero reads the same reversed and fails here too, as would 0x0101. A 4-byte field that has to
    // be zero is therefore written as four Pads.
    if (reversed == f.value) return ::testing::AssertionFailure() << "field " << i << " reads the same swapped";
    if (!seen.insert(f.value).second) return ::testing::AssertionFailure() << "field " << i << " repeats a value";
  }
  return ::testing::AssertionSuccess();
}

// Appends the value by shifting rather than by copying memory, so the result does not depend on
// the host. The 2-byte value 0x0102 uses shifts 8 and 0 in big-endian order, giving 01 02, and
// shifts 0 and 8 otherwise, giving 02 01.
void Put(std::vector<uint8_t> &out, const Field &f, bool bigEndian) {
  for (int i = 0; i < f.width; i++) {
    int shift = 8 * (bigEndian ? f.width - 1 - i : i);
    out.push_back(uint8_t(f.value >> shift));
  }
}

// A request: opcode, data byte, the length field, then the fields.
std::vector<uint8_t> Encode(uint8_t opcode, uint8_t data, const std::vector<Field> &fields, bool bigEndian) {
  // The two zeros hold the place of the length, which is known once the fields and their padding
  // are in.
  std::vector<uint8_t> out = {opcode, data, 0, 0};
  for (const Field &f : fields) Put(out, f, bigEndian);
  while (out.size() % 4) out.push_back(0);
  // The length counts 4-byte units and includes the header. InternAtom with "hello" has 4 + 4 + 5
  // = 13 bytes, padded to 16, so the field holds 4: bytes 00 04 in big-endian order, 04 00
  // otherwise.
  std::vector<uint8_t> length;
  Put(length, {2, uint32_t(out.size() / 4)}, bigEndian);
  out[2] = length[0];
  out[3] = length[1];
  return out;
}

// The request as the handler found it. The handler is a plain function with no place for test
// state, so the copy goes here. RunSwapped empties it first, so an empty vector afterwards means
// that the handler was not reached.
std::vector<uint8_t> Seen;
int Capture(ClientRecord *client) {
  // The size comes from the client record, in 4-byte units, and not from the length field inside
  // the buffer. The bytes are copied because the caller goes on to reuse or compare its own
  // buffer.
  Seen.assign(client->requestBuffer, client->requestBuffer + client->requestLength * 4);
  return 0;
}

// Runs a big-endian request through a swapper with the capturing handler.
int RunSwapped(RequestHandler swapper, std::vector<uint8_t> &request) {
  ClientRecord client = {};
  client.swapped = 1;
  // The swapper works directly on the caller's vector, so the caller can inspect afterwards what
  // was changed in it.
  client.requestBuffer = request.data();
  client.requestLength = uint32_t(request.size() / 4);
  uint8_t op = request[0];
  // A swapper passes the request on through the vector slot of its opcode, so Capture has to sit
  // in that slot during the call. The slot is put back before returning, or later tests would find
  // Capture in place of the real handler.
  RequestHandler saved = RequestVector[op];
  RequestVector[op] = Capture;
  // Without this, a swapper that returns an error early would appear to have delivered the request
  // of the previous run.
  Seen.clear();
  int result = swapper(&client);
  RequestVector[op] = saved;
  return result;
}

// One row of the request table. `fields` starts after the 4-byte header, since Encode adds opcode,
// data byte and length itself. `name` appears in failure messages.
struct RequestCase {
  const char *name;
  RequestHandler swapper;
  uint8_t opcode, data;
  std::vector<Field> fields;
};

// Counts, masks and formats inside a row must agree with the data behind them, because they tell
// the swapper how much follows and how wide it is. The CreateWindow mask 0x0B has three bits set
// and three values follow; ChangeProperty of format 16 has count 2 and two 16-bit values. Values
// should also be unique within the row, or the check at the start of the test fails.
const RequestCase RequestCases[] = {
    {"CreateWindow with three values", HandleSwappedCreateWindow, OpCreateWindow, 8,
     {{4, 0x00400001}, {4, 0x25}, {2, 10}, {2, 20}, {2, 300}, {2, 200}, {2, 3}, {2, 1}, {4, 0x21},
      {4, 0x0000000B}, {4, 0xFFFFFF}, {4, 0x000102}, {4, 0x8001}}},
    {"ChangeWindowAttributes", HandleSwappedChangeWindowAttributes, OpChangeWindowAttributes, 0,
     {{4, 0x00400001}, {4, 0x800}, {4, 0x00A00001}}},
    {"ReparentWindow", SwapFixedSizeRequest, OpReparentWindow, 0, {{4, 0x00400001}, {4, 0x25}, {2, 0xFFF6}, {2, 7}}},
    {"ConfigureWindow", HandleSwappedConfigureWindow, OpConfigureWindow, 0,
     {{4, 0x00400001}, {2, 0x3}, Pad, Pad, {4, 5}, {4, 6}}},
    {"InternAtom keeps its name", SwapRequestWithString, OpInternAtom, 1,
     {{2, 5}, Pad, Pad, {1, 'h'}, {1, 'e'}, {1, 'l'}, {1, 'l'}, {1, 'o'}}},
    {"ChangeProperty of format 8 keeps its data", HandleSwappedChangeProperty, OpChangeProperty, 0,
     {{4, 0x00400001}, {4, 39}, {4, 31}, {1, 8}, Pad, Pad, Pad, {4, 4}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
    {"ChangeProperty of format 16", HandleSwappedChangeProperty, OpChangeProperty, 0,
     {{4, 0x00400001}, {4, 39}, {4, 31}, {1, 16}, Pad, Pad, Pad, {4, 2}, {2, 0x0102}, {2, 0x0304}}},
    {"ChangeProperty of format 32", HandleSwappedChangeProperty, OpChangeProperty, 2,
     {{4, 0x00400001}, {4, 39}, {4, 6}, {1, 32}, Pad, Pad, Pad, {4, 1}, {4, 0x01020304}}},
    {"GetProperty", SwapFixedSizeRequest, OpGetProperty, 1, {{4, 0x00400001}, {4, 39}, {4, 31}, {4, 2}, {4, 100}}},
    {"SendEvent carrying a KeyPress", HandleSwappedSendEvent, OpSendEvent, 1,
     {{4, 0x00400001}, {4, 1}, {1, 2}, {1, 38}, {2, 9}, {4, 123456}, {4, 0x25}, {4, 0x00400003},
      {4, 0x00400004}, {2, 10}, {2, 11}, {2, 12}, {2, 13}, {2, 0x0104}, {1, 1}, Pad}},
    {"GrabButton", SwapFixedSizeRequest, OpGrabButton, 1,
     {{4, 0x00400001}, {2, 0x0C}, {1, 1}, {1, 1}, {4, 0x00400003}, {4, 0x00400002}, {1, 3}, Pad, {2, 0x8000}}},
    {"PolyLine points", HandleSwappedPolyShape, OpPolyLine, 0,
     {{4, 0x00400001}, {4, 0x00400002}, {2, 1}, {2, 2}, {2, 0xFFFE}, {2, 4}}},
    {"FillPoly", HandleSwappedFillPoly, OpFillPoly, 0,
     {{4, 0x00400001}, {4, 0x00400002}, {1, 2}, {1, 0}, Pad, Pad, {2, 5}, {2, 6}}},
    {"CopyPlane", SwapFixedSizeRequest, OpCopyPlane, 0,
     {{4, 1}, {4, 2}, {4, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}, {4, 0x80}}},
    {"PutImage keeps its pixels", SwapRequestWithString, OpPutImage, 2,
     {{4, 0x00400001}, {4, 0x00400002}, {2, 2}, {2, 1}, {2, 3}, {2, 4}, {1, 0}, {1, 8}, Pad, Pad, {1, 0xAA},
      {1, 0xBB}, {1, 0xCC}, {1, 0xDD}}},
    {"StoreColors items", HandleSwappedStoreColors, OpStoreColors, 0,
     {{4, 0x00200001}, {4, 17}, {2, 0x1122}, {2, 0x3344}, {2, 0x5566}, {1, 7}, Pad}},
    {"ChangeKeyboardMapping", HandleSwappedChangeKeyboardMapping, OpChangeKeyboardMapping, 1,
     {{1, 8}, {1, 1}, Pad, Pad, {4, 0xFF0D}}},
    {"SetScreenSaver", SwapFixedSizeRequest, OpSetScreenSaver, 0, {{2, 600}, {2, 0xFFFE}, {1, 1}, {1, 0}, Pad, Pad}},
    {"ChangeHosts keeps its address", SwapRequestWithString, OpChangeHosts, 0,
     {{1, 0}, Pad, {2, 4}, {1, 127}, {1, 0}, {1, 0}, {1, 1}}},
    {"GetInputFocus", SwapLengthOnlyRequest, OpGetInputFocus, 0, {}},
    {"NoOperation keeps its padding", HandleSwappedNoOperation, OpNoOperation, 0, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
    {"KillClient", SwapLengthAndValueRequest, OpKillClient, 0, {{4, 0x00600000}}},
};

class RequestSwapTest : public ::testing::TestWithParam<RequestCase> {};

// Encodes the row in big-endian order, runs the swapper over it and compares what Capture saw with
// the little-endian encoding of the same row. The server's own order is thus taken to be
// little-endian. The expected result 0 is the value Capture returns, passed back through the
// swapper.
TEST_P(RequestSwapTest, HandlerSeesTheRequestInServerOrder) {
  const RequestCase &c = GetParam();
  ASSERT_TRUE(EveryFieldShowsItsSwap(c.fields)) << c.name;
  std::vector<uint8_t> request = Encode(c.opcode, c.data, c.fields, true);
  ASSERT_EQ(RunSwapped(c.swapper, request), 0) << c.name;
  EXPECT_EQ(Seen, Encode(c.opcode, c.data, c.fields, false)) << c.name;
}

// No name generator is given, so the tests are numbered by row; the name streamed into each
// assertion tells which request failed.
INSTANTIATE_TEST_SUITE_P(Requests, RequestSwapTest, ::testing::ValuesIn(RequestCases));

// Too short (or, for fixed-size requests, not exactly the size): BadLength,
// and nothing but the length field is touched.
TEST(RequestLengthTest, LengthChecksComeFirst) {
  // `units` is the whole request in 4-byte units, header included, and each row is one unit off.
  // CreateWindow has a fixed part of 32 bytes, or 8 units, so 7 is too short; ReparentWindow takes
  // exactly 4 and is tried with 3 and 5.
  struct Case {
    RequestHandler swapper;
    uint8_t opcode;
    int units;
  } cases[] = {{HandleSwappedCreateWindow, OpCreateWindow, 7},     {SwapFixedSizeRequest, OpReparentWindow, 5},
               {SwapFixedSizeRequest, OpReparentWindow, 3},        {HandleSwappedSendEvent, OpSendEvent, 10},
               {HandleSwappedChangeProperty, OpChangeProperty, 5}, {SwapLengthAndValueRequest, OpGetAtomName, 1},
               {HandleSwappedCreateGC, OpCreateGC, 3},             {SwapRequestWithString, OpPolyText8, 3}};
  for (const Case &c : cases) {
    std::vector<uint8_t> request(size_t(c.units) * 4, 0xA5);
    request[0] = c.opcode;
    // The length arrives in big-endian order. The sizes here are small enough to fit in the low
    // byte, so the high byte is zero.
    request[2] = 0;
    request[3] = uint8_t(c.units);
    std::vector<uint8_t> expected = request;
    // The swapper reverses the length field before it rejects the request, so for 7 units bytes 00
    // 07 become 07 00 even on failure.
    expected[2] = uint8_t(c.units);
    expected[3] = 0;
    EXPECT_EQ(RunSwapped(c.swapper, request), ErrorBadLength) << int(c.opcode) << "/" << c.units;
    EXPECT_TRUE(Seen.empty());
    EXPECT_EQ(request, expected);
  }
}

TEST(SendEventSwapTest, AnEventTypeWithoutSwapperIsBadValue) {
  // Must come before the call that fills the empty slots, so that it holds the tables as they
  // were.
  SavedDispatchVectors saved;
  FillEmptyVectorSlots();  // type 64 has no swapper until an extension registers one
  // The embedded event is a full 32 bytes (1 + 1 + 2 + 7 * 4), which makes the request 44 bytes,
  // the size SendEvent needs. The length check therefore passes and the event type 64 is what gets
  // it refused. Zeros are fine here, since no reversed fields are compared.
  std::vector<uint8_t> request =
      Encode(OpSendEvent, 0, {{4, 1}, {4, 0}, {1, 64}, {1, 0}, {2, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0},
                              {4, 0}, {4, 0}},
             true);
  EXPECT_EQ(RunSwapped(HandleSwappedSendEvent, request), ErrorBadValue);
  EXPECT_TRUE(Seen.empty());
}

// Encodes the fields and fills the event up to 32 bytes with zeros, so a row may stop after its
// last meaningful field. The error packet below lists 11 bytes and gets 21 zeros. Fields beyond 32
// bytes would be cut off without notice.
WireEvent MakeEvent(const std::vector<Field> &fields, bool bigEndian) {
  std::vector<uint8_t> bytes;
  for (const Field &f : fields) Put(bytes, f, bigEndian);
  bytes.resize(32, 0);
  WireEvent e;
  std::memcpy(&e, bytes.data(), 32);
  return e;
}

// Compares the unused tail as well as the named fields, so a swapper also has to give the bytes
// after the last field their expected value.
bool SameBytes(const WireEvent &a, const WireEvent &b) { return std::memcmp(&a, &b, 32) == 0; }

// Errors share the event table, at index 0. The major opcode is the single byte at offset 10,
// right after the 16-bit minor opcode, and must come out as 12, not exchanged with a neighbour.
TEST(EventSwapTest, ErrorPacketKeepsItsMajorOpcode) {
  std::vector<Field> f = {{1, 0}, {1, 3}, {2, 0x0102}, {4, 0x00400001}, {2, 7}, {1, 12}};
  ASSERT_TRUE(EveryFieldShowsItsSwap(f));
  WireEvent out;
  WireEvent in = MakeEvent(f, false);
  EventByteSwappers[0](&in, &out);
  EXPECT_TRUE(SameBytes(out, MakeEvent(f, true)));
}

TEST(EventSwapTest, CoreEventsHaveTheirFieldsReversed) {
  struct Case {
    const char *name;
    std::vector<Field> fields;
  } cases[] = {
      {"KeyPress", {{1, 2}, {1, 38}, {2, 9}, {4, 1000}, {4, 0x25}, {4, 0x00400001}, {4, 0x00400004}, {2, 1},
                    {2, 2}, {2, 3}, {2, 4}, {2, 0x11}, {1, 1}}},
      {"sent Expose", {{1, 12 | 0x80}, {1, 0}, {2, 9}, {4, 0x00400001}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}},
      {"ConfigureNotify", {{1, 22}, {1, 0}, {2, 9}, {4, 1}, {4, 2}, {4, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7},
                           {2, 8}, {1, 1}}},
      {"SelectionRequest", {{1, 30}, {1, 0}, {2, 9}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}}},
      // The third window field is unused on the wire but swapped all the same.
      {"CirculateRequest", {{1, 27}, {1, 0}, {2, 9}, {4, 1}, {4, 2}, {4, 3}, {1, 1}}},
      {"MappingNotify", {{1, 34}, {1, 0}, {2, 0x0203}, {1, 1}, {1, 8}, {1, 248}}},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(EveryFieldShowsItsSwap(c.fields)) << c.name;
    WireEvent in = MakeEvent(c.fields, false), out;
    // The mask drops the flag 0x80 that marks an event sent by a client: 0x8C becomes index 12.
    // The flag itself has to survive in the output, as the expected event still carries it.
    EventByteSwappers[in.type & 0x7F](&in, &out);
    EXPECT_TRUE(SameBytes(out, MakeEvent(c.fields, true))) << c.name;
  }
}

TEST(EventSwapTest, KeymapNotifyIsCopiedUnchanged) {
  WireEvent in;
  // Each byte holds its own offset, so any exchange of bytes shows. In particular this event has
  // no sequence number, and bytes 2 and 3 must stay in place.
  for (int i = 0; i < 32; i++) reinterpret_cast<uint8_t *>(&in)[i] = uint8_t(i);
  // Set after the loop, which has just written 0 over the type byte.
  in.type = EventKeymapNotify;
  WireEvent out;
  EventByteSwappers[EventKeymapNotify](&in, &out);
  EXPECT_TRUE(SameBytes(in, out));
}

TEST(EventSwapTest, ClientMessageDataFollowsItsFormat) {
  // These fields take 12 bytes, leaving 20 for the data. The second one is the format, a
  // placeholder that each case overwrites in its own copy.
  std::vector<Field> head = {{1, 33}, {1, 0}, {2, 5}, {4, 0x00400001}, {4, 300}};
  struct Case {
    uint8_t format;
    std::vector<Field> data;
  } cases[] = {
      {8, {{4, 0x01020304}, {4, 0x05060708}, {4, 0x090A0B0C}, {4, 0x0D0E0F10}, {4, 0x11121314}}},
      {16, {{2, 0x0102}, {2, 0x0304}, {2, 0x0506}, {2, 0x0708}, {2, 0x090A}, {2, 0x0B0C}, {2, 0x0D0E}, {2, 0x0F10},
            {2, 0x1112}, {2, 0x1314}}},
      {32, {{4, 0x01020304}, {4, 0x0A0B0C0D}, {4, 0x05060708}, {4, 0x11121314}, {4, 0x0E0F1011}}},
  };
  for (const Case &c : cases) {
    std::vector<Field> f = head;
    f[1].value = c.format;
    for (const Field &d : c.data) f.push_back(d);
    ASSERT_TRUE(EveryFieldShowsItsSwap(f)) << int(c.format);
    WireEvent in = MakeEvent(f, false), out;
    EventByteSwappers[EventClientMessage](&in, &out);
    WireEvent expected = MakeEvent(f, true);
    // Data of format 8 is a string of bytes and must pass unchanged. The 4-byte fields of that
    // case are merely a short way to fill 20 bytes, so the big-endian encoding has reversed them;
    // the input's own bytes are put back from offset 12 on.
    if (c.format == 8) std::memcpy(reinterpret_cast<uint8_t *>(&expected) + 12, reinterpret_cast<uint8_t *>(&in) + 12, 20);
    EXPECT_TRUE(SameBytes(out, expected)) << int(c.format);
  }
}

TEST(EventSwapTest, ClientMessageOfAnUnknownFormatSendsZeroData) {
  WireEvent in = MakeEvent({{1, 33}, {1, 7}, {2, 5}, {4, 1}, {4, 2}, {4, 0xDEADBEEF}}, false);
  WireEvent out;
  std::memset(&out, 0xCC, sizeof out);  // stale bytes must not leak out
  EventByteSwappers[EventClientMessage](&in, &out);
  // The data field is left out here, so MakeEvent fills those 20 bytes with zeros. Neither the
  // 0xDEADBEEF of the input nor the 0xCC already in the output may appear.
  WireEvent expected = MakeEvent({{1, 33}, {1, 7}, {2, 5}, {4, 1}, {4, 2}}, true);
  EXPECT_TRUE(SameBytes(out, expected));
}

// All bytes written to the client since the last clear. Output is appended, so a reply sent in
// several pieces compares the same as one sent whole.
std::vector<uint8_t> Written;
void CollectOutput(ClientRecord *, int count, void *data) {
  auto *bytes = static_cast<uint8_t *>(data);
  Written.insert(Written.end(), bytes, bytes + count);
}

// Returns a client marked as swapped whose output lands in Written. It also empties Written, so
// call it before the write being tested; a test that reuses one client for a second write has to
// clear Written itself.
ClientRecord CollectingClient() {
  ClientRecord client = {};
  client.swapped = 1;
  client.WriteOutput = CollectOutput;
  Written.clear();
  return client;
}

// The fields in one byte order, padded with zeros to `size` bytes when given.
std::vector<uint8_t> Bytes(const std::vector<Field> &fields, bool bigEndian, size_t size = 0) {
  std::vector<uint8_t> out;
  for (const Field &f : fields) Put(out, f, bigEndian);
  // Zero means no padding. A size smaller than the encoded fields would cut them off.
  if (size) out.resize(size, 0);
  return out;
}

TEST(ReplySwapTest, RepliesHaveSequenceLengthAndFieldsReversed) {
  struct Case {
    ClientWriter writer;
    std::vector<Field> fields;
  } cases[] = {
      {WriteSwappedReply<OpGetGeometry>,
       {{1, 1}, {1, 8}, {2, 3}, {4, 5}, {4, 0x25}, {2, 1}, {2, 2}, {2, 640}, {2, 480}, {2, 7}}},
      {WriteSwappedReply<OpGetProperty>, {{1, 1}, {1, 32}, {2, 3}, {4, 4}, {4, 6}, {4, 12}, {4, 2}}},
      {WriteSwappedReply<OpAllocColor>,
       {{1, 1}, {1, 0}, {2, 3}, {4, 5}, {2, 0x1122}, {2, 0x3344}, {2, 0x5566}, Pad, Pad, {4, 0x77}}},
      // Its length is 0 by definition: only the sequence number is swapped.
      {WriteSwappedGenericReply, {{1, 1}, {1, 3}, {2, 0x0102}, Pad, Pad, Pad, Pad}},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(EveryFieldShowsItsSwap(c.fields));
    ClientRecord client = CollectingClient();
    // The reply starts in the server's order and is padded to 32 bytes, the smallest reply size.
    // The same padding is expected in the output, since the writer is told to send all 32 bytes.
    std::vector<uint8_t> reply = Bytes(c.fields, false, 32);
    c.writer(&client, 32, reply.data());
    EXPECT_EQ(Written, Bytes(c.fields, true, 32));
  }
}

// The reply carries its own counts: a property count of 2 and a metrics count of 1 tell the
// swapper how much follows the fixed part. The length 14 is (88 - 32) / 4, the units beyond the
// first 32 bytes.
TEST(ReplySwapTest, QueryFontSwapsPropertiesAndMetrics) {
  // Two properties and one character's metrics: 88 bytes.
  std::vector<Field> f = {{1, 1}, {1, 0}, {2, 7}, {4, 14}};
  // The bases 0x110, 0x120 and 0x130 keep the three groups of metrics apart, so a group swapped
  // from the wrong offset cannot match by accident.
  for (int i = 0; i < 6; i++) f.push_back({2, uint32_t(0x110 + i)});  // min bounds
  f.insert(f.end(), {Pad, Pad, Pad, Pad});
  for (int i = 0; i < 6; i++) f.push_back({2, uint32_t(0x120 + i)});  // max bounds
  f.insert(f.end(), {Pad, Pad, Pad, Pad, {2, 32}, {2, 126}, {2, 0x41}, {2, 2}, {1, 0}, {1, 0}, {1, 0}, {1, 1},
                     {2, 11}, {2, 3}, {4, 1}, {4, 18}, {4, 0x12345678}, {4, 19}, {4, 0x00A1B2C3}});
  for (int i = 0; i < 6; i++) f.push_back({2, uint32_t(0x130 + i)});  // one char's metrics
  ASSERT_TRUE(EveryFieldShowsItsSwap(f));
  ClientRecord client = CollectingClient();
  std::vector<uint8_t> reply = Bytes(f, false);
  // The writer is given the literal size 88 below; if the field list changed length, that call
  // would no longer match the buffer.
  ASSERT_EQ(reply.size(), 88u);
  WriteSwappedQueryFontReply(&client, 88, reply.data());
  EXPECT_EQ(Written, Bytes(f, true, 88));
}

TEST(ListSwapTest, CopySwappedWritersLeaveTheSourceAlone) {
  ClientRecord client = CollectingClient();
  uint32_t values[3] = {0x01020304, 0x05060708, 0x090A0B0C};
  // 11 bytes hold two whole values, so 8 bytes are written and the third value is left out. On a
  // little-endian host 0x01020304 lies in memory as 04 03 02 01 and goes out as 01 02 03 04.
  WriteCopySwapped32(&client, 11, values);  // rounded down to whole values
  EXPECT_EQ(values[0], 0x01020304u);
  EXPECT_EQ(Written, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  Written.clear();
  uint16_t shorts[2] = {0x0102, 0x0304};
  WriteCopySwapped16(&client, 4, shorts);
  EXPECT_EQ(Written, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(shorts[1], 0x0304);
}

TEST(ListSwapTest, ArraySwapsCoverEveryValue) {
  // 19 and 35 are odd lengths, so an implementation working in blocks must also handle a
  // remainder.
  std::vector<uint32_t> longs(19);
  std::vector<uint16_t> shorts(35);
  // The top byte is i + 1 and the bottom byte is i, so no value reads the same reversed: for i = 2
  // it is 0x03000002, which becomes 0x02000003. The 16-bit values follow the same pattern, and the
  // last, 0x2322, still fits.
  for (size_t i = 0; i < longs.size(); i++) longs[i] = uint32_t(0x01000000 * (i + 1) + i);
  for (size_t i = 0; i < shorts.size(); i++) shorts[i] = uint16_t(0x0100 * (i + 1) + i);
  std::vector<uint32_t> l = longs;
  std::vector<uint16_t> s = shorts;
  SwapLongArray(l.data(), int(l.size()));
  SwapShortArray(s.data(), int(s.size()));
  for (size_t i = 0; i < l.size(); i++) EXPECT_EQ(l[i], Swap32(longs[i]));
  for (size_t i = 0; i < s.size(); i++) EXPECT_EQ(s[i], Swap16(shorts[i]));
}

TEST(ListSwapTest, HostEntriesStepByTheirUnswappedLength) {
  ClientRecord client = CollectingClient();
  // Two entries, each a 4-byte head with a little-endian length and then the address padded to 4
  // bytes. The step to the next entry needs the length as it was before reversal: 4 would
  // otherwise read as 1024. The second address has 6 bytes and takes up 8.
  std::vector<uint8_t> entries = {0, 0, 4, 0, 127, 0, 0, 1, 0, 0, 6, 0, 1, 2, 3, 4, 5, 6, 0, 0};
  WriteSwappedHostEntries(&client, int(entries.size()), entries.data());
  EXPECT_EQ(Written, (std::vector<uint8_t>{0, 0, 0, 4, 127, 0, 0, 1, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0}));
}

TEST(SetupSwapTest, ConnectionBlockIsWrittenSwappedFromACopy) {
  // Fixed part, vendor "Pelmar" padded, one format, one screen with one
  // depth holding one visual.
  std::vector<Field> f = {{4, 3121}, {4, 0x00400000}, {4, 0x3FFFFF}, {4, 0x400}, {2, 6}, {2, 0xFFF0}, {1, 1},
                          {1, 1}, {1, 0}, {1, 0}, {1, 32}, {1, 32}, {1, 8}, {1, 255}, Pad, Pad, Pad, Pad,
                          {1, 'P'}, {1, 'e'}, {1, 'l'}, {1, 'm'}, {1, 'a'}, {1, 'r'}, Pad, Pad,
                          // the pixmap format
                          {1, 8}, {1, 8}, {1, 32}, Pad, Pad, Pad, Pad, Pad,
                          // root description
                          {4, 0x25}, {4, 0x20}, {4, 0x11}, {4, 0x12}, {4, 0x10000}, {2, 640}, {2, 480}, {2, 169},
                          {2, 127}, {2, 2}, {2, 3}, {4, 0x21}, {1, 0}, {1, 0}, {1, 8}, {1, 1},
                          // depth and visual
                          {1, 8}, Pad, {2, 1}, Pad, Pad, Pad, Pad, {4, 0x22}, {1, 3}, {1, 6}, {2, 256},
                          {4, 0xF800}, {4, 0x07E0}, {4, 0x001F}, Pad, Pad, Pad, Pad};
  // The block is walked by counts stored in it: the vendor length 6, one format, one screen, one
  // depth and one visual. Changing one of these without the matching part below makes the layout
  // inconsistent.
  ASSERT_TRUE(EveryFieldShowsItsSwap(f));
  std::vector<uint8_t> block = Bytes(f, false);
  // In order: fixed part, padded vendor string, pixmap format, screen, depth, visual; 120 bytes in
  // all.
  ASSERT_EQ(block.size(), 32u + 8 + 8 + 40 + 8 + 24);
  // Kept because the writer receives a pointer it could write through; the last check compares the
  // block with this copy.
  std::vector<uint8_t> original = block;
  std::vector<uint8_t> expected = Bytes(f, true);
  // Bytes and strings are not reversed: the encoding above already keeps
  // them, since single bytes read the same either way.
  ClientRecord client = CollectingClient();
  WriteSwappedConnectionSetup(&client, int(block.size()), block.data());
  EXPECT_EQ(Written, expected);
  EXPECT_EQ(block, original);
}

TEST(SetupSwapTest, PrefixesAreReversed) {
  // The 16-bit fields are given as a little-endian server would read them from a big-endian
  // client: 0x0B00 reverses to 0x000B, which is 11, and 0x1200 to 0x0012.
  WireConnectionPrefix prefix = {'B', 0, 0x0B00, 0x0000, 0x1200, 0x1000, 0};
  SwapConnectionPrefix(&prefix);
  EXPECT_EQ(prefix.majorVersion, 11);
  EXPECT_EQ(prefix.authorizationNameLength, 0x12);
  EXPECT_EQ(prefix.authorizationDataLength, 0x10);
  ClientRecord client = CollectingClient();
  // The two leading single bytes stay as they are, while 11, 0 and 7 are each written high byte
  // first.
  WireSetupPrefix setup = {0, 25, 11, 0, 7};
  WriteSwappedSetupPrefix(&client, &setup);
  EXPECT_EQ(Written, (std::vector<uint8_t>{0, 25, 0, 11, 0, 0, 0, 7}));
}

// ---------------------------------------------------------------------------
// Every layout the swappers know, walked field by field from the protocol's
// own description (not the swappers' layout strings), in both byte orders.
// ---------------------------------------------------------------------------

// Fields of the given widths, each holding a value that changes when its
// bytes are reversed (a width of 1 is a byte both orders share).
std::vector<Field> FieldsOfWidths(const std::vector<int> &widths) {
  std::vector<Field> fields;
  // Numbers the fields from 1, and is mixed into each byte so that values differ from field to
  // field.
  uint32_t k = 0;
  for (int width : widths) {
    k++;
    if (width == 1) fields.push_back({1, 0x70 + k});
    // The first field becomes 0x1121, which reverses to 0x2111. The 4-byte form below gives
    // 0x31415161 for the same position, and being above 0xFFFF it can never equal a 2-byte value.
    if (width == 2) fields.push_back({2, (0x10 + k) << 8 | (0x20 + k)});
    if (width == 4) fields.push_back({4, (0x30 + k) << 24 | (0x40 + k) << 16 | (0x50 + k) << 8 | (0x60 + k)});
  }
  return fields;
}

// A reply layout given as widths alone; FieldsOfWidths supplies the values and the test builds the
// header. An empty list means that nothing after the header is reversed, and bytes past the listed
// fields are sent as zeros.
struct ReplyCase {
  uint8_t opcode;
  const char *name;
  std::vector<int> widths;  // the fields after the 8-byte header
};

// QueryFont and ListFontsWithInfo have tests of their own.
const ReplyCase CoreReplies[] = {
    {OpGetWindowAttributes, "GetWindowAttributes", {4, 2, 1, 1, 4, 4, 1, 1, 1, 1, 4, 4, 4, 2}},
    {OpGetGeometry, "GetGeometry", {4, 2, 2, 2, 2, 2}},
    {OpQueryTree, "QueryTree", {4, 4, 2}},
    {OpInternAtom, "InternAtom", {4}},
    {OpGetAtomName, "GetAtomName", {2}},
    {OpGetProperty, "GetProperty", {4, 4, 4}},
    {OpListProperties, "ListProperties", {2}},
    {OpGetSelectionOwner, "GetSelectionOwner", {4}},
    {OpGrabPointer, "GrabPointer", {}},
    {OpGrabKeyboard, "GrabKeyboard", {}},
    {OpQueryPointer, "QueryPointer", {4, 4, 2, 2, 2, 2, 2}},
    {OpGetMotionEvents, "GetMotionEvents", {4}},
    {OpTranslateCoordinates, "TranslateCoordinates", {4, 2, 2}},
    {OpGetInputFocus, "GetInputFocus", {4}},
    {OpQueryKeymap, "QueryKeymap", {}},
    {OpQueryTextExtents, "QueryTextExtents", {2, 2, 2, 2, 4, 4, 4}},
    {OpListFonts, "ListFonts", {2}},
    {OpGetFontPath, "GetFontPath", {2}},
    {OpGetImage, "GetImage", {4}},
    {OpListInstalledColormaps, "ListInstalledColormaps", {2}},
    {OpAllocColor, "AllocColor", {2, 2, 2, 1, 1, 4}},
    {OpAllocNamedColor, "AllocNamedColor", {4, 2, 2, 2, 2, 2, 2}},
    {OpAllocColorCells, "AllocColorCells", {2, 2}},
    {OpAllocColorPlanes, "AllocColorPlanes", {2, 1, 1, 4, 4, 4}},
    {OpQueryColors, "QueryColors", {2}},
    {OpLookupColor, "LookupColor", {2, 2, 2, 2, 2, 2}},
    {OpQueryBestSize, "QueryBestSize", {2, 2}},
    {OpQueryExtension, "QueryExtension", {}},
    {OpListExtensions, "ListExtensions", {}},
    {OpGetKeyboardMapping, "GetKeyboardMapping", {}},
    {OpGetKeyboardControl, "GetKeyboardControl", {4, 1, 1, 2, 2}},
    {OpGetPointerControl, "GetPointerControl", {2, 2, 2}},
    {OpGetScreenSaver, "GetScreenSaver", {2, 2, 1, 1}},
    {OpListHosts, "ListHosts", {2}},
    {OpSetPointerMapping, "SetPointerMapping", {}},
    {OpGetPointerMapping, "GetPointerMapping", {}},
    {OpSetModifierMapping, "SetModifierMapping", {}},
    {OpGetModifierMapping, "GetModifierMapping", {}},
};

TEST(ReplyLayoutWalk, EveryReplyReachesEitherByteOrderFieldByField) {
  for (const ReplyCase &c : CoreReplies) {
    SCOPED_TRACE(c.name);
    std::vector<Field> fields = {{1, 1}, {1, 0x7F}, {2, 0x0A0B}};
    // A reply whose length is always 0 says so; the others carry one.
    if (SwappedReplyWriters[c.opcode] == WriteSwappedGenericReply)
      fields.insert(fields.end(), {Pad, Pad, Pad, Pad});
    else
      fields.push_back({4, 0x01020304});
    for (const Field &f : FieldsOfWidths(c.widths)) fields.push_back(f);
    ASSERT_TRUE(EveryFieldShowsItsSwap(fields));
    // Rounds up to whole 4-byte units, with 32 as the minimum. GetWindowAttributes has 8 + 34 = 42
    // bytes and becomes 44, while GetGeometry with 22 becomes 32.
    const size_t size = std::max<size_t>(32, (Bytes(fields, false).size() + 3) / 4 * 4);
    // The same reply goes to a client of each kind: a native client must receive the bytes
    // untouched, a swapped one the big-endian encoding.
    for (bool swapped : {false, true}) {
      ClientRecord client = CollectingClient();
      client.swapped = swapped;
      // Built afresh for each client, since a writer may reverse the buffer in place.
      std::vector<uint8_t> reply = Bytes(fields, false, size);
      WriteReplyAs(&client, c.opcode, int(size), reply.data());
      EXPECT_EQ(Written, Bytes(fields, swapped, size)) << (swapped ? "swapped" : "native");
    }
  }
}

TEST(ReplyLayoutWalk, TheWalkCoversEveryReplyTheSwapperWrites) {
  std::set<int> walked;
  for (const ReplyCase &c : CoreReplies) walked.insert(c.opcode);
  // CreateWindow has no reply, so its slot shows what the table holds for an opcode without a
  // writer. Any other entry counts as a reply, and a writer added to the table fails this test
  // until CoreReplies has a row for it.
  const ClientWriter none = SwappedReplyWriters[OpCreateWindow];
  for (int op = 1; op < 128; op++) {
    if (SwappedReplyWriters[op] == none || op == OpQueryFont || op == OpListFontsWithInfo) continue;
    EXPECT_TRUE(walked.count(op)) << "the reply of opcode " << op << " is not walked";
  }
}

// `detail` is the second byte of the event and stays the same in both orders. For ClientMessage it
// is the format, and the value 32 makes the swapper treat the data as 4-byte fields, as its widths
// say.
struct EventCase {
  uint8_t type;
  const char *name;
  uint8_t detail;
  std::vector<int> widths;  // the fields after type, detail and sequence
};

// KeymapNotify (no sequence number) has a test of its own.
const EventCase CoreEvents[] = {
    {EventError, "error", 3, {4, 2, 1}},
    {EventKeyPress, "KeyPress", 38, {4, 4, 4, 4, 2, 2, 2, 2, 2, 1}},
    {EventKeyRelease, "KeyRelease", 38, {4, 4, 4, 4, 2, 2, 2, 2, 2, 1}},
    {EventButtonPress, "ButtonPress", 1, {4, 4, 4, 4, 2, 2, 2, 2, 2, 1}},
    {EventButtonRelease, "ButtonRelease", 1, {4, 4, 4, 4, 2, 2, 2, 2, 2, 1}},
    {EventMotionNotify, "MotionNotify", 0, {4, 4, 4, 4, 2, 2, 2, 2, 2, 1}},
    {EventEnterNotify, "EnterNotify", 2, {4, 4, 4, 4, 2, 2, 2, 2, 2, 1, 1}},
    {EventLeaveNotify, "LeaveNotify", 2, {4, 4, 4, 4, 2, 2, 2, 2, 2, 1, 1}},
    {EventFocusIn, "FocusIn", 3, {4, 1}},
    {EventFocusOut, "FocusOut", 3, {4, 1}},
    {EventExpose, "Expose", 0, {4, 2, 2, 2, 2, 2}},
    {EventGraphicsExpose, "GraphicsExpose", 0, {4, 2, 2, 2, 2, 2, 2, 1}},
    {EventNoExpose, "NoExpose", 0, {4, 2, 1}},
    {EventVisibilityNotify, "VisibilityNotify", 0, {4, 1}},
    {EventCreateNotify, "CreateNotify", 0, {4, 4, 2, 2, 2, 2, 2, 1}},
    {EventDestroyNotify, "DestroyNotify", 0, {4, 4}},
    {EventUnmapNotify, "UnmapNotify", 0, {4, 4, 1}},
    {EventMapNotify, "MapNotify", 0, {4, 4, 1}},
    {EventMapRequest, "MapRequest", 0, {4, 4}},
    {EventReparentNotify, "ReparentNotify", 0, {4, 4, 4, 2, 2, 1}},
    {EventConfigureNotify, "ConfigureNotify", 0, {4, 4, 4, 2, 2, 2, 2, 2, 1}},
    {EventConfigureRequest, "ConfigureRequest", 2, {4, 4, 4, 2, 2, 2, 2, 2, 2}},
    {EventGravityNotify, "GravityNotify", 0, {4, 4, 2, 2}},
    {EventResizeRequest, "ResizeRequest", 0, {4, 2, 2}},
    {EventCirculateNotify, "CirculateNotify", 0, {4, 4, 4, 1}},
    {EventCirculateRequest, "CirculateRequest", 0, {4, 4, 4, 1}},
    {EventPropertyNotify, "PropertyNotify", 0, {4, 4, 4, 1}},
    {EventSelectionClear, "SelectionClear", 0, {4, 4, 4}},
    {EventSelectionRequest, "SelectionRequest", 0, {4, 4, 4, 4, 4, 4}},
    {EventSelectionNotify, "SelectionNotify", 0, {4, 4, 4, 4, 4}},
    {EventColormapNotify, "ColormapNotify", 0, {4, 4, 1, 1}},
    {EventClientMessage, "ClientMessage of format 32", 32, {4, 4, 4, 4, 4, 4, 4}},
    {EventMappingNotify, "MappingNotify", 0, {1, 1, 1}},
};

TEST(EventLayoutWalk, EveryEventSwapsFieldByFieldEitherWay) {
  for (const EventCase &c : CoreEvents) {
    SCOPED_TRACE(c.name);
    for (uint8_t sent : {uint8_t(0), uint8_t(0x80)}) {
      // The sent flag is added to real events but not to type 0, because an error packet is
      // recognised by a zero first byte; that row simply runs twice with the same bytes.
      std::vector<Field> fields = {{1, uint32_t(c.type | (c.type ? sent : 0))}, {1, c.detail}, {2, 0x0A0B}};
      for (const Field &f : FieldsOfWidths(c.widths)) fields.push_back(f);
      ASSERT_TRUE(EveryFieldShowsItsSwap(fields));
      const WireEvent little = MakeEvent(fields, false), big = MakeEvent(fields, true);
      WireEvent out;
      EventByteSwappers[c.type](&little, &out);
      EXPECT_TRUE(SameBytes(out, big)) << "to the other byte order" << (sent ? ", sent" : "");
      // The way back matters for events that arrive from a swapped client inside SendEvent. The
      // swapper must therefore choose its layout from single bytes, which read the same in both
      // orders.
      EventByteSwappers[c.type](&big, &out);
      EXPECT_TRUE(SameBytes(out, little)) << "from the other byte order" << (sent ? ", sent" : "");
    }
  }
}

TEST(EventLayoutWalk, TheWalkCoversEveryCoreEventSwapper) {
  std::set<int> walked;
  for (const EventCase &c : CoreEvents) walked.insert(c.type);
  for (int type = EventKeyPress; type <= EventMappingNotify; type++) {
    if (type == EventKeymapNotify) continue;
    EXPECT_TRUE(walked.count(type)) << "event type " << type << " is not walked";
  }
  // Errors have type 0, below the range of the loop, so they are checked separately.
  EXPECT_TRUE(walked.count(EventError));
}

}  // namespace
