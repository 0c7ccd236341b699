// The technique table through QueryTechniques (defaults, all, one group,
// an unknown group; both byte orders), the lookup with group defaults, the
// parameter count rule and the technique steps of definitions and
// validations.
#include <string>

#include "ext/xie/xie_test_screen.h"

namespace xie_test {
namespace {

// The parameterised tests send QueryTechniques in both byte orders, decode the reply into these
// records and compare them with the expected table. The plain tests call the lookup, the parameter
// count rule, the definition step and the check step directly. Those that read the table start
// with XieInitTechniques, as they have no fixture to do it; the one for a failing check builds its
// own entry instead.
struct Record {
  bool needsParams;
  int group, number, speed;
  std::string name;
};

class XieTechniquesTest : public XieTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The reply's records, checked against its count and length.
  std::vector<Record> Query(uint8_t selector) {
    TestClient &c = client(0);
    // The byte order is set before the body is built, because request and reply are both coded in
    // the client's order.
    c.record.swapped = GetParam();
    EXPECT_EQ(XieRequest(c, QueryTechniques, Body(c).Card8(selector).Pad(3)), 0);
    WireReader r = Output(c);
    std::vector<Record> records;
    if (c.output.empty()) return records;
    // The reply length counts the 4-byte words after the fixed 32 bytes.
    EXPECT_EQ(c.output.size(), 32 + size_t(r.Card32(4)) * 4);
    size_t at = 32;
    for (int i = 0; i < r.Card16(8); i++) {
      uint8_t length = r.Card8(at + 5);
      records.push_back({r.Card8(at) != 0, r.Card8(at + 1), r.Card16(at + 2), r.Card8(at + 4),
                         std::string(c.output.begin() + long(at) + 8, c.output.begin() + long(at) + 8 + length)});
      // A record is 8 bytes and the name, rounded up to a multiple of 4. A name of 4 letters gives
      // 15 / 4 * 4 = 12 bytes, and one of 22 letters gives 33 / 4 * 4 = 32.
      at += (length + 11) / 4 * 4;
    }
    // The walk must end exactly at the end of the output; a wrong name length or pad anywhere
    // would throw it off.
    EXPECT_EQ(at, c.output.size());
    return records;
  }
};

TEST_P(XieTechniquesTest, TheDefaultsComeInTableOrder) {
  std::vector<Record> records = Query(0);
  std::vector<std::string> names;
  for (const Record &r : records) names.push_back(r.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"ALLOC-ALL", "CONSTANT", "ERROR-DIFFUSION", "NONE", "NEAREST-NEIGHBOR", "NONE"}));
  // Two defaults are named NONE, so only the group number tells them apart.
  EXPECT_EQ(records[3].group, 18);
  EXPECT_EQ(records[5].group, 24);
}

TEST_P(XieTechniquesTest, AllFortyOneAndOneGroupAnswerWithTheirRecords) {
  std::vector<Record> all = Query(1);
  ASSERT_EQ(all.size(), 41u);
  for (const Record &r : all) EXPECT_EQ(r.speed, 128);
  std::vector<Record> decode = Query(12);
  ASSERT_EQ(decode.size(), 8u);
  EXPECT_EQ(decode[5].name, "JPEG-BASELINE");
  EXPECT_EQ(decode[5].number, 10);
  EXPECT_TRUE(decode[5].needsParams);
  std::vector<Record> geometry = Query(20);
  ASSERT_EQ(geometry.size(), 4u);
  EXPECT_EQ(geometry[1].name, "BILINEAR-INTERPOLATION");  // a 32-byte record
  EXPECT_FALSE(geometry[1].needsParams);
  EXPECT_FALSE(geometry[3].needsParams) << "NEAREST-NEIGHBOR takes its parameter optionally";
}

