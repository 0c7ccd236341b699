// A renderer's rendering context driven by output commands through the
// renderer's own execute table: the attribute commands against the aspect
// source flags and highlighting, the state stack's copies and what a pop
// gives back, the bounded model clip and light sets, and the level values
// the state keeps after the command's element has gone.  The renderer has
// no drawable, so its context has no GCs.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "allocator.h"
#include "ext/pex/dd/name_set.h"
#include "ext/pex/dd/pipeline_attributes.h"
#include "ext/pex/dd/renderer.h"
#include "ext/pex/dd/typed_list.h"
#include "ext/pex/mi/dd_context.h"
#include "ext/pex/mi/oc_forms.h"
#include "ext/pex/pex_test_screen.h"
#include "ext/pex/protocol/pex_wire.h"

namespace pex_test {
namespace {

uint32_t F(float v) { return std::bit_cast<uint32_t>(v); }

// An output command in server form: its type, its length and the words.
std::vector<uint8_t> Command(uint16_t type, const std::vector<uint32_t> &words) {
  std::vector<uint8_t> bytes(4 + 4 * words.size());
  PEXStore16(bytes.data(), type);
  PEXStore16(bytes.data() + 2, uint16_t(1 + words.size()));
  for (size_t i = 0; i < words.size(); i++) PEXStore32(bytes.data() + 4 + 4 * i, words[i]);
  return bytes;
}

// Two 16-bit values in one word, the first at the lower address.
uint32_t Pair(uint16_t first, uint16_t second) { return first | uint32_t(second) << 16; }

class PexRenderingState : public PexTestScreen {
 protected:
  void SetUp() override {
    PexTestScreen::SetUp();
    renderer = ddAllocRenderer(0x7100, &root()->drawable, &client(0).record);
    ASSERT_NE(renderer, nullptr);
    renderer->drawable = nullptr;
    ASSERT_EQ(ddInitRenderer(renderer), 0);
    ASSERT_EQ(renderer->ddContext->gc[0], nullptr);
    renderer->state = ddRendererState::Rendering;
  }
  void TearDown() override {
    ddFreeRenderer(renderer);
    PexTestScreen::TearDown();
  }

  void Run(const std::vector<uint8_t> &command) {
    ddRenderFailure failure = ddRenderOutputCommands(renderer, command.data(), 1);
    ASSERT_EQ(failure.error, 0) << PEXLoad16(command.data());
  }
  void Asf(uint32_t mask, bool individual) { Run(Command(56, {mask, individual ? 1u : 0u})); }

  miDDStateNode *Top() const { return renderer->ddContext->stateTop; }
  ddPipelineAttributes &Attrs() const { return *Top()->attrs; }
  miRenderAttrs &Effective() const { return *renderer->ddContext->renderAttrs; }

