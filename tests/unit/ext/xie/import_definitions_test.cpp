// The import elements' definitions and validations in both byte orders,
// each import read by a test sink so that the graph reaches it: a table of
// bad parameters and resources with the Flo error each answers (and valid
// ones that run), the formats and client units validation sets, and the
// resources an import holds from validation to the run's conclude.
#include <array>
#include <functional>

#include "ext/xie/protocol/import_elements.h"
#include "ext/xie/xie_run_fixture.h"

namespace xie_test {
namespace {

using Writer = std::function<void(Wire &)>;

// The protocol layouts of the imports.
Writer ClientLUT(uint8_t dataClass, uint8_t order, std::array<uint32_t, 3> length, std::array<uint32_t, 3> levels) {
  // Captures by value, so the writer can sit in a table after its arguments are gone. The byte
  // order comes from the Wire it is later given, which lets one table serve both orders. The
  // length of 8 words is two words of header and fields plus three lengths and three levels.
  return [=](Wire &w) {
    w.Card16(ElementImportClientLUT).Card16(8).Card8(dataClass).Card8(order).Pad(2);
    for (uint32_t v : length) w.Card32(v);
    for (uint32_t v : levels) w.Card32(v);
  };
}
// Only the technique's own word count can be overridden with words; the element length stays true
// to what is written. A test can thus claim more parameters than the element holds without also
// breaking the element length.
Writer ClientPhoto(uint8_t dataClass, std::array<uint32_t, 3> width, std::array<uint32_t, 3> height,
                   std::array<uint32_t, 3> levels, uint16_t technique, std::vector<uint8_t> params, int words = -1) {
  return [=](Wire &w) {
    // Parameters fill whole words: 5 bytes would be sent as 8, with the padding counted in both
    // lengths. The fixed part takes 12 words.
    size_t padded = (params.size() + 3) / 4 * 4;
    w.Card16(ElementImportClientPhoto).Card16(unsigned(12 + padded / 4)).Card8(0).Card8(dataClass).Pad(2);
    for (auto *list : {&width, &height, &levels})
      for (uint32_t v : *list) w.Card32(v);
    w.Card16(technique).Card16(words >= 0 ? unsigned(words) : unsigned(padded / 4));
    // The parameters go in as raw bytes, the same in both byte orders.
    w.Append(params.data(), params.size());
    w.Pad(padded - params.size());
  };
}
// The plane is 64 bits wide so that -1 can mean no plane while the full 32-bit range, including 0
// and 0x80000000, stays usable as a plane. With a plane the element has another type and is one
// word longer.
Writer Drawable(uint32_t id, int16_t x, int16_t y, uint16_t width, uint16_t height, int64_t plane = -1) {
  return [=](Wire &w) {
    w.Card16(plane < 0 ? ElementImportDrawable : ElementImportDrawablePlane).Card16(plane < 0 ? 6 : 7).Card32(id);
    w.Card16(uint16_t(x)).Card16(uint16_t(y)).Card16(width).Card16(height).Card32(0);
    if (plane >= 0) w.Card32(uint32_t(plane));
    w.Card8(0).Pad(3);
  };
}
// The photomap import has one word more than the LUT and ROI imports, so its length and its body
// must change together.
Writer Resource(uint16_t type, uint32_t id) {
  return [=](Wire &w) {
    w.Card16(type).Card16(type == ElementImportPhotomap ? 3 : 2).Card32(id);
    if (type == ElementImportPhotomap) w.Card32(0);
  };
}

constexpr std::array<uint32_t, 3> One = {1, 0, 0}, Three = {1, 1, 1};
const std::vector<uint8_t> Single8 = {1, 1, 8, 0, 0, 0, 0, 0};  // fill, pixel order, stride 8, no pads

// One import and what running it must answer. The value is the 32-bit detail carried by the error,
// such as the refused number or resource ID, and is 0 for classes without one, such as
// FloErrorMatch.
struct Expected {
  const char *what;
  Writer element;
  int floClass;  // 0: valid
  uint32_t value;
};

// Runs the server's own definition and validation code for the imports, but with test vectors in
// place of their execution. The parameter is the client's byte order, as in the graph tests.
class XieImportTest : public XieRunTest {
 protected:
  // The base set-up comes first, since the lines after it change the selectors it leaves and need
  // its client and extension state to create the photospace.
  void SetUp() override {
    XieRunTest::SetUp();
    for (uint16_t type = ElementImportClientLUT; type <= ElementImportROI; type++) {
      // Only the import types get the standard definitions; the other rows, the sink's among them,
      // keep the test versions copied from RunDefines.
      defines[type] = XieStandardElementDefines[type];
      for (const ElementOps *&vector : selectors[type].vectors.vector) vector = &PassOps;
    }
    // A drawable import gets no data from a client, so its first vector must produce the output
    // itself; with PassOps it would have no input to pass on.
    selectors[ElementImportDrawable].vectors.vector[0] = &GenerateOps;
    // The global table now points into this fixture object, so it may be used only while the
    // fixture lives.
    XieElementDefines = defines.data();
    space = c().Id(1);
    ASSERT_EQ(Create(c(), CreatePhotospace, space), 0);
  }

