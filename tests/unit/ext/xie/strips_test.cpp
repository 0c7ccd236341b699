// The strip manager on a running flo whose run-time records are made by
// hand: allocation through the cache, clones and their release, delivery
// to consumers, lines and byte runs written and read, line arrays, the
// release of consumed input, stored lists, and client data in and out.
#include <cstring>

#include "ext/xie/xie_test_screen.h"

namespace xie_test {
namespace {

// The tests play the elements' part themselves: they build a small flo, set band formats, open
// inputs or outputs, and then call one strip function directly. Strips go from a producer's output
// band to the `strips` list of each consumer's band, where `current` is the unit being read,
// `availEnd` the end of what has arrived and `queued` the units still held. Formats are set before
// a band is opened, and a test that fills a queue by hand moves `availEnd` and `queued` along with
// it. Memory is judged through the global XieCounters, which flos share.
constexpr uint16_t ClientLUT = ElementImportClientLUT, Point = ElementPoint, Export = ElementExportDrawable,
                   ClientExport = ElementExportClientLUT;

class XieStripsTest : public XieTest {
 protected:
  RunningFlo run;
  // One unit of this format is one byte in these tests, so 100 units need a buffer of 100 bytes.
  BandFormat stream = {BandClassStream, 0, 0, 8, 0, 0, 0, 8, 0};

  void SetUp() override {
    XieTest::SetUp();
    // The log is static and would carry entries over from an earlier test, while the client data
    // test compares the whole of it.
    RunningFlo::runs.clear();
  }
  void TearDown() override {
    // The flo goes first, while what the base fixture set up is still in place.
    run.Release();
    XieTest::TearDown();
  }

  // Element 1's output band 0 and every consumer input of it get `format`.
  void Feed(const BandFormat &format) {
    // Both ends need the same format, because delivery passes over a consumer whose input is of
    // another class. A test that wants a mismatch changes one input after this call, which would
    // overwrite it.
    run.Element(1)->outFormats[0] = format;
    for (ElementInput *in = run.Element(1)->consumers; in; in = in->nextConsumer) in->formats[0] = format;
  }
  // Returns null when the allocation is refused. A `fill` of 0 leaves the buffer as the allocator
  // gave it, so a test can see whether it came back cleared.
  XieStrip *Strip(const BandFormat &format, uint32_t first, uint32_t units, uint32_t bytes, uint8_t fill = 0) {
    XieStrip *strip = XieAllocStrip(run.flo, &format, first, units, bytes, true);
    if (strip && fill) std::memset(strip->data, fill, bytes);
    return strip;
  }
  size_t Count(const XieLink &list) {
    size_t n = 0;
    for (XieStrip *s = XieListFirst<XieStrip>(list); s; s = XieListNext(list, s)) n++;
    return n;
  }
};

TEST_F(XieStripsTest, ClonesShareTheDataAndTheLastReferenceFreesIt) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Export, {1}}}));
  XieStrip *strip = Strip(stream, 0, 100, 100, 7);
  XieStrip *clone = XieCloneStrip(run.flo, strip);
  EXPECT_EQ(clone->data, strip->data);
  EXPECT_EQ(clone->parent, strip);
  // One reference is the strip's own and one is the clone's. Two strips are counted, but their 100
  // bytes only once.
  EXPECT_EQ(strip->refCount, 2u);
  EXPECT_EQ(XieCounters.strips, 2);
  XieFreeStrip(run.flo, strip);
  EXPECT_EQ(XieCounters.stripBytes, 100) << "the clone still holds the data";
  // A buffer of 100 bytes is not of the standard size, so the last release gives it back at once
  // and the count falls to 0 instead of staying in the cache.
  XieFreeStrip(run.flo, clone);
  EXPECT_EQ(XieCounters.stripBytes, 0);
}

TEST_F(XieStripsTest, ACachedStandardBufferComesBackCleared) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Export, {1}}}));
  // Only 10 units are used, but the buffer has the standard size, which is what lets the cache
  // keep it.
  XieStrip *strip = Strip(stream, 0, 10, XieStandardStripSize, 0xAA);
  uint8_t *data = strip->data;
  XieFreeStrip(run.flo, strip);
  // A cached buffer still counts as held bytes, so the counter does not fall when the strip is
  // freed.
  EXPECT_EQ(XieCounters.stripBytes, int32_t(XieStandardStripSize)) << "kept in the cache";
  XieStrip *again = Strip(stream, 0, 10, XieStandardStripSize);
  EXPECT_EQ(again->data, data);
  // The whole buffer is checked, not just the 10 units in use: bytes left from the former use must
  // not show up in a new strip.
  for (uint32_t i = 0; i < XieStandardStripSize; i++) ASSERT_EQ(again->data[i], 0) << i;
  XieFreeStrip(run.flo, again);
}

