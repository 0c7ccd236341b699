// LUT, Photomap, ROI and ColorList resources through their requests, both
// byte orders: life cycles with IDs used again, the errors of each kind,
// the queries of new resources, and the release of a resource a run held
// while its ID was destroyed and made again.
#include "ext/xie/xie_test_screen.h"

namespace xie_test {
namespace {

// The parameter is the client's byte order: false leaves its requests in the server's order, true
// swaps them. The tests take their client from C(), so each one runs once per order.
class XieResourcesTest : public XieTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Sets the order at each call, so it is in place before a test builds its first body or reads
  // its first reply.
  TestClient &C() {
    client(0).record.swapped = GetParam();
    return client(0);
  }
  // Anything but the three named create requests falls through to the color list type, so a new
  // kind needs its own branch here.
  static ResourceType TypeOf(uint8_t create) {
    return create == CreateLUT        ? Xie.lutType
           : create == CreatePhotomap ? Xie.photomapType
           : create == CreateROI      ? Xie.roiType
                                      : Xie.colorListType;
  }
};

const uint8_t Creates[] = {CreateColorList, CreateLUT, CreatePhotomap, CreateROI};

TEST_P(XieResourcesTest, EachKindIsCreatedDestroyedAndMadeAgainUnderItsId) {
  TestClient &c = C();
  for (uint8_t create : Creates) {
    // Relies on the destroy request of each kind being numbered directly after its create request.
    uint8_t destroy = uint8_t(create + 1);
    // The request number is part of the ID, so the four kinds never share one and a leftover
    // cannot disturb the next round.
    uint32_t id = c.Id(0x40 + create);
    ASSERT_EQ(Create(c, create, id), 0);
    EXPECT_NE(FindResourceByType(id, TypeOf(create)), nullptr);
    EXPECT_EQ(Create(c, create, id), ErrorBadIDChoice) << "in use";
    EXPECT_EQ(c.record.errorValue, id);
    ASSERT_EQ(Create(c, destroy, id), 0);
    EXPECT_TRUE(c.output.empty());
    EXPECT_EQ(FindResourceByType(id, TypeOf(create)), nullptr);
    ASSERT_EQ(Create(c, create, id), 0) << "the ID is free again";
    ASSERT_EQ(Create(c, destroy, id), 0);
  }
}

TEST_P(XieResourcesTest, UnknownIdsAnswerTheErrorOfTheirKind) {
  TestClient &c = C();
  struct Row {
    uint8_t minor;
    XieErrorCode code;
  } rows[] = {{DestroyColorList, XieErrorColorList},
              {PurgeColorList, XieErrorColorList},
              {QueryColorList, XieErrorColorList},
              {DestroyLUT, XieErrorLUT},
              {DestroyPhotomap, XieErrorPhotomap},
              {QueryPhotomap, XieErrorPhotomap},
              {DestroyROI, XieErrorROI},
              {DestroyPhotoflo, XieErrorPhotoflo}};
  // A resource of another kind under each ID asked for.
  ASSERT_EQ(Create(c, CreateLUT, c.Id(5)), 0);
  ASSERT_EQ(Create(c, CreateColorList, c.Id(6)), 0);
  for (const Row &row : rows) {
    SCOPED_TRACE(int(row.minor));
    // Color list requests get the LUT at 5, the others the color list at 6. DestroyLUT on 6, for
    // example, must fail because the type differs, not because the ID is empty.
    uint32_t id = c.Id(row.code == XieErrorColorList ? 5 : 6);
    // The request itself returns 0. The extension's error is read from the client's output
    // instead, together with its value and minor code.
    ASSERT_EQ(Create(c, row.minor, id), 0);
    SeenError e = ErrorSeen(c);
    EXPECT_EQ(e.code, row.code);
    EXPECT_EQ(e.value, id);
    EXPECT_EQ(e.minor, row.minor);
  }
}

TEST_P(XieResourcesTest, RequestsOfTheWrongLengthAnswerBadLength) {
  TestClient &c = C();
  // Two words follow where these requests take one, the ID. The loop counts through the minor
  // codes, so it needs them to run without a gap from the first to the last.
  for (uint8_t minor = CreateColorList; minor <= DestroyROI; minor++)
    EXPECT_EQ(XieRequest(c, minor, Body(c).Card32(c.Id(1)).Card32(0)), ErrorBadLength) << int(minor);
  // Here the body is too short: it ends after the ID, with no element count or list.
  EXPECT_EQ(XieRequest(c, CreatePhotoflo, Body(c).Card32(c.Id(1))), ErrorBadLength);
}

TEST_P(XieResourcesTest, AForeignIdIsBadIDChoice) {
  TestClient &c = C();
  // An ID from the second client's range. It is unused, so only its owner can be the reason for
  // the refusal.
  uint32_t foreign = client(1).Id(3);
  for (uint8_t create : Creates) {
    EXPECT_EQ(Create(c, create, foreign), ErrorBadIDChoice);
    EXPECT_EQ(c.record.errorValue, foreign);
  }
}

TEST_P(XieResourcesTest, NewListsAndPhotomapsQueryEmpty) {
  TestClient &c = C();
  ASSERT_EQ(Create(c, CreateColorList, c.Id(1)), 0);
  ASSERT_EQ(Create(c, QueryColorList, c.Id(1)), 0);
  WireReader r = Output(c);
  // A length field of 0 goes with a reply of just the 32 bytes that each X reply has at least.
  ASSERT_EQ(c.output.size(), 32u);
  EXPECT_EQ(r.Card32(4), 0u);
  EXPECT_EQ(r.Card32(8), 0u);
  ASSERT_EQ(Create(c, CreatePhotomap, c.Id(2)), 0);
  ASSERT_EQ(Create(c, QueryPhotomap, c.Id(2)), 0);
  ASSERT_EQ(c.output.size(), 48u);
  // The length field counts 4-byte units past the first 32 bytes: (48 - 32) / 4 = 4.
  EXPECT_EQ(Output(c).Card32(4), 4u);
  for (size_t at = 8; at < 48; at++) EXPECT_EQ(c.output[at], 0) << at;
  EXPECT_EQ(c.output[1], 0) << "not populated";
}

TEST_P(XieResourcesTest, APopulatedPhotomapReportsItsBands) {
  TestClient &c = C();
  ASSERT_EQ(Create(c, CreatePhotomap, c.Id(2)), 0);
  // No run fills the photomap here; the test writes the record directly, so only the query is
  // under test.
  auto *photomap = static_cast<Photomap *>(FindResourceByType(c.Id(2), Xie.photomapType));
  // The stored band count is 1 although the class is triple band. The reply must still describe
  // three bands, so the query cannot go by this count alone.
  photomap->bandCount = 1;  // a triple-band image stored interleaved
  photomap->dataClass = PhotomapTripleBand;
  photomap->dataType = PhotomapConstrained;
  photomap->decodeTechnique = 3;
  for (uint32_t b = 0; b < 3; b++)
    photomap->formats[b] = {BandClassStream, uint8_t(b), 1, 8, 10 + b, 20 + b, 256, 8, 0};
  ASSERT_EQ(Create(c, QueryPhotomap, c.Id(2)), 0);
  WireReader r = Output(c);
  EXPECT_EQ(r.Card8(1), 1);
  EXPECT_EQ(r.Card8(8), PhotomapTripleBand);
  EXPECT_EQ(r.Card8(9), PhotomapConstrained);
  EXPECT_EQ(r.Card16(10), 3);
  // The reply holds three arrays of three words, at 12, 24 and 36. Band 2 is found at 20, 32 and
  // 44, which ends at byte 48. The first two values differ by band, so a mixed-up band or array
  // shows.
  for (uint32_t b = 0; b < 3; b++) {
    EXPECT_EQ(r.Card32(12 + 4 * b), 10 + b);
    EXPECT_EQ(r.Card32(24 + 4 * b), 20 + b);
    EXPECT_EQ(r.Card32(36 + 4 * b), 256u);
  }
}

// A run holds the LUT (two references); the client destroys it and makes a
// new LUT under the same ID before the run lets go.
TEST_P(XieResourcesTest, ReleasingAHeldResourceNeverFreesANewOneUnderItsId) {
  TestClient &c = C();
  uint32_t id = c.Id(8);
  ASSERT_EQ(Create(c, CreateLUT, id), 0);
  LUT *held = static_cast<LUT *>(FindResourceByType(id, Xie.lutType));
  // Stands in for the reference a run takes: the count goes from 1 to 2, and DestroyLUT brings it
  // back to 1 without freeing the record.
  held->refCount++;
  // Taken while one LUT exists. The second LUT adds to the count and the release of the first
  // takes the same away, so it must end at this number.
  int blocks = XieCounters.allocations;
  ASSERT_EQ(Create(c, DestroyLUT, id), 0);
  EXPECT_EQ(FindResourceByType(id, Xie.lutType), nullptr) << "the ID goes at once";
  EXPECT_EQ(XieCounters.allocations, blocks) << "the record stays while the run holds it";
  ASSERT_EQ(Create(c, CreateLUT, id), 0);
  LUT *fresh = static_cast<LUT *>(FindResourceByType(id, Xie.lutType));
  XieReleaseHeldResource(held, XieDeleteLUT);
  // The release clears the pointer it is given, so the holder cannot use it again.
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(FindResourceByType(id, Xie.lutType), fresh);
  EXPECT_EQ(fresh->refCount, 1u);
  EXPECT_EQ(XieCounters.allocations, blocks) << "the old record freed, the new one made";
  // A held resource that still exists only loses the run's reference.
  fresh->refCount++;
  // A copy is handed over because the release sets its argument to null; fresh is still needed for
  // the check below.
  LUT *again = fresh;
  XieReleaseHeldResource(again, XieDeleteLUT);
  EXPECT_EQ(fresh->refCount, 1u);
}

TEST_P(XieResourcesTest, StoredStripsGoWithTheirResource) {
  TestClient &c = C();
  ASSERT_EQ(Create(c, CreateROI, c.Id(3)), 0);
  auto *roi = static_cast<ROI *>(FindResourceByType(c.Id(3), Xie.roiType));
  BandFormat format = {};
  format.dataClass = BandClassROI;
  XieStrip *strip = XieAllocStrip(nullptr, &format, 0, 32, 32, true);
  // From here the list owns the strip. The test never frees it, so the counters reach 0 only if
  // destroying the ROI frees its strips too.
  XieListAppend(roi->strips, *strip);
  ASSERT_EQ(Create(c, DestroyROI, c.Id(3)), 0);
  EXPECT_EQ(XieCounters.strips, 0);
  EXPECT_EQ(XieCounters.stripBytes, 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XieResourcesTest, ::testing::Bool());

}  // namespace
}  // namespace xie_test