  TestClient &c() { return client(0); }
  // A copy for this fixture, so SetUp can replace rows without touching the shared RunDefines
  // table.
  std::array<ElementDefineProc, XieLastElementType + 1> defines = MakeDefines();
  static std::array<ElementDefineProc, XieLastElementType + 1> MakeDefines() {
    std::array<ElementDefineProc, XieLastElementType + 1> rows;
    for (size_t i = 0; i < rows.size(); i++) rows[i] = RunDefines[i];
    return rows;
  }
  // IDs for the flos that the helpers make. They start at 10 to stay clear of the low IDs that the
  // tests give to their own windows and resources.
  uint32_t space = 0, next = 10;

  // The import (phototag 1) read by a sink, run at once.
  Wire ImportFlo(const Writer &import) {
    // Starts from Body to get the client's byte order. The import must be written first: the sink
    // names phototag 1 as its source, and a graph without a reader would leave the import out.
    Wire w = Body(c());
    import(w);
    AppendElement(w, {Sink, {1}});
    return w;
  }
  // Defines, validates and starts the flo in a single request, so an error from any of these
  // stages reaches the client's output. The result is only the request's status, which is 0 for a
  // Flo error as well.
  int RunImport(const Writer &import, uint32_t flo) {
    Wire list = ImportFlo(import);
    Wire w = Body(c()).Card32(space).Card32(flo).Card16(2).Card8(1).Card8(0);
    w.Append(list.bytes.data(), list.bytes.size());
    return XieRequest(c(), ExecuteImmediate, w);
  }
  // A stored flo of the import, executed; its import element.
  FloElement *Validated(const Writer &import) {
    uint32_t flo = c().Id(next++);
    Wire list = ImportFlo(import);
    Wire w = Body(c()).Card32(flo).Card16(2).Card16(0);
    w.Append(list.bytes.data(), list.bytes.size());
    // EXPECT is used here because ASSERT needs a function that returns void. After a failure the
    // result may be null, so callers check it before they read from it.
    EXPECT_EQ(XieRequest(c(), CreatePhotoflo, w), 0);
    // Creation alone only defines the element; executing the flo is what validates it and fills in
    // the formats and unit sizes that callers look at.
    EXPECT_EQ(Execute(c(), flo, false), 0);
    EXPECT_TRUE(FloErrorClasses(c()).empty());
    // The element belongs to the stored flo and stays readable for as long as that flo is kept
    // under its ID.
    return Stored(flo) ? Stored(flo)->elements[1] : nullptr;
  }

