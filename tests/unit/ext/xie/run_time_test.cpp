// Photoflos run through the real requests in both byte orders, with test
// implementations chosen by the real implementation choice: the life cycle
// of immediate and stored flos, client data in pieces, the errors of the
// requests that feed and read a run, Await and Abort, a client that goes
// while its run waits, the order of shut-down and concludes, failures in
// link and start-up, the stall guard, and runs that spend their work budget
// and go on from the work queue while another client is served.
#include <functional>

#include "callback_list.h"
#include "connection_setup.h"
#include "ext/xie/xie_run_fixture.h"
#include "work_queue.h"

namespace xie_test {
namespace {

// Phototags count from 1 in list order: the import is 1, the export 2. The import's parameter is
// its unit size in bytes, the export's is the phototag it reads from.
const std::vector<TestElement> ImportToExport = {{ClientImport, {1}}, {ClientExport, {1}}};

// Helpers shared by the tests below. GetParam() is true when the clients' byte order is swapped.
class XieRunLifeTest : public XieRunTest {
 protected:
  // Returns the photospace ID that immediate flos are addressed with. Requests on stored flos pass
  // 0 in its place.
  uint32_t Space(TestClient &c, uint32_t n = 1) {
    EXPECT_EQ(Create(c, CreatePhotospace, c.Id(n)), 0);
    return c.Id(n);
  }
  // Reads the export until it reports no more data; the states seen last.
  std::vector<uint8_t> ReadAll(TestClient &c, uint32_t space, uint32_t flo, uint16_t tag, int *lastState) {
    std::vector<uint8_t> all;
    // The bound turns an export that never stops reporting more data into a failed check instead
    // of a hang.
    for (int guard = 0; guard < 100; guard++) {
      auto [state, bytes] = Get(c, space, flo, tag, 1 << 20);
      all.insert(all.end(), bytes.begin(), bytes.end());
      *lastState = state;
      if (state != 2) break;  // 2: more to come
    }
    return all;
  }
  // The client goes the way the core lets it go: the client-state callbacks
  // first, then its resources.
  void Gone(TestClient &c) {
    // Marked gone before the callbacks run, so that whatever they end already sees a client that
    // must not be written to.
    c.record.gone = 1;
    c.record.state = ClientStateGone;
    InvokeCallbacks(&ClientStateListeners, &c.record);
    ReleaseClientResources(&c.record);
    // Brings the record back to life with an empty resource table, since the fixture's client goes
    // on being used after its departure was played through.
    c.record.state = ClientStateRunning;
    c.record.gone = 0;
    ASSERT_TRUE(InitClientResourceTable(&c.record));
  }
};

TEST_P(XieRunLifeTest, AnImmediateFloTakesItsDataSplitAtEveryByteAndGivesItBack) {
  TestClient &c = client(0);
  uint32_t space = Space(c);
  const std::vector<uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // Runs 12 times for 11 bytes. Split 0 sends an empty first piece, split 11 an empty last piece
  // that carries nothing but the end of the data.
  for (size_t split = 0; split <= image.size(); split++) {
    SCOPED_TRACE(split);
    // A new ID for each split, 10 to 21, so no round depends on the one before having freed its
    // flo.
    uint32_t flo = c.Id(10 + uint32_t(split));
    ASSERT_EQ(Immediate(c, space, flo, ImportToExport), 0);
    EXPECT_TRUE(c.output.empty()) << "the run waits for data";
    FloQuery waiting = Query(c, space, flo);
    EXPECT_EQ(waiting.state, 2);
    // The query lists the phototags of imports that still expect data, and apart from them the
    // exports that have data ready.
    EXPECT_EQ(waiting.imports, std::vector<uint16_t>{1});
    EXPECT_TRUE(waiting.exports.empty());
    ASSERT_EQ(Put(c, space, flo, 1, {image.begin(), image.begin() + long(split)}, false), 0);
    ASSERT_EQ(Put(c, space, flo, 1, {image.begin() + long(split), image.end()}, true), 0);
    // The final piece takes the import off its list, and the export appears because its data has
    // not been fetched yet.
    FloQuery holding = Query(c, space, flo);
    EXPECT_EQ(holding.state, 2) << "the export's data keeps the run going";
    EXPECT_TRUE(holding.imports.empty());
    EXPECT_EQ(holding.exports, std::vector<uint16_t>{2});
    int state = 0;
    EXPECT_EQ(ReadAll(c, space, flo, 2, &state), image);
    EXPECT_EQ(state, 1) << "done";
    EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeDone});
    EXPECT_EQ(ImmediateFlo(space, flo), nullptr) << "an immediate flo goes with its run";
    // State 3 is the answer for a flo that does not exist; it is no error.
    EXPECT_EQ(Query(c, space, flo).state, 3);
  }
}

