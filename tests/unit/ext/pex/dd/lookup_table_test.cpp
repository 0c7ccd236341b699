// Lookup tables in the device layer with stand-in renderers and
// workstations: the notices every type's changes send and when, the users'
// references that keep a freed table alive, the entry a renderer is handed
// in every fallback, the defaults of each generation, and the pattern
// entries' own cells.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "allocator.h"
#include "ext/pex/dd/extension_info.h"
#include "ext/pex/dd/lookup_table.h"
#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "ext/pex/pex_test_screen.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"

namespace pex_test {
namespace {

constexpr uint8_t CreateLookupTable = 4, FreeLookupTable = 6;

// What the stand-in users were told, with the status of the probed entry
// at the moment of each notice.
struct Notice {
  // Marked carries a renderer and its change bits in who and value; Workstations carries a
  // workstation and the resource code.
  enum Kind { Marked, Workstations } kind;
  void *who;
  uint32_t value;
  uint16_t probedStatus;
};

// Collects the notices in the order they arrive. With a probe set, each notice also looks its
// entry up on the spot, which shows whether the table had already changed when the user was told.
struct Recorder {
  std::vector<Notice> notices;
  ddLutHandle *probe = nullptr;
  uint16_t probeType = 0, probeIndex = 0;
  // These two serve by their addresses alone, as identities for a workstation and the renderer
  // that belongs to it; their values are not read.
  int workstation = 0, itsRenderer = 0;

  // Gives 1 while the probed entry is defined and 0 when the lookup falls back to another entry,
  // or when no probe is set.
  uint16_t ProbeStatus() const {
    if (!probe) return 0;
    uint16_t status = 0;
    void *entry = nullptr;
    ddLutEntryForRender(probeType, probe, probeIndex, &status, &entry);
    return status;
  }
};
// The hooks take no context argument, so they reach the running test's recorder through this
// pointer; it is set in SetUp and cleared in TearDown.
Recorder *recording = nullptr;

void MarkTables(ddRenderer *renderer, uint32_t bits) {
  recording->notices.push_back({Notice::Marked, renderer, bits, recording->ProbeStatus()});
}
ddRenderer *RendererOf(void *workstation) {
  return workstation == &recording->workstation ? reinterpret_cast<ddRenderer *>(&recording->itsRenderer) : nullptr;
}
int WorkstationsTold(int code, PEXTypedList *workstations) {
  EXPECT_EQ(workstations->count, 1u);
  recording->notices.push_back({Notice::Workstations, PEXTypedListItems<void *>(workstations)[0], uint32_t(code),
                                recording->ProbeStatus()});
  return 0;
}

class PexLookupTables : public PexTestScreen {
 protected:
  void SetUp() override {
    PexTestScreen::SetUp();
    saved = ddUsers;
    ddUsers = {};
    ddUsers.markTablesChanged = MarkTables;
    ddUsers.workstationRenderer = RendererOf;
    ddUsers.wksResourceChanged = WorkstationsTold;
    recording = &recorder;
  }
  void TearDown() override {
    ddUsers = saved;
    recording = nullptr;
    PexTestScreen::TearDown();
  }

  // A table outside the resource system, freed by Free().
  ddLutHandle *Table(uint16_t type) {
    // The handle is not registered under its ID, so no resource cleanup will find it: a test that
    // makes a table here must also call Free.
    auto *handle = static_cast<ddLutHandle *>(ServerAllocZeroed(sizeof(ddLutHandle)));
    *handle = {0x1234, type, nullptr};
    EXPECT_EQ(ddCreateLookupTable(&root()->drawable, handle), 0);
    return handle;
  }
  static void Free(ddLutHandle *handle) { ddDeleteLookupTableResource(handle, handle->id); }

  // A renderer and a workstation use the table.
  void Use(ddLutHandle *handle) {
    // The last argument is 0 to add a use and 1 to take one away. The workstation also brings in
    // its own renderer through workstationRenderer, so one change gives up to three notices.
    ASSERT_EQ(ddUpdateLutRefs(handle, &renderer, PEXRefRenderer, 0), 0);
    ASSERT_EQ(ddUpdateLutRefs(handle, &recorder.workstation, PEXRefWorkstation, 0), 0);
  }
  // Takes back exactly what Use added. A table with uses left outlives its deletion, so both must
  // be gone for Free to release it.
  void Unuse(ddLutHandle *handle) {
    ddUpdateLutRefs(handle, &renderer, PEXRefRenderer, 1);
    ddUpdateLutRefs(handle, &recorder.workstation, PEXRefWorkstation, 1);
  }