  void ExpectTable(const std::vector<Expected> &table) {
    for (const Expected &row : table) {
      SCOPED_TRACE(row.what);
      uint32_t flo = c().Id(next++);
      ASSERT_EQ(RunImport(row.element, flo), 0);
      std::vector<int> classes = FloErrorClasses(c());
      if (!row.floClass) {
        EXPECT_TRUE(classes.empty());
        // A valid client import leaves the flo in the photospace, waiting for data that the table
        // does not send, so it is aborted before the next row. A flo that needs no client data may
        // already have ended, hence the lookup.
        if (ImmediateFlo(space, flo)) XieRequest(c(), Abort, Body(c()).Card32(space).Card32(flo));
        continue;
      }
      // Compares the whole list, so a second error for the same flo fails the row as well as a
      // wrong class.
      ASSERT_EQ(classes, std::vector<int>{row.floClass});
      SeenError e = ErrorSeen(c());
      EXPECT_EQ(e.phototag, row.floClass == FloErrorAccess ? 0 : 1) << "FloAccess names no element";
      EXPECT_EQ(e.specific32, row.value);
      // A flo that fails still has to tell the client that it ended, with the error outcome.
      EXPECT_EQ(DoneOutcomes(c()), std::vector<int>{PhotofloOutcomeError});
    }
  }
};

// Data class 1 is a single band and 2 is three bands. A single band may have up to 2^24 levels, a
// band of three up to 2^16. In the single-band rows the arrays name one number and the other two
// are zero, which must not be refused as empty bands.
TEST_P(XieImportTest, ClientImportsCheckTheirValues) {
  std::vector<uint8_t> single4 = {1, 1, 4, 0, 4, 0, 0, 0};
  // The photo past 2^24 levels gets a stride of 32 bits, wide enough for its 25-bit values, so
  // that the levels are refused and not the decode parameters. The JPEG and G4 rows come in pairs
  // that differ only in the levels: JPEG refuses 2 and takes 256, G4 the reverse.
  ExpectTable({
      {"a LUT of band order 3", ClientLUT(1, 3, {4}, {256}), FloErrorValue, 3},
      {"a LUT of data class 3", ClientLUT(3, 1, {4}, {256}), FloErrorValue, 3},
      {"a LUT of length 0", ClientLUT(1, 1, {0}, {256}), FloErrorValue, 0},
      {"a LUT of one level", ClientLUT(1, 1, {4}, {1}), FloErrorMatch, 0},
      {"a LUT past 2^24 levels", ClientLUT(1, 1, {4}, {(1u << 24) + 1}), FloErrorMatch, 0},
      {"a triple LUT band past 2^16 levels", ClientLUT(2, 1, {4, 4, 4}, {256, 256, 65537}), FloErrorMatch, 0},
      {"a triple LUT band of length 0", ClientLUT(2, 1, {4, 0, 4}, {256, 256, 256}), FloErrorValue, 0},
      {"a LUT", ClientLUT(1, 2, {300}, {300}), 0, 0},
      {"a triple LUT", ClientLUT(2, 1, {4, 5, 6}, {256, 256, 65536}), 0, 0},
      {"a photo of width 0", ClientPhoto(1, {0}, {4}, {256}, 2, Single8), FloErrorValue, 0},
      {"a photo of data class 4", ClientPhoto(4, {8}, {4}, {256}, 2, Single8), FloErrorValue, 4},
      {"a photo past 2^24 levels", ClientPhoto(1, {8}, {4}, {(1u << 24) + 1}, 2, {1, 1, 32, 0, 0, 0, 0, 0}),
       FloErrorMatch, 0},
      {"a photo of 2^24 levels", ClientPhoto(1, {8}, {4}, {1u << 24}, 2, {1, 1, 24, 0, 0, 0, 0, 0}), 0, 0},
      {"a triple photo band past 2^16 levels",
       ClientPhoto(2, {8, 8, 8}, {4, 4, 4}, {256, 256, 65537}, 3, std::vector<uint8_t>(16, 1)), FloErrorMatch, 0},
      {"a triple photo with a height 0",
       ClientPhoto(2, {8, 8, 8}, {4, 0, 4}, {256, 256, 256}, 3, std::vector<uint8_t>(16, 1)), FloErrorValue, 0},
      {"JPEG of two levels", ClientPhoto(1, {800}, {600}, {2}, 10, {1, 1, 1, 0}), FloErrorMatch, 0},
      {"JPEG of 256 levels", ClientPhoto(1, {800}, {600}, {256}, 10, {1, 1, 1, 0}), 0, 0},
      {"G4 of 256 levels", ClientPhoto(1, {8}, {4}, {256}, 8, {1, 0, 0, 0}), FloErrorMatch, 0},
      {"PackBits of three bands", ClientPhoto(2, {8, 8, 8}, {4, 4, 4}, {2, 2, 2}, 16, {1, 0, 0, 0}), FloErrorMatch, 0},
      {"G4 of two levels", ClientPhoto(1, {8}, {4}, {2}, 8, {1, 0, 0, 0}), 0, 0},
      {"a 4-bit photo with a 4-byte pad", ClientPhoto(1, {10}, {4}, {16}, 2, single4), 0, 0},
  });
}

// These parameters have the right size, so the definition accepts them; the technique's own check
// refuses them when the flo is run.
TEST_P(XieImportTest, DecodeParametersThatFailTheirCheckAnswerFloTechnique) {
  struct Row {
    const char *what;
    Writer element;
    uint16_t technique, words;
  };
  // The scanline pad counts bytes. 256 levels need 8 bits, so a stride of 4 is too small. In the
  // last row the stride of 255 is wide enough, but a width of 0x40000000 times 255 bits does not
  // fit a 32-bit pitch.
  const Row rows[] = {
      {"a scanline pad of 3", ClientPhoto(1, {8}, {4}, {256}, 2, {1, 1, 8, 0, 3, 0, 0, 0}), 2, 2},
      {"a scanline pad of 32", ClientPhoto(1, {8}, {4}, {256}, 2, {1, 1, 8, 0, 32, 0, 0, 0}), 2, 2},
      {"a stride below the depth", ClientPhoto(1, {8}, {4}, {256}, 2, {1, 1, 4, 0, 0, 0, 0, 0}), 2, 2},
      {"a fill order of 3", ClientPhoto(1, {8}, {4}, {256}, 2, {3, 1, 8, 0, 0, 0, 0, 0}), 2, 2},
      {"single-band parameters for three bands", ClientPhoto(2, {8, 8, 8}, {4, 4, 4}, {256, 256, 256}, 2, Single8), 2,
       2},
      {"an encoded order of 0", ClientPhoto(1, {8}, {4}, {2}, 4, {0, 0, 0, 0}), 4, 1},
      {"a line pitch past 32 bits", ClientPhoto(1, {0x40000000}, {4}, {256}, 2, {1, 1, 255, 0, 0, 0, 0, 0}), 2, 2},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(RunImport(row.element, c().Id(next++)), 0);
    SeenError e = ErrorSeen(c());
    EXPECT_EQ(e.floClass, FloErrorTechnique);
    // The error repeats the technique number and its parameter length in words, and the last check
    // pins the technique group, since a number alone does not tell which kind of technique it is.
    EXPECT_EQ(e.specificA, row.technique);
    EXPECT_EQ(e.specificB, row.words);
    EXPECT_EQ(e.specificByte4, TechniqueDecode);
  }
}

// Unlike the parameter checks above, these fail when the flo is created: no run is needed, and the
// flo is not stored.
TEST_P(XieImportTest, ElementLengthsAndTechniqueWordsAreCheckedAtDefinition) {
  struct Row {
    const char *what;
    Writer element;
    int floClass;
  };
  const Row rows[] = {
      {"technique words past the element", ClientPhoto(1, {8}, {4}, {256}, 2, Single8, 3), FloErrorLength},
      {"an unknown decode technique", ClientPhoto(1, {8}, {4}, {256}, 99, {}), FloErrorTechnique},
      {"a client LUT one word long",
       [](Wire &w) {
         // Writes a correct LUT import and then raises its length from 8 to 9 words. The length's
         // low byte is at offset 3 in a swapped list and 2 otherwise, counted from the start,
         // where ImportFlo puts the import. The added word makes the new length true, so only the
         // check for the exact size can refuse it.
         ClientLUT(1, 1, {4}, {256})(w);
         w.bytes[w.swapped ? 3 : 2] = 9;
         w.Pad(4);
       },
       FloErrorLength},
      {"ImportROI of three words", [](Wire &w) { w.Card16(ElementImportROI).Card16(3).Card32(1).Card32(0); },
       FloErrorLength},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Wire list = ImportFlo(row.element);
    uint32_t flo = c().Id(next++);
    Wire w = Body(c()).Card32(flo).Card16(2).Card16(0);
    w.Append(list.bytes.data(), list.bytes.size());
    ASSERT_EQ(XieRequest(c(), CreatePhotoflo, w), 0);
    SeenError e = ErrorSeen(c());
    EXPECT_EQ(e.floClass, row.floClass);
    EXPECT_EQ(e.phototag, 1);
    EXPECT_EQ(Stored(flo), nullptr);
  }
}

TEST_P(XieImportTest, DrawablesMustBeRealizedAndHoldTheRectangle) {
  uint32_t window = c().Id(2), unmapped = c().Id(3), missing = c().Id(4), root = this->root()->drawable.id;
  ASSERT_NE(MakeMapped(c(), window, root, 0, 0, 20, 10), nullptr);
  // The qualified name picks the window request, since plain Create in this fixture makes the
  // extension's resources. The window is not mapped, so it exists but has no contents to import.
  ASSERT_EQ(window_test::WindowTestScreen::Create(c(), unmapped, root, 0, 0, 20, 10), 0);
  // The window is 20 by 10. In the width row 1 + 20 = 21 passes the edge, and in the height row 7
  // + 4 = 11 does; the error carries the size, not the sum. A negative origin comes back widened
  // to 32 bits, -1 as 0xFFFFFFFF. A plane must be a single bit within the depth of 8, so 128 is
  // accepted and 256 refused.
  ExpectTable({
      {"a missing drawable", Drawable(missing, 0, 0, 4, 4), FloErrorDrawable, missing},
      {"an unmapped window", Drawable(unmapped, 0, 0, 4, 4), FloErrorDrawable, unmapped},
      {"source x -1", Drawable(window, -1, 0, 4, 4), FloErrorValue, 0xFFFFFFFF},
      {"source y -2", Drawable(window, 0, -2, 4, 4), FloErrorValue, 0xFFFFFFFE},
      {"one past the width", Drawable(window, 1, 0, 20, 4), FloErrorValue, 20},
      {"one past the height", Drawable(window, 0, 7, 4, 4), FloErrorValue, 4},
      {"width 0", Drawable(window, 0, 0, 0, 4), FloErrorValue, 0},
      {"height 0", Drawable(window, 0, 0, 4, 0), FloErrorValue, 0},
      {"a bit plane of two bits", Drawable(window, 0, 0, 4, 4, 3), FloErrorValue, 3},
      {"bit plane 0", Drawable(window, 0, 0, 4, 4, 0), FloErrorValue, 0},
      {"a bit plane past the depth", Drawable(window, 0, 0, 4, 4, 256), FloErrorValue, 256},
      {"the whole window", Drawable(window, 0, 0, 20, 10), 0, 0},
      {"its top bit plane", Drawable(window, 2, 3, 4, 4, 128), 0, 0},
  });
  // The input side describes the whole 8-bit pixels fetched from the drawable, 5 * 8 = 40 bits
  // padded to 64; the output side is the one extracted plane, with two levels.
  FloElement *plane = Validated(Drawable(window, 0, 0, 5, 2, 1));
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->inputs[0].formats[0].pitch, 64u) << "5 bytes padded to 32 bits";
  EXPECT_EQ(plane->outFormats[0].dataClass, BandClassBit);
  EXPECT_EQ(plane->outFormats[0].levels, 2u);
}

TEST_P(XieImportTest, ADrawableOfDepth32HasTooManyLevelsButItsPlanesImport) {
  WindowRecord *deep = root();
  // The import needs a pixmap format for the new depth to learn the bits per pixel; the row added
  // here gives 32 for depth 32.
  ScreenTable.pixmapFormats[ScreenTable.pixmapFormatCount++] = {32, 32, 32};
  uint8_t depth = deep->drawable.depth;
  // Changes the root's depth in place instead of making a 32-bit window. 2^32 levels are past the
  // limit of 2^24, but a single plane has just two levels whatever the depth.
  deep->drawable.depth = 32;
  ExpectTable({
      {"the whole drawable", Drawable(deep->drawable.id, 0, 0, 4, 4), FloErrorMatch, 0},
      {"bit plane 31", Drawable(deep->drawable.id, 0, 0, 4, 4, 0x80000000u), 0, 0},
  });
  FloElement *plane = Validated(Drawable(deep->drawable.id, 0, 0, 3, 1, 0x80000000u));
  ASSERT_NE(plane, nullptr);
  // Three pixels of 32 bits make 96, already a multiple of 32, so no padding is added.
  EXPECT_EQ(plane->inputs[0].formats[0].pitch, 96u);
  EXPECT_EQ(plane->outFormats[0].levels, 2u);
  deep->drawable.depth = depth;
}

// Three states are told apart: an ID that names no resource of the wanted type answers that type's
// own error with the ID, an existing but empty resource answers FloErrorAccess, and a filled one
// runs.
TEST_P(XieImportTest, ResourceImportsNeedTheirResourceFilled) {
  uint32_t lut = c().Id(2), photomap = c().Id(3), roi = c().Id(4), missing = c().Id(5);
  ASSERT_EQ(Create(c(), CreateLUT, lut), 0);
  ASSERT_EQ(Create(c(), CreatePhotomap, photomap), 0);
  ASSERT_EQ(Create(c(), CreateROI, roi), 0);
  ExpectTable({
      {"a missing LUT", Resource(ElementImportLUT, missing), FloErrorLUT, missing},
      {"an empty LUT", Resource(ElementImportLUT, lut), FloErrorAccess, 0},
      {"a missing photomap", Resource(ElementImportPhotomap, missing), FloErrorPhotomap, missing},
      {"an empty photomap", Resource(ElementImportPhotomap, photomap), FloErrorAccess, 0},
      {"a missing ROI", Resource(ElementImportROI, missing), FloErrorROI, missing},
      {"an empty ROI", Resource(ElementImportROI, roi), FloErrorAccess, 0},
      {"a LUT given for a photomap", Resource(ElementImportPhotomap, lut), FloErrorPhotomap, lut},
  });
  // The record is filled in directly, which spares the test a run that exports a LUT into it.
  auto *table = static_cast<LUT *>(FindResourceByType(lut, Xie.lutType));
  table->bandCount = 2;
  ExpectTable({{"a LUT of two bands", Resource(ElementImportLUT, lut), FloErrorImplementation, 0}});
  table->bandCount = 1;
  table->bands[0] = {2, 16, 256};
  ExpectTable({{"a filled LUT", Resource(ElementImportLUT, lut), 0, 0}});
  // The count is back at 1, the reference of the resource ID itself, so the run dropped what it
  // took.
  EXPECT_EQ(table->refCount, 1u) << "the run's reference went at its conclude";
  FloElement *imported = Validated(Resource(ElementImportLUT, lut));
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->outFormats[0].dataClass, BandClassLUT);
  // A LUT has no image size, so its format reuses the fields: width carries the band order and
  // height the number of entries, here 2 and 16 from the band set above.
  EXPECT_EQ(imported->outFormats[0].width, 2u) << "the band order";
  EXPECT_EQ(imported->outFormats[0].height, 16u);
}