TEST_P(XieRunLifeTest, ClientDataIsSwappedByItsUnitsAndComesBackAsSent) {
  TestClient &c = client(0);
  uint32_t space = Space(c), flo = c.Id(2);
  ASSERT_EQ(Immediate(c, space, flo, {{ClientImport, {2}}, {ClientExport, {1}}}), 0);
  ASSERT_EQ(Put(c, space, flo, 1, {1, 2, 3, 4}, true), 0);
  // Looks at the strip held for the export before it is fetched. The bytes are swapped on the way
  // in and again on the way out, so the reply alone could not tell whether any swap took place.
  XieStrip *kept = XieListFirst<XieStrip>(ImmediateFlo(space, flo)->elements[2]->outStrips[0]);
  ASSERT_NE(kept, nullptr);
  std::vector<uint8_t> held(kept->data, kept->data + 4);
  // Swapping works within each 2-byte unit: 1 2 3 4 becomes 2 1 4 3, not 4 3 2 1.
  const std::vector<uint8_t> hostOrder =
      GetParam() ? std::vector<uint8_t>{2, 1, 4, 3} : std::vector<uint8_t>{1, 2, 3, 4};
  EXPECT_EQ(held, hostOrder) << "16-bit units in the server's byte order";
  int state = 0;
  EXPECT_EQ(ReadAll(c, space, flo, 2, &state), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeDone});
}

TEST_P(XieRunLifeTest, AnOddCountOfTwoByteUnitsEndsTheRunWithFloValue) {
  TestClient &c = client(0);
  uint32_t space = Space(c), flo = c.Id(2);
  ASSERT_EQ(Immediate(c, space, flo, {{ClientImport, {2}}, {ClientExport, {1}}}), 0);
  // Three bytes are one whole unit and half of another. As the data is marked final, the missing
  // half can never arrive.
  ASSERT_EQ(Put(c, space, flo, 1, {1, 2, 3}, true), 0);
  EXPECT_EQ(FloErrorClasses(c), std::vector<int>{FloErrorValue}) << "sent once: run and request client are one";
  SeenError e = ErrorSeen(c);
  EXPECT_EQ(e.specific32, 3u);
  EXPECT_EQ(e.spaceId, space);
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeError});
  EXPECT_EQ(ImmediateFlo(space, flo), nullptr);
}