TEST_F(XieStripsTest, AChainOfClonesIsFreedWithoutRecursion) {
  BandFormat format = stream;
  // With a null flo there is no cache to return the buffer to, so the byte count can reach 0 at
  // the end.
  XieStrip *strip = XieAllocStrip(nullptr, &format, 0, 4, 4, true);
  // Each round leaves the old strip held by its new clone alone, so the parents form a chain
  // 200000 long. A release that called itself for each parent would need a stack frame for each; a
  // loop needs none.
  for (int i = 0; i < 200000; i++) {
    XieStrip *clone = XieCloneStrip(nullptr, strip);
    XieFreeStrip(nullptr, strip);  // only the clone holds it now
    strip = clone;
  }
  // Freed strips stay counted as long as a clone refers to them: the first strip and 200000
  // clones.
  EXPECT_EQ(XieCounters.strips, 200001);
  XieFreeStrip(nullptr, strip);
  EXPECT_EQ(XieCounters.strips, 0);
  EXPECT_EQ(XieCounters.stripBytes, 0);
}

TEST_F(XieStripsTest, AStripDeliveredToThreeConsumersIsQueuedOnceAndClonedTwice) {
  ASSERT_TRUE(run.Build(
      &client(0).record,
      {{ClientLUT, {}}, {Point, {1}}, {Point, {1}}, {Point, {1}}, {Export, {2}}, {Export, {3}}, {Export, {4}}}));
  BandFormat format = stream;
  Feed(format);
  // The inputs must be active before delivery, since the test expects delivery to count them down
  // to 0 on the final strip.
  for (uint16_t tag = 2; tag <= 4; tag++) run.ActivateInput(tag, 0, 0, 1);
  XieStrip *strip = Strip(run.Element(1)->outFormats[0], 0, 1000, 1000);
  strip->final = 1;
  EXPECT_NE(XieDeliverStrip(run.flo, run.Private(1), strip), 0);
  int itself = 0, clones = 0;
  for (uint16_t tag = 2; tag <= 4; tag++) {
    XieStrip *queued = XieListFirst<XieStrip>(run.Input(tag)->strips);
    ASSERT_NE(queued, nullptr);
    // Which consumer gets the strip itself is left open. Only the split is fixed: one queue takes
    // the original, and the other two take clones of it.
    queued == strip ? itself++ : clones++;
    EXPECT_EQ(run.Input(tag)->queued, 1000u);
    EXPECT_EQ(run.Private(tag)->activeInputs, 0u) << "a final strip ends the input";
    EXPECT_TRUE(XieLinked(*run.Private(tag))) << "scheduled";
  }
  EXPECT_EQ(itself, 1);
  EXPECT_EQ(clones, 2);
  // Progress grows once for each queue the strip reached, not once for each delivery.
  EXPECT_EQ(run.flo->runState->progress, 3u);
  EXPECT_EQ(XieCounters.strips, 3);
  for (uint16_t tag = 2; tag <= 4; tag++) {
    XieStrip *queued = XieListFirst<XieStrip>(run.Input(tag)->strips);
    // The list links are inside the strip, so it has to leave the queue before it is freed. The
    // original may be freed ahead of its clones; the buffer stays until the last of the three
    // goes.
    XieListUnlink(*queued);
    XieFreeStrip(nullptr, queued);
  }
  EXPECT_EQ(XieCounters.stripBytes, 0) << "the buffer went once";
}

TEST_F(XieStripsTest, AConsumerReadingAnotherClassNeverReceivesTheStrip) {
  ASSERT_TRUE(
      run.Build(&client(0).record, {{ClientLUT, {}}, {Point, {1}}, {Point, {1}}, {Export, {2}}, {Export, {3}}}));
  BandFormat pixels = {};
  RunningFlo::Pixels(pixels, 8, 4);
  Feed(stream);
  run.Element(3)->inputs[0].formats[0] = pixels;  // element 3 reads pixels of the import
  run.ActivateInput(2, 0, 0, 1);
  run.ActivateInput(3, 0, 0, 1);
  XieStrip *strip = Strip(run.Element(1)->outFormats[0], 0, 16, 16);
  XieDeliverStrip(run.flo, run.Private(1), strip);
  EXPECT_EQ(Count(run.Input(2)->strips), 1u);
  EXPECT_EQ(Count(run.Input(3)->strips), 0u);
}