  // An 8-byte colour entry: the type in bytes 0 and 1, the index in bytes 4 and 5, the rest zero.
  static std::vector<uint8_t> Colour(int16_t type, uint16_t index) {
    std::vector<uint8_t> bytes(8);
    PEXStore16(bytes.data(), uint16_t(type));
    PEXStore16(bytes.data() + 4, index);
    return bytes;
  }

  ddUserProcs saved;
  Recorder recorder;
  int renderer = 0;
};

TEST_F(PexLookupTables, EveryTypeTellsItsUsersWithItsBitAndCode) {
  struct Row {
    uint16_t type;
    uint32_t bit;
    int code;
  };
  // Table type, the bit its renderers are marked with, and the code its workstations are told. A
  // code of -1, as for type 7, means that workstations hear nothing.
  const Row rows[] = {{1, 0x40000, 3},     {2, 0x10000, 1},   {3, 0x20000, 2},    {4, 0x80000, 4},
                      {5, 0x100000, 5},    {6, 0x4000000, 7}, {7, 0x8000000, -1}, {8, 0x400000, 6},
                      {9, 0x200000, 0},    {10, 0x1000000, 18}, {11, 0x800000, 19}, {12, 0x2000000, 20}};
  for (const Row &row : rows) {
    recorder.notices.clear();
    ddLutHandle *table = Table(row.type);
    Use(table);
    // Three entries go in one call, yet the users are told once for the call and not once for each
    // entry.
    ASSERT_EQ(ddDeleteTableEntries(table, 1, 3), 0);
    // The order is part of the check: the direct renderer, then the workstation's renderer, then
    // the workstation itself. That makes three notices, or two for type 7.
    std::vector<Notice> want = {{Notice::Marked, &renderer, row.bit, 0},
                                {Notice::Marked, &recorder.itsRenderer, row.bit, 0}};
    if (row.code >= 0) want.push_back({Notice::Workstations, &recorder.workstation, uint32_t(row.code), 0});
    ASSERT_EQ(recorder.notices.size(), want.size()) << row.type;
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(recorder.notices[i].kind, want[i].kind) << row.type;
      EXPECT_EQ(recorder.notices[i].who, want[i].who) << row.type;
      EXPECT_EQ(recorder.notices[i].value, want[i].value) << row.type;
    }
    Unuse(table);
    Free(table);
  }
}

TEST_F(PexLookupTables, UsersAreToldAfterEveryStoreAndDeletionAndNeverForARefusal) {
  ddLutHandle *table = Table(PEXColourLUT);
  Use(table);
  recorder.probe = table, recorder.probeType = PEXColourLUT, recorder.probeIndex = 9;
  std::vector<uint8_t> entry = Colour(PEXColourIndexed, 3);
  ASSERT_EQ(ddSetTableEntries(table, 9, 1, entry.data(), entry.size()), 0);
  ASSERT_EQ(recorder.notices.size(), 3u);
  for (const Notice &n : recorder.notices) EXPECT_EQ(n.probedStatus, 1);  // stored before anyone heard
  recorder.notices.clear();
  // Two refusals follow: a colour type this table does not take, and an entry cut to 4 of its 8
  // bytes. Neither may send a notice, because nothing was stored.
  std::vector<uint8_t> refused = Colour(PEXColourRgb8, 0);
  EXPECT_EQ(ddSetTableEntries(table, 10, 1, refused.data(), refused.size()), PEXErrorCode(PEXColorTypeError));
  EXPECT_EQ(ddSetTableEntries(table, 11, 1, entry.data(), entry.size() - 4), ErrorBadLength);
  EXPECT_TRUE(recorder.notices.empty());
  ASSERT_EQ(ddDeleteTableEntries(table, 9, 1), 0);
  ASSERT_EQ(recorder.notices.size(), 3u);
  for (const Notice &n : recorder.notices) EXPECT_EQ(n.probedStatus, 0);  // deleted before anyone heard
  // A copy tells the destination's users.
  ddLutHandle *source = Table(PEXColourLUT);
  recorder.notices.clear();
  // The source comes first and has no users, so the three notices can come from the destination
  // alone.
  ASSERT_EQ(ddCopyLookupTable(source, table), 0);
  EXPECT_EQ(recorder.notices.size(), 3u);
  Unuse(table);
  Free(table);
  Free(source);
}

TEST_F(PexLookupTables, AFreedTableLivesUntilItsLastUseGoes) {
  TestClient &c = client(0);
  uint32_t id = c.Id(40);
  ASSERT_EQ(Pex(c, CreateLookupTable, Body(c).Card32(root()->drawable.id).Card32(id).Card16(PEXLineBundleLUT).Pad(2)),
            0);
  // The handle is fetched while the ID still resolves; after the free request the pointer is the
  // one way left to reach the table.
  auto *table = static_cast<ddLutHandle *>(FindResourceByType(id, PEX.lookupTableType));
  ASSERT_NE(table, nullptr);
  // The renderer takes two references (two of its tables are this one).
  ASSERT_EQ(ddUpdateLutRefs(table, &renderer, PEXRefRenderer, 0), 0);
  // References by the same user are counted and not merged, so this one needs a removal of its
  // own.
  ASSERT_EQ(ddUpdateLutRefs(table, &renderer, PEXRefRenderer, 0), 0);
  EXPECT_EQ(ddUpdateLutRefs(table, &renderer, PEXRefPickCounted, 0), ErrorBadValue);
  ASSERT_EQ(Pex(c, FreeLookupTable, Body(c).Card32(id)), 0);
  EXPECT_EQ(FindResourceByType(id, PEX.lookupTableType), nullptr);
  // The ID is gone from the resource system, but the handle stays allocated for its users and is
  // marked as freed.
  EXPECT_EQ(table->id, PEXAlreadyFreed);
  ddUpdateLutRefs(table, &renderer, PEXRefRenderer, 1);
  // One reference is left: the entries still serve the renderer.
  EXPECT_EQ(table->header->rendRefs->count, 1u);
  uint16_t status = 0;
  void *entry = nullptr;
  // Entry 1 was never stored by this test: the table was created with it defined, so the status is
  // 1 and not the 0 of a fallback.
  ddLutEntryForRender(PEXLineBundleLUT, table, 1, &status, &entry);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(static_cast<miLineBundleEntry *>(entry)->set.lineType, 1);
  // From here on the table pointer must not be used.
  ddUpdateLutRefs(table, &renderer, PEXRefRenderer, 1);  // the last: the table goes (the sanitizer sees it)
}

TEST_F(PexLookupTables, ARendererIsHandedTheDefinedTheDefaultIndexOrTheBuiltInEntry) {
  ddLutHandle *colours = Table(PEXColourLUT);
  ddLutHandle *lines = Table(PEXLineBundleLUT);
  std::vector<uint8_t> red = Colour(PEXColourIndexed, 2);
  // Entry 1 is the one a colour table falls back to, so index 99 below yields this same entry, but
  // with status 0 to tell that it was not defined.
  ASSERT_EQ(ddSetTableEntries(colours, 1, 1, red.data(), red.size()), 0);
  struct Case {
    const char *what;
    ddLutHandle *table;
    uint16_t index;
    uint16_t status;
    int16_t colourType;
    uint16_t indexValue;  // for Indexed colours
  };
  const Case cases[] = {
      {"defined", colours, 1, 1, PEXColourIndexed, 2},
      {"undefined: the default index's entry", colours, 99, 0, PEXColourIndexed, 2},
      {"no table: the built-in white", nullptr, 1, 0, PEXColourRgbFloat, 0},
      {"a table of another type: the built-in white", lines, 1, 0, PEXColourRgbFloat, 0},
  };
  for (const Case &k : cases) {
    // Neither 0 nor 1, so a lookup that left the status alone would be noticed.
    uint16_t status = 9;
    void *entry = nullptr;
    EXPECT_EQ(ddLutEntryForRender(PEXColourLUT, k.table, k.index, &status, &entry), 0) << k.what;
    const ddColourSpecifier &colour = static_cast<miColourEntry *>(entry)->colour;
    EXPECT_EQ(status, k.status) << k.what;
    EXPECT_EQ(colour.colourType, k.colourType) << k.what;
    if (k.colourType == PEXColourIndexed) {
      EXPECT_EQ(colour.value.index, k.indexValue) << k.what;
    } else {
      EXPECT_EQ(colour.value.components[2], 1.0f) << k.what;
    }
  }
  // With the default index's entry gone as well, index 99 has nothing left to fall back to in the
  // table and gets the built-in white.
  ASSERT_EQ(ddDeleteTableEntries(colours, 1, 1), 0);
  uint16_t status = 0;
  void *entry = nullptr;
  ddLutEntryForRender(PEXColourLUT, colours, 99, &status, &entry);
  EXPECT_EQ(static_cast<miColourEntry *>(entry)->colour.colourType, PEXColourRgbFloat);
  // An unknown table type is the one lookup here that fails outright, and it clears the entry
  // pointer instead of leaving the previous one in place.
  EXPECT_EQ(ddLutEntryForRender(0, colours, 1, &status, &entry), ErrorBadValue);
  EXPECT_EQ(entry, nullptr);
  // Edge and marker entries are of one size: an edge table's entry 1 must
  // not pass for a marker entry.
  ddLutHandle *edges = Table(PEXEdgeBundleLUT);
  // The case rests on this: with equal sizes, reading the wrong entry would show neither as an
  // overrun nor by its length, just by its contents.
  static_assert(sizeof(miEdgeBundleEntry) == sizeof(miMarkerBundleEntry));
  ddLutEntryForRender(PEXMarkerBundleLUT, edges, 1, &status, &entry);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(static_cast<miMarkerBundleEntry *>(entry)->set.markerType, 3);
  Free(colours);
  Free(lines);
  Free(edges);
}

TEST_F(PexLookupTables, EachGenerationMakesItsDefaultsBeforeTheyAreUsed) {
  // Resets the flag that says the defaults exist, so the lookup below has to build them itself
  // before it can answer.
  ASSERT_EQ(ddPEXInit(), 0);  // a new generation: nothing made yet
  EXPECT_FALSE(ddPEXDefaults.lookupTables);
  // A renderer may ask before any table exists.
  uint16_t status = 0;
  void *entry = nullptr;
  ddLutEntryForRender(PEXViewLUT, nullptr, 0, &status, &entry);
  auto *view = static_cast<miViewEntry *>(entry);
  EXPECT_EQ(view->clipFlags, 7);
  EXPECT_EQ(view->clipLimits[5], 1.0f);
  EXPECT_EQ(view->viewComposite[3][3], 1.0f);
  EXPECT_EQ(view->inverseValid, 0);
  EXPECT_TRUE(ddPEXDefaults.lookupTables);
  ddLutEntryForRender(PEXColourApproxLUT, nullptr, 0, &status, &entry);
  EXPECT_EQ(static_cast<miColourApproxEntry *>(entry)->basePixel, 16u);
  ddLutEntryForRender(PEXTextFontLUT, nullptr, 1, &status, &entry);
  EXPECT_EQ(ddTextFontOf(static_cast<miTextFontEntry *>(entry)->fonts, 0), PEX.defaultFont);
}

TEST_F(PexLookupTables, PatternEntriesOwnTheirCellsAndSizeThemIn64Bits) {
  ddInitLutDefaults();
  miPatternEntry pattern = {};
  // Encodes a pattern: type, columns and rows in an 8-byte header, then 12 bytes for each cell.
  // The number of cells present is given separately, so the header can claim more than follows.
  auto cells = [](uint16_t numx, uint16_t numy, size_t values) {
    std::vector<uint8_t> bytes(8 + 12 * values, 0x11);
    PEXStore16(bytes.data(), PEXColourRgbFloat);
    PEXStore16(bytes.data() + 2, numx);
    PEXStore16(bytes.data() + 4, numy);
    return bytes;
  };
  std::vector<uint8_t> two = cells(2, 1, 2);
  // Checking and storing are separate passes, and each gets a reader of its own at the start of
  // the entry.
  ddWireReader check(two.data(), two.size()), store(two.data(), two.size());
  EXPECT_EQ(miPatternFormat.checkEntry(nullptr, &check), 0);
  ASSERT_EQ(miPatternFormat.storeEntry(nullptr, &store, &pattern), 0);
  ASSERT_NE(pattern.colours, nullptr);
  // The last of the 2 x 1 x 12 = 24 bytes, which shows that the cells were taken in full.
  EXPECT_EQ(pattern.colours[23], 0x11);
  // The assignment leaves both entries pointing at the same cells. copyEntry must then give the
  // copy its own; if they stayed shared, the two releases at the end would free one block twice.
  miPatternEntry copy = pattern;
  ASSERT_EQ(miPatternFormat.copyEntry(&copy, &pattern), 0);
  EXPECT_NE(copy.colours, pattern.colours);
  EXPECT_EQ(std::memcmp(copy.colours, pattern.colours, 24), 0);
  ddWireWriter writer(PEXStartReply());
  EXPECT_EQ(miPatternFormat.writeEntry(nullptr, 0, &copy, &writer), 0);
  // The 8-byte header and the 24 bytes of cells, the same length as the entry that was read.
  EXPECT_EQ(PEX.replyBuffer->dataLength, 32u);
  // 65535 x 65535 cells of 12 bytes claim about 51 GB: refused by length.
  std::vector<uint8_t> huge = cells(65535, 65535, 1);
  ddWireReader hostile(huge.data(), huge.size());
  EXPECT_EQ(miPatternFormat.checkEntry(nullptr, &hostile), ErrorBadLength);
  miPatternFormat.releaseEntry(&pattern);
  miPatternFormat.releaseEntry(&copy);
  EXPECT_EQ(pattern.colours, nullptr);
}

}  // namespace
}  // namespace pex_test
