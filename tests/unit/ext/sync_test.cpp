// SYNC on the window test screen with a settable clock: the requests and
// their errors, counter arithmetic at the 64-bit edges, alarm sequences of
// every test type, value type and delta sign, Await with several
// conditions, counters destroyed while triggers wait on them, SERVERTIME's
// wait handlers, and the priorities; both byte orders.
#include <algorithm>
#include <string>
#include <vector>

#include "block_wakeup.h"
#include "ext/extension_test_screen.h"
#include "ext/sync.h"
#include "generation.h"
#include "os/fake_clock.h"
#include "wait_loop.h"

namespace extension_test {
namespace {

// Sends SYNC requests from test clients and checks the replies, errors and events that come back
// in each client's output. Fixture helpers build a request body, pass it through Sync to the
// extension and decode the bytes left in c.output, so most tests read as a request followed by a
// list of expected events. Time comes from os_test::FakeNow, which the tests move by hand before
// they run the block and wakeup handlers. The tests of requests, arithmetic, alarms and waits run
// once per byte order through SyncBothOrders; those of server time, priorities and cleanup run in
// native order only.
constexpr uint8_t Initialize = 0, ListSystemCounters = 1, CreateCounter = 2, SetCounter = 3, ChangeCounter = 4,
                  QueryCounter = 5, DestroyCounter = 6, Await = 7, CreateAlarm = 8, ChangeAlarm = 9,
                  QueryAlarm = 10, DestroyAlarm = 11, SetPriority = 12, GetPriority = 13;
// Which values follow the mask in CreateAlarm and ChangeAlarm. The 64-bit ones (ValueBit,
// DeltaBit) take eight bytes, the others four.
constexpr uint32_t CounterBit = 1, ValueTypeBit = 2, ValueBit = 4, TestTypeBit = 8, DeltaBit = 16, EventsBit = 32;
// A transition needs the counter to cross the value, while a comparison holds for as long as the
// counter is at or beyond it. The value 4 is the first one refused.
constexpr uint32_t PosTransition = 0, NegTransition = 1, PosComparison = 2, NegComparison = 3;
constexpr uint32_t Absolute = 0, Relative = 1;
constexpr int Active = 0, Inactive = 1, Destroyed = 2;
constexpr int64_t Max = INT64_MAX, Min = INT64_MIN;

// One decoded AlarmNotify. alarmValue is the value that fired, before the alarm steps on, so an
// alarm at 5 with delta 4 reports 5 and is then queried as 9.
struct AlarmSeen {
  uint32_t alarm;
  int64_t counterValue, alarmValue;
  int state;
  bool operator==(const AlarmSeen &) const = default;
};
// One decoded CounterNotify. count is the number of events of the same report still to come, so
// the last one has 0.
struct CounterSeen {
  uint32_t counter;
  int64_t waitValue, counterValue;
  int count;
  bool destroyed;
  bool operator==(const CounterSeen &) const = default;
};
// The QueryAlarm reply without its value type, which QueryAlarmOf checks itself. waitValue is the
// value tested next, after any stepping.
struct AlarmQuery {
  uint32_t counter;
  int64_t waitValue;
  uint32_t testType;
  int64_t delta;
  bool events;
  int state;
};

// One wait condition or one set of alarm attributes.
struct Condition {
  uint32_t counter, valueType;
  int64_t value;
  uint32_t testType;
  // Sent only by AwaitOn; an alarm has no threshold, so alarm conditions leave it 0.
  int64_t threshold;
};

// Supplies the settable clock, the request builders and the event decoders. The Sync method hides
// the extension's global of the same name, which is why that one is written ::Sync here.
class SyncTest : public ExtensionTestScreen {
 protected:
  // The fake clock and the emptied handler list come before the base SetUp, so whatever that
  // starts already sees time 5000 and no handlers of an earlier test.
  void SetUp() override {
    savedClock = DosClock;
    DosClock.read = os_test::ReadFakeClock;
    os_test::FakeNow = 5000;
    ClearBlockWakeupHandlers();
    ExtensionTestScreen::SetUp();
  }
  // Undoes SetUp in reverse: the screen shuts down while the fake clock is still in place, then
  // leftover handlers are dropped, and the saved clock returns last.
  void TearDown() override {
    ExtensionTestScreen::TearDown();
    ClearBlockWakeupHandlers();
    DosClock = savedClock;
  }

