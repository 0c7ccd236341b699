// The twelve lookup-table types by their protocol numbers: each type's
// format for the common procedures, and the per-type procedures the device
// layer reaches before a table exists.
#include "ext/pex/mi/lut/lut_format.h"

const miLutFormat *const miLutFormats[PEXLutTypeCount + 1] = {
    nullptr,
    &miLineBundleFormat,
    &miMarkerBundleFormat,
    &miTextBundleFormat,
    &miInteriorBundleFormat,
    &miEdgeBundleFormat,
    &miPatternFormat,
    &miTextFontFormat,
    &miColourFormat,
    &miViewFormat,
    &miLightFormat,
    &miDepthCueFormat,
    &miColourApproxFormat,
};

namespace {

template <uint16_t Type>
void InitDefaults() {
  miLutFormats[Type]->initDefaults();
}

template <uint16_t Type>
constexpr ddLutTypeRow Row() {
  return {.create = miLutCreate,
          .getInfo = miLutGetInfo<Type>,
          .entryForRender = miLutEntryForRender,
          .initDefaults = InitDefaults<Type>,
          .releaseEntries = miLutReleaseEntries};
}

}  // namespace

const ddLutTypeRow ddLutTypeProcs[PEXLutTypeCount + 1] = {
    {},
    Row<PEXLineBundleLUT>(),
    Row<PEXMarkerBundleLUT>(),
    Row<PEXTextBundleLUT>(),
    Row<PEXInteriorBundleLUT>(),
    Row<PEXEdgeBundleLUT>(),
    Row<PEXPatternLUT>(),
    Row<PEXTextFontLUT>(),
    Row<PEXColourLUT>(),
    Row<PEXViewLUT>(),
    Row<PEXLightLUT>(),
    Row<PEXDepthCueLUT>(),
    Row<PEXColourApproxLUT>(),
};