TEST_P(XieRunLifeTest, RequestsOnARunAnswerTheErrorsOfTheirFaults) {
  TestClient &c = client(0);
  uint32_t space = Space(c), flo = c.Id(2), stored = c.Id(3), missing = c.Id(9);
  // An import outside the graph (no export reads it) has no run-time record.
  ASSERT_EQ(Immediate(c, space, flo, {{ClientImport, {1}}, {ClientExport, {1}}, {ClientImport, {1}}}), 0);
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, stored, ImportToExport)), 0);
  struct Case {
    const char *what;
    // Kept as a call to make later, because the run it works on may first have to be started again
    // by the loop.
    std::function<void()> request;
    int code, floClass;
    uint32_t value;
    int phototag, type;
    // Whether the fault ends the run. Those found while looking up or starting a flo leave it
    // alone; those about a wrong element or band end it with an error.
    bool runEnds;
  };
  const Case cases[] = {
      {"immediate flo in a missing photospace", [&] { Immediate(c, missing, flo, ImportToExport); }, XieErrorFlo,
       FloErrorID, flo, 0, 0, false},
      {"an ID running in the photospace", [&] { Immediate(c, space, flo, ImportToExport); }, XieErrorFlo, FloErrorID,
       flo, 0, 0, false},
      {"data for a missing flo", [&] { Put(c, space, missing, 1, {1}, true); }, XieErrorFlo, FloErrorID, missing, 0, 0,
       false},
      {"data for a stored flo not running", [&] { Put(c, 0, stored, 1, {1}, true); }, XieErrorFlo, FloErrorAccess,
       stored, 0, 0, false},
      {"data read from a stored flo not running", [&] { Get(c, 0, stored, 2, 10); }, XieErrorFlo, FloErrorAccess,
       stored, 0, 0, false},
      {"a stored flo executed while running", [&] { Execute(c, stored); }, XieErrorFlo, FloErrorAccess, stored, 0, 0,
       false},
      {"data into an import outside the graph", [&] { Put(c, space, flo, 3, {1}, false); }, XieErrorFlo,
       FloErrorElement, flo, 3, ClientImport, true},
      {"data into the export", [&] { Put(c, space, flo, 2, {1}, false); }, XieErrorFlo, FloErrorElement, flo, 2,
       ClientExport, true},
      {"data into phototag 0", [&] { Put(c, space, flo, 0, {1}, false); }, XieErrorFlo, FloErrorElement, flo, 0, 0,
       true},
      {"a band the import does not have", [&] { Put(c, space, flo, 1, {1}, false, 1); }, XieErrorFlo, FloErrorValue,
       flo, 1, ClientImport, true},
      {"data read from the import", [&] { Get(c, space, flo, 1, 10); }, XieErrorFlo, FloErrorElement, flo, 1,
       ClientImport, true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // The stored flo must be idle for the two cases before this one and running for this one, so
    // it is started only here. The order of the table therefore matters.
    if (std::string(k.what) == "a stored flo executed while running") {
      ASSERT_EQ(Execute(c, stored), 0);
    }
    // A case that ends the run also removes the immediate flo. It is made again with the same
    // three elements, so that phototag 3 is still the import nobody reads.
    if (!ImmediateFlo(space, flo)) {
      ASSERT_EQ(Immediate(c, space, flo, {{ClientImport, {1}}, {ClientExport, {1}}, {ClientImport, {1}}}), 0);
    }
    k.request();
    SeenError e = ErrorSeen(c);
    EXPECT_EQ(e.code, k.code);
    EXPECT_EQ(e.floClass, k.floClass);
    EXPECT_EQ(e.value, k.value);
    EXPECT_EQ(e.phototag, k.phototag);
    EXPECT_EQ(e.elementType, k.type);
    EXPECT_EQ(ImmediateFlo(space, flo) == nullptr, k.runEnds);
    if (k.runEnds) {
      // The client that started the run also hears how it ended, besides the error for its
      // request.
      EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeError});
    }
  }
  EXPECT_EQ(Query(c, 0, stored).state, 2) << "the refused ExecutePhotoflo left the run alone";
}

TEST_P(XieRunLifeTest, PutClientDataNeverReadsPastItsRequest) {
  TestClient &c = client(0);
  uint32_t space = Space(c), flo = c.Id(2);
  ASSERT_EQ(Immediate(c, space, flo, ImportToExport), 0);
  // 8 bytes of data follow; the count claims 9.
  Wire w = Body(c).Card32(space).Card32(flo).Card16(1).Card8(1).Card8(0).Card32(9).Pad(8);
  // The length check must compare the count with what the request really carries: 9 bytes do not
  // fit in the 8 that follow.
  EXPECT_EQ(XieRequest(c, PutClientData, w), ErrorBadLength);
  // This body stops before the byte count, so the length has to be checked before that field is
  // read.
  EXPECT_EQ(XieRequest(c, PutClientData, Body(c).Card32(space).Card32(flo).Card16(1).Card8(1).Card8(0), 4),
            ErrorBadLength);
  EXPECT_EQ(Query(c, space, flo).state, 2) << "nothing reached the run";
  EXPECT_EQ(Query(c, space, flo).imports, std::vector<uint16_t>{1});
}

