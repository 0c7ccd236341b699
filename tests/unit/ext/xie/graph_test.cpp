// The photoflo graph through CreatePhotoflo, ModifyPhotoflo and
// RedefinePhotoflo in both byte orders: tables of malformed element lists
// and the Flo error each answers, the execution order and consumer lists
// linking builds, a chain of the largest size, element replacement that
// keeps the old definition on any error, and formats from levels.
#include "ext/xie/xie_test_screen.h"

namespace xie_test {
namespace {

// These aliases double as element types in the lists and as the expected type in the error rows,
// so one name serves both the request and its check.
constexpr uint16_t Import = ElementImportClientLUT, Photo = ElementImportClientPhoto, Point = ElementPoint,
                   Blend = ElementBlend, Export = ElementExportDrawable, ClientExport = ElementExportClientPhoto;

// One malformed list and the error it must draw. Phototags are one-based positions in the list, so
// phototag 2 means the second element; elementType is 0 where the error has no usable type to
// name.
struct BadList {
  const char *what;
  std::vector<TestElement> elements;
  int count;  // the request's element count; -1: the list's
  FloErrorClass errorClass;
  int phototag, elementType;
};

// The bool parameter is the client's byte order: true runs the test as a client of the opposite
// order, whose requests the server has to swap before it reads them.
class XieGraphTest : public XieTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Sets the byte order as a side effect, so a test calls this before it builds a body: FloBody
  // and Body take the client in order to write in its order.
  TestClient &C() {
    client(0).record.swapped = GetParam();
    return client(0);
  }
};

TEST_P(XieGraphTest, MalformedElementListsAnswerAFloError) {
  // A third member in an element overrides its length in words, which otherwise fits the
  // parameters. With a count of 3 but two elements present, the error names phototag 3 and type 0,
  // since there is no third header to take a type from. In the cycle, export 4 reads 3, 3 reads 2,
  // and 2 reads 3 again, so the error names element 2.
  const BadList lists[] = {
      {"length 0", {{Import, {}}, {Point, {1}, 0}}, -1, FloErrorLength, 2, Point},
      {"length past the request", {{Import, {}}, {Export, {1}, 9}}, -1, FloErrorLength, 2, Export},
      {"fewer elements than counted", {{Import, {}}, {Export, {1}}}, 3, FloErrorLength, 3, 0},
      {"type 0", {{0, {}}}, -1, FloErrorElement, 1, 0},
      {"type past the last", {{Import, {}}, {99, {1}}}, -1, FloErrorElement, 2, 99},
      {"a required source left out", {{Import, {}}, {Export, {0}}}, -1, FloErrorSource, 2, Export},
      {"a source past the element count", {{Import, {}}, {Export, {7}}}, -1, FloErrorSource, 2, Export},
      {"an element that names itself", {{Import, {}}, {Point, {2}}, {Export, {2}}}, -1, FloErrorSource, 2, Point},
      {"a cycle", {{Import, {}}, {Point, {3}}, {Point, {2}}, {Export, {3}}}, -1, FloErrorSource, 2, Point},
      {"an export named as a source", {{Import, {}}, {Export, {1}}, {Export, {2}}}, -1, FloErrorSource, 3, Export},
      {"a bad decode technique", {{Photo, {99, 0}}, {Export, {1}}}, -1, FloErrorTechnique, 1, Photo},
  };
  TestClient &c = C();
  for (const BadList &list : lists) {
    SCOPED_TRACE(list.what);
    // The same ID can serve all rows because a refused list stores nothing under it, which the
    // last check of the loop confirms before the next row reuses it.
    uint32_t id = c.Id(1);
    // The request itself returns 0 even for a bad list: a Flo error carries more than a plain
    // error code, so it is read from the client's output instead.
    ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, id, list.elements, list.count)), 0);
    SeenError e = ErrorSeen(c);
    EXPECT_EQ(e.code, XieErrorFlo);
    EXPECT_EQ(e.value, id);
    EXPECT_EQ(e.minor, CreatePhotoflo);
    EXPECT_EQ(e.floClass, list.errorClass);
    EXPECT_EQ(e.phototag, list.phototag);
    EXPECT_EQ(e.elementType, list.elementType);
    EXPECT_EQ(Stored(id), nullptr) << "nothing is kept";
  }
}

