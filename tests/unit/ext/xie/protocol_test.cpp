// The image extension's front door: registration and the client entries,
// dispatch on the minor opcode, QueryImageExtension, the errors and events
// it sends (every event swapper and every flo error class, both byte
// orders), the GetClientData reply, the counted allocator, parameter
// floats and the leak report at reset.
#include <cmath>

#include "allocator.h"
#include "connection_setup.h"
#include "ext/xie/protocol/xie_values.h"
#include "ext/xie/xie_test_screen.h"

namespace xie_test {
namespace {

// The parameter is the client's byte order: true means its words are swapped against the server's.
// Requests are built and output is read in that order, so one set of expected values serves both.
class XieProtocolTest : public XieTest, public ::testing::WithParamInterface<bool> {
 protected:
  TestClient &C() {
    client(0).record.swapped = GetParam();
    return client(0);
  }
  // An entry id of 0 marks a client slot without an entry.
  bool HasEntry(TestClient &c) { return Xie.clients[c.record.index].entryId != 0; }
};

TEST_P(XieProtocolTest, QueryImageExtensionAnswersFullServiceAndThePreferredLevels) {
  TestClient &c = C();
  ASSERT_EQ(XieRequest(c, QueryImageExtension, Body(c).Card16(5).Card16(0)), 0);
  WireReader r = Output(c);
  // A 32-byte reply head and four 32-bit levels; the length field below counts only the 4 extra
  // words.
  ASSERT_EQ(c.output.size(), 48u);
  EXPECT_EQ(r.Card8(0), 1);
  EXPECT_EQ(r.Card32(4), 4u);
  EXPECT_EQ(r.Card16(8), 5);
  EXPECT_EQ(r.Card16(10), 0);
  EXPECT_EQ(r.Card8(12), 1);  // full service
  EXPECT_EQ(r.Card8(13), 2);
  EXPECT_EQ(r.Card16(14), 24);
  EXPECT_EQ(r.Card32(16), 128u);
  EXPECT_EQ(int32_t(r.Card32(20)), -126);
  // The four preferred levels are 2, 256, 65536 and 16777216: the shift is 1 for the first and 8,
  // 16 and 24 for the rest.
  for (int i = 0; i < 4; i++) EXPECT_EQ(r.Card32(32 + 4 * size_t(i)), 1u << (i == 0 ? 1 : 8 * i));
  EXPECT_TRUE(HasEntry(c));
}

TEST_P(XieProtocolTest, QueryImageExtensionOfAnotherLengthMakesNoEntry) {
  TestClient &c = C();
  // The valid request has one word after its header; this one has two. For this request the length
  // is checked before an entry is made.
  EXPECT_EQ(XieRequest(c, QueryImageExtension, Body(c).Card32(0).Card32(0)), ErrorBadLength);
  EXPECT_FALSE(HasEntry(c));
}

TEST_P(XieProtocolTest, AnyOtherFirstRequestMakesTheEntryBeforeItsLengthCheck) {
  TestClient &c = C();
  // The same error as for QueryImageExtension, but the entry stays: here it is made on the way to
  // the handler, before the length is looked at.
  EXPECT_EQ(XieRequest(c, QueryTechniques, Body(c).Card32(0).Card32(0)), ErrorBadLength);
  EXPECT_TRUE(HasEntry(c));
}

TEST_P(XieProtocolTest, UnknownMinorOpcodesAnswerBadRequest) {
  TestClient &c = C();
  for (uint8_t minor : {0, 27, 255})
    EXPECT_EQ(XieRequest(c, minor, Body(c).Card32(0).Card32(0)), ErrorBadRequest) << int(minor);
}

TEST_P(XieProtocolTest, TheEntryGoesWithItsClient) {
  TestClient &c = C();
  ASSERT_EQ(XieRequest(c, QueryImageExtension, Body(c).Card32(0)), 0);
  // Releasing the client's resources is what ends the entry, so a later client in the same slot
  // cannot inherit it.
  ReleaseClientResources(&c.record);
  EXPECT_FALSE(HasEntry(c));
  // And a later request (of a new client in that slot) makes a new one.
  ASSERT_TRUE(InitClientResourceTable(&c.record));
  // The release also took the resource table, which is why it is set up again before this request.
  // CreateLUT then makes the entry as any first request would.
  ASSERT_EQ(Create(c, CreateLUT, c.Id(7)), 0);
  EXPECT_TRUE(HasEntry(c));
}

TEST_P(XieProtocolTest, ResourceErrorsCarryTheIdAndOpcodes) {
  TestClient &c = C();
  ASSERT_EQ(Create(c, DestroyLUT, c.Id(9)), 0);  // sent at once; the handler returns Success
  SeenError e = ErrorSeen(c);
  EXPECT_EQ(e.code, XieErrorLUT);
  EXPECT_EQ(e.value, c.Id(9));
  EXPECT_EQ(e.minor, DestroyLUT);
  EXPECT_EQ(e.major, Xie.majorOpcode);
  // Exactly one error: the handler has sent its own and returns 0, so the dispatcher does not add
  // a second.
  EXPECT_EQ(c.output.size(), 32u);
}

// Each class's own field, as a client of either byte order reads it.
struct FloErrorCase {
  FloErrorClass errorClass;
  // Records the error in the flo through the setter that belongs to the class; the lambdas capture
  // nothing, so they convert to plain function pointers.
  void (*record)(Photoflo *flo, FloElement *element);
  uint32_t specific32;            // checked when not 0
  // Compared only for the domain and technique classes; the operator's value is a single byte and
  // is checked separately.
  uint16_t specificA, specificB;  // the two 16-bit fields, when specific32 is 0
  // The technique's group, which is 12 in the technique row and 0 for a domain error.
  uint8_t group;
};

TEST_P(XieProtocolTest, FloErrorsOfEveryClassAreSentWithTheirOwnField) {
  // The wider values have bytes that all differ, such as 0x01020304, so a field left unswapped or
  // swapped at the wrong width cannot pass in either byte order.
  const FloErrorCase cases[] = {
      {FloErrorAccess, [](Photoflo *f, FloElement *) { XieSetFloError(f, 3, 7, FloErrorAccess); }, 0, 0, 0, 0},
      {FloErrorAlloc, [](Photoflo *f, FloElement *e) { XieSetElementFloError(f, e, FloErrorAlloc); }, 0, 0, 0, 0},
      {FloErrorColormap,
       [](Photoflo *f, FloElement *e) { XieSetElementFloResourceError(f, e, FloErrorColormap, 0x01020304); },
       0x01020304, 0, 0, 0},
      {FloErrorDomain, [](Photoflo *f, FloElement *e) { XieSetElementFloDomainError(f, e, 0x0506); }, 0, 0x0506, 0, 0},
      {FloErrorOperator, [](Photoflo *f, FloElement *e) { XieSetElementFloOperatorError(f, e, 0x42); }, 0, 0x42, 0, 0},
      {FloErrorTechnique, [](Photoflo *f, FloElement *e) { XieSetElementFloTechniqueError(f, e, 12, 0x0102, 0x0304); },
       0, 0x0102, 0x0304, 12},
      {FloErrorValue, [](Photoflo *f, FloElement *e) { XieSetElementFloValueError(f, e, 0xA1B2C3D4); }, 0xA1B2C3D4, 0,
       0, 0},
  };
  TestClient &c = C();
  for (const FloErrorCase &k : cases) {
    // Each case needs a fresh flo, because an error already recorded would keep the next one out.
    Photoflo flo = {};
    flo.floId = 0x11223344;
    FloElement element = {};
    // The bytes are in the server's order, low byte first, whatever the client's order is.
    uint8_t definition[4] = {27, 0, 5, 0};  // type 27
    element.definition = definition;
    element.definitionSize = 4;
    element.phototag = 3;
    k.record(&flo, &element);
    // The sender is called directly and no request is dispatched, so the client's current request
    // is set by hand.
    c.SetRequest(uint8_t(Xie.majorOpcode), ModifyPhotoflo, {});
    ASSERT_EQ(XieSendFloError(&c.record, &flo), 0);
    SeenError e = ErrorSeen(c);
    EXPECT_EQ(e.code, XieErrorFlo);
    EXPECT_EQ(e.value, 0x11223344u);
    EXPECT_EQ(e.floClass, k.errorClass);
    // An access error concerns the flo as a whole and is recorded without an element, so its
    // phototag and element type are 0 while the other classes name element 3 of type 27.
    bool access = k.errorClass == FloErrorAccess;
    EXPECT_EQ(e.phototag, access ? 0 : 3) << int(k.errorClass);
    EXPECT_EQ(e.elementType, access ? 0 : 27);
    if (k.specific32) {
      EXPECT_EQ(e.specific32, k.specific32);
    }
    if (k.errorClass == FloErrorOperator) {
      // One byte has no byte order, so it is read straight from the output.
      EXPECT_EQ(c.output[20], 0x42);
    }
    if (k.errorClass == FloErrorDomain || k.errorClass == FloErrorTechnique) {
      EXPECT_EQ(e.specificA, k.specificA);
      EXPECT_EQ(e.specificB, k.specificB);
      EXPECT_EQ(e.specificByte4, k.group);
    }
  }
}

TEST_P(XieProtocolTest, NothingSendableIsBadImplementation) {
  TestClient &c = C();
  // 0 is the class of a flo with no error recorded. For it, and for classes that have no error to
  // send, the caller gets a core error code to return and the client's output stays untouched.
  for (uint8_t errorClass : {0, 9, 20, 200}) {
    Photoflo flo = {};
    flo.error.floErrorClass = errorClass;
    c.SetRequest(uint8_t(Xie.majorOpcode), CreatePhotoflo, {});
    EXPECT_EQ(XieSendFloError(&c.record, &flo), ErrorBadImplementation) << int(errorClass);
    EXPECT_TRUE(c.output.empty());
  }
}

TEST_P(XieProtocolTest, TheFirstFloErrorRecordedWinsAndAFailedTechniqueCheckReplacesIt) {
  Photoflo flo = {};
  FloElement element = {};
  element.phototag = 2;
  XieSetElementFloValueError(&flo, &element, 7);
  // Ignored, because the value error is already there: later failures are often only consequences
  // of the first.
  XieSetElementFloError(&flo, &element, FloErrorAlloc);
  EXPECT_EQ(flo.error.floErrorClass, FloErrorValue);
  // The replacing setter is the exception and overwrites whatever was recorded before.
  XieReplaceElementFloTechniqueError(&flo, &element, 14, 0, 1);
  EXPECT_EQ(flo.error.floErrorClass, FloErrorTechnique);
}

TEST_P(XieProtocolTest, FloIdErrorsCarryBothIds) {
  TestClient &c = C();
  c.SetRequest(uint8_t(Xie.majorOpcode), ExecuteImmediate, {});
  // The photospace id comes first and the flo id second. The two differ in every byte, so
  // exchanging them would show below.
  XieSendFloIdError(&c.record, 0x0A0B0C0D, 0x01020304);
  SeenError e = ErrorSeen(c);
  EXPECT_EQ(e.code, XieErrorFlo);
  EXPECT_EQ(e.floClass, FloErrorID);
  EXPECT_EQ(e.value, 0x01020304u);
  EXPECT_EQ(e.spaceId, 0x0A0B0C0Du);
}

TEST_P(XieProtocolTest, NothingIsSentToAClientThatIsGone) {
  TestClient &c = C();
  c.SetRequest(uint8_t(Xie.majorOpcode), DestroyLUT, {});
  // Marks the client as gone while its record still exists, so each sender has to test the flag
  // itself. An error, an event and a reply are tried in turn.
  c.record.gone = 1;
  XieSendResourceError(&c.record, XieErrorLUT, 1);
  Photoflo flo = {};
  // Both are set because events go to the run client and data replies to the requesting client;
  // with either one missing, silence would prove nothing about the flag.
  flo.runClient = flo.reqClient = &c.record;
  flo.event.type = XieEventPhotofloDone;
  XieSendPhotofloEvent(&flo);
  uint8_t data[4] = {};
  XieSendClientDataReply(&flo, nullptr, data, 4, 1, 1);
  EXPECT_TRUE(c.output.empty());
  // Cleared again so that the fixture tears down an ordinary client.
  c.record.gone = 0;
}

// Every event swapper: the common fields and each event's own, with values
// whose bytes differ.
TEST(XieEventSwappers, EveryEventSwapsItsFields) {
  struct Row {
    XieEventCode code;
    const char *fields;  // from byte 16: 's', 'l' or 'b'
  };
  // The common part takes 16 bytes, and each nonempty layout here fills the other 16: "sslsbbl" is
  // 2+2+4+2+1+1+4. The done event has no fields of its own, so its last 16 bytes must be copied
  // unchanged.
  const Row rows[] = {{XieEventColorAlloc, "sslsbbl"},
                      {XieEventDecodeNotify, "sssbbll"},
                      {XieEventExportAvailable, "sslll"},
                      {XieEventImportObscured, "sslssss"},
                      {XieEventPhotofloDone, ""}};
  for (const Row &row : rows) {
    WireEvent in;
    auto *bytes = reinterpret_cast<uint8_t *>(&in);
    // The bytes are 1 to 32, all different, so a byte that lands in the wrong place is always
    // noticed.
    for (int i = 0; i < 32; i++) bytes[i] = uint8_t(i + 1);
    WireEvent out;
    // The table is indexed by the bare event code, without the extension's event base.
    XieEventSwappers[row.code](&in, &out);
    auto *swapped = reinterpret_cast<uint8_t *>(&out);
    std::string layout = std::string("bbslll") + row.fields;
    int at = 0;
    for (char f : layout) {
      int width = f == 'l' ? 4 : f == 's' ? 2 : 1;
      // A field is swapped when its bytes are mirrored within its width: for the 'l' at offset 4,
      // output bytes 4 to 7 must be 8, 7, 6, 5. For 'b' the check is a plain comparison.
      for (int k = 0; k < width; k++) EXPECT_EQ(swapped[at + k], bytes[at + width - 1 - k]) << row.code << " @" << at;
      at += width;
    }
    for (; at < 32; at++) EXPECT_EQ(swapped[at], bytes[at]) << row.code << " @" << at;
  }
}

TEST_P(XieProtocolTest, PhotofloEventsGoToTheRunClientWithTheFlosIds) {
  TestClient &c = C();
  Photoflo flo = {};
  flo.runClient = &c.record;
  flo.floId = 0x0102;
  flo.spaceId = 0x0304;
  flo.event.type = XieEventPhotofloDone;
  flo.event.detail = PhotofloOutcomeAborted;
  c.SetRequest(uint8_t(Xie.majorOpcode), Abort, {});
  XieSendPhotofloEvent(&flo);
  WireReader r = Output(c);
  ASSERT_EQ(c.output.size(), 32u);
  // The flo holds the bare event code, and the base is added only on sending.
  EXPECT_EQ(r.Card8(0), Xie.eventBase + XieEventPhotofloDone);
  EXPECT_EQ(r.Card8(1), 2);
  EXPECT_EQ(r.Card32(8), 0x0304u);
  EXPECT_EQ(r.Card32(12), 0x0102u);
  flo.event.type = 5;  // past the last event: not sent
  c.output.clear();
  XieSendPhotofloEvent(&flo);
  EXPECT_TRUE(c.output.empty());
}

TEST_P(XieProtocolTest, ClientDataRepliesSwapAPrivateCopyByUnit) {
  TestClient &c = C();
  Photoflo flo = {};
  flo.reqClient = &c.record;
  uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  c.SetRequest(uint8_t(Xie.majorOpcode), GetClientData, {});
  // The 2 is the swap unit in bytes and the 3 is the state that comes back in the reply's second
  // byte.
  XieSendClientDataReply(&flo, nullptr, data, 6, 2, 3);
  WireReader r = Output(c);
  ASSERT_EQ(c.output.size(), 38u);
  EXPECT_EQ(r.Card8(1), 3);
  // The length is in whole words, so 6 bytes count as 2; the byte count itself follows in the next
  // field.
  EXPECT_EQ(r.Card32(4), 2u);
  EXPECT_EQ(r.Card32(8), 6u);
  // Swapping goes by the unit of 2, so pairs are exchanged; by 4 the result would begin with 4, 3,
  // 2, 1.
  std::vector<uint8_t> expected =
      GetParam() ? std::vector<uint8_t>{2, 1, 4, 3, 6, 5} : std::vector<uint8_t>{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::vector<uint8_t>(c.output.begin() + 32, c.output.end()), expected);
  EXPECT_EQ(data[0], 1) << "the strip's own bytes stay as they were";
}

// Runs every TEST_P above twice, in the server's own byte order and in the swapped one.
INSTANTIATE_TEST_SUITE_P(ByteOrders, XieProtocolTest, ::testing::Bool());

TEST(XieCountedMemory, CountsBlocksAndARealloOfNullIsAnAllocation) {
  // The counters are global, so they are saved, started from zero and put back at the end;
  // otherwise blocks held elsewhere would disturb the counts.
  XieAllocCounters saved = XieCounters;
  XieCounters = {};
  // Freeing null must not lower the count, or it would fall to -1.
  XieCountedFree(nullptr);
  EXPECT_EQ(XieCounters.allocations, 0);
  void *block = XieCountedRealloc(nullptr, 16);
  EXPECT_EQ(XieCounters.allocations, 1);
  block = XieCountedRealloc(block, 64);
  // Growing a block is neither an allocation nor a free, so the count stays at 1.
  EXPECT_EQ(XieCounters.allocations, 1);
  // The result is not assigned to block: a refused resize leaves the old block valid, and it still
  // has to be freed below.
  EXPECT_EQ(XieCountedRealloc(block, CheckedSize(uint64_t(1) << 40)), nullptr) << "refused before allocating";
  // The doubling overflows 64 bits. The checked size carries the overflow along, so the allocator
  // refuses instead of seeing a small wrapped number.
  EXPECT_EQ(XieCountedAlloc(CheckedSize(UINT64_MAX) * 2), nullptr);
  block = XieCountedFree(block);
  EXPECT_EQ(XieCounters.allocations, 0);
  XieCounters = saved;
}

TEST(XieValues, IeeeFloatsDecodeBitByBitAndStayFinite) {
  struct Row {
    uint32_t word;
    double value;
  };
  // Exponents 0 and 255 are read like any other. Word 1 is therefore (1 + 2^-23) * 2^-127 and not
  // a denormal, and 0x7F800000 is 2^128 and not infinity. An ordinary case: 0x3E800000 has
  // exponent field 125 and mantissa 0, so 2^(125-127) = 0.25. Only a word whose bits apart from
  // the sign are all 0 is zero.
  const Row rows[] = {{0x00000000, 0.0},
                      {0x80000000, 0.0},
                      {0x3F800000, 1.0},
                      {0xC0000000, -2.0},
                      {0x3E800000, 0.25},
                      {0x00800000, std::ldexp(1.0, -126)},
                      {0x00000001, std::ldexp(1.0 + std::ldexp(1.0, -23), -127)},
                      {0x7F800000, std::ldexp(1.0, 128)},
                      {0xFFFFFFFF, -std::ldexp(2.0 - std::ldexp(1.0, -23), 128)}};
  // Exact comparison is right here, since a double represents each of these values without
  // rounding.
  for (const Row &row : rows) EXPECT_EQ(XieDecodeIeeeFloat(row.word), row.value) << std::hex << row.word;
  uint32_t words[2] = {0x0000803F, 0x000000C0};  // 1.0 and -2.0 the other way round
  double out[2];
  XieDecodeFloatArraySwapped(out, words, 2);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], -2.0);
}