TEST_P(XieRunLifeTest, AStoredFloIsLinkedOnceAndStartedAtEveryExecution) {
  TestClient &c = client(0);
  uint32_t flo = c.Id(2);
  // A generator of 20 strips of 8 bytes and a sink: neither waits for a client, so the whole run
  // happens inside ExecutePhotoflo.
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, flo, {{Generator, {20, 8}}, {Sink, {1}}})), 0);
  ASSERT_EQ(Execute(c, flo), 0);
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeDone}) << "a flo without client data ends at once";
  ASSERT_EQ(Execute(c, flo), 0);
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeDone});
  const std::vector<std::string> run = {"init 1", "init 2", "reset 1", "reset 2", "conclude 1 ok", "conclude 2 ok"};
  // The creates stand once in front and the run's entries twice: linking is kept between
  // executions, while init, reset and conclude belong to each one.
  std::vector<std::string> expected = {"create 1", "create 2"};
  expected.insert(expected.end(), run.begin(), run.end());
  expected.insert(expected.end(), run.begin(), run.end());
  EXPECT_EQ(RunLog, expected);
  // A change between runs: the old records go by their own vectors, new
  // ones are made.
  RunLog.clear();
  // Replaces the element at phototag 1 alone, giving the generator 30 strips instead of 20.
  Wire modify = Body(c).Card32(flo).Card16(1).Card16(1);
  AppendElement(modify, {Generator, {30, 8}});
  ASSERT_EQ(XieRequest(c, ModifyPhotoflo, modify), 0);
  ASSERT_EQ(Execute(c, flo, false), 0);
  EXPECT_TRUE(DoneOutcomes(c).empty()) << "no notify asked for";
  // Both elements are destroyed and made again although one changed, and both old records go
  // before the first new one is made.
  expected = {"destroy 1", "destroy 2", "create 1", "create 2"};
  expected.insert(expected.end(), run.begin(), run.end());
  EXPECT_EQ(RunLog, expected);
}

TEST_P(XieRunLifeTest, ARunningStoredFloRefusesChangesAndGoesOn) {
  TestClient &c = client(0);
  uint32_t flo = c.Id(2);
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, flo, ImportToExport)), 0);
  ASSERT_EQ(Execute(c, flo), 0);
  Wire modify = Body(c).Card32(flo).Card16(1).Card16(1);
  AppendElement(modify, {ClientImport, {1}});
  // Refused with a flo error in the output, so the request function still returns 0.
  // RedefinePhotoflo below behaves alike.
  ASSERT_EQ(XieRequest(c, ModifyPhotoflo, modify), 0);
  EXPECT_EQ(ErrorSeen(c).floClass, FloErrorAccess);
  ASSERT_EQ(XieRequest(c, RedefinePhotoflo, FloBody(c, flo, ImportToExport)), 0);
  EXPECT_EQ(ErrorSeen(c).floClass, FloErrorAccess);
  // The run started before the two refusals still takes data and delivers it, so neither touched
  // its elements.
  ASSERT_EQ(Put(c, 0, flo, 1, {7, 8}, true), 0);
  int state = 0;
  EXPECT_EQ(ReadAll(c, 0, flo, 2, &state), (std::vector<uint8_t>{7, 8}));
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeDone});
  EXPECT_EQ(Query(c, 0, flo).state, 1) << "a stored flo stays, inactive";
}

TEST_P(XieRunLifeTest, ShutDownComesOnceAndBeforeTheConcludesOnEveryPath) {
  TestClient &c = client(0);
  uint32_t space = Space(c);
  // All resets come before the first conclude. An element may thus rely on its neighbours being
  // shut down when it concludes.
  const std::vector<std::string> afterError = {"reset 1", "reset 2", "conclude 1 not ok", "conclude 2 not ok"};
  struct Path {
    const char *what;
    std::function<void(uint32_t flo)> end;
    int outcome;
  };
  const Path paths[] = {
      {"an error",
       [&](uint32_t flo) {
         // An odd byte count for 2-byte units, the same fault as in the FloValue test, makes the
         // run end from within.
         Put(c, space, flo, 1, {1, 2, 3}, true);
       },
       PhotofloOutcomeError},
      {"Abort", [&](uint32_t flo) { XieRequest(c, Abort, Body(c).Card32(space).Card32(flo)); }, PhotofloOutcomeAborted},
  };
  uint32_t n = 10;
  for (const Path &path : paths) {
    SCOPED_TRACE(path.what);
    uint32_t flo = c.Id(n++);
    ASSERT_EQ(Immediate(c, space, flo, {{ClientImport, {2}}, {ClientExport, {1}}}), 0);
    // Drops the create and init entries, leaving just what the end of the run logs.
    RunLog.clear();
    path.end(flo);
    // The flo is immediate, so its elements are destroyed with it; those last two entries are cut
    // off to compare the shut-down alone.
    std::vector<std::string> ends(RunLog.begin(), RunLog.end() - 2);  // then the two destroys
    EXPECT_EQ(ends, afterError);
    EXPECT_EQ(DoneOutcomes(c), std::vector<int>{path.outcome});
    EXPECT_EQ(ImmediateFlo(space, flo), nullptr);
  }
}