// Swapping an element by its own claimed length would run over whatever follows the request in the
// buffer. The swapped run is the telling one, as the native order has nothing to swap.
TEST_P(XieGraphTest, AByteSwappedListIsNeverSwappedPastTheRequest) {
  TestClient &c = C();
  // The second element claims three words; the request ends one word in.
  Wire body = FloBody(c, c.Id(1), {{Import, {}}, {Export, {1, 0x0102, 0x0304, 0x0506}, 3}});
  size_t requestBytes = 4 + 12 + 4 + 4;  // header, fixed part, first element, second header
  // The length handed over is 24 / 4 = 6 words although the body is longer, so the rest of the
  // second element lies beyond the request.
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, body, int(requestBytes / 4)), 0);
  EXPECT_EQ(ErrorSeen(c).floClass, FloErrorLength);
  // The two offsets differ by 4 because c.request begins with the request header while body.bytes
  // begins after it; both ranges therefore start at the first byte past the request.
  std::vector<uint8_t> tail(c.request.begin() + long(requestBytes), c.request.end());
  std::vector<uint8_t> sent(body.bytes.begin() + long(requestBytes - 4), body.bytes.end());
  EXPECT_EQ(tail, sent) << "the bytes after the request are as the client sent them";
}

TEST_P(XieGraphTest, AValidGraphIsKeptAndLinkedSourcesFirst) {
  TestClient &c = C();
  // 1 import, 2 import, 3 point(1, 2), 4 export(3), 5 client export(3), 6 unused point(1).
  std::vector<TestElement> elements = {{Import, {}},  {Import, {}},        {Point, {1, 2}},
                                       {Export, {3}}, {ClientExport, {3}}, {Point, {1}}};
  // Exports 4 and 5 share element 3, which must still be linked once, and nothing reads element 6,
  // which must not make the list invalid.
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, c.Id(1), elements)), 0);
  EXPECT_TRUE(c.output.empty());
  Photoflo *flo = Stored(c.Id(1));
  ASSERT_NE(flo, nullptr);
  std::vector<uint16_t> order;
  // The list order is the execution order: a source has to stand before its consumers, so 1 and 2
  // come before 3, and 3 before both exports.
  for (FloElement *e = XieListFirst<FloElement>(flo->execList); e; e = XieListNext(flo->execList, e))
    order.push_back(e->phototag);
  EXPECT_EQ(order, (std::vector<uint16_t>{1, 2, 3, 4, 5})) << "an element no export reaches is left out";
  EXPECT_EQ(flo->elements[1]->chain, flo->elements[2]) << "the import chain";
  EXPECT_EQ(flo->elements[5]->chain, flo->elements[4]) << "the export chain runs backwards";
  // The consumer list holds the inputs that read element 3, not the elements themselves; owner
  // leads from an input to its element. New consumers go in at the head, hence 5 before 4.
  ElementInput *consumer = flo->elements[3]->consumers;
  ASSERT_NE(consumer, nullptr);
  EXPECT_EQ(consumer->owner, flo->elements[5]) << "the later-linked consumer comes first";
  EXPECT_EQ(consumer->nextConsumer->owner, flo->elements[4]);
  EXPECT_FALSE(XieLinked(*flo->elements[6]));
  // Validation goes over the linked elements only, so the count is 5 for a flo of six elements.
  XieValidateFloElements(flo);
  EXPECT_EQ(ValidateCount, 5);
  ASSERT_EQ(Create(c, DestroyPhotoflo, c.Id(1)), 0);
  EXPECT_EQ(Stored(c.Id(1)), nullptr);
}