TEST_F(XieStripsTest, LinesLongerThanAStandardStripGetStripsOfOneLine) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Export, {1}}}));
  BandFormat &format = run.Element(1)->outFormats[0];
  // A line of 9000 bytes does not fit a standard buffer, so the usual count of lines for a strip
  // would be 0. The strip then takes one line and a buffer of exactly that size.
  RunningFlo::Pixels(format, 9000, 3);
  run.OpenOutput(1);
  ElementBandState *out = run.Output(1);
  ASSERT_NE(XieGetDestLine(run.flo, run.Private(1), out, 0), nullptr);
  XieStrip *strip = XieListFirst<XieStrip>(out->strips);
  EXPECT_EQ(strip->units, 1u);
  EXPECT_EQ(strip->bufSize, 9000u) << "exactly one line";
  EXPECT_FALSE(strip->standard);
}

TEST_F(XieStripsTest, TheLastStripOfABandIsFinalAndKeepsAFullBuffer) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Export, {1}}}));
  BandFormat &format = run.Element(1)->outFormats[0];
  RunningFlo::Pixels(format, 100, 120);  // 100 bytes a line: 81 lines a strip
  run.OpenOutput(1);
  ElementBandState *out = run.Output(1);
  for (uint32_t line = 0; line < 120; line++, out->current++) {
    uint8_t *at = XieGetDestLine(run.flo, run.Private(1), out, 0);
    ASSERT_NE(at, nullptr) << line;
    at[0] = uint8_t(line);
  }
  EXPECT_EQ(XieGetDestLine(run.flo, run.Private(1), out, 0), nullptr) << "the band is complete";
  XieStrip *last = XieListLast<XieStrip>(out->strips);
  EXPECT_EQ(Count(out->strips), 2u);
  EXPECT_EQ(last->first, 81u);
  // 120 - 81 = 39 lines are left for the last strip. They need only 3900 bytes, but the buffer
  // keeps the standard size and so can still be cached.
  EXPECT_EQ(last->units, 39u);
  EXPECT_EQ(last->bufSize, XieStandardStripSize);
  EXPECT_TRUE(last->final);
  EXPECT_TRUE(out->final);
}

TEST_F(XieStripsTest, AnOutputBandOfZeroPitchIsRefusedNotDividedBy) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Export, {1}}}));
  BandFormat &format = run.Element(1)->outFormats[0];
  // Width 0 gives a pitch of 0. The number of lines in a strip comes from dividing by the pitch,
  // so the band has to be refused first, with an error on the flo and no line.
  RunningFlo::Pixels(format, 0, 5);
  run.OpenOutput(1);
  EXPECT_EQ(XieGetDestLine(run.flo, run.Private(1), run.Output(1), 0), nullptr);
  EXPECT_EQ(run.flo->error.floErrorClass, FloErrorValue);
}

TEST_F(XieStripsTest, ForwardedStripsReachTheConsumer) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Point, {1}}, {Export, {2}}}));
  BandFormat format = {};
  RunningFlo::Pixels(format, 4, 2);
  Feed(format);
  run.OpenOutput(1);
  run.ActivateInput(2, 0, 0, 2);
  ElementBandState *out = run.Output(1);
  // Both lines fit one strip, so nothing has left the output band when the loop ends, and the
  // forward call has the whole band to deliver.
  for (int line = 0; line < 2; line++, out->current++)
    ASSERT_NE(XieGetDestLine(run.flo, run.Private(1), out, 1), nullptr);
  EXPECT_EQ(XieForwardDestStrips(run.flo, run.Private(1), out), 1);
  EXPECT_TRUE(XieListEmpty(out->strips));
  EXPECT_EQ(run.Private(1)->openOutputs, 0) << "a final band closes once forwarded";
  EXPECT_EQ(run.Input(2)->queued, 2u);
  // The input was activated with a threshold of 2 and both lines have arrived, so the bit of band
  // 0 is set.
  EXPECT_TRUE(run.Private(2)->inputs[0].ready & 1);
}