TEST_P(XieRunLifeTest, FailuresInLinkAndStartUpEndTheRunAndLaterElementsCope) {
  TestClient &c = client(0);
  uint32_t space = Space(c);
  // Linking stops at element 2: element 3 is never created and nothing is started, so no reset
  // follows. All three still conclude, which means a conclude must cope with an element that was
  // never made. Only element 1 has something to destroy.
  ASSERT_EQ(Immediate(c, space, c.Id(2), {{Generator, {4, 8}}, {FailingCreate, {1}}, {Sink, {2}}}), 0);
  EXPECT_EQ(FloErrorClasses(c), std::vector<int>{FloErrorAlloc});
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeError});
  EXPECT_EQ(RunLog, (std::vector<std::string>{"create 1", "create 2 fails", "conclude 1 not ok", "conclude 2 not ok",
                                              "conclude 3 not ok", "destroy 1"}));
  RunLog.clear();
  // Here all three are created and start-up stops at element 2. Reset, conclude and destroy still
  // visit element 3, whose init never ran, so these must not count on what init sets up.
  ASSERT_EQ(Immediate(c, space, c.Id(3), {{Generator, {4, 8}}, {FailingInit, {1}}, {Sink, {2}}}), 0);
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeError});
  EXPECT_EQ(RunLog, (std::vector<std::string>{"create 1", "create 2", "create 3", "init 1", "init 2 fails", "reset 1",
                                              "reset 2", "reset 3", "conclude 1 not ok", "conclude 2 not ok",
                                              "conclude 3 not ok", "destroy 1", "destroy 2", "destroy 3"}))
      << "the element never started is reset too";
  // Emptying the vectors makes the type known but without an implementation, and linking must
  // report that against the element's own phototag, 2.
  selectors[ElementMatchHistogram].vectors = {};  // a type whose implementation is not built
  ASSERT_EQ(Immediate(c, space, c.Id(4), {{Generator, {4, 8}}, {ElementMatchHistogram, {1}}, {Sink, {2}}}), 0);
  SeenError e = ErrorSeen(c);
  EXPECT_EQ(e.floClass, FloErrorImplementation) << "a type with no implementation";
  EXPECT_EQ(e.phototag, 2);
}

TEST_P(XieRunLifeTest, AwaitHoldsASecondClientUntilTheRunEnds) {
  TestClient &c = client(0), &waiter = client(1);
  uint32_t space = Space(c), flo = c.Id(2);
  // Sent before the flo exists. If it were kept, the waiter would already be on the new run's list
  // in the check below.
  ASSERT_EQ(XieRequest(waiter, Await, Body(waiter).Card32(space).Card32(flo)), 0);
  ASSERT_EQ(Immediate(c, space, flo, ImportToExport), 0);
  EXPECT_EQ(ImmediateFlo(space, flo)->awaitCount, 0u) << "an Await before the run returns at once";
  ASSERT_EQ(XieRequest(waiter, Await, Body(waiter).Card32(space).Card32(flo)), 0);
  EXPECT_TRUE(waiter.output.empty()) << "no reply";
  // Good only while the run lasts. The fetch of the last data removes the flo, so from there on
  // the test looks it up again.
  Photoflo *running = ImmediateFlo(space, flo);
  ASSERT_EQ(running->awaitCount, 1u);
  EXPECT_EQ(running->awaitClients[0], &waiter.record);
  ASSERT_EQ(Put(c, space, flo, 1, {5}, true), 0);
  EXPECT_EQ(running->awaitCount, 1u) << "still running while the export holds data";
  // Taking the last byte ends the run: the state is 1 and the flo is gone when the request
  // returns.
  ASSERT_EQ(Get(c, space, flo, 2, 10).first, 1);
  EXPECT_EQ(ImmediateFlo(space, flo), nullptr);
  // A second run, aborted by a third client: the run client hears of it.
  ASSERT_EQ(Immediate(c, space, flo, ImportToExport), 0);
  ASSERT_EQ(XieRequest(waiter, Await, Body(waiter).Card32(space).Card32(flo)), 0);
  // The outcome goes to the client that started the run. The one that aborts it gets no event, and
  // no error if the flo has already ended.
  ASSERT_EQ(XieRequest(client(2), Abort, Body(client(2)).Card32(space).Card32(flo)), 0);
  EXPECT_EQ(ImmediateFlo(space, flo), nullptr);
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeAborted});
  EXPECT_TRUE(client(2).output.empty());
  ASSERT_EQ(XieRequest(client(2), Abort, Body(client(2)).Card32(space).Card32(flo)), 0) << "nothing to abort";
}

