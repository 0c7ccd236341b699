// The colour-approximation table: six slots, none predefined, of the
// mapping from colours to pixels; the default is a 6 x 6 x 6 colour cube
// at pixels 16 to 231.
#include <initializer_list>

#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_entry_procs.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

// This is the only colour model that Validate accepts, and the one the default uses.
constexpr int16_t RgbModel = 1;

// Both records are static, so all tables of this type share them.
miColourApproxEntry DefaultRecord, HandedOut;

// The maxima are the highest level of each component, so 5 means six levels. With multipliers 1, 6
// and 36 and base pixel 16, the lowest colour is 16 and the highest is 16 + 5 + 30 + 180 = 231.
// The initializer is positional; the second 0 after the maxima is padding behind the dither flag.
void InitDefaults() { DefaultRecord = {{}, PEXColourSpace, RgbModel, 5, 5, 5, 0, 0, 1, 6, 36, 1.0f, 1.0f, 1.0f, 16}; }

struct ColourApprox {
  using Data = miColourApproxEntry;
  // Fields are taken in the order Write sends them, with one byte skipped after the dither flag to
  // realign the 32-bit multipliers.
  static void Read(ddWireReader &data, Data *approx) {
    approx->approxType = data.Int16();
    approx->approxModel = data.Int16();
    approx->max1 = data.Card16();
    approx->max2 = data.Card16();
    approx->max3 = data.Card16();
    approx->dither = data.Card8();
    data.Skip(1);
    approx->mult1 = data.Card32();
    approx->mult2 = data.Card32();
    approx->mult3 = data.Card32();
    approx->weight1 = data.Float();
    approx->weight2 = data.Float();
    approx->weight3 = data.Float();
    approx->basePixel = data.Card32();
  }
  // The type must be a colour space or a colour range, the model RGB and the dither flag 0 or 1;
  // any other combination gives ErrorBadValue.
  static int Validate(const Data &approx) {
    bool good = (approx.approxType == PEXColourSpace || approx.approxType == PEXColourRange) &&
                approx.approxModel == RgbModel && approx.dither <= 1;
    return good ? ErrorSuccess : ErrorBadValue;
  }
  static void Write(ddWireWriter &reply, const Data &approx) {
    // The casts give all five elements one type, which the braced list needs, and keep the bits of
    // the signed fields.
    for (uint16_t v :
         {uint16_t(approx.approxType), uint16_t(approx.approxModel), approx.max1, approx.max2, approx.max3})
      reply.Card16(v);
    reply.Card8(approx.dither);
    reply.Pad(1);
    for (uint32_t v : {approx.mult1, approx.mult2, approx.mult3}) reply.Card32(v);
    for (float v : {approx.weight1, approx.weight2, approx.weight3}) reply.Float(v);
    reply.Card32(approx.basePixel);
  }
};

}  // namespace

// Entries hold a single set of values, with no realized copy beside it as the bundles have.
const miLutFormat miColourApproxFormat = {
    .type = PEXColourApproxLUT,
    .entrySize = sizeof(miColourApproxEntry),
    .startIndex = 0,
    .defaultIndex = 0,
    .numDefinable = 6,
    .numPredefined = 0,
    .predefinedMin = 0,
    .predefinedMax = 0,
    .contentsBit = 0x2000000,
    .workstationCode = 20,
    .checkEntry = miLutCheckEntry<ColourApprox>,
    .storeEntry = miLutStoreEntry<ColourApprox>,
    .writeEntry = miLutWriteEntry<ColourApprox>,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = nullptr,
    .copyEntry = nullptr,
    .releaseEntry = nullptr,
};