TEST_P(XieGraphTest, ModifyingKeepsTheOldDefinitionOnAnyError) {
  TestClient &c = C();
  // The photo's numbers are 16-bit values: decode technique 2, then its parameter length of 2
  // words, then four zero values that make up those 2 words.
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, c.Id(1), {{Photo, {2, 2, 0, 0, 0, 0}}, {Export, {1}}})), 0);
  Photoflo *flo = Stored(c.Id(1));
  // Cleared by hand so that finding the flag set at the end proves the modify request set it, and
  // not the creation before it.
  flo->flags &= uint8_t(~PhotofloChanged);
  const TechniqueEntry *technique = flo->elements[1]->technique;
  ASSERT_NE(technique, nullptr);
  // Kept as a plain address: the check after the refused request compares pointers, so it shows
  // that the element still uses the same definition buffer, not just an equal one.
  uint8_t *definition = flo->elements[1]->definition;
  // Element 1 again, with decode technique 99: refused, and nothing changes.
  Wire body = Body(c).Card32(c.Id(1)).Card16(1).Card16(1);
  // Technique 99 does not exist, so the replacement fails while its definition is being built,
  // before it may take the place of the old one.
  AppendElement(body, {Photo, {99, 0}});
  ASSERT_EQ(XieRequest(c, ModifyPhotoflo, body), 0);
  SeenError e = ErrorSeen(c);
  EXPECT_EQ(e.floClass, FloErrorTechnique);
  EXPECT_EQ(e.phototag, 1);
  EXPECT_EQ(flo->elements[1]->technique, technique);
  EXPECT_EQ(flo->elements[1]->definition, definition);
  // A good replacement is taken.
  body = Body(c).Card32(c.Id(1)).Card16(1).Card16(1);
  // Technique 3 with 4 parameter words is longer than the old definition: a replacement must keep
  // the type and sources, but not the length.
  AppendElement(body, {Photo, {3, 4, 0, 0, 0, 0, 0, 0, 0, 0}});
  ASSERT_EQ(XieRequest(c, ModifyPhotoflo, body), 0);
  EXPECT_TRUE(c.output.empty());
  EXPECT_EQ(flo->elements[1]->technique->number, 3);
  EXPECT_TRUE(flo->flags & PhotofloChanged);
}

// A range is not replaced as a unit. Elements are taken one after another, and those before the
// failing one stay replaced, so the changed flag has to be set despite the error.
TEST_P(XieGraphTest, AFailureLaterInTheRangeStillMarksTheFloChanged) {
  TestClient &c = C();
  ASSERT_EQ(
      XieRequest(c, CreatePhotoflo,
                 FloBody(c, c.Id(1),
                         {{Photo, {2, 2, 0, 0, 0, 0}}, {Photo, {2, 2, 0, 0, 0, 0}}, {Blend, {1, 2}}, {Export, {3}}})),
      0);
  Photoflo *flo = Stored(c.Id(1));
  flo->flags &= uint8_t(~PhotofloChanged);
  Wire body = Body(c).Card32(c.Id(1)).Card16(1).Card16(2);
  AppendElement(body, {Photo, {3, 4, 0, 0, 0, 0, 0, 0, 0, 0}});
  AppendElement(body, {Photo, {99, 0}});
  // Element 1 gets technique 3, then element 2 fails on technique 99; the error names phototag 2,
  // the element's place in the flo.
  ASSERT_EQ(XieRequest(c, ModifyPhotoflo, body), 0);
  EXPECT_EQ(ErrorSeen(c).phototag, 2);
  EXPECT_EQ(flo->elements[1]->technique->number, 3) << "the element before the failing one is replaced";
  EXPECT_TRUE(flo->flags & PhotofloChanged);
}