TEST_P(XieTechniquesTest, AnUnknownGroupIsBadValue) {
  TestClient &c = client(0);
  c.record.swapped = GetParam();
  EXPECT_EQ(XieRequest(c, QueryTechniques, Body(c).Card8(3).Pad(3)), ErrorBadValue);
  // The refused selector comes back in the error, here the unknown group 3.
  EXPECT_EQ(c.record.errorValue, 3u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XieTechniquesTest, ::testing::Bool());

TEST(XieTechniqueTable, StartUpCompletesTheTotals) {
  ASSERT_EQ(XieInitTechniques(), 1);
  EXPECT_EQ(XieTechniques.techniqueCount, 41);
  EXPECT_EQ(XieTechniques.defaultCount, 6);
  // The size is held in 4-byte words, so 8 stands for a record of 32 bytes.
  EXPECT_EQ(XieFindTechnique(TechniqueGeometry, 8)->recordWords, 8);
  // Number 0 asks for the group's default. A group without one gives null, just as an unknown
  // number or group does.
  EXPECT_STREQ(XieFindTechnique(TechniqueDither, 0)->name, "ERROR-DIFFUSION");
  EXPECT_EQ(XieFindTechnique(TechniqueDecode, 0), nullptr) << "Decode has no default";
  EXPECT_EQ(XieFindTechnique(TechniqueDecode, 99), nullptr);
  EXPECT_EQ(XieFindTechnique(3, 2), nullptr);
}

TEST(XieTechniqueTable, TheParameterCountRule) {
  ASSERT_EQ(XieInitTechniques(), 1);
  struct Row {
    uint8_t group;
    uint16_t number, words;
    // `isDefault` says that the client sent number 0. The row still names the real technique, so
    // one entry can be judged by either rule: as a default it takes no parameters at all.
    bool isDefault, accepted;
  } rows[] = {
      {TechniqueDither, 2, 1, true, false},           // technique 0 with one word
      {TechniqueDither, 2, 0, true, true},            // technique 0 with none: ERROR-DIFFUSION
      {TechniqueConvertFromRGB, 2, 12, false, true},  // CIELAB: at least 10
      {TechniqueConvertFromRGB, 2, 9, false, false},
      {TechniqueConvertFromRGB, 6, 10, false, false},  // YCbCr: exactly 9
      {TechniqueConvertFromRGB, 6, 9, false, true},
      {TechniqueGeometry, 12, 0, false, true},  // optional parameters
      {TechniqueGeometry, 12, 1, false, true},
      {TechniqueGeometry, 12, 2, false, false},
      {TechniqueDecode, 2, 0, false, false},  // needs its two words
  };
  // The lookup result is used without a null check, so each row must name a technique that is in
  // the table.
  for (const Row &row : rows)
    EXPECT_EQ(XieTechniqueCountAccepted(*XieFindTechnique(row.group, row.number), row.words, row.isDefault),
              row.accepted)
        << int(row.group) << "/" << row.number << " with " << row.words;
}

// Definitions: a refused technique records FloTechnique with the number as
// sent and the word count; the element is still made.
TEST(XieTechniqueSteps, DefinitionsRecordTheTechniqueAsSent) {
  ASSERT_EQ(XieInitTechniques(), 1);
  struct Row {
    uint16_t number, words, elementWords;
    bool accepted;
  } rows[] = {{2, 2, 4, true}, {99, 2, 4, false}, {2, 1, 3, false}, {2, 2, 3, false} /* words past the element */};
  // The parameters start at byte 8. Two words end at byte 16, which fits an element of 4 words but
  // not one of 3. One word fits 3 words, yet this technique needs two. Number 99 is not in the
  // table.
  for (const Row &row : rows) {
    // A new flo for each row keeps the error of one row from being seen in the next.
    Photoflo flo = {};
    FloElement *element = XieAllocFloElement(1, uint32_t(row.elementWords) * 4, 0);
    element->definition[0] = ElementImportClientPhoto;
    element->definition[1] = 0;
    element->phototag = 1;
    EXPECT_EQ(XieDefineTechnique(&flo, element, TechniqueDecode, row.number, row.words, 8), row.accepted);
    EXPECT_EQ(flo.error.floErrorClass, row.accepted ? FloErrorNone : FloErrorTechnique);
    if (!row.accepted) {
      uint16_t number, words;
      // The error details are raw bytes: the number at 0, the word count at 2 and the group at 4.
      // Copying them out avoids reading 16-bit values through a byte pointer.
      std::memcpy(&number, flo.error.specific, 2);
      std::memcpy(&words, flo.error.specific + 2, 2);
      EXPECT_EQ(number, row.number);
      EXPECT_EQ(words, row.words);
      EXPECT_EQ(flo.error.specific[4], TechniqueDecode);
    }
    // A refused technique does not free the element, so the caller does it in both cases.
    XieFreeFloElement(element);
  }
}

bool FailingCheck(Photoflo *flo, FloElement *element, const uint8_t *, void *) {
  // Records a value error before failing, so the test can tell whether that error or the technique
  // error remains.
  XieSetElementFloValueError(flo, element, 5);
  return false;
}

TEST(XieTechniqueSteps, AFailedCheckReplacesWhatTheCheckRecorded) {
  TechniqueEntry entry = {};
  entry.check = FailingCheck;
  FloElement element = {};
  element.technique = &entry;
  Photoflo flo = {};
  EXPECT_FALSE(XieCheckTechnique(&flo, &element, TechniqueDither, 4, 1, nullptr, nullptr));
  EXPECT_EQ(flo.error.floErrorClass, FloErrorTechnique);
}

}  // namespace
}  // namespace xie_test