TEST_P(XieRunLifeTest, AClientThatGoesEndsItsRunsAndLeavesEveryList) {
  TestClient &owner = client(0), &runner = client(1), &waiter = client(2);
  // The runner owns just the photospace; both stored flos belong to the owner and so outlive the
  // runner.
  uint32_t stored = owner.Id(2), other = owner.Id(3), space = Space(runner, 4);
  ASSERT_EQ(XieRequest(owner, CreatePhotoflo, FloBody(owner, stored, ImportToExport)), 0);
  ASSERT_EQ(XieRequest(owner, CreatePhotoflo, FloBody(owner, other, ImportToExport)), 0);
  ASSERT_EQ(Execute(runner, stored), 0);  // another client's stored flo
  ASSERT_EQ(Execute(owner, other), 0);
  ASSERT_EQ(Immediate(owner, space, owner.Id(5), ImportToExport), 0);  // in the runner's photospace
  // One await in each direction: the waiter on the run that will end, the runner on the run that
  // will go on. The first list must let go of its client, the second must drop the one that
  // leaves.
  ASSERT_EQ(XieRequest(waiter, Await, Body(waiter).Card32(0).Card32(stored)), 0);
  ASSERT_EQ(XieRequest(runner, Await, Body(runner).Card32(0).Card32(other)), 0);
  ASSERT_EQ(Put(runner, 0, other, 1, {1}, false), 0);  // the runner fed the other flo last
  // Emptied here so that the check further down sees only what the runner's departure sends.
  owner.output.clear();
  Gone(runner);
  // These pointers stay good because stored flos belong to the owner, whose resources are not
  // released.
  Photoflo *mine = Stored(stored), *theirs = Stored(other);
  EXPECT_FALSE(mine->flags & PhotofloActive) << "its run ended";
  EXPECT_EQ(mine->runClient, nullptr);
  EXPECT_EQ(mine->awaitCount, 0u) << "the waiter was let go";
  EXPECT_TRUE(waiter.output.empty()) << "quietly";
  EXPECT_TRUE(theirs->flags & PhotofloActive) << "a run it only fed goes on";
  // The run remembered the runner as the last client to send it a request. That pointer must be
  // cleared, or a later error would be sent to a client that has left.
  EXPECT_EQ(theirs->reqClient, nullptr);
  EXPECT_EQ(theirs->awaitCount, 0u) << "it left the await list";
  EXPECT_TRUE(owner.output.empty()) << "the immediate flo in its photospace ended quietly";
  // The 1 fed by the runner is still in the run, so the owner's 2 completes the data and both
  // bytes come out.
  ASSERT_EQ(Put(owner, 0, other, 1, {2}, true), 0);
  int state = 0;
  EXPECT_EQ(ReadAll(owner, 0, other, 2, &state), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(DoneOutcomes(owner), std::vector<int>{PhotofloOutcomeDone});
}

TEST_P(XieRunLifeTest, DestroyingARunningFloOrItsPhotospaceIsQuiet) {
  TestClient &c = client(0);
  uint32_t space = Space(c), stored = c.Id(2);
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, stored, ImportToExport)), 0);
  ASSERT_EQ(Execute(c, stored), 0);
  // Leaves two bytes waiting in the export, so the flo is destroyed in the middle of a run with
  // strips still held.
  ASSERT_EQ(Put(c, 0, stored, 1, {1, 2}, true), 0);
  ASSERT_EQ(XieRequest(c, DestroyPhotoflo, Body(c).Card32(stored)), 0);
  EXPECT_TRUE(c.output.empty()) << "neither PhotofloDone nor a flo error";
  ASSERT_EQ(Immediate(c, space, c.Id(3), ImportToExport), 0);
  ASSERT_EQ(Immediate(c, space, c.Id(4), ImportToExport), 0);
  // Destroying a photospace takes its running flos along, here two at once, and none of them
  // reports its end.
  ASSERT_EQ(Create(c, DestroyPhotospace, space), 0);
  EXPECT_TRUE(c.output.empty());
  // The second request finds nothing under the ID, which proves that the first removed the
  // photospace itself and not only its flos.
  ASSERT_EQ(Create(c, DestroyPhotospace, space), 0);
  EXPECT_EQ(ErrorSeen(c).code, XieErrorPhotospace);
}