TEST_P(XieGraphTest, ModifyRangesAndReplacementsAreChecked) {
  TestClient &c = C();
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, c.Id(1), {{Import, {}}, {Point, {1}}, {Export, {2}}})), 0);
  // A bad range is reported at its start with type 0, before an element is looked at; a bad
  // replacement is reported with its own phototag and the new element's type. In the wrapping row
  // 3 + 0xFFFF is 65538, which 16 bits would cut to 2 and so let pass as a range inside three
  // elements.
  struct Row {
    const char *what;
    uint16_t start, count;
    std::vector<TestElement> elements;
    FloErrorClass errorClass;
    int phototag, elementType;
  } rows[] = {
      {"start 0", 0, 1, {{Import, {}}}, FloErrorSource, 0, 0},
      {"start past the elements", 4, 1, {{Import, {}}}, FloErrorSource, 4, 0},
      {"a range past the end", 3, 2, {{Export, {2}}, {Export, {2}}}, FloErrorElement, 3, 0},
      {"a count that wraps 16 bits", 3, 0xFFFF, {{Export, {2}}}, FloErrorElement, 3, 0},
      {"another type", 2, 1, {{Blend, {1}}}, FloErrorElement, 2, Blend},
      {"other sources", 2, 1, {{Point, {1, 1}}}, FloErrorSource, 2, Point},
      {"a length past the request", 2, 1, {{Point, {1}, 5}}, FloErrorLength, 2, Point},
  };
  // All rows work on one flo, which is possible because none of them gets a replacement accepted.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Wire body = Body(c).Card32(c.Id(1)).Card16(row.start).Card16(row.count);
    for (const TestElement &e : row.elements) AppendElement(body, e);
    ASSERT_EQ(XieRequest(c, ModifyPhotoflo, body), 0);
    SeenError e = ErrorSeen(c);
    EXPECT_EQ(e.floClass, row.errorClass);
    EXPECT_EQ(e.phototag, row.phototag);
    EXPECT_EQ(e.elementType, row.elementType);
  }
  // A count of 0 changes nothing and reports nothing (an earlier error is
  // not reported again).
  Stored(c.Id(1))->flags &= uint8_t(~PhotofloChanged);
  ASSERT_EQ(XieRequest(c, ModifyPhotoflo, Body(c).Card32(c.Id(1)).Card16(2).Card16(0)), 0);
  EXPECT_TRUE(c.output.empty());
  // The flag returns even for an empty range, so it means that a modify request was accepted, not
  // that a definition differs.
  EXPECT_TRUE(Stored(c.Id(1))->flags & PhotofloChanged);
}

TEST_P(XieGraphTest, RedefiningReplacesTheGraphOrKeepsTheOldOne) {
  TestClient &c = C();
  ASSERT_EQ(XieRequest(c, CreatePhotoflo, FloBody(c, c.Id(1), {{Import, {}}, {Export, {1}}})), 0);
  // The address is used to tell whether the record was kept after the refused request. Once a
  // redefinition succeeds it may be stale, so the checks further down look the flo up again.
  Photoflo *old = Stored(c.Id(1));
  ASSERT_EQ(XieRequest(c, RedefinePhotoflo, FloBody(c, c.Id(1), {{Import, {}}, {Export, {5}}})), 0);
  EXPECT_EQ(ErrorSeen(c).floClass, FloErrorSource);
  EXPECT_EQ(Stored(c.Id(1)), old);
  ASSERT_EQ(XieRequest(c, RedefinePhotoflo, FloBody(c, c.Id(1), {{Import, {}}, {Point, {1}}, {Export, {2}}})), 0);
  EXPECT_TRUE(c.output.empty());
  ASSERT_NE(Stored(c.Id(1)), nullptr);
  EXPECT_EQ(Stored(c.Id(1))->elementCount, 3);
  // No flo exists under this ID, so the answer is the Photoflo error for a bad ID and not a Flo
  // error about the list.
  ASSERT_EQ(XieRequest(c, RedefinePhotoflo, FloBody(c, c.Id(9), {{Import, {}}})), 0);
  EXPECT_EQ(ErrorSeen(c).code, XieErrorPhotoflo);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XieGraphTest, ::testing::Bool());