TEST_F(XieStripsTest, SourceUnitsAcrossStripsAreJoined) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Point, {1}}, {Export, {2}}}));
  Feed(stream);
  run.ActivateInput(2, 0, 0, 1);
  ElementBandState *in = run.Input(2);
  // Each byte holds its own unit number: the strips cover 0 to 4, 5 to 9 and 10 to 14, so a wrong
  // join shows up as a wrong value.
  for (uint32_t s = 0; s < 3; s++) {
    XieStrip *strip = Strip(*in->format, s * 5, 5, 5);
    for (uint32_t i = 0; i < 5; i++) strip->data[i] = uint8_t(s * 5 + i);
    XieListAppend(in->strips, *strip);
    in->availEnd += 5;
    in->queued += 5;
  }
  in->current = 3;
  // Units 3 to 11 touch all three strips, so no single buffer holds them and they must be joined
  // to be handed out as one run. Joining moves data only; `availEnd` stays at 15.
  uint8_t *at = XieGetSrcLines(run.flo, run.Private(2), in, 9, 0);
  ASSERT_NE(at, nullptr);
  for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(at[i], 3 + i);
  EXPECT_EQ(in->availEnd, 15u);
  in->current = 12;
  at = XieGetSrcLines(run.flo, run.Private(2), in, 3, 0);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at[0], 12);
  EXPECT_EQ(at[2], 14);
  // Four units from 12 would need unit 15, but the last one that arrived is 14.
  EXPECT_EQ(XieGetSrcLines(run.flo, run.Private(2), in, 4, 0) == nullptr, true) << "only 3 units are there";
}

TEST_F(XieStripsTest, LineArraysGetExactlyTheLinesAskedFor) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Point, {1}}, {Export, {2}}}));
  BandFormat format = {};
  RunningFlo::Pixels(format, 4, 6);
  Feed(format);
  run.ActivateInput(2, 0, 0, 1, 5);
  ElementBandState *in = run.Input(2);
  for (uint32_t s = 0; s < 2; s++) {
    XieListAppend(in->strips, *Strip(*in->format, s * 3, 3, 12));
    in->availEnd += 3;
    in->queued += 3;
  }
  ASSERT_EQ(XieMapSrcLines(run.flo, run.Private(2), in, 1, 1, 4, 0), 1);
  EXPECT_EQ(in->current, 1u);
  XieStrip *first = XieListFirst<XieStrip>(in->strips), *second = XieListNext(in->strips, first);
  uint8_t *expected[] = {nullptr, first->data + 4, first->data + 8, second->data, second->data + 4, nullptr};
  for (int i = 0; i < 6; i++) EXPECT_EQ(in->lineArray[i], expected[i]) << i;
  // The input was activated with room for 5 entries, and 2 + 4 = 6 goes beyond that.
  EXPECT_EQ(XieMapSrcLines(run.flo, run.Private(2), in, 2, 0, 4, 0), 0) << "past the array";
  EXPECT_EQ(XieMapSrcLines(run.flo, run.Private(2), in, 0, 0, 0, 0), 0) << "no lines";
  EXPECT_EQ(XieMapSrcLines(run.flo, run.Private(2), in, 0, 4, 3, 0), 0) << "a line that is not there";
}

TEST_F(XieStripsTest, ReleasingPastTheLastUnitHoldsTheQueueAtZero) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Point, {1}}, {Export, {2}}}));
  Feed(stream);
  run.ActivateInput(2, 0, 0, 4);
  ElementBandState *in = run.Input(2);
  XieListAppend(in->strips, *Strip(*in->format, 0, 4, 4));
  in->availEnd = in->queued = 4;
  in->current = 2;
  XieReleaseSrcLines(run.flo, run.Private(2), in);
  EXPECT_EQ(in->queued, 2u);
  // Only 2 units are still queued while `current` moves on by 7. The counter is unsigned, so a
  // plain subtraction would wrap to a huge number instead of stopping at 0.
  in->current = 9;  // beyond what has arrived
  EXPECT_EQ(XieReleaseSrcLines(run.flo, run.Private(2), in), nullptr);
  EXPECT_EQ(in->queued, 0u);
  EXPECT_FALSE(run.Private(2)->inputs[0].ready & 1) << "not ready until the line arrives";
}