TEST(XieValues, ConstantsAreRoundedHalfUpAndSaturated) {
  const double nan = std::nan(""), inf = INFINITY;
  // Levels run from 0 to levels - 1. 2.5 rounds up to 3; 255.6 would round to 256 and is held at
  // 255; negative values and NaN give 0. Values far beyond the range of an integer, such as 1e300
  // or infinity, must be limited before they are converted.
  struct Row {
    double value;
    uint32_t levels, level;
  } rows[] = {{2.49, 256, 2},    {2.5, 256, 3},     {-0.6, 256, 0},
              {255.6, 256, 255}, {1e300, 256, 255}, {-inf, 256, 0},
              {inf, 16, 15},     {nan, 256, 0},     {std::ldexp(1.0, 129), 1u << 24, (1u << 24) - 1}};
  for (const Row &row : rows) EXPECT_EQ(XieConstantToLevel(row.value, row.levels), row.level) << row.value;
  // 2^128 is finite as a double, and a parameter word can decode to it, but it is just past the
  // largest float, so it saturates instead of becoming infinity.
  EXPECT_EQ(XieConstantToSingle(std::ldexp(1.0, 128)), FLT_MAX);
  EXPECT_EQ(XieConstantToSingle(-inf), -FLT_MAX);
  EXPECT_EQ(XieConstantToSingle(nan), 0.0f);
  EXPECT_EQ(XieConstantToSingle(0.5), 0.5f);
}