// An import and 65,534 elements each reading the one before: linking walks
// the whole chain without the server's stack.
TEST_F(XieTest, AChainOfTheLargestSizeLinks) {
  // The largest value a 16-bit phototag or element count can hold. Element 1 is the import, 2 to
  // 65,534 are points, and 65,535 is the export.
  constexpr uint16_t count = 65535;
  Wire list;
  AppendElement(list, {Import, {}});
  for (uint32_t tag = 2; tag < count; tag++) AppendElement(list, {Point, {uint16_t(tag - 1)}});
  AppendElement(list, {Export, {count - 1}});
  // Built directly from the element bytes, without a request or a resource ID, so errors show in
  // flo->error and not in a client's output.
  Photoflo *flo = XieBuildFlo(&client(0).record, count, list.bytes.data(), uint32_t(list.bytes.size()));
  ASSERT_NE(flo, nullptr);
  ASSERT_FALSE(FloFailed(flo)) << int(flo->error.floErrorClass) << " at " << flo->error.phototag;
  EXPECT_EQ(XieListFirst<FloElement>(flo->execList)->phototag, 1);
  EXPECT_EQ(XieListLast<FloElement>(flo->execList)->phototag, count);
  size_t linked = 0;
  for (FloElement *e = XieListFirst<FloElement>(flo->execList); e; e = XieListNext(flo->execList, e)) linked++;
  EXPECT_EQ(linked, count);
  // The flo was not stored as a resource, so no resource teardown frees it and the test does so
  // itself.
  XieFreeFloElements(flo);
}

// The depth is the number of bits needed for levels - 1: 256 levels take 8, 257 take 9. The stride
// is the next of 1, 8, 16 or 32 bits, and the pitch is width times stride rounded up to 32 bits:
// 10 * 8 = 80 becomes 96, and 33 * 8 = 264 becomes 288.
TEST(XieBandFormats, FormatsFollowTheLevels) {
  struct Row {
    uint32_t levels, width;
    uint8_t bands;
    int result;
    uint8_t depth, dataClass;
    uint32_t stride, pitch;
  } rows[] = {{256, 10, 1, 1, 8, BandClassByte, 8, 96},
              {257, 10, 1, 1, 9, BandClassPair, 16, 160},
              {1u << 24, 1, 1, 1, 24, BandClassQuad, 32, 32},
              {1u << 24, 1, 3, 0, 0, 0, 0, 0},
              {65536, 1, 3, 1, 16, BandClassPair, 16, 32},
              {2, 33, 1, 1, 1, BandClassBit, 1, 64},
              {33, 33, 1, 1, 6, BandClassByte, 8, 288},
              {1, 1, 1, 0, 0, 0, 0, 0},
              {0, 1, 1, 0, 0, 0, 0, 0},
              {0xFFFFFFFF, 4, 1, 0, 0, 0, 0, 0}};
  for (const Row &row : rows) {
    Photoflo flo = {};
    FloElement element = {};
    element.bandCount = row.bands;
    // Fills all the band slots, also those past bandCount, so a single-band row shows that the
    // extra slots do not count towards the limits.
    for (BandFormat &f : element.outFormats) {
      f.levels = row.levels;
      f.width = row.width;
    }
    EXPECT_EQ(XieSetBandFormatsFromLevels(&flo, &element), row.result) << row.levels;
    // A refused row has no formats to compare; the zeros in its last columns are only fillers.
    if (!row.result) continue;
    EXPECT_EQ(element.outFormats[0].depth, row.depth);
    EXPECT_EQ(element.outFormats[0].dataClass, row.dataClass);
    EXPECT_EQ(element.outFormats[0].stride, row.stride);
    EXPECT_EQ(element.outFormats[0].pitch, row.pitch);
  }
  Photoflo flo = {};
  FloElement wide = {};
  wide.bandCount = 1;
  // 2^20 levels are allowed and take a 32-bit stride, so only the width is at issue: 0xFFFFFFFF *
  // 32 needs 37 bits, and in 32 bits it would wrap to the plausible pitch 0xFFFFFFE0.
  wide.outFormats[0].levels = 1u << 20;
  wide.outFormats[0].width = 0xFFFFFFFF;
  EXPECT_EQ(XieSetBandFormatsFromLevels(&flo, &wide), 0) << "a pitch past 32 bits";
  EXPECT_EQ(flo.error.floErrorClass, FloErrorValue);
}

}  // namespace
}  // namespace xie_test