TEST_F(XieStripsTest, DetachedListsOwnTheirData) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Export, {1}}}));
  // The list below covers three kinds of ownership: a clone whose original is still held
  // elsewhere, a clone that is the last holder of its parent, and a strip that points at bytes it
  // does not own.
  XieStrip *shared = Strip(stream, 0, 4, 4, 1), *alone = Strip(stream, 4, 4, 4, 2);
  uint8_t request[4] = {3, 3, 3, 3};
  XieStrip *borrowed = XieAllocStrip(run.flo, &stream, 8, 4, 4, false);
  borrowed->data = request;
  XieLink collected = {}, stored = {};
  XieStrip *sharedClone = XieCloneStrip(run.flo, shared), *aloneClone = XieCloneStrip(run.flo, alone);
  XieFreeStrip(run.flo, alone);  // its clone is the only holder now
  XieListAppend(collected, *sharedClone);
  XieListAppend(collected, *aloneClone);
  XieListAppend(collected, *borrowed);
  ASSERT_EQ(XieDetachStripList(&collected, &stored), 1);
  EXPECT_TRUE(XieListEmpty(collected));
  ASSERT_EQ(Count(stored), 3u);
  for (XieStrip *s = XieListFirst<XieStrip>(stored); s; s = XieListNext(stored, s)) {
    EXPECT_EQ(s->parent, nullptr);
    EXPECT_FALSE(s->notOwned);
    // The format pointer leads into a record the stored list does not own, so it is dropped.
    EXPECT_EQ(s->format, nullptr);
  }
  EXPECT_NE(sharedClone->data, shared->data) << "a private copy of shared data";
  EXPECT_NE(borrowed->data, request) << "a copy of the request's bytes";
  EXPECT_EQ(borrowed->data[0], 3);
  // The original is still valid here, because detaching gave the clone its own copy and left the
  // shared buffer alone.
  XieFreeStrip(run.flo, shared);
  XieFreeStripList(&stored);
}

TEST_F(XieStripsTest, ClientDataStillQueuedIsCopiedBeforeTheRequestEnds) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Export, {1}}}));
  run.Element(1)->inputs[0].formats[0] = stream;
  run.ActivateInput(1, 0, 0, 1, 2);
  ElementBandState *in = run.Input(1);
  uint8_t request[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(XieStoreClientData(run.flo, run.Element(1), 0, request, 8, 0), 1);
  EXPECT_EQ(RunningFlo::runs, (std::vector<uint16_t>{1})) << "the scheduler ran with the import first";
  XieStrip *queued = XieListFirst<XieStrip>(in->strips);
  ASSERT_NE(queued, nullptr);
  EXPECT_FALSE(queued->notOwned);
  EXPECT_NE(queued->data, request);
  ASSERT_EQ(XieMapSrcLines(run.flo, run.Private(1), in, 0, 2, 2, 0), 1);
  std::memset(request, 0xEE, sizeof request);  // the OS layer reuses the buffer
  EXPECT_EQ(queued->data[0], 1);
  EXPECT_EQ(queued->data[7], 8);
  EXPECT_EQ(in->lineArray[0][0], 3);
  EXPECT_EQ(run.flo->runState->importsAwaiting, 1u);
  uint8_t last[2] = {9, 10};
  // This data is marked final, which ends the wait for the import; the first 8 bytes were not, so
  // the count stayed at 1. 8 + 2 gives an `availEnd` of 10.
  XieStoreClientData(run.flo, run.Element(1), 0, last, 2, 1);
  EXPECT_EQ(run.flo->runState->importsAwaiting, 0u);
  EXPECT_EQ(in->availEnd, 10u);
  EXPECT_TRUE(in->final);
}

TEST_F(XieStripsTest, StripDataPastTheHeldLimitIsRefused) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Export, {1}}}));
  // What other flos and resources hold: all but 100 bytes of the limit.
  const int32_t others = int32_t(XieMaxHeldStripBytes - 100);
  // The counter is raised by hand instead of by real allocations, so the same amount must come off
  // at the end or later tests would start near the limit.
  XieCounters.stripBytes += others;
  // The limit itself may be reached: 100 bytes fit exactly, and a single byte more is refused.
  XieStrip *fits = Strip(stream, 0, 100, 100);
  EXPECT_NE(fits, nullptr);
  EXPECT_EQ(Strip(stream, 100, 1, 1), nullptr);
  // Client data still queued when its request ends needs a buffer too.
  run.Element(1)->inputs[0].formats[0] = stream;
  run.ActivateInput(1, 0, 0, 1, 2);
  uint8_t request[4] = {1, 2, 3, 4};
  EXPECT_EQ(XieStoreClientData(run.flo, run.Element(1), 0, request, 4, 0), 0);
  EXPECT_EQ(run.flo->error.floErrorClass, FloErrorAlloc);
  XieFreeStrip(run.flo, fits);
  XieCounters.stripBytes -= others;
}