TEST_P(XieImportTest, AResourceDestroyedDuringTheRunIsFreedAtItsConclude) {
  uint32_t lut = c().Id(2), flo = c().Id(3);
  ASSERT_EQ(Create(c(), CreateLUT, lut), 0);
  auto *table = static_cast<LUT *>(FindResourceByType(lut, Xie.lutType));
  table->bandCount = 1;
  table->bands[0] = {1, 4, 16};
  // The LUT import and a client import that keeps the run waiting.
  Wire list = Body(c());
  Resource(ElementImportLUT, lut)(list);
  AppendElement(list, {Sink, {1}});
  // Element 3, a client import of one rectangle. Until its data arrives the flo cannot finish,
  // which holds the LUT import's reference open while the LUT is destroyed.
  list.Card16(ElementImportClientROI).Card16(2).Card32(1);
  AppendElement(list, {Sink, {3}});
  Wire w = Body(c()).Card32(space).Card32(flo).Card16(4).Card8(1).Card8(0);
  w.Append(list.bytes.data(), list.bytes.size());
  ASSERT_EQ(XieRequest(c(), ExecuteImmediate, w), 0);
  ASSERT_NE(ImmediateFlo(space, flo), nullptr);
  // One reference belongs to the resource ID and one to the run.
  EXPECT_EQ(table->refCount, 2u);
  // Destroying removes the ID at once but only drops its reference; the record has to outlive it
  // because the run still points to it.
  ASSERT_EQ(Create(c(), DestroyLUT, lut), 0);
  EXPECT_EQ(FindResourceByType(lut, Xie.lutType), nullptr);
  EXPECT_EQ(table->refCount, 1u) << "the run still holds the record";
  // Sends the 16 bytes of the single rectangle to phototag 3 as the last data, which lets the run
  // conclude. The table pointer must not be read after this, as the last reference is gone.
  ASSERT_EQ(Put(c(), space, flo, 3, std::vector<uint8_t>(16, 1), true), 0);
  EXPECT_EQ(DoneOutcomes(c()), std::vector<int>{PhotofloOutcomeDone});
  // The record went with the conclude: the leak check of the tear-down
  // finds nothing.
}