  // Appends a 64-bit value as high word, then low word. Going through uint64_t splits a negative
  // number by its bits: -3 becomes 0xFFFFFFFF and 0xFFFFFFFD.
  static Wire &Value(Wire &w, int64_t v) { return w.Card32(uint32_t(uint64_t(v) >> 32)).Card32(uint32_t(v)); }
  // units states a request length of its own, in four-byte units, for the cases where it must
  // disagree with the body; -1 leaves the length to the body.
  int Sync(TestClient &c, uint8_t minor, const Wire &body, int units = -1) { return Run(c, "SYNC", minor, body, units); }
  // Serves CreateCounter, SetCounter and ChangeCounter, which share one layout; v is the start
  // value, the new value or the amount to add.
  int CounterRequest(TestClient &c, uint8_t minor, uint32_t id, int64_t v) {
    Wire body = Body(c).Card32(id);
    return Sync(c, minor, Value(body, v));
  }
  // Being a request of its own, this replaces what c.output held, so events must be read before a
  // query by the same client.
  int64_t Query(TestClient &c, uint32_t id) {
    EXPECT_EQ(Sync(c, QueryCounter, Body(c).Card32(id)), 0);
    WireReader r = Output(c);
    return int64_t(uint64_t(r.Card32(8)) << 32 | r.Card32(12));
  }
  // The value list of a mask, lowest bit first.
  static Wire Attributes(Wire w, uint32_t mask, const Condition &k, int64_t delta, uint32_t events) {
    // The order of these lines is the wire order and must follow the bits upward. CounterBit with
    // ValueBit, for example, gives four bytes of counter and then eight of value. w is the
    // function's own copy, so the caller's body stays as it was.
    if (mask & CounterBit) w.Card32(k.counter);
    if (mask & ValueTypeBit) w.Card32(k.valueType);
    if (mask & ValueBit) Value(w, k.value);
    if (mask & TestTypeBit) w.Card32(k.testType);
    if (mask & DeltaBit) Value(w, delta);
    if (mask & EventsBit) w.Card32(events);
    return w;
  }
  // CreateAlarm and ChangeAlarm share this layout: ID, mask, values. delta and events go out only
  // when their mask bits are set, so the defaults alone send nothing.
  int Alarm(TestClient &c, uint8_t minor, uint32_t id, uint32_t mask, const Condition &k, int64_t delta = 1,
            uint32_t events = 1) {
    return Sync(c, minor, Attributes(Body(c).Card32(id).Card32(mask), mask, k, delta, events));
  }
  // Leaves EventsBit out, so the tests rely on a new alarm reporting to its creator without being
  // asked.
  int CreateAlarmOn(TestClient &c, uint32_t id, const Condition &k, int64_t delta) {
    return Alarm(c, CreateAlarm, id, CounterBit | ValueTypeBit | ValueBit | TestTypeBit | DeltaBit, k, delta);
  }
  // The reply is 40 bytes, hence two units beyond the basic 32. The value type reads back as
  // Absolute even for an alarm made relative: 5 relative to a counter at 10 is held as 15.
  AlarmQuery QueryAlarmOf(TestClient &c, uint32_t id) {
    EXPECT_EQ(Sync(c, QueryAlarm, Body(c).Card32(id)), 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card32(4), 2u);
    EXPECT_EQ(r.Card32(12), Absolute);
    return {r.Card32(8), Int64(r, 16), r.Card32(24), Int64(r, 28), r.Card8(36) != 0, r.Card8(37)};
  }
  // Each condition takes 28 bytes: counter 4, value type 4, value 8, test type 4, threshold 8. A
  // body that is no multiple of 28 is refused, as the 32-byte case in the error table shows.
  int AwaitOn(TestClient &c, const std::vector<Condition> &conditions) {
    Wire body = Body(c);
    for (const Condition &k : conditions) {
      body.Card32(k.counter).Card32(k.valueType);
      Value(body, k.value).Card32(k.testType);
      Value(body, k.threshold);
    }
    return Sync(c, Await, body);
  }

  // Joins the words unsigned, so a low word of 0xFFFFFFFF under a high word of 0 gives 4294967295
  // and not -1.
  static int64_t Int64(const WireReader &r, size_t at) { return int64_t(uint64_t(r.Card32(at)) << 32 | r.Card32(at + 4)); }
  // Looked up rather than fixed, because the number depends on which extensions registered
  // earlier. CounterNotify has the base itself and AlarmNotify the base plus 1.
  int EventBase() { return Named("SYNC")->firstEvent; }
  // Walks the output in 32-byte steps and skips whatever is no AlarmNotify. It leaves the output
  // in place, so a second call sees the same events until the client's next request or an explicit
  // clear.
  std::vector<AlarmSeen> AlarmEvents(TestClient &c) {
    std::vector<AlarmSeen> seen;
    WireReader r = Output(c);
    for (size_t at = 0; at + 32 <= c.output.size(); at += 32) {
      if (r.Card8(at) != EventBase() + 1) continue;
      EXPECT_EQ(r.Card8(at + 1), 1);
      // An event carries the number of the receiving client's own last request, even when another
      // client's request caused it.
      EXPECT_EQ(r.Card16(at + 2), uint16_t(c.record.sequence));
      seen.push_back({r.Card32(at + 4), Int64(r, at + 8), Int64(r, at + 16), r.Card8(at + 28)});
    }
    return seen;
  }
  // The counterpart of AlarmEvents for CounterNotify, under the same rules; count is a 16-bit
  // field at 28 and the destroyed flag follows it at 30.
  std::vector<CounterSeen> CounterEvents(TestClient &c) {
    std::vector<CounterSeen> seen;
    WireReader r = Output(c);
    for (size_t at = 0; at + 32 <= c.output.size(); at += 32) {
      if (r.Card8(at) != EventBase()) continue;
      EXPECT_EQ(r.Card8(at + 1), 0);
      seen.push_back({r.Card32(at + 4), Int64(r, at + 8), Int64(r, at + 16), r.Card16(at + 28), r.Card8(at + 30) != 0});
    }
    return seen;
  }
  // An Await that has not been answered is held as a resource of the waiting client, so searching
  // that client's buckets for the type tells whether it still waits.
  bool AwaitPending(TestClient &c) {
    bool found = false;
    const ResourceTable &table = ClientResourceTables[c.record.index];
    for (int i = 0; i < table.bucketCount; i++)
      for (ResourceEntry *e = table.buckets[i]; e; e = e->next) found |= e->type == ::Sync.awaitType;
    return found;
  }
  // SERVERTIME is the first system counter, and the only one that ListSystemCounters is expected
  // to report.
  uint32_t ServerTimeId() { return ::Sync.systemCounters[0]->id; }
  // The milliseconds the block handlers allow the server to sleep; -1 means that none of them sets
  // a limit.
  long Block() { return WaitLeftByBlockHandlers(); }
  void Wakeup() { RunWakeupHandlersOnce(); }

