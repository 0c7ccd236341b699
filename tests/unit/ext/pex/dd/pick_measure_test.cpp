// Pick devices and pick measures in the device layer: the counted
// references their paths and name sets hold on structures and name sets,
// a refused change that takes and drops nothing, and a freed workstation
// that its last measure deletes.  The workstation is a bare record with
// its devices (the test screen cannot draw, so it has no renderer).
#include <gtest/gtest.h>

#include <vector>

#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pick_measure.h"
#include "ext/pex/dd/structure.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/dd/workstation.h"
#include "ext/pex/pex_test_screen.h"

namespace pex_test {
namespace {

constexpr uint8_t CreateStructure = 30, StoreElements = 43, CreateNameSet = 49, FreeNameSet = 51;
constexpr uint32_t PathItem = 1u << 1, InclItem = 1u << 3, ExclItem = 1u << 4, EchoSwitchItem = 1u << 8;

enum class Order { MeasureFirst, WorkstationFirst };

class PexPickMeasures : public PexTestScreen, public ::testing::WithParamInterface<Order> {
 protected:
  void SetUp() override {
    PexTestScreen::SetUp();
    TestClient &c = client(0);
    parent = c.Id(1), child = c.Id(2), names = c.Id(3);
    ASSERT_EQ(Pex(c, CreateStructure, Body(c).Card32(child)), 0);
    ASSERT_EQ(Pex(c, CreateStructure, Body(c).Card32(parent)), 0);
    // The parent: one ExecuteStructure of the child.
    Wire store = Body(c).Card16(PEXIeee754_32).Pad(2).Card32(parent).Card32(1);
    ASSERT_EQ(Pex(c, StoreElements, store.Card16(75).Card16(2).Card32(child)), 0);
    ASSERT_EQ(Pex(c, CreateNameSet, Body(c).Card32(names)), 0);
    set = static_cast<ddNameSetHandle *>(FindResourceByType(names, PEX.nameSetType))->nameSet;
    base = {Refs(parent), Refs(child), set->refCount};

    handle = static_cast<ddPhigsWksHandle *>(ServerAllocZeroed(sizeof(ddPhigsWksHandle)));
    handle->wks = static_cast<ddPhigsWks *>(ServerAllocZeroed(sizeof(ddPhigsWks)));
    handle->wksId = c.Id(4);
    handle->wks->handle = handle;
    ASSERT_EQ(ddInitPickDevices(handle->wks), 0);
  }
  void TearDown() override {
    if (handle) {
      ddDeletePhigsWks(handle);
      ServerFree(handle);
    }
    PexTestScreen::TearDown();
  }

  // The hit-box device's path of (structure, offset) entries with pick id
  // 0, its two filters and its echo switch, as a request carries them.
  int Change(const std::vector<std::pair<uint32_t, uint32_t>> &path, uint32_t incl, uint32_t excl,
             uint32_t echoSwitch = 0) {
    Wire values = Body(client(0)).Card32(uint32_t(path.size()));
    for (auto [sid, offset] : path) values.Card32(sid).Card32(offset).Card32(0);
    values.Card32(incl).Card32(excl).Card32(echoSwitch);
    uint32_t badId = 0;
    return ddChangePickDevice(handle->wks, PEXPickDCHitBox, PathItem | InclItem | ExclItem | EchoSwitchItem,
                              values.bytes.data(), values.bytes.size(), &badId);
  }

  static uint32_t Refs(uint32_t sid) {
    return static_cast<ddStructureHandle *>(FindResourceByType(sid, PEX.structureType))->pStruct->refCount;
  }
  // {parent, child, name set}: counted references above those at the start.
  std::vector<uint32_t> Held() const { return {Refs(parent) - base[0], Refs(child) - base[1], set->refCount - base[2]}; }