TEST_F(XieStripsTest, FinalDataForABypassedBandPassesOnWithoutCountingTheImport) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {Point, {1}}, {Export, {2}}}));
  Feed(stream);
  run.Element(1)->inputs[0].formats[0] = stream;
  run.ActivateInput(1, 0, 0, 1);
  run.ActivateInput(2, 0, 0, 1);
  // With the band bypassed, the data skips the import's own queue and goes straight to the
  // consumer, still as a copy, since the request buffer is reused. Though final, it leaves
  // `importsAwaiting` at 1.
  run.Private(1)->inputs[0].bypass = 1;
  uint8_t request[4] = {1, 2, 3, 4};
  XieStoreClientData(run.flo, run.Element(1), 0, request, 4, 1);
  EXPECT_EQ(run.flo->runState->importsAwaiting, 1u);
  XieStrip *passed = XieListFirst<XieStrip>(run.Input(2)->strips);
  ASSERT_NE(passed, nullptr);
  EXPECT_NE(passed->data, request);
  std::memset(request, 0, sizeof request);
  EXPECT_EQ(passed->data[3], 4);
}

TEST_F(XieStripsTest, ClientDataIsFetchedInWholeUnits) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {ClientExport, {1}}}));
  FloElement *exporter = run.Element(2);
  exporter->unitSize[0] = 4;
  exporter->outFormats[0] = stream;
  run.OpenOutput(2);
  TestClient &c = client(0);
  // The fetch is called directly and not through the dispatcher, so the client is given a request
  // for the reply to answer.
  c.SetRequest(uint8_t(Xie.majorOpcode), GetClientData, {});
  XieStrip *strip = Strip(exporter->outFormats[0], 0, 10, 10);
  for (int i = 0; i < 10; i++) strip->data[i] = uint8_t(i);
  strip->final = 1;
  XieDeliverStrip(run.flo, run.Private(2), strip);
  XieCloseDestBand(run.flo, run.Private(2), run.Output(2));
  // Closing the band does not finish the export; it stays pending until the client has fetched the
  // last byte.
  EXPECT_EQ(run.flo->runState->exportsPending, 1u) << "closed but not drained";
  struct Step {
    uint32_t max, bytes;
    uint8_t state, first;
  } steps[] = {{7, 4, 2, 0}, {3, 0, 2, 0}, {100, 6, 1, 4}};
  for (const Step &step : steps) {
    c.output.clear();
    XieFetchClientData(run.flo, exporter, 0, step.max, 0);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card32(8), step.bytes) << step.max;
    EXPECT_EQ(r.Card8(1), step.state) << step.max;
    if (step.bytes) {
      EXPECT_EQ(c.output[32], step.first);
    }
  }
  EXPECT_EQ(run.flo->runState->exportsPending, 0u);
  EXPECT_EQ(exporter->dataAvailable, 0);
}

TEST_F(XieStripsTest, PendingListsHaveRoomForThePadAndSendNoStaleBytes) {
  ASSERT_TRUE(run.Build(&client(0).record, {{ClientLUT, {}}, {ClientExport, {1}}}));
  // An import is listed while it has active inputs and an export while it has data available, so
  // these two fields are enough to put both elements on the list.
  run.Private(1)->activeInputs = 1;
  run.Element(2)->dataAvailable = 1;
  uint16_t *list = nullptr, imports = 0, exports = 0;
  ASSERT_EQ(XieListPendingElements(run.flo, &list, &imports, &exports), 1);
  EXPECT_EQ(imports, 1);
  EXPECT_EQ(exports, 1);
  EXPECT_EQ(list[0], 1);
  // Tags take 2 bytes and each half of the list fills whole 4-byte words, so one import and one
  // export need 4 entries. The pads must be written as 0, or old memory would go out with the
  // reply.
  EXPECT_EQ(list[1], 0) << "the pad entry";
  EXPECT_EQ(list[2], 2);
  EXPECT_EQ(list[3], 0);
  // The list belongs to the caller and goes back through the counted free.
  XieCountedFree(list);
}

}  // namespace
}  // namespace xie_test
