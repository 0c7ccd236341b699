// The definitions of Constrain's and the colour conversions' techniques:
// white-adjust and gamut techniques whose words are checked against the
// colour technique's own, and the colour conversions' checks of their
// sources.
#include <gtest/gtest.h>

#include "ext/xie/mixing/definition_fixture.h"

namespace xie_mixing {
namespace {

using ColourDefinitionTest = DefinitionTest;
using ColourCheckTest = CheckTest;

// The white adjust's and the gamut's words run past the colour
// technique's: their own group is reported.
TEST_P(ColourDefinitionTest, InnerTechniqueWordsAreCheckedAgainstTheElement) {
  auto cie = [&](uint16_t white, uint16_t whiteWords, uint16_t gamut, uint16_t gamutWords, int extra, bool to) {
    Wire p = Fields();
    for (int i = 0; i < 9; i++) p.Card32(FloatBits(1));
    p.Card16(white).Card16(whiteWords);
    if (to) p.Card16(gamut).Card16(gamutWords);
    for (int i = 0; i < extra; i++) p.Card32(FloatBits(2));
    if (!to) p.Card32(0);
    Wire f = Fields().Card16(1).Card16(0).Card16(2).Card16(unsigned(p.bytes.size() / 4));
    f.Append(p.bytes.data(), p.bytes.size());
    return f;
  };
  Build(ElementConvertFromRGB, cie(2, 3, 0, 0, 0, false));  // CIELAB-SHIFT's three words missing
  EXPECT_EQ(ErrorClass(), FloErrorTechnique);
  EXPECT_EQ(Technique(), std::make_tuple(2, 3, int(TechniqueWhiteAdjust)));
  XieFreeFloElements(flo);
  Build(ElementConvertFromRGB, cie(2, 3, 0, 0, 3, false));
  EXPECT_EQ(ErrorClass(), 0);
  EXPECT_EQ(XieTechParams<ColorCIEParams>(flo->elements[2])->whitePoint[2], 2.0);
  XieFreeFloElements(flo);
  Build(ElementConvertToRGB, cie(1, 0, 2, 40000, 0, true));
  EXPECT_EQ(ErrorClass(), FloErrorTechnique);
  EXPECT_EQ(Technique(), std::make_tuple(2, 40000, int(TechniqueGamut)));
  XieFreeFloElements(flo);
  Build(ElementConvertToRGB, cie(0, 0, 2, 0, 0, true));
  EXPECT_EQ(ErrorClass(), 0);
  EXPECT_EQ(XieTechParams<ColorCIEParams>(flo->elements[2])->gamut->number, 2);
}

TEST_P(ColourCheckTest, ColourConversionsCheckTheirSources) {
  Wire p = Fields();
  for (int i = 0; i < 9; i++) p.Card32(FloatBits(1));
  p.Card16(0).Card16(0).Card16(0).Card16(0);
  Wire f = Fields().Card16(1).Card16(0).Card16(2).Card16(11);
  f.Append(p.bytes.data(), p.bytes.size());
  f.Pad(4);
  EXPECT_EQ(Run(ElementConvertToRGB, f, TestImage::Of(3, BandClassByte, 2, 1, 256)), FloErrorTechnique);
  EXPECT_EQ(LastFloError().specificByte4, TechniqueConvertToRGB);
  EXPECT_EQ(Run(ElementConvertToRGB, f, TestImage::Of(1, BandClassUnconstrained, 2, 1, 0)), FloErrorMatch);
  EXPECT_EQ(Run(ElementConvertToRGB, f, TestImage::Of(3, BandClassUnconstrained, 2, 1, 0)), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ColourDefinitionTest, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(ByteOrders, ColourCheckTest, ::testing::Bool());

}  // namespace
}  // namespace xie_mixing