TEST(XieValues, PitchesAndTechniqueWordsAreCheckedIn64Bits) {
  // 33 pixels of 8 bits are 264 bits, rounded up to a multiple of 32.
  EXPECT_EQ(XiePitchBits(33, 8).value(), 288u);
  // About 2^37 bits: computed in 32 bits this would wrap and look like a valid pitch.
  EXPECT_FALSE(XieFits32(XiePitchBits(0xFFFFFFFF, 32)));
  EXPECT_TRUE(XieTechniqueWordsFit(4, 8, 2));
  // Four words are 16 bytes: enough for 8 * 2, but not for 8 * 3.
  EXPECT_FALSE(XieTechniqueWordsFit(4, 8, 3));
  EXPECT_FALSE(XieTechniqueWordsFit(0xFFFF, 16, 0xFFFF));
}

class XieResetTest : public XieTest {};

TEST_F(XieResetTest, TheResetReportsOnlyWhatWasLeftBehind) {
  ExtensionRecord *xie = Named("XIE");
  testing::internal::CaptureStderr();
  xie->closeDown(xie);
  // With nothing outstanding the reset is silent. The same record can be closed down again below
  // because the first call leaves it usable.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  void *leaked = XieCountedAlloc(8);
  // The strip counters are set by hand, with no strips behind them, since the report is made from
  // the counters alone.
  XieCounters.strips = 2;
  XieCounters.stripBytes = 100;
  // Reading the captured text ended the first capture, so the second close needs its own.
  testing::internal::CaptureStderr();
  xie->closeDown(xie);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "XieReset: 1 allocs still outstanding.\nXieReset: 2 strips with 100 data bytes still outstanding.\n");
  // The leaked block and the made-up counts are undone here, so that they do not carry over into
  // later tests.
  XieCountedFree(leaked);
  XieCounters.strips = XieCounters.stripBytes = 0;
}

