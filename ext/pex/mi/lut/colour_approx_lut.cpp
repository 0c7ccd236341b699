// The colour-approximation table: six slots, none predefined, of the
// mapping from colours to pixels; the default is a 6 x 6 x 6 colour cube
// at pixels 16 to 231.
#include <initializer_list>

#include "ext/pex/dd/resource_users.h"
#include "ext/pex/dd/wire_fields.h"
#include "ext/pex/mi/lut/lut_entries.h"
#include "ext/pex/mi/lut/lut_format.h"
#include "x_protocol.h"

namespace {

constexpr int16_t RgbModel = 1;

miColourApproxEntry DefaultRecord, HandedOut;

void InitDefaults() {
  DefaultRecord = {{}, PEXColourSpace, RgbModel, 5, 5, 5, 0, 0, 1, 6, 36, 1.0f, 1.0f, 1.0f, 16};
}

void Read(ddWireReader &data, miColourApproxEntry *approx) {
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

int Check(ddLookupTable *, ddWireReader *data) {
  miColourApproxEntry approx = {};
  Read(*data, &approx);
  bool good = (approx.approxType == PEXColourSpace || approx.approxType == PEXColourRange) &&
              approx.approxModel == RgbModel && approx.dither <= 1;
  return miCheckRead(*data, good ? ErrorSuccess : ErrorBadValue);
}

int Store(ddLookupTable *, ddWireReader *data, void *entry) {
  Read(*data, static_cast<miColourApproxEntry *>(entry));
  return ErrorSuccess;
}

int Write(ddLookupTable *, uint16_t, const void *entry, ddWireWriter *reply) {
  auto *approx = static_cast<const miColourApproxEntry *>(entry);
  for (uint16_t v : {uint16_t(approx->approxType), uint16_t(approx->approxModel), approx->max1, approx->max2,
                     approx->max3})
    reply->Card16(v);
  reply->Card8(approx->dither);
  reply->Pad(1);
  for (uint32_t v : {approx->mult1, approx->mult2, approx->mult3}) reply->Card32(v);
  for (float v : {approx->weight1, approx->weight2, approx->weight3}) reply->Float(v);
  reply->Card32(approx->basePixel);
  return reply->ok() ? ErrorSuccess : ErrorBadAlloc;
}

}  // namespace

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
    .checkEntry = Check,
    .storeEntry = Store,
    .writeEntry = Write,
    .initDefaults = InitDefaults,
    .defaultRecord = &DefaultRecord,
    .handedOut = &HandedOut,
    .predefinedData = nullptr,
    .copyEntry = nullptr,
    .releaseEntry = nullptr,
};