  DosClockSource savedClock{};
};

class SyncBothOrders : public SyncTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // Done after the base SetUp, so that preparing the clients cannot put the flag back to native
    // order.
    for (auto &c : clients) c.record.swapped = GetParam();
  }
};
INSTANTIATE_TEST_SUITE_P(ByteOrders, SyncBothOrders, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Swapped" : "Native"; });

// The counter starts at 10 and must still be 10 after the whole table of refused requests.
TEST_P(SyncBothOrders, RequestsAndTheirErrors) {
  TestClient &c = client(0);
  uint32_t counter = c.Id(1), bad = c.Id(99), time = ServerTimeId();
  ASSERT_EQ(CounterRequest(c, CreateCounter, counter, 10), 0);

  ASSERT_EQ(Sync(c, Initialize, Body(c).Card8(3).Card8(0).Pad(2)), 0);
  WireReader r = Output(c);
  EXPECT_EQ(r.Card8(8), 3);
  EXPECT_EQ(r.Card8(9), 0);

  ASSERT_EQ(Sync(c, ListSystemCounters, Body(c)), 0);
  // The one entry takes 24 bytes after the header: ID 4, resolution 8, name length 2 and the ten
  // letters of the name, which leaves no padding. That is also the 6 units expected at offset 4.
  ASSERT_EQ(c.output.size(), 32u + 24u);
  WireReader list = Output(c);
  EXPECT_EQ(list.Card32(4), 6u);
  EXPECT_EQ(list.Card32(8), 1u);
  EXPECT_EQ(list.Card32(32), time);
  EXPECT_EQ(Int64(list, 36), 4);
  EXPECT_EQ(list.Card16(44), 10);
  EXPECT_EQ(std::string(c.output.begin() + 46, c.output.begin() + 56), "SERVERTIME");

  using Case = FailingRequest;
  // The extension's two errors are numbered in this order from its first error.
  int badCounter = Named("SYNC")->firstError, badAlarm = badCounter + 1;
  Condition onCounter{counter, Absolute, 5, PosComparison, 0};
  // Mask 15 builds the first 20 bytes of an Await condition, and Pad(8) adds a zero threshold to
  // complete the 28. The last column is the expected error value. In the case that steps down, no
  // test type is sent, so the refusal also shows that an alarm tests upward by default.
  std::vector<Case> cases = {
      {"Initialize of length 1", Initialize, Body(c), 1, ErrorBadLength, 0},
      {"ListSystemCounters of length 2", ListSystemCounters, Body(c).Pad(4), -1, ErrorBadLength, 0},
      {"CreateCounter of length 3", CreateCounter, Body(c).Card32(c.Id(2)).Pad(4), -1, ErrorBadLength, 0},
      {"CreateCounter of a used ID", CreateCounter, Body(c).Card32(counter).Pad(8), -1, ErrorBadIDChoice, counter},
      {"SetCounter of no counter", SetCounter, Body(c).Card32(bad).Pad(8), -1, badCounter, bad},
      {"SetCounter of SERVERTIME", SetCounter, Body(c).Card32(time).Pad(8), -1, ErrorBadAccess, 0},
      {"ChangeCounter of SERVERTIME", ChangeCounter, Body(c).Card32(time).Pad(8), -1, ErrorBadAccess, 0},
      {"DestroyCounter of SERVERTIME", DestroyCounter, Body(c).Card32(time), -1, ErrorBadAccess, 0},
      {"QueryCounter of an alarm-sized request", QueryCounter, Body(c).Card32(counter).Pad(4), -1, ErrorBadLength, 0},
      {"QueryCounter of no counter", QueryCounter, Body(c).Card32(bad), -1, badCounter, bad},
      {"Await without conditions", Await, Body(c), -1, ErrorBadValue, 0},
      {"Await with 32 bytes", Await, Body(c).Pad(32), -1, ErrorBadLength, 0},
      {"Await on counter None", Await, Attributes(Body(c), 15, {0, 0, 0, 0, 0}, 0, 0).Pad(8), -1, badCounter, 0},
      {"Await on no counter", Await, Attributes(Body(c), 15, {bad, 0, 0, 0, 0}, 0, 0).Pad(8), -1, badCounter, bad},
      {"Await of value type 2", Await, Attributes(Body(c), 15, {counter, 2, 0, 0, 0}, 0, 0).Pad(8), -1, ErrorBadValue, 2},
      {"Await of test type 4", Await, Attributes(Body(c), 15, {counter, 0, 0, 4, 0}, 0, 0).Pad(8), -1, ErrorBadValue, 4},
      {"CreateAlarm of length 2", CreateAlarm, Body(c).Card32(c.Id(3)), -1, ErrorBadLength, 0},
      {"CreateAlarm of a used ID", CreateAlarm, Body(c).Card32(counter).Card32(0), -1, ErrorBadIDChoice, counter},
      {"CreateAlarm with a value missing", CreateAlarm, Body(c).Card32(c.Id(3)).Card32(ValueBit).Pad(4), -1,
       ErrorBadLength, 0},
      {"CreateAlarm with mask bit 6", CreateAlarm, Body(c).Card32(c.Id(3)).Card32(0x41).Card32(counter).Pad(4), -1,
       ErrorBadValue, 0x40},
      {"CreateAlarm with events 2", CreateAlarm, Attributes(Body(c).Card32(c.Id(3)).Card32(EventsBit), EventsBit,
                                                            onCounter, 0, 2), -1, ErrorBadValue, 2},
      {"CreateAlarm of a negative comparison stepping up", CreateAlarm,
       Attributes(Body(c).Card32(c.Id(3)).Card32(TestTypeBit | DeltaBit), TestTypeBit | DeltaBit,
                  {0, 0, 0, NegComparison, 0}, 1, 0), -1, ErrorBadMatch, 0},
      {"CreateAlarm of a positive transition stepping down", CreateAlarm,
       Attributes(Body(c).Card32(c.Id(3)).Card32(DeltaBit), DeltaBit, onCounter, -1, 0), -1, ErrorBadMatch, 0},
      {"CreateAlarm relative without a counter", CreateAlarm,
       Attributes(Body(c).Card32(c.Id(3)).Card32(ValueTypeBit), ValueTypeBit, {0, Relative, 0, 0, 0}, 0, 0), -1,
       ErrorBadMatch, 0},
      {"CreateAlarm on no counter", CreateAlarm,
       Attributes(Body(c).Card32(c.Id(3)).Card32(CounterBit), CounterBit, {bad, 0, 0, 0, 0}, 0, 0), -1, badCounter,
       bad},
      {"ChangeAlarm of no alarm", ChangeAlarm, Body(c).Card32(bad).Card32(0), -1, badAlarm, bad},
      {"QueryAlarm of no alarm", QueryAlarm, Body(c).Card32(bad), -1, badAlarm, bad},
      {"DestroyAlarm of no alarm", DestroyAlarm, Body(c).Card32(bad), -1, badAlarm, bad},
      {"SetPriority of no client", SetPriority, Body(c).Card32(bad).Card32(1), -1, ErrorBadMatch, bad},
      {"GetPriority of length 1", GetPriority, Body(c), -1, ErrorBadLength, 0},
      {"minor 14", 14, Body(c), -1, ErrorBadRequest, 0},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(Sync(c, k.minor, k.body, k.units), k.error) << k.what;
    // A 0 in the table means that the error value is not compared, which includes the Await on
    // counter None.
    if (k.value) {
      EXPECT_EQ(c.record.errorValue, k.value) << k.what;
    }
    EXPECT_TRUE(c.output.empty()) << k.what;
  }
  // None of the refusals may leave a trace, neither a changed counter nor a wait half set up.
  EXPECT_EQ(Query(c, counter), 10);
  EXPECT_FALSE(AwaitPending(c));
}

// The first two cases carry and borrow between the 32-bit words; the others meet zero and both
// ends of the range. Min + Max is -1 and fits, while Max + 1 is refused and leaves the counter at
// Max.
TEST_P(SyncBothOrders, CounterArithmeticAtTheEdges) {
  struct Case {
    int64_t start, amount;
    int error;
    int64_t result;
  } cases[] = {
      {int64_t(0xFFFFFFFF), 1, 0, int64_t(1) << 32},
      {int64_t(1) << 32, -1, 0, int64_t(0xFFFFFFFF)},
      {-1, 1, 0, 0},
      {0, -1, 0, -1},
      {Max, 1, ErrorBadValue, Max},
      {Max - 1, 1, 0, Max},
      {Min, -1, ErrorBadValue, Min},
      {Min, Max, 0, -1},
      {Max, Min, 0, -1},
  };
  TestClient &c = client(0);
  uint32_t id = c.Id(1);
  for (const Case &k : cases) {
    ASSERT_EQ(CounterRequest(c, CreateCounter, id, k.start), 0);
    EXPECT_EQ(CounterRequest(c, ChangeCounter, id, k.amount), k.error) << k.start << " + " << k.amount;
    if (k.error) {
      // The error names the high word of the amount, so adding 1 reports 0 and adding -1 reports
      // 0xFFFFFFFF.
      EXPECT_EQ(c.record.errorValue, uint32_t(uint64_t(k.amount) >> 32));
    }
    EXPECT_EQ(Query(c, id), k.result) << k.start << " + " << k.amount;
    // Frees the ID, which the next case uses again.
    ASSERT_EQ(Sync(c, DestroyCounter, Body(c).Card32(id)), 0);
  }
}

// An alarm made on a counter, then the counter set to each value in turn:
// the AlarmNotify events each step gives and where the alarm ends.
struct AlarmCase {
  const char *what;
  int64_t start;
  // The table leaves the counter ID 0; the loop fills it in, since it is known only once the
  // client exists.
  Condition alarm;
  int64_t delta;
  // An empty list means that creating the alarm is itself the event under test.
  std::vector<int64_t> steps;
  std::vector<std::pair<int64_t, int>> seen;  // alarm value and state of each event
  // What QueryAlarm gives at the end: the next value to reach, or the last one unchanged when the
  // alarm went inactive.
  int64_t finalTest;
  int finalState;
};

TEST_P(SyncBothOrders, AlarmSequences) {
  // With delta 1, a loop that added one delta at a time would need about 2^62 rounds to pass this
  // value, so the case finishes only if the step count is computed.
  const int64_t big = int64_t(1) << 62;
  // A comparison steps until it no longer holds: at 10, with value 5 and delta 3, it goes 5, 8, 11
  // and reports once, with 5. A transition moves a single delta per crossing, so a jump from 12 to
  // 20 takes 14 only to 16. With delta 0 a comparison goes inactive, while a transition stays and
  // fires at the next crossing. If the next value would not fit in 64 bits, the alarm goes
  // inactive and keeps its old value.
  std::vector<AlarmCase> cases = {
      {"already past: fires at once and steps past the value", 10, {0, Absolute, 5, PosComparison, 0}, 3, {},
       {{5, Active}}, 11, Active},
      {"delta 0 fires once", 10, {0, Absolute, 5, PosComparison, 0}, 0, {20}, {{5, Inactive}}, 5, Inactive},
      {"positive comparison steps by whole deltas", 0, {0, Absolute, 5, PosComparison, 0}, 4, {4, 5, 13, 13},
       {{5, Active}, {9, Active}}, 17, Active},
      {"negative comparison", 10, {0, Absolute, 4, NegComparison, 0}, -3, {5, 4, -4},
       {{4, Active}, {1, Active}}, -5, Active},
      {"positive transition needs a crossing", 10, {0, Absolute, 12, PosTransition, 0}, 2, {11, 12, 12, 20},
       {{12, Active}, {14, Active}}, 16, Active},
      {"negative transition", 10, {0, Absolute, 5, NegTransition, 0}, -1, {6, 5, 5, 4, 0},
       {{5, Active}, {4, Active}, {3, Active}}, 2, Active},
      {"a transition with delta 0 stays", 0, {0, Absolute, 5, PosTransition, 0}, 0, {5, 0, 5},
       {{5, Active}, {5, Active}}, 5, Active},
      {"relative to the counter's value", 10, {0, Relative, 5, PosComparison, 0}, 1, {14, 15},
       {{15, Active}}, 16, Active},
      {"relative across the low word", int64_t(0xFFFFFFFF), {0, Relative, 1, PosComparison, 0}, 1,
       {int64_t(1) << 32}, {{int64_t(1) << 32, Active}}, (int64_t(1) << 32) + 1, Active},
      {"a value far past takes one step count, not a loop", 0, {0, Absolute, 1, PosComparison, 0}, 1, {big},
       {{1, Active}}, big + 1, Active},
      {"stepping past the largest value makes it inactive", 0, {0, Absolute, 1, PosComparison, 0}, 1, {Max},
       {{1, Inactive}}, 1, Inactive},
      {"stepping below the smallest value makes it inactive", 0, {0, Absolute, -1, NegComparison, 0}, -2, {Min},
       {{-1, Inactive}}, -1, Inactive},
      {"an inactive alarm no longer fires", 10, {0, Absolute, 5, PosComparison, 0}, 0, {20, 30}, {{5, Inactive}},
       5, Inactive},
  };
  TestClient &c = client(0);
  uint32_t counter = c.Id(1), alarm = c.Id(2);
  for (AlarmCase &k : cases) {
    ASSERT_EQ(CounterRequest(c, CreateCounter, counter, k.start), 0) << k.what;
    k.alarm.counter = counter;
    ASSERT_EQ(CreateAlarmOn(c, alarm, k.alarm, k.delta), 0) << k.what;
    std::vector<std::pair<int64_t, int>> seen;
    // Must run after every request, because the client's next request starts its output afresh and
    // the events would be lost.
    auto collect = [&] {
      for (const AlarmSeen &e : AlarmEvents(c)) {
        EXPECT_EQ(e.alarm, alarm);
        seen.push_back({e.alarmValue, e.state});
      }
    };
    // An alarm whose test already holds fires inside CreateAlarm, before any step.
    collect();
    for (int64_t v : k.steps) {
      ASSERT_EQ(CounterRequest(c, SetCounter, counter, v), 0) << k.what;
      collect();
    }
    EXPECT_EQ(seen, k.seen) << k.what;
    AlarmQuery q = QueryAlarmOf(c, alarm);
    EXPECT_EQ(q.counter, counter) << k.what;
    EXPECT_EQ(q.waitValue, k.finalTest) << k.what;
    EXPECT_EQ(q.state, k.finalState) << k.what;
    EXPECT_EQ(q.delta, k.delta) << k.what;
    ASSERT_EQ(Sync(c, DestroyAlarm, Body(c).Card32(alarm)), 0);
    // The counter's value at the end, which the destruction event must carry.
    int64_t last = k.steps.empty() ? k.start : k.steps.back();
    // Destruction is reported for an inactive alarm too, with the value it would have tested next.
    EXPECT_EQ(AlarmEvents(c), (std::vector<AlarmSeen>{{alarm, last, k.finalTest, Destroyed}})) << k.what;
    ASSERT_EQ(Sync(c, DestroyCounter, Body(c).Card32(counter)), 0);
  }
}

// Each case asks for a move to b along with something invalid, so a change applied piece by piece
// would leave the alarm on b.
TEST_P(SyncBothOrders, ARefusedChangeLeavesTheAlarmAsItWas) {
  TestClient &c = client(0);
  uint32_t a = c.Id(1), b = c.Id(2), alarm = c.Id(3);
  ASSERT_EQ(CounterRequest(c, CreateCounter, a, 0), 0);
  ASSERT_EQ(CounterRequest(c, CreateCounter, b, 0), 0);
  ASSERT_EQ(CreateAlarmOn(c, alarm, {a, Absolute, 5, PosComparison, 0}, 1), 0);
  struct Case {
    const char *what;
    uint32_t mask;
    Condition change;
    int64_t delta;
    uint32_t events;
    int error;
  } cases[] = {
      {"to b with value type 2", CounterBit | ValueTypeBit, {b, 2, 0, 0, 0}, 0, 0, ErrorBadValue},
      {"to b with test type 4", CounterBit | TestTypeBit, {b, 0, 0, 4, 0}, 0, 0, ErrorBadValue},
      {"to b with a negative delta", CounterBit | DeltaBit, {b, 0, 0, 0, 0}, -1, 0, ErrorBadMatch},
      {"to b relative past the largest value", CounterBit | ValueTypeBit | ValueBit, {b, Relative, Max, 0, 0}, 0, 0,
       ErrorBadValue},
      {"to b with events 2", CounterBit | EventsBit, {b, 0, 0, 0, 0}, 0, 2, ErrorBadValue},
      {"to none, relative", CounterBit | ValueTypeBit, {0, Relative, 0, 0, 0}, 0, 0, ErrorBadMatch},
  };
  // With b at 100, well past the alarm's 5, an alarm wrongly moved there would have its test met.
  // It also makes the relative case overflow: 100 + Max does not fit.
  ASSERT_EQ(CounterRequest(c, SetCounter, b, 100), 0);
  for (const Case &k : cases) {
    EXPECT_EQ(Alarm(c, ChangeAlarm, alarm, k.mask, k.change, k.delta, k.events), k.error) << k.what;
    // Every attribute is compared, not just those named in the mask.
    AlarmQuery q = QueryAlarmOf(c, alarm);
    EXPECT_EQ(q.counter, a) << k.what;
    EXPECT_EQ(q.waitValue, 5) << k.what;
    EXPECT_EQ(q.testType, PosComparison) << k.what;
    EXPECT_EQ(q.delta, 1) << k.what;
    EXPECT_TRUE(q.events) << k.what;
  }
  // Still on a alone: changing b does nothing, a fires it.
  ASSERT_EQ(CounterRequest(c, SetCounter, b, 200), 0);
  EXPECT_TRUE(AlarmEvents(c).empty());
  ASSERT_EQ(CounterRequest(c, SetCounter, a, 5), 0);
  EXPECT_EQ(AlarmEvents(c), (std::vector<AlarmSeen>{{alarm, 5, 5, Active}}));
  // A good change moves it to b, which at 200 has passed 150: it fires.
  ASSERT_EQ(Alarm(c, ChangeAlarm, alarm, CounterBit | ValueBit, {b, 0, 150, 0, 0}), 0);
  EXPECT_EQ(AlarmEvents(c), (std::vector<AlarmSeen>{{alarm, 200, 150, Active}}));
  // The alarm stood at 6 when it left a, so a reaching 100 would fire it if its trigger were still
  // there.
  ASSERT_EQ(CounterRequest(c, SetCounter, a, 100), 0);
  EXPECT_TRUE(AlarmEvents(c).empty());
}

// Each client selects an alarm's events for itself: EventsBit in a ChangeAlarm acts on the
// sender's selection and not on the owner's.
TEST_P(SyncBothOrders, OtherClientsSelectAnAlarmsEvents) {
  TestClient &owner = client(0), &other = client(1), &third = client(2);
  uint32_t counter = owner.Id(1), alarm = owner.Id(2);
  ASSERT_EQ(CounterRequest(owner, CreateCounter, counter, 0), 0);
  ASSERT_EQ(CreateAlarmOn(owner, alarm, {counter, Absolute, 5, PosComparison, 0}, 10), 0);
  ASSERT_EQ(Alarm(owner, ChangeAlarm, alarm, EventsBit, {}, 0, 0), 0);  // the owner's own events off
  ASSERT_EQ(Alarm(other, ChangeAlarm, alarm, EventsBit, {}, 0, 1), 0);
  ASSERT_EQ(Alarm(third, ChangeAlarm, alarm, EventsBit, {}, 0, 1), 0);
  // Selecting and then deselecting must leave third out while other, selected in between, stays.
  ASSERT_EQ(Alarm(third, ChangeAlarm, alarm, EventsBit, {}, 0, 0), 0);
  ASSERT_EQ(CounterRequest(owner, SetCounter, counter, 7), 0);
  EXPECT_TRUE(AlarmEvents(owner).empty());
  EXPECT_TRUE(AlarmEvents(third).empty());
  EXPECT_EQ(AlarmEvents(other), (std::vector<AlarmSeen>{{alarm, 7, 5, Active}}));
  other.output.clear();

  // A selection missing from the alarm's list is reported, not fatal.
  auto *record = static_cast<SyncAlarm *>(FindResourceByType(alarm, ::Sync.alarmType));
  ASSERT_NE(record, nullptr);
  // The ID was never a selection, so the search through the list runs to its end; the call must
  // still return 0.
  EXPECT_EQ(syncFreeAlarmClient(record, other.Id(0x3FFFFF)), 0);

  // The selecting client goes; the alarm stays, and its destruction tells
  // only those still selecting.
  ReleaseClientResources(&other.record);
  // The value went from 5 to 15 at the first firing, so 20 fires the alarm again, this time with
  // nobody listening, and moves it on to 25.
  ASSERT_EQ(CounterRequest(owner, SetCounter, counter, 20), 0);
  EXPECT_TRUE(other.output.empty());
  ASSERT_EQ(Alarm(owner, ChangeAlarm, alarm, EventsBit, {}, 0, 1), 0);
  ASSERT_EQ(Sync(owner, DestroyAlarm, Body(owner).Card32(alarm)), 0);
  EXPECT_EQ(AlarmEvents(owner), (std::vector<AlarmSeen>{{alarm, 20, 25, Destroyed}}));
  EXPECT_TRUE(other.output.empty());
}

// The counters belong to other, so setting them leaves c's output alone and what appears there
// comes from the Await.
TEST_P(SyncBothOrders, AwaitReportsTheConditionsThatHold) {
  TestClient &c = client(0), &other = client(1);
  uint32_t a = other.Id(1), b = other.Id(2);
  ASSERT_EQ(CounterRequest(other, CreateCounter, a, 0), 0);
  ASSERT_EQ(CounterRequest(other, CreateCounter, b, 10), 0);

  // Already true: answered at once (difference 7 is over the threshold 0).
  ASSERT_EQ(AwaitOn(c, {{b, Absolute, 3, PosComparison, 0}}), 0);
  EXPECT_EQ(CounterEvents(c), (std::vector<CounterSeen>{{b, 3, 10, 0, false}}));
  EXPECT_FALSE(AwaitPending(c));

  // Two conditions on one counter and one on another: when one fires, all
  // that hold are reported, the count saying how many follow.
  ASSERT_EQ(AwaitOn(c, {{a, Absolute, 5, PosComparison, 0},
                        {b, Relative, 5, PosComparison, 0},
                        {a, Absolute, 3, PosTransition, 1}}),
            0);
  EXPECT_TRUE(c.output.empty());
  EXPECT_TRUE(AwaitPending(c));
  // Going from 0 to 4 crosses 3, and the difference of 1 reaches that condition's threshold of 1.
  // The 5 is not reached, and b at 10 is short of its relative 15, so a single event comes with
  // count 0.
  ASSERT_EQ(CounterRequest(other, SetCounter, a, 4), 0);
  EXPECT_EQ(CounterEvents(c), (std::vector<CounterSeen>{{a, 3, 4, 0, false}}));
  EXPECT_FALSE(AwaitPending(c));

  ASSERT_EQ(AwaitOn(c, {{a, Absolute, 6, PosComparison, 0},
                        {a, Absolute, 5, PosComparison, 0},
                        {b, Absolute, 8, NegComparison, 5}}),
            0);
  EXPECT_TRUE(c.output.empty());
  // Waking and reporting use different tests. b at 10 is not at or below 8, so the third condition
  // cannot end the wait; once a has ended it, b is reported because its difference of 2 is within
  // the threshold of 5.
  ASSERT_EQ(CounterRequest(other, SetCounter, a, 6), 0);
  EXPECT_EQ(CounterEvents(c), (std::vector<CounterSeen>{{a, 6, 6, 2, false}, {a, 5, 6, 1, false},
                                                        {b, 8, 10, 0, false}}));
  // The triggers went with the block: later changes report nothing.
  c.output.clear();
  ASSERT_EQ(CounterRequest(other, SetCounter, a, 100), 0);
  EXPECT_TRUE(c.output.empty());
}

// An Await on a destroyed counter ends, while an alarm on it survives without a counter.
TEST_P(SyncBothOrders, DestroyingACounterReleasesItsWaiters) {
  TestClient &c = client(0), &other = client(1);
  uint32_t a = other.Id(1), b = other.Id(2), alarm = c.Id(3);
  ASSERT_EQ(CounterRequest(other, CreateCounter, a, 0), 0);
  ASSERT_EQ(CounterRequest(other, CreateCounter, b, 0), 0);
  ASSERT_EQ(CreateAlarmOn(c, alarm, {a, Absolute, 50, PosComparison, 0}, 1), 0);
  ASSERT_EQ(AwaitOn(client(2), {{a, Absolute, 9, PosComparison, 0}, {a, Absolute, 8, NegTransition, 0},
                                {b, Absolute, 1, PosComparison, 0}}),
            0);
  ASSERT_EQ(Sync(other, DestroyCounter, Body(other).Card32(a)), 0);
  // Both conditions on a are reported as destroyed although neither test held. b is left out, as
  // its difference of -1 is below the threshold 0.
  EXPECT_EQ(CounterEvents(client(2)), (std::vector<CounterSeen>{{a, 9, 0, 1, true}, {a, 8, 0, 0, true}}));
  EXPECT_FALSE(AwaitPending(client(2)));
  // The alarm goes inactive and keeps its 50, and its counter then reads back as None.
  EXPECT_EQ(AlarmEvents(c), (std::vector<AlarmSeen>{{alarm, 0, 50, Inactive}}));
  AlarmQuery q = QueryAlarmOf(c, alarm);
  EXPECT_EQ(q.counter, 0u);
  EXPECT_EQ(q.state, Inactive);
  // b lost the await's trigger with the block.
  client(2).output.clear();
  ASSERT_EQ(CounterRequest(other, SetCounter, b, 5), 0);
  EXPECT_TRUE(client(2).output.empty());
}

TEST_F(SyncTest, TheOtherTriggersOfACounterStayWhenOneGoes) {
  TestClient &c = client(0);
  uint32_t counter = c.Id(1);
  ASSERT_EQ(CounterRequest(c, CreateCounter, counter, 0), 0);
  for (uint32_t i = 2; i <= 4; i++) ASSERT_EQ(CreateAlarmOn(c, c.Id(i), {counter, Absolute, 5, PosComparison, 0}, 10), 0);
  // Takes out the alarm made second of three, so the counter's list has to be joined up around it
  // whichever end new triggers go in at.
  ASSERT_EQ(Sync(c, DestroyAlarm, Body(c).Card32(c.Id(3))), 0);
  ASSERT_EQ(CounterRequest(c, SetCounter, counter, 5), 0);
  std::vector<uint32_t> fired;
  for (const AlarmSeen &e : AlarmEvents(c)) fired.push_back(e.alarm);
  // The order in which the triggers of one counter fire is not part of what is tested.
  std::sort(fired.begin(), fired.end());
  EXPECT_EQ(fired, (std::vector<uint32_t>{c.Id(2), c.Id(4)}));
}

// The alarm and the Await belong to c and their counter to other, so releasing c has to reach into
// another client's resource.
TEST_F(SyncTest, ResourcesGoWithTheirClients) {
  TestClient &c = client(0), &other = client(1);
  uint32_t counter = other.Id(1), alarm = c.Id(1);
  ASSERT_EQ(CounterRequest(other, CreateCounter, counter, 0), 0);
  ASSERT_EQ(CreateAlarmOn(c, alarm, {counter, Absolute, 5, PosComparison, 0}, 1), 0);
  ASSERT_EQ(AwaitOn(c, {{counter, Absolute, 9, PosComparison, 0}}), 0);
  ASSERT_EQ(Alarm(other, ChangeAlarm, alarm, EventsBit, {}, 0, 1), 0);
  // Set before the release, as for a client that is leaving, so that nothing is written to it;
  // cleared afterwards to leave the record usable.
  c.record.gone = 1;
  ReleaseClientResources(&c.record);
  c.record.gone = 0;
  // The counter no longer holds their triggers; the other client was told
  // that the alarm is destroyed.
  auto *record = static_cast<SyncCounter *>(FindResourceByType(counter, ::Sync.counterType));
  ASSERT_NE(record, nullptr);
  // Neither the alarm's trigger nor the Await's may remain, or the next change of the counter
  // would follow a pointer to freed memory.
  EXPECT_EQ(record->triggers, nullptr);
  EXPECT_EQ(AlarmEvents(other), (std::vector<AlarmSeen>{{alarm, 0, 5, Destroyed}}));
  EXPECT_TRUE(c.output.empty());
}

TEST_F(SyncTest, ServerTimeCountsTheClockAndWakesTheServerForItsAlarms) {
  TestClient &c = client(0);
  uint32_t time = ServerTimeId(), alarm = c.Id(1);
  EXPECT_EQ(Query(c, time), 5000);
  EXPECT_EQ(Block(), -1);  // nobody waits on it

  // 64 ms before the 32-bit clock wraps. The alarm's time, 100 ms on, lies beyond the wrap, and
  // the step to 60 still lies before it.
  const int64_t start = 0xFFFFFFC0;
  os_test::FakeNow = start;
  EXPECT_EQ(Query(c, time), start);
  ASSERT_EQ(CreateAlarmOn(c, alarm, {time, Relative, 100, PosComparison, 0}, 100), 0);
  EXPECT_EQ(Block(), 100);
  os_test::FakeNow += 60;
  EXPECT_EQ(Block(), 40);
  Wakeup();
  EXPECT_TRUE(AlarmEvents(c).empty());
  os_test::FakeNow += 45;  // past the wrap of the 32-bit clock
  Wakeup();
  EXPECT_EQ(AlarmEvents(c), (std::vector<AlarmSeen>{{alarm, start + 105, start + 100, Active}}));
  // The counter goes on past 2^32 instead of falling back to a small number with the clock.
  EXPECT_EQ(Query(c, time), start + 105);
  // The next time is the next step, not the one just reached.
  EXPECT_EQ(Block(), 95);
  ASSERT_EQ(Sync(c, DestroyAlarm, Body(c).Card32(alarm)), 0);
  // With its last trigger gone, SERVERTIME stops limiting the wait.
  EXPECT_EQ(Block(), -1);
}

TEST_F(SyncTest, AwaitOnServerTime) {
  TestClient &c = client(0);
  uint32_t time = ServerTimeId();
  ASSERT_EQ(AwaitOn(c, {{time, Relative, 30, PosComparison, 0}}), 0);
  EXPECT_EQ(Block(), 30);
  os_test::FakeNow += 30;
  // The wait is over exactly at 5030, not a millisecond later; the event itself is looked for
  // after the wakeup handlers have run.
  EXPECT_EQ(Block(), 0);
  Wakeup();
  EXPECT_EQ(CounterEvents(c), (std::vector<CounterSeen>{{time, 5030, 5030, 0, false}}));
  EXPECT_EQ(Block(), -1);
}

TEST_F(SyncTest, Priorities) {
  TestClient &c = client(0), &other = client(1);
  uint32_t counter = other.Id(1);
  ASSERT_EQ(CounterRequest(other, CreateCounter, counter, 0), 0);
  // Cleared first, so that finding them set afterwards can be put down to the request.
  YieldFlag = false;
  GenerationStopBits = 0;
  // Any resource ID stands for the client that owns it, so other's counter names other. The
  // priority is signed and travels as its 32-bit pattern.
  ASSERT_EQ(Sync(c, SetPriority, Body(c).Card32(counter).Card32(uint32_t(-3))), 0);
  EXPECT_EQ(other.record.priority, -3);
  EXPECT_TRUE(YieldFlag);
  EXPECT_EQ(GenerationStopBits, GenerationStopPriority);
  GenerationStopBits = 0;
  ASSERT_EQ(Sync(c, GetPriority, Body(c).Card32(counter)), 0);
  EXPECT_EQ(int32_t(Output(c).Card32(8)), -3);
  // ID 0 stands for the client that sends the request.
  ASSERT_EQ(Sync(c, SetPriority, Body(c).Card32(0).Card32(7)), 0);
  ASSERT_EQ(Sync(c, GetPriority, Body(c).Card32(0)), 0);
  EXPECT_EQ(Output(c).Card32(8), 7u);
  EXPECT_EQ(c.record.priority, 7);
  // The priorities and the yield flag go back to their resting values, so that nothing run later
  // is scheduled by them.
  c.record.priority = 0;
  other.record.priority = 0;
  YieldFlag = false;
}

}  // namespace
}  // namespace extension_test