TEST_F(XieResetTest, ResourcesOfClientsKeptPastTheirConnectionAreNotReportedAsLeaks) {
  TestClient &c = client(0);
  // Neither resource is destroyed by the client, so at the reset they are still in its table. The
  // reset must free them before it counts what is left, or they would show up as leaks.
  ASSERT_EQ(Create(c, CreateLUT, c.Id(1)), 0);
  ASSERT_EQ(Create(c, CreateROI, c.Id(2)), 0);
  ExtensionRecord *xie = Named("XIE");
  testing::internal::CaptureStderr();
  xie->closeDown(xie);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The silence above comes from the resources really being freed: the id can no longer be found.
  EXPECT_EQ(FindResourceByType(c.Id(1), Xie.lutType), nullptr);
}

TEST(XieStartUpDeathTest, AFailedResourceTypeEndsStartUp) {
  // The statement runs in a child process, so the replaced heap function does not affect other
  // tests. Every resize fails there, the resource types cannot be registered, and start-up must
  // exit with code 1 and this message rather than go on half set up.
  EXPECT_EXIT(
      {
        ServerRuntimeHeap.resize = [](void *, size_t) -> void * { return nullptr; };
        XieExtensionInit();
      },
      testing::ExitedWithCode(1), "could not add Xie as an extension");
}

}  // namespace
}  // namespace xie_test