TEST_P(XieRunLifeTest, AnElementThatNeverMovesDataFailsAfterTenThousandActivations) {
  TestClient &c = client(0);
  uint32_t space = Space(c);
  // With a smaller budget the run would leave the request unfinished, and the checks below would
  // come too early.
  Xie.runBudget = UINT32_MAX;  // one pass, inside the request
  const std::vector<TestElement> flo = {{Generator, {4, 8}}, {Hoarder, {1}}, {Sink, {2}}};
  ASSERT_EQ(Immediate(c, space, c.Id(2), flo), 0);
  // The limit is exact: the run ends at 10000 calls without a strip moved, and the error names the
  // hoarder at phototag 2, not its neighbours.
  EXPECT_EQ(hoardCalls, 10000);
  SeenError e = ErrorSeen(c);
  EXPECT_EQ(e.floClass, FloErrorImplementation);
  EXPECT_EQ(e.phototag, 2);
  EXPECT_EQ(e.elementType, Hoarder);
  // A strip moved in between starts the count again.
  hoardCalls = 0;
  // With the count started again at call 9000, the failure is due near 9000 + 10000 = 19000,
  // between the two bounds. Without the new start it would come at 10000 and miss the lower one.
  hoardPassEvery = 9000;
  ASSERT_EQ(Immediate(c, space, c.Id(3), flo), 0);
  EXPECT_GT(hoardCalls, 10000);
  EXPECT_LT(hoardCalls, 20000);
  EXPECT_EQ(ErrorSeen(c).floClass, FloErrorImplementation);
}

// 64 strips of one 8192-byte line each, made without client data.
const std::vector<TestElement> LargeFlo = {{Generator, {64, 8192}}, {Sink, {1}}};

TEST_P(XieRunLifeTest, ARunPastItsBudgetGoesOnFromTheWorkQueueWhileOthersAreServed) {
  TestClient &c = client(0), &other = client(1);
  uint32_t space = Space(c), flo = c.Id(2);
  // Far below what 64 strips need, so the run must stop early and leave the rest to later passes.
  Xie.runBudget = 8;
  ASSERT_EQ(Immediate(c, space, flo, LargeFlo), 0);
  Photoflo *running = ImmediateFlo(space, flo);
  ASSERT_NE(running, nullptr);
  EXPECT_TRUE(XieRunIsContinuing(running));
  EXPECT_TRUE(c.output.empty()) << "PhotofloDone comes later";
  // The client is held while its run continues, so its next requests wait until the run is over,
  // just as if it had finished inside the request.
  ASSERT_EQ(running->runState->heldCount, 1u);
  EXPECT_EQ(running->runState->heldClients[0], &c.record) << "its client waits for the run";
  // A wait of 0 keeps the server polling. If it slept until the next client input, the rest of the
  // run would stand still.
  EXPECT_EQ(extension_test::WaitLeftByBlockHandlers(), 0) << "the wait loop does not sleep";
  int rounds = 0;
  bool servedBetween = false;
  // The flo is looked up anew in each round because it disappears with its run, which makes the
  // pointer taken above stale. The bound keeps a run that never ends from hanging the test.
  while (ImmediateFlo(space, flo) && rounds < 1000) {
    // Asked by the second client, since the first is held. State 2 says that the flo is still
    // active.
    EXPECT_EQ(Query(other, space, flo).state, 2) << "another client is answered between the passes";
    servedBetween = true;
    EXPECT_TRUE(c.output.empty());
    RunWorkQueue();
    rounds++;
  }
  EXPECT_TRUE(servedBetween);
  // More than four passes show that the budget is applied to each pass and not just to the first.
  EXPECT_GT(rounds, 4);
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeDone});
  EXPECT_TRUE(XieListEmpty(Xie.continuingRuns));
  // With no run left to continue, the block handlers must let the wait loop sleep again; otherwise
  // the server would spin for good.
  EXPECT_NE(extension_test::WaitLeftByBlockHandlers(), 0);
  // Unbounded, the same flo gives the same result inside the request.
  Xie.runBudget = UINT32_MAX;
  ASSERT_EQ(Immediate(c, space, flo, LargeFlo), 0);
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeDone});
}

