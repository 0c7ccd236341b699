// The 3-D extension's front door on the test screen: registration, client
// contexts and what their ids must not share, the stored float format
// going with its client, the format set-up table, the opcode table's
// wiring and fixed lengths, the shared reply buffer's growth and zeroing,
// and the MaxHitsReached event in both byte orders.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "allocator.h"
#include "dispatch.h"
#include "ext/pex/dd/pex_font.h"
#include "ext/pex/pex_test_screen.h"
#include "ext/pex/protocol/convert_cursor.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "resource.h"

namespace pex_test {
namespace {

constexpr uint8_t GetExtensionInfo = 1, GetEnumeratedTypeInfo = 2, GetImpDepConstants = 3;

class PexFrontDoor : public PexTestScreen {
 protected:
  // GetImpDepConstants of constant 6 with a float format.
  int Constants(TestClient &c, uint16_t format, int units = -1) {
    Wire body = Body(c).Card16(format).Pad(2).Card32(root()->drawable.id).Card32(1).Card16(6).Pad(2);
    return Pex(c, GetImpDepConstants, body, units);
  }
  PEXClientContext *ContextOf(TestClient &c) { return PEX.contexts[c.record.index]; }
};

TEST_F(PexFrontDoor, RegistersAfterShapeWithItsEventErrorsTypesAndDefaultFont) {
  ExtensionRecord *pex = Named("X3D-PEX");
  ASSERT_NE(pex, nullptr);
  EXPECT_EQ(pex->majorOpcode, Named("SHAPE")->majorOpcode + 1);
  EXPECT_EQ(pex->endEvent - pex->firstEvent, 1);
  EXPECT_EQ(pex->endError - pex->firstError, 15);
  EXPECT_EQ(EventByteSwappers[pex->firstEvent], PEXSwapEvent);
  std::set<ResourceType> types = {PEX.structureType, PEX.searchContextType, PEX.rendererType, PEX.pickMeasureType,
                                  PEX.phigsWksType, PEX.pipelineContextType, PEX.nameSetType, PEX.lookupTableType,
                                  PEX.fontType, PEX.clientContextType, PEX.wksDrawableListType};
  EXPECT_EQ(types.size(), 11u);
  EXPECT_FALSE(types.count(0));
  ASSERT_NE(PEX.defaultFont, nullptr);
  EXPECT_EQ(FindResourceByType(PEX.defaultFont->id, PEX.fontType), PEX.defaultFont);
  EXPECT_STREQ(PEX.defaultFont->fontInfo->name, "Roman_M");
}

TEST_F(PexFrontDoor, TheFirstRequestMakesTheContextEvenWhenRefused) {
  for (int swapped : {0, 1}) {
    TestClient &c = client(swapped);
    c.record.swapped = swapped;
    for (int opcode : {0, 105, 255}) {
      EXPECT_EQ(Pex(c, uint8_t(opcode), Body(c).Pad(40)), ErrorBadRequest) << opcode;
      ASSERT_NE(ContextOf(c), nullptr);
      EXPECT_EQ(ContextOf(c)->client, &c.record);
    }
    EXPECT_EQ(ContextOf(c)->procs.swap4 != nullptr, swapped == 1);
  }
}

TEST_F(PexFrontDoor, NoOtherResourceSharesTheContextsId) {
  TestClient &c = client(0);
  ASSERT_EQ(Pex(c, GetExtensionInfo, Body(c).Card16(5).Card16(1)), 0);
  PEXClientContext *context = ContextOf(c);
  ResourceType other = AllocResourceType([](void *, ResourceId) { return 0; });
  // The id a context once took by formula, and the server ids handed out
  // for the client later, each freed as the PEX Free requests free theirs.
  std::vector<ResourceId> ids = {(uint32_t(c.record.index) << 22) + 0x20000001};
  for (int i = 0; i < 50; i++) ids.push_back(FakeClientID(c.record.index));
  for (ResourceId id : ids) {
    EXPECT_NE(id, context->id);
    ASSERT_TRUE(AddResource(id, other, &c));
    ReleaseResource(id, 0);
  }
  EXPECT_EQ(FindResourceByType(context->id, PEX.clientContextType), context);
  EXPECT_EQ(Pex(c, GetExtensionInfo, Body(c).Card16(5).Card16(1)), 0);
  EXPECT_EQ(ContextOf(c), context);
}

TEST_F(PexFrontDoor, TheStoredFloatFormatGoesWithItsClient) {
  TestClient &c = client(1);
  ASSERT_EQ(Constants(c, PEXDecFFloating), 0);
  EXPECT_EQ(PEX.storedFloatFormat[c.record.index], PEXDecFFloating);
  EXPECT_EQ(ContextOf(c)->path, PEXRequestPath::Converting);
  // The client goes: its resources, the context among them, are freed.
  ReleaseClientResources(&c.record);
  EXPECT_EQ(ContextOf(c), nullptr);
  EXPECT_EQ(PEX.storedFloatFormat[c.record.index], PEXFormatNone);
  // A client at the same index starts with no format to fall back on.
  ASSERT_TRUE(InitClientResourceTable(&c.record));
  ASSERT_EQ(Pex(c, GetExtensionInfo, Body(c).Card16(5).Card16(1)), 0);
  c.record.errorValue = 99;
  EXPECT_EQ(PEXSetupStoredFloatFormat(ContextOf(c), c.request.data()), PEXErrorCode(PEXFloatingPointFormatError));
  EXPECT_EQ(c.record.errorValue, 0u);
}

TEST_F(PexFrontDoor, TheFormatSetUpChoosesThePathAndTheFloatConversions) {
  struct Row {
    int swapped;
    uint16_t format;
    PEXRequestPath path;
    PEXFieldProc request, reply;
  } rows[] = {
      {0, PEXIeee754_32, PEXRequestPath::Native, nullptr, nullptr},
      {0, PEXDecFFloating, PEXRequestPath::Converting, PEXDecFToIeee, PEXIeeeToDecF},
      {1, PEXIeee754_32, PEXRequestPath::Converting, PEXSwapFloat, PEXSwapFloat},
      {1, PEXDecFFloating, PEXRequestPath::Converting, PEXSwapDecFToIeee, PEXIeeeToSwappedDecF},
  };
  for (const Row &row : rows) {
    TestClient &c = client(row.swapped);
    c.record.swapped = row.swapped;
    ASSERT_EQ(Constants(c, row.format), 0) << row.swapped << row.format;
    PEXClientContext *context = ContextOf(c);
    EXPECT_EQ(context->path, row.path);
    EXPECT_EQ(context->procs.convertFloat, row.request);
    EXPECT_EQ(context->replyProcs.convertFloat, row.reply);
    // The next request without a format is set up afresh: byte order only.
    ASSERT_EQ(PEXSetupByteOrder(context, c.request.data()), 0);
    EXPECT_EQ(context->path, row.swapped ? PEXRequestPath::Converting : PEXRequestPath::Native);
    EXPECT_EQ(context->procs.convertFloat, nullptr);
  }
  // Unknown formats, read in the client's byte order, are the error value
  // sign-extended; the request is not run.
  for (int swapped : {0, 1}) {
    TestClient &c = client(swapped);
    c.record.swapped = swapped;
    for (auto [format, value] : {std::pair<uint16_t, uint32_t>{0, 0}, {3, 3}, {0x8001, 0xFFFF8001}}) {
      c.output.clear();
      EXPECT_EQ(Constants(c, format), PEXErrorCode(PEXFloatingPointFormatError));
      EXPECT_EQ(c.record.errorValue, value);
      EXPECT_TRUE(c.output.empty());
    }
  }
}

TEST_F(PexFrontDoor, TheOpcodeTableIsWiredRowByRow) {
  const std::set<int> floatFormat = {3,  8,  10, 11, 12, 14, 17, 18, 19, 21, 22, 28, 33, 34, 38, 43, 54,
                                     57, 58, 62, 64, 71, 72, 73, 74, 75, 78, 82, 83, 93, 99, 101, 102, 104};
  const std::set<int> replying = {1,  2,  3,  7,  8,  9,  10, 11, 17, 22, 23, 33, 34, 35, 36, 37, 38,
                                  42, 52, 57, 59, 62, 63, 64, 71, 72, 81, 82, 86, 90, 91, 92, 93, 94,
                                  100, 101, 103, 104};
  std::set<std::string> names;
  for (int op = 1; op < PEXOpcodeCount; op++) {
    const PEXOpcodeRow &row = PEXOpcodes[op];
    names.insert(row.name);
    EXPECT_GE(row.minimumLength, 8) << row.name;
    PEXFormatSetupProc setup = floatFormat.count(op) ? PEXSetupFloatFormat
                               : op == 87            ? PEXSetupStoredFloatFormat
                                                     : PEXSetupByteOrder;
    EXPECT_EQ(row.setup, setup) << row.name;
    if (!row.handler) {
      EXPECT_EQ(row.converter, nullptr) << row.name;
      continue;
    }
    EXPECT_NE(row.converter, nullptr) << row.name;
    EXPECT_EQ(row.replyConverter != nullptr, replying.count(op) == 1) << row.name;
    if (row.converter == PEXConvertRequestFixedFields) {
      uint32_t size = 4;
      for (const char *f = row.fields; *f; f++) size += *f == 'l' || *f == 'f' ? 4 : *f == 's' ? 2 : 1;
      EXPECT_EQ(size, row.minimumLength) << row.name;
    }
  }
  EXPECT_EQ(names.size(), 104u);
  EXPECT_STREQ(PEXOpcodes[93].name, "QueryTextExtents");
}

TEST_F(PexFrontDoor, EveryServedRequestShorterThanItsFixedPartIsBadLength) {
  for (int swapped : {0, 1}) {
    TestClient &c = client(swapped);
    c.record.swapped = swapped;
    for (int op = 1; op < PEXOpcodeCount; op++) {
      const PEXOpcodeRow &row = PEXOpcodes[op];
      if (!row.handler) continue;
      // A valid float format in place, so that only the length can fail.
      Wire body = Body(c).Card16(PEXIeee754_32).Pad(row.minimumLength);
      EXPECT_EQ(Pex(c, uint8_t(op), body, row.minimumLength / 4 - 1), ErrorBadLength) << row.name;
    }
  }
  EXPECT_EQ(PEX.storedFloatFormat[client(0).record.index], PEXFormatNone);
}

TEST_F(PexFrontDoor, TheReplyBufferGrowsExactlyWithinItsCap) {
  PEXReplyBuffer *reply = PEXStartReply();
  ASSERT_NE(PEXReplyAppend(reply, 1000), nullptr);
  uint32_t used = PEXReplyHeaderSize + 1000;
  ASSERT_EQ(PEXGrowReplyBuffer(reply, 5000), 0);
  EXPECT_EQ(reply->size, used + 5000);
  EXPECT_EQ(reply->writePosition - reply->data, used);
  EXPECT_EQ(reply->dataLength, 1000u);
  uint8_t *block = reply->data;
  EXPECT_EQ(PEXGrowReplyBuffer(reply, PEXMaxReplyBytes), ErrorBadAlloc);
  EXPECT_EQ(PEXGrowReplyBuffer(reply, UINT64_MAX), ErrorBadAlloc);
  EXPECT_EQ(reply->data, block);
  EXPECT_EQ(reply->dataLength, 0u);
  // Memory running out keeps the old block as well.
  RuntimeHeap saved = ServerRuntimeHeap;
  ServerRuntimeHeap.resize = [](void *, size_t) -> void * { return nullptr; };
  EXPECT_EQ(PEXReplyAppend(reply, 1 << 20), nullptr);
  ServerRuntimeHeap = saved;
  EXPECT_EQ(reply->data, block);
}

TEST_F(PexFrontDoor, RepliesCarryNothingOfEarlierReplies) {
  TestClient &c = client(0);
  std::memset(PEX.replyBuffer->data, 0xAA, PEX.replyBuffer->size);
  ASSERT_EQ(Pex(c, GetExtensionInfo, Body(c).Card16(5).Card16(1)), 0);
  ASSERT_EQ(c.output.size(), 64u);
  EXPECT_EQ(c.output[1], 0);
  for (size_t i = 24; i < 32; i++) EXPECT_EQ(c.output[i], 0) << i;
  EXPECT_EQ(std::string(c.output.begin() + 32, c.output.end()), std::string("X3D-PEX Sample Implementation\0\0\0", 32));
  // Mnemonics padded with zeros: PickDeviceType's "DC_HitBox" and "NPC_HitVolume".
  std::memset(PEX.replyBuffer->data, 0xAA, PEX.replyBuffer->size);
  ASSERT_EQ(Pex(c, GetEnumeratedTypeInfo, Body(c).Card32(root()->drawable.id).Card32(2).Card32(1).Card16(7).Pad(2)),
            0);
  EXPECT_EQ(std::string(c.output.begin() + 32, c.output.end()),
            std::string("\x02\0\0\0\x09\0DC_HitBox\0\x0d\0NPC_HitVolume\0", 32));
  // A reply of 29 data bytes: length 8, written as 64 bytes with a zero pad.
  std::memset(PEX.replyBuffer->data, 0xAA, PEX.replyBuffer->size);
  PEXReplyBuffer *reply = PEXStartReply();
  std::memset(PEXReplyAppend(reply, 29), 0x11, 29);
  c.output.clear();
  ASSERT_EQ(PEXSendReply(ContextOf(c)), 0);
  ASSERT_EQ(c.output.size(), 64u);
  EXPECT_EQ(Output(c).Card32(4), 8u);
  EXPECT_EQ(std::string(c.output.begin() + 8, c.output.begin() + 32), std::string(24, '\0'));
  EXPECT_EQ(std::string(c.output.begin() + 61, c.output.end()), std::string(3, '\0'));
}

TEST_F(PexFrontDoor, MaxHitsReachedInBothByteOrders) {
  for (int swapped : {0, 1}) {
    TestClient &c = client(swapped);
    c.record.swapped = swapped;
    c.record.sequence = 0x1234;
    c.output.clear();
    EXPECT_EQ(ddSendPEXEvent(&c.record, 0x00ABCDEF), 0);
    ASSERT_EQ(c.output.size(), 32u);
    WireReader r = Output(c);
    EXPECT_EQ(r.Card8(0), PEX.eventBase);
    EXPECT_EQ(r.Card16(2), 0x1234);
    EXPECT_EQ(r.Card32(4), 0x00ABCDEFu);
    for (size_t i = 8; i < 32; i++) EXPECT_EQ(c.output[i], 0) << i;
    EXPECT_EQ(c.output[1], 0);
  }
}

// A MaxHitsReached another client sent with SendEvent reaches a client of
// the other byte order with its sequence number and renderer reversed and
// every other byte as the sender wrote it.
TEST_F(PexFrontDoor, SwappedMaxHitsReachedKeepsTheSendersOtherBytes) {
  WireEvent from, to;
  auto *in = reinterpret_cast<uint8_t *>(&from);
  for (size_t i = 0; i < sizeof from; i++) in[i] = uint8_t(0x40 + i);
  std::memset(&to, 0xA5, sizeof to);
  PEXSwapEvent(&from, &to);
  auto *out = reinterpret_cast<const uint8_t *>(&to);
  const uint8_t swapped[8] = {0x40, 0x41, 0x43, 0x42, 0x47, 0x46, 0x45, 0x44};
  for (size_t i = 0; i < 8; i++) EXPECT_EQ(out[i], swapped[i]) << i;
  for (size_t i = 8; i < sizeof to; i++) EXPECT_EQ(out[i], in[i]) << i;
}

TEST_F(PexFrontDoor, ConvertersStopAtTheEndOfTheRequest) {
  uint8_t bytes[12] = {};
  PEXConvertProcs procs = {PEXSwap2, PEXSwap4, nullptr};
  PEXConvertCursor cursor(procs, bytes, 10);
  cursor.In32();
  cursor.In32();
  EXPECT_TRUE(cursor.ok());
  EXPECT_EQ(cursor.In32(), 0u);  // the field would end at 12
  EXPECT_FALSE(cursor.ok());
  EXPECT_FALSE(cursor.Holds(0, 0));  // a stopped walk stays stopped
  PEXConvertCursor lists(procs, bytes, 12);
  EXPECT_FALSE(lists.Holds(UINT64_MAX, 2));
}

}  // namespace
}  // namespace pex_test