  ddRenderer *renderer = nullptr;
};

TEST_F(PexRenderingState, AttributesReachTheEffectiveOnesAsTheAspectSourceFlagsSay) {
  // Marker type bundled: kept, not effective, until the flag says individual.
  Asf(0x1, false);
  const int16_t bundled = Effective().markerType;
  Run(Command(1, {5}));
  EXPECT_EQ(Attrs().markerType, 5);
  EXPECT_EQ(Effective().markerType, bundled);
  Asf(0x1, true);
  EXPECT_EQ(Effective().markerType, 5);

  // Curve approximation individual reaches the effective attributes while
  // the line width is bundled.
  Asf(1u << 9, false);
  Run(Command(26, {3, F(0.25f)}));
  EXPECT_EQ(Effective().curveApprox.method, 3);
  EXPECT_FLOAT_EQ(Effective().curveApprox.tolerance, 0.25f);

  // A line bundle index that is already current resolves nothing again.
  Asf(1u << 8, false);
  Effective().lineType = 99;
  Run(Command(28, {1}));
  EXPECT_EQ(Effective().lineType, 99);
  Run(Command(28, {2}));
  EXPECT_NE(Effective().lineType, 99);

  // Text geometry is effective every time.
  Run(Command(12, {F(0.5f)}));
  EXPECT_FLOAT_EQ(Effective().charHeight, 0.5f);

  // A line colour is converted into RGB; while highlighted only the
  // attribute changes.
  Run(Command(25, {Pair(PEXColourRgb8, 0), 0x00FF3300}));
  EXPECT_EQ(Effective().lineColour.colourType, PEXColourRgbFloat);
  EXPECT_FLOAT_EQ(Effective().lineColour.value.components[1], 0.2f);
  EXPECT_FLOAT_EQ(Effective().lineColour.value.components[2], 1.0f);
  Top()->filterFlags |= PEXHighlighted;
  const ddColourSpecifier before = Effective().lineColour;
  Run(Command(25, {Pair(PEXColourRgbFloat, 0), F(0.0f), F(0.0f), F(0.0f)}));
  EXPECT_EQ(Attrs().lineColour.value.components[0], 0.0f);
  EXPECT_EQ(std::memcmp(&Effective().lineColour, &before, sizeof before), 0);
}

TEST_F(PexRenderingState, TransformsNamesAndModelClipChangeTheTopLevel) {
  // Compose type 7 leaves the local matrix alone; Replace takes the matrix.
  std::vector<uint32_t> words = {7};
  for (int i = 0; i < 16; i++) words.push_back(F(i % 5 == 0 ? 2.0f : 0.0f));
  words[4] = F(3.0f);  // x translation
  Run(Command(57, words));
  EXPECT_FLOAT_EQ(Attrs().localMat[0][0], 1.0f);
  words[0] = 2;
  Run(Command(57, words));
  EXPECT_FLOAT_EQ(Attrs().localMat[0][0], 2.0f);
  EXPECT_FLOAT_EQ(Top()->mcToWc[0][3], 3.0f);
  // The composites follow: NPC x 2 onto clipping coordinates, after it.
  EXPECT_FLOAT_EQ(Top()->mcToCc[0][0], 4.0f);

  // Names above 255 are passed over.
  Run(Command(73, {3, 300}));
  EXPECT_EQ(Top()->currentNameSet.words[0], 1u << 3);
  for (int w = 1; w < 8; w++) EXPECT_EQ(Top()->currentNameSet.words[w], 0u);
  Run(Command(74, {3}));
  EXPECT_EQ(Top()->currentNameSet.words[0], 0u);

  // At most as many planes as are advertised; a restore at the base level
  // empties the volume and marks the planes stale.
  std::vector<uint32_t> planes = {Pair(1, 70)};
  for (int i = 0; i < 70; i++)
    for (float v : {0.0f, 0.0f, float(i), 0.0f, 0.0f, 1.0f}) planes.push_back(F(v));
  Run(Command(62, planes));
  EXPECT_EQ(Attrs().modelClipVolume->count, PEXMaxModelClipPlanes);
  // The translation of the modelling transform moves the planes' points.
  EXPECT_FLOAT_EQ(PEXTypedListItems<ddHalfSpace>(Attrs().modelClipVolume)[0].point[0], 3.0f);
  renderer->ddContext->flags = 0;
  Run(Command(64, {}));
  EXPECT_EQ(Attrs().modelClipVolume->count, 0u);
  EXPECT_TRUE(renderer->ddContext->flags & miModelClipStale);
}

TEST_F(PexRenderingState, LightStateIsABoundedSetInTheOrderFirstSeen) {
  Run(Command(66, {Pair(3, 0), Pair(4, 2), Pair(4, 0)}));  // 4, 2, 4 enabled
  ASSERT_EQ(Attrs().lightState->count, 2u);
  EXPECT_EQ(PEXTypedListItems<uint16_t>(Attrs().lightState)[0], 4);
  EXPECT_EQ(PEXTypedListItems<uint16_t>(Attrs().lightState)[1], 2);
  // 32k lights enabled and 32k disabled in one command.
  const uint32_t n = 32768;
  std::vector<uint32_t> words = {Pair(uint16_t(n), uint16_t(n))};
  for (uint32_t i = 0; i < n; i += 2) words.push_back(Pair(uint16_t(i), uint16_t(i + 1)));
  for (uint32_t i = 0; i < n; i += 2) words.push_back(Pair(uint16_t(2 * i + 1), uint16_t(2 * i + 3)));
  Run(Command(66, words));
  EXPECT_LE(Attrs().lightState->count, PEXMaxLightStateIndices);
  // 4 and 2 stay on, the odd ones disabled, nothing else came in.
  const uint16_t *lights = PEXTypedListItems<uint16_t>(Attrs().lightState);
  for (uint32_t i = 0; i < Attrs().lightState->count; i++) EXPECT_EQ(lights[i] % 2, 0) << lights[i];
}

TEST_F(PexRenderingState, APushCopiesTheLevelAndAPopGivesTheOldOneBack) {
  // The pipeline attributes' name set: each level holds a reference.
  auto *names = static_cast<ddNameSetHandle *>(ServerAllocZeroed(sizeof(ddNameSetHandle)));
  names->id = 0x7150;
  ASSERT_EQ(ddCreateNameSet(names), 0);
  ddSetPipelineNameSet(&Attrs(), names);
  ASSERT_EQ(names->nameSet->refCount, 1u);
  ASSERT_EQ(ddBeginStructure(renderer, 76), 0);
  EXPECT_EQ(Top()->attrs->pNameSet, names);
  EXPECT_EQ(names->nameSet->refCount, 2u);
  ASSERT_EQ(ddEndStructure(renderer), 0);
  EXPECT_EQ(names->nameSet->refCount, 1u);
  ddSetPipelineNameSet(&Attrs(), nullptr);
  ddDeleteNameSetResource(names, names->id);

  Run(Command(73, {9}));
  Run(Command(23, {F(4.0f)}));
  ASSERT_EQ(ddBeginStructure(renderer, 77), 0);
  miDDStateNode *outer = Top()->next;
  ASSERT_NE(outer, nullptr);
  // The copies are the new level's own.
  EXPECT_NE(Top()->attrs, outer->attrs);
  EXPECT_NE(Attrs().modelClipVolume, outer->attrs->modelClipVolume);
  EXPECT_NE(Attrs().lightState, outer->attrs->lightState);
  EXPECT_EQ(Top()->currentNameSet.words[0], 1u << 9);
  EXPECT_FLOAT_EQ(Attrs().lineWidth, 4.0f);
  // Level curves: the state keeps its own copy of the levels once the
  // command's element is gone.
  std::vector<uint32_t> psc = {Pair(5, 40)};
  for (int i = 0; i < 6; i++) psc.push_back(F(0.0f));
  psc.push_back(3);
  for (float v : {0.5f, 1.5f, 2.5f}) psc.push_back(F(v));
  Run(Command(72, psc));
  ASSERT_EQ(Attrs().psc.data.level.numLevels, 3);
  EXPECT_FLOAT_EQ(Attrs().psc.data.level.levels[2], 2.5f);
  Run(Command(23, {F(9.0f)}));
  Run(Command(73, {10}));
  Run(Command(62, {Pair(1, 1), F(0), F(0), F(0), F(0), F(0), F(1)}));
  // Another push copies the levels as well.
  ASSERT_EQ(ddBeginStructure(renderer, 78), 0);
  EXPECT_NE(Attrs().psc.data.level.levels, Top()->next->attrs->psc.data.level.levels);
  EXPECT_FLOAT_EQ(Attrs().psc.data.level.levels[0], 0.5f);
  ASSERT_EQ(ddEndStructure(renderer), 0);
  ASSERT_EQ(ddEndStructure(renderer), 0);
  EXPECT_EQ(Top(), outer);
  EXPECT_FLOAT_EQ(Attrs().lineWidth, 4.0f);
  EXPECT_EQ(Top()->currentNameSet.words[0], 1u << 9);
  EXPECT_EQ(Attrs().modelClipVolume->count, 0u);
  EXPECT_EQ(Attrs().psc.pscType, PEXPSCNone);
  // The base level is never popped.
  ASSERT_EQ(ddEndStructure(renderer), 0);
  EXPECT_EQ(Top(), outer);
  EXPECT_EQ(renderer->curPath.count, 0u);
}

}  // namespace
}  // namespace pex_test