TEST_P(XieImportTest, ValidationSetsTheFormatsAndUnitsOfClientData) {
  FloElement *lut = Validated(ClientLUT(1, 1, {300}, {300}));
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut->unitSize[0], 2) << "300 levels take 16-bit entries";
  EXPECT_EQ(lut->outFormats[0].pitch, 2400u);
  // The unit is the size of one entry in bytes: 2^24 levels need 24 bits and take 4 bytes, while
  // 256 levels fit in 1.
  EXPECT_EQ(Validated(ClientLUT(1, 1, {4}, {1u << 24}))->unitSize[0], 4);
  EXPECT_EQ(Validated(ClientLUT(1, 1, {4}, {256}))->unitSize[0], 1);
  // One rectangle is the unit of client ROI data, 16 bytes, and does not depend on how many
  // rectangles the element announces.
  FloElement *roi = Validated([](Wire &w) { w.Card16(ElementImportClientROI).Card16(2).Card32(2); });
  EXPECT_EQ(roi->unitSize[0], 16);
  EXPECT_EQ(roi->outFormats[0].dataClass, BandClassROI);
  // Ten 4-bit pixels are 40 bits, and the 4-byte scanline pad brings a line to 64. The input stays
  // an encoded stream, while the decoded output takes a byte per pixel because 16 levels need more
  // than one bit.
  FloElement *nibbles = Validated(ClientPhoto(1, {10}, {4}, {16}, 2, {1, 1, 4, 0, 4, 0, 0, 0}));
  EXPECT_EQ(nibbles->inputs[0].formats[0].pitch, 64u) << "40 bits padded to a multiple of 32";
  EXPECT_EQ(nibbles->inputs[0].formats[0].dataClass, BandClassStream);
  EXPECT_EQ(nibbles->outFormats[0].dataClass, BandClassByte);
  std::vector<uint8_t> interleaved = {0, 0, 0, 1, 24, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0};
  // With all three bands interleaved, the client sends a single band of 24-bit pixels: 5 * 24 =
  // 120 bits a line, not rounded up since no pad is asked for. The output is split into three byte
  // bands.
  FloElement *triple = Validated(ClientPhoto(2, {5, 5, 5}, {2, 2, 2}, {256, 256, 256}, 3, interleaved));
  EXPECT_EQ(triple->inputs[0].bandCount, 1) << "the three bands arrive in one";
  EXPECT_EQ(triple->inputs[0].formats[0].pitch, 120u);
  EXPECT_EQ(triple->bandCount, 3);
  for (int b = 0; b < 3; b++) EXPECT_EQ(triple->outFormats[b].dataClass, BandClassByte);
  uint16_t technique;
  uint32_t bytes;
  // Returns a pointer to the parameters and fills in the technique number and the size in bytes, 4
  // words or 16 bytes here. Byte 4 must still read 24 in both byte orders, which shows that
  // swapping left the byte-sized parameters alone.
  const uint8_t *params = XieGetSourceDecodeParams(triple, &technique, &bytes);
  EXPECT_EQ(technique, 3);
  EXPECT_EQ(bytes, 16u);
  EXPECT_EQ(params[4], 24);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XieImportTest, ::testing::Bool());

}  // namespace
}  // namespace xie_test