TEST_P(XieRunLifeTest, AContinuingRunEndsCleanlyWhenAbortedOrWhenItsClientGoes) {
  TestClient &c = client(0), &other = client(1);
  uint32_t space = Space(c), flo = c.Id(2);
  Xie.runBudget = 8;
  ASSERT_EQ(Immediate(c, space, flo, LargeFlo), 0);
  // The abort must come from another client, as the one that started the run is held until it
  // ends.
  ASSERT_EQ(XieRequest(other, Abort, Body(other).Card32(space).Card32(flo)), 0);
  EXPECT_EQ(ImmediateFlo(space, flo), nullptr);
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeAborted});
  // The run has to leave this list before its flo is freed, since the work procedure is still
  // queued and goes through the list on its next call.
  EXPECT_TRUE(XieListEmpty(Xie.continuingRuns));
  RunWorkQueue();  // the work procedure finds nothing left and is done
  // A stored flo run by a client that goes while its run continues.
  uint32_t stored = other.Id(3);
  // The flo belongs to the other client, so it is still there to be looked at after the running
  // client has gone.
  ASSERT_EQ(XieRequest(other, CreatePhotoflo, FloBody(other, stored, LargeFlo)), 0);
  ASSERT_EQ(Execute(c, stored), 0);
  EXPECT_TRUE(XieRunIsContinuing(Stored(stored)));
  Gone(c);
  EXPECT_FALSE(Stored(stored)->flags & PhotofloActive);
  // The flo survives but its run does not: the entry must be off the list, or the next pass would
  // go on with a run whose client no longer exists.
  EXPECT_TRUE(XieListEmpty(Xie.continuingRuns));
  RunWorkQueue();
}

TEST_P(XieRunLifeTest, AStuckRunIsCaughtAcrossPassesAndReportedFromTheWorkQueue) {
  TestClient &c = client(0);
  uint32_t space = Space(c);
  // Small enough to spread the activations over many passes, so the count of fruitless ones must
  // live in the run and not in a single pass.
  Xie.runBudget = 64;
  ASSERT_EQ(Immediate(c, space, c.Id(2), {{Generator, {4, 8}}, {Hoarder, {1}}, {Sink, {2}}}), 0);
  // Runs until the list of continuing runs is empty; the bound covers a stall guard that never
  // strikes.
  for (int round = 0; round < 1000 && !XieListEmpty(Xie.continuingRuns); round++) RunWorkQueue();
  // The same number as with an unlimited budget: a new pass neither starts the count again nor
  // skips an activation.
  EXPECT_EQ(hoardCalls, 10000);
  // The error comes from the work queue, after the request that started the run has returned, and
  // still reaches the client that sent it.
  EXPECT_EQ(FloErrorClasses(c), std::vector<int>{FloErrorImplementation});
  EXPECT_EQ(DoneOutcomes(c), std::vector<int>{PhotofloOutcomeError});
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XieRunLifeTest, ::testing::Bool());

}  // namespace
}  // namespace xie_test