  uint32_t parent = 0, child = 0, names = 0;
  ddNameSet *set = nullptr;  // lives while anything refers to it
  std::vector<uint32_t> base;
  ddPhigsWksHandle *handle = nullptr;
};

TEST_P(PexPickMeasures, ReferencesFollowTheDeviceAndTheMeasureUntilTheLastGoes) {
  ASSERT_EQ(Change({{parent, 1}, {child, 0}}, names, names), 0);
  EXPECT_EQ(Held(), (std::vector<uint32_t>{1, 1, 2}));
  // A refused change takes and drops nothing.
  EXPECT_EQ(Change({{child, 0}}, 0, 0, 2), ErrorBadValue);
  EXPECT_EQ(Change({{child, 0}}, 0, client(0).Id(9)), PEXErrorCode(PEXNameSetError));
  EXPECT_EQ(Held(), (std::vector<uint32_t>{1, 1, 2}));
  auto *measure = static_cast<ddPickHandle *>(ServerAllocZeroed(sizeof(ddPickHandle)));
  ASSERT_EQ(ddCreatePickMeasure(handle, PEXPickDCHitBox, measure), 0);
  EXPECT_EQ(Held(), (std::vector<uint32_t>{2, 2, 4}));
  EXPECT_EQ(handle->wks->refCount, 1u);
  // The device lets go of the path and the inclusion set; the measure keeps
  // what it copied.
  ASSERT_EQ(Change({}, 0, names), 0);
  EXPECT_EQ(Held(), (std::vector<uint32_t>{1, 1, 3}));
  // A freed name set lives while it is referenced.
  TestClient &c = client(0);
  ASSERT_EQ(Pex(c, FreeNameSet, Body(c).Card32(names)), 0);
  EXPECT_EQ(set->freed, 1);

  if (GetParam() == Order::MeasureFirst) {
    ddFreePickMeasure(measure);
    EXPECT_EQ(handle->wks->refCount, 0u);
    EXPECT_EQ(Held(), (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(PEXDeletePhigsWksResource(handle, handle->wksId), 0);  // the set goes with it
  } else {
    EXPECT_EQ(PEXDeletePhigsWksResource(handle, handle->wksId), 0);
    // Freed but kept: its device still refers to the set.
    EXPECT_EQ(handle->wksId, PEXAlreadyFreed);
    EXPECT_EQ(handle->wks->freed, 1);
    EXPECT_EQ(Held(), (std::vector<uint32_t>{1, 1, 3}));
    ddFreePickMeasure(measure);  // deletes the workstation and its handle
  }
  handle = nullptr;
  EXPECT_EQ(Refs(parent), base[0]);
  EXPECT_EQ(Refs(child), base[1]);
}

INSTANTIATE_TEST_SUITE_P(EveryOrder, PexPickMeasures, ::testing::Values(Order::MeasureFirst, Order::WorkstationFirst));

using PexPickPaths = PexPickMeasures;

TEST_F(PexPickPaths, APickPathCarriesThePickIdInEffectAtEachEntry) {
  TestClient &c = client(0);
  // The parent becomes: 1 PickId 5, 2 ExecuteStructure of the child; the
  // child: 1 PickId 9, 2 a label.
  auto store = [&](uint32_t sid, Wire commands, uint32_t count) {
    Wire body = Body(c).Card16(PEXIeee754_32).Pad(2).Card32(sid).Card32(count);
    body.bytes.insert(body.bytes.end(), commands.bytes.begin(), commands.bytes.end());
    return Pex(c, StoreElements, body);
  };
  Wire childCommands = Body(c).Card16(68).Card16(2).Card32(9).Card16(76).Card16(2).Card32(1);
  ASSERT_EQ(store(child, childCommands, 2), 0);
  // Insert the PickId before the ExecuteStructure (the element pointer is at 1).
  constexpr uint8_t SetElementPointer = 40;
  ASSERT_EQ(Pex(c, SetElementPointer, Body(c).Card32(parent).Card16(0).Pad(2).Card32(0)), 0);
  ASSERT_EQ(store(parent, Body(c).Card16(68).Card16(2).Card32(5), 1), 0);
  auto *P = static_cast<ddStructureHandle *>(FindResourceByType(parent, PEX.structureType));
  auto *C = static_cast<ddStructureHandle *>(FindResourceByType(child, PEX.structureType));
  struct Case {
    std::vector<ddPickPathEntry> path;
    bool valid;
  };
  const Case cases[] = {
      {{}, true},
      {{{P, 1, 0}}, true},   // the PickId itself: not yet in effect
      {{{P, 2, 5}}, true},
      {{{P, 2, 0}}, false},
      {{{P, 2, 5}, {C, 1, 5}}, true},  // inherited from the parent
      {{{P, 2, 5}, {C, 2, 9}}, true},
      {{{P, 2, 5}, {C, 2, 5}}, false},
      {{{P, 1, 0}, {C, 1, 0}}, false},  // element 1 executes nothing
  };
  for (const Case &k : cases) {
    PEXTypedList *path = PEXTypedListCreate(PEXListPickPath);
    if (!k.path.empty()) {
      ASSERT_EQ(PEXTypedListAdd(k.path.data(), uint32_t(k.path.size()), path), 0);
    }
    EXPECT_EQ(ddValidatePickDevicePath(path), k.valid ? 0 : PEXErrorCode(PEXPathError)) << k.path.size();
    PEXTypedListFree(path);
  }
}

}  // namespace
}  // namespace pex_test
